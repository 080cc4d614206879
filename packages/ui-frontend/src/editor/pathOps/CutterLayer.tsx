// The cutter tool over the canvas in its three modes: a straight knife line (dragged, or
// click-click), a freehand trail that becomes a lasso when its ends meet, and a pen path of
// clicked, dragged or self-bending nodes. Cut points snap onto the selected outlines.
import { useEffect, useMemo, useRef, useState } from "react";
import { screenToWorld, worldToScreen, type ViewSource } from "../../canvas/view";
import { useCanvasView } from "../../canvas/useCanvasView";
import type { Point } from "../../document";
import type { CutPath } from "./cut";
import { simplifyTrail } from "./trail";
import {
  constrainAngle,
  knifeSnap,
  penPolyline,
  type KnifeSnap,
  type KnifeTargets,
  type PenNode,
} from "./knife";

const TOLERANCE_PX = { mouse: 4, pen: 6, touch: 10 } as const;
const CLOSE_PX = 10;
const TRAIL_SIMPLIFY_MM = 0.08;

export type CutterMode = "line" | "freehand" | "pen";

interface Props {
  view: ViewSource;
  mode?: CutterMode;
  onCut: (path: CutPath, keepInside: boolean) => void;
  /** Snap targets: the selected outlines (read when a gesture starts or the pointer hovers). */
  getTargets?: () => KnifeTargets;
  /** The canvas's own point snapping (grid), used when no outline is near. */
  snapPoint?: (p: Point, modKey: boolean) => Point;
}

type Gesture =
  | { kind: "line"; start: Point; now: Point; startScreen: Point; held: boolean }
  | { kind: "trail"; points: Point[]; screen: Point[] }
  | { kind: "pen"; nodes: PenNode[]; now: Point | null; pressAt: Point | null; pulling: boolean };

