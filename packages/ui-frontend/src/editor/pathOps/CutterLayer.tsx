// The cutter tool over the canvas: a dragged (or click-click) knife line, or with Alt a
// freehand trail that becomes a lasso when its ends meet.
import { useRef, useState } from "react";
import { screenToWorld, worldToScreen, type ViewState } from "../../canvas/view";
import type { Point } from "../../document";
import type { CutPath } from "./cut";

const TOLERANCE_PX = { mouse: 4, pen: 6, touch: 10 } as const;
const CLOSE_PX = 10;
const TRAIL_SIMPLIFY_MM = 0.08;

interface Props {
  getView: () => ViewState;
  onCut: (path: CutPath, keepInside: boolean) => void;
}

type Gesture =
  | { kind: "line"; start: Point; now: Point; startScreen: Point; held: boolean }
  | { kind: "trail"; points: Point[]; screen: Point[]; alt: boolean };

/** Douglas-Peucker at a fixed tolerance. */
export function simplifyTrail(pts: Point[], tol: number): Point[] {
  if (pts.length < 3) return pts.slice();
  const keep = new Uint8Array(pts.length);
  keep[0] = keep[pts.length - 1] = 1;
  const stack: [number, number][] = [[0, pts.length - 1]];
  while (stack.length) {
    const [s, e] = stack.pop()!;
    const a = pts[s],
      b = pts[e];
    const dx = b.x - a.x,
      dy = b.y - a.y,
      l = Math.hypot(dx, dy);
    let best = -1,
      bestD = tol;
    for (let k = s + 1; k < e; k++) {
      const d =
        l > 0
          ? Math.abs((pts[k].x - a.x) * dy - (pts[k].y - a.y) * dx) / l
          : Math.hypot(pts[k].x - a.x, pts[k].y - a.y);
      if (d > bestD) {
        bestD = d;
        best = k;
      }
    }
    if (best >= 0) {
      keep[best] = 1;
      stack.push([s, best], [best, e]);
    }
  }
  return pts.filter((_, i) => keep[i]);
}

export function CutterLayer(p: Props) {
  const [g, setG] = useState<Gesture | null>(null);
  const ref = useRef<SVGSVGElement>(null);
  const at = (e: React.PointerEvent) => {
    const r = ref.current!.getBoundingClientRect();
    const s = { x: e.clientX - r.left, y: e.clientY - r.top };
    return { screen: s, world: screenToWorld(p.getView(), s.x, s.y) };
  };
  const tol = (e: React.PointerEvent) =>
    TOLERANCE_PX[(e.pointerType as keyof typeof TOLERANCE_PX) || "mouse"] ?? 4;

  const down = (e: React.PointerEvent<SVGSVGElement>) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    ref.current?.setPointerCapture?.(e.pointerId);
    const { screen, world } = at(e);
    if (g?.kind === "line" && !g.held) {
      setG(null);
      p.onCut({ points: [g.start, world], closed: false }, false);
      return;
    }
    if (e.altKey) setG({ kind: "trail", points: [world], screen: [screen], alt: true });
    else setG({ kind: "line", start: world, now: world, startScreen: screen, held: true });
  };
  const move = (e: React.PointerEvent<SVGSVGElement>) => {
    if (!g) return;
    const { screen, world } = at(e);
    if (g.kind === "line") setG({ ...g, now: world });
    else {
      const last = g.screen[g.screen.length - 1];
      if (Math.hypot(screen.x - last.x, screen.y - last.y) >= 2)
        setG({ ...g, points: [...g.points, world], screen: [...g.screen, screen] });
    }
  };
  const up = (e: React.PointerEvent<SVGSVGElement>) => {
    if (!g) return;
    const { screen, world } = at(e);
    if (g.kind === "line") {
      if (!g.held) return;
      if (Math.hypot(screen.x - g.startScreen.x, screen.y - g.startScreen.y) >= tol(e)) {
        setG(null);
        p.onCut({ points: [g.start, world], closed: false }, false);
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
    p.onCut({ points: pts, closed }, closed && g.alt);
  };

  const v = p.getView();
  const s = (q: Point) => worldToScreen(v, q.x, q.y);
  let d = "";
  if (g?.kind === "line") {
    const a = s(g.start),
      b = s(g.now);
    d = `M${a.x},${a.y}L${b.x},${b.y}`;
  } else if (g?.kind === "trail")
    d = g.points.map((q, i) => `${i ? "L" : "M"}${s(q).x},${s(q).y}`).join("");
  return (
    <svg
      ref={ref}
      data-testid="cutter-layer"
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
    >
      {d && <path d={d} fill="none" stroke="#d03030" strokeWidth={1.5} strokeDasharray="6 4" />}
    </svg>
  );
}