export function CutterLayer(p: Props) {
  const mode = p.mode ?? "freehand";
  const [g, setG] = useState<Gesture | null>(null);
  const [snap, setSnap] = useState<KnifeSnap | null>(null);
  const ref = useRef<SVGSVGElement>(null);
  const gRef = useRef(g);
  gRef.current = g;
  // Targets are read once per gesture or hover pass, not per pointer event.
  const targets = useRef<KnifeTargets | null>(null);
  useEffect(() => {
    setG(null);
  }, [mode]);

  const at = (e: { clientX: number; clientY: number }) => {
    const r = ref.current!.getBoundingClientRect();
    const s = { x: e.clientX - r.left, y: e.clientY - r.top };
    return { screen: s, world: screenToWorld(p.view.get(), s.x, s.y) };
  };
  const tol = (e: React.PointerEvent) =>
    TOLERANCE_PX[(e.pointerType as keyof typeof TOLERANCE_PX) || "mouse"] ?? 4;
  const zoom = () => p.view.get().zoom;
  /** The cut point under the pointer: an outline node or edge, else the canvas snapping. */
  const snapped = (world: Point, e: { ctrlKey: boolean; metaKey: boolean }) => {
    const mod = e.ctrlKey || e.metaKey;
    if (!mod) {
      targets.current ??= p.getTargets?.() ?? { nodes: [], outlines: [] };
      const s = knifeSnap(targets.current, world, zoom());
      if (s) return { point: s.point, snap: s };
    }
    return { point: p.snapPoint ? p.snapPoint(world, mod) : world, snap: null };
  };
  const near = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y) * zoom() <= CLOSE_PX;

  const finishPen = (nodes: PenNode[], closed: boolean, keepInside: boolean) => {
    setG(null);
    const pts = penPolyline(nodes, closed);
    p.onCut({ points: pts, closed }, closed && keepInside);
  };

  // Enter finishes an open pen cut, Backspace takes its last node back, Escape drops it.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const cur = gRef.current;
      if (!cur || cur.kind === "trail") return;
      const target = e.target as HTMLElement | null;
      if (
        target &&
        (target.tagName === "INPUT" || target.tagName === "TEXTAREA" || target.isContentEditable)
      )
        return;
      if (e.key === "Escape") setG(null);
      else if (cur.kind === "pen" && e.key === "Enter" && cur.nodes.length >= 2)
        finishPen(cur.nodes, false, false);
      else if (cur.kind === "pen" && e.key === "Backspace")
        setG(cur.nodes.length > 1 ? { ...cur, nodes: cur.nodes.slice(0, -1) } : null);
      else return;
      e.preventDefault();
      e.stopPropagation();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const down = (e: React.PointerEvent<SVGSVGElement>) => {
    if (e.button !== 0 && !(mode === "pen" && e.button === 2)) return;
    e.stopPropagation();
    ref.current?.setPointerCapture?.(e.pointerId);
    if (!g) targets.current = null;
    const { screen, world } = at(e);
    const s = snapped(world, e);
    setSnap(s.snap);
    if (mode === "line") {
      if (g?.kind === "line" && !g.held) {
        setG(null);
        const end = e.shiftKey ? constrainAngle(g.start, s.point) : s.point;
        p.onCut({ points: [g.start, end], closed: false }, false);
        return;
      }
      setG({ kind: "line", start: s.point, now: s.point, startScreen: screen, held: true });
      return;
    }
    if (mode === "freehand") {
      setG({ kind: "trail", points: [world], screen: [screen] });
      return;
    }
    const nodes = g?.kind === "pen" ? g.nodes : [];
    if (e.button === 0 && nodes.length >= 3 && near(nodes[0], s.point)) {
      finishPen(nodes, true, e.altKey);
      return;
    }
    if (e.button === 0 && nodes.length >= 2 && near(nodes[nodes.length - 1], s.point)) {
      finishPen(nodes, false, false);
      return;
    }
    const node: PenNode = { x: s.point.x, y: s.point.y, auto: e.button === 2 || e.altKey };
    setG({ kind: "pen", nodes: [...nodes, node], now: s.point, pressAt: screen, pulling: false });
  };

  const move = (e: React.PointerEvent<SVGSVGElement>) => {
    const { screen, world } = at(e);
    if (!g || g.kind !== "trail") {
      if (!g) targets.current = null;
      const s = snapped(world, e);
      setSnap(s.snap);
      if (!g) return;
      if (g.kind === "line") {
        setG({ ...g, now: e.shiftKey ? constrainAngle(g.start, s.point) : s.point });
        return;
      }
      if (
        g.pressAt &&
        (g.pulling || Math.hypot(screen.x - g.pressAt.x, screen.y - g.pressAt.y) >= tol(e))
      ) {
        // Dragging after a click pulls the new node's handles out symmetrically.
        const nodes = g.nodes.slice();
        const last = nodes[nodes.length - 1];
        nodes[nodes.length - 1] = {
          x: last.x,
          y: last.y,
          handleOut: { x: world.x, y: world.y },
          handleIn: { x: 2 * last.x - world.x, y: 2 * last.y - world.y },
        };
        setG({ ...g, nodes, now: world, pulling: true });
      } else setG({ ...g, now: s.point });
      return;
    }
    const last = g.screen[g.screen.length - 1];
    if (Math.hypot(screen.x - last.x, screen.y - last.y) >= 2)
      setG({ ...g, points: [...g.points, world], screen: [...g.screen, screen] });
  };

  const up = (e: React.PointerEvent<SVGSVGElement>) => {
    if (!g) return;
    const { screen } = at(e);
    if (g.kind === "pen") {
      setG({ ...g, pressAt: null, pulling: false });
      return;
    }
    if (g.kind === "line") {
      if (!g.held) return;
      if (Math.hypot(screen.x - g.startScreen.x, screen.y - g.startScreen.y) >= tol(e)) {
        setG(null);
        p.onCut({ points: [g.start, g.now], closed: false }, false);
      } else setG({ ...g, held: false });
      return;
    }
    setG(null);
    const s0 = g.screen[0];
    if (!g.screen.some((q) => Math.hypot(q.x - s0.x, q.y - s0.y) >= tol(e))) return;
    const sLast = g.screen[g.screen.length - 1];
    let len = 0;
    for (let i = 1; i < g.screen.length; i++)
      len += Math.hypot(g.screen[i].x - g.screen[i - 1].x, g.screen[i].y - g.screen[i - 1].y);
    const closed = Math.hypot(sLast.x - s0.x, sLast.y - s0.y) <= CLOSE_PX && len > 4 * CLOSE_PX;
    const pts = simplifyTrail(g.points, TRAIL_SIMPLIFY_MM);
    p.onCut({ points: pts, closed }, closed && e.altKey);
  };

  // ---- drawing ----
  const v = useCanvasView(p.view);
  const s = (q: Point) => worldToScreen(v, q.x, q.y);
  const path = useMemo(() => {
    if (!g) return null;
    if (g.kind === "line")
      return { pts: [g.start, g.now], closed: false, closing: false, nodes: [g.start] };
    if (g.kind === "trail") {
      const first = g.screen[0],
        last = g.screen[g.screen.length - 1];
      const closing =
        g.screen.length > 2 && Math.hypot(last.x - first.x, last.y - first.y) <= CLOSE_PX;
      return { pts: g.points, closed: false, closing, nodes: [] as Point[] };
    }
    const drawn = penPolyline(g.nodes, false);
    const tail = g.now && !g.pulling ? [g.now] : [];
    const closing = !!g.now && g.nodes.length >= 3 && near(g.nodes[0], g.now);
    return { pts: [...drawn, ...tail], closed: false, closing, nodes: g.nodes as Point[] };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [g, v.zoom]);
  const d = path ? path.pts.map((q, i) => `${i ? "L" : "M"}${s(q).x},${s(q).y}`).join("") : "";
  const sp = snap ? s(snap.point) : null;
  return (
    <svg
      ref={ref}
      data-testid="cutter-layer"
      data-mode={mode}
      style={{
        position: "absolute",
        inset: 0,
        width: "100%",
        height: "100%",
        touchAction: "none",
        cursor: "crosshair",
      }}
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={up}
      onPointerLeave={() => !g && setSnap(null)}
      onContextMenu={(e) => mode === "pen" && e.preventDefault()}
    >
      {d && (
        <g data-testid="knife-preview" pointerEvents="none">
          {(path!.closed || path!.closing) && (
            <path
              d={d + "Z"}
              fill="var(--danger-bg, var(--accent-bg))"
              fillOpacity={0.15}
              stroke="none"
            />
          )}
          <path
            d={d}
            fill="none"
            stroke="var(--canvas-bg, var(--panel-bg))"
            strokeWidth={4.5}
            strokeLinejoin="round"
          />
          <path
            d={d}
            fill="none"
            stroke="var(--text-primary)"
            strokeWidth={1.75}
            strokeLinejoin="round"
          />
          <path
            d={d}
            fill="none"
            stroke="var(--danger-bg, var(--accent-bg))"
            strokeWidth={1.75}
            strokeDasharray="6 6"
          />
          {path!.nodes.map((q, i) => (
            <circle
              key={i}
              data-knife-node={i}
              cx={s(q).x}
              cy={s(q).y}
              r={2.75}
              fill="var(--text-primary)"
            />
          ))}
          {g?.kind === "pen" && g.nodes.length >= 3 && (
            <circle
              cx={s(g.nodes[0]).x}
              cy={s(g.nodes[0]).y}
              r={6}
              fill="none"
              stroke="var(--danger-bg, var(--accent-bg))"
              strokeWidth={1.5}
            />
          )}
        </g>
      )}
      {sp &&
        (snap!.kind === "node" ? (
          <rect
            data-testid="knife-snap"
            data-kind="node"
            x={sp.x - 4.5}
            y={sp.y - 4.5}
            width={9}
            height={9}
            fill="var(--danger-bg, var(--accent-bg))"
            stroke="var(--canvas-bg, var(--panel-bg))"
            strokeWidth={1.5}
            pointerEvents="none"
          />
        ) : (
          <circle
            data-testid="knife-snap"
            data-kind="edge"
            cx={sp.x}
            cy={sp.y}
            r={4.5}
            fill="var(--danger-bg, var(--accent-bg))"
            stroke="var(--canvas-bg, var(--panel-bg))"
            strokeWidth={1.5}
            pointerEvents="none"
          />
        ))}
    </svg>
  );
}
