// Node-edit mode over the canvas: draws the outline's anchors, segments and handles and turns
// pointer drags and keys into node operations, each committed as one undo step.
import { forwardRef, useEffect, useImperativeHandle, useReducer, useRef, useState } from "react";
import type { DocumentStore, ObjectShape, Point, Transform2D } from "../../document";
import { screenToWorld, worldToScreen, type ViewSource } from "../../canvas/view";
import { useCanvasView } from "../../canvas/useCanvasView";
import {
  invertTransform,
  multiplyTransforms,
  transformPoint,
  transformScale,
} from "../../geometry";
import { useAppTranslation } from "../../ui/kit";
import { isEditableElement } from "../commands/keys";
import { worldTransformOf } from "../pathOps/common";
import {
  cubicOf,
  fractionNearest,
  isLineSegment,
  nextIndex,
  paramNearest,
  segmentCount,
} from "./geometry";
import { hitNodeParts, type PointerKind } from "./hitTest";
import {
  MODE_KEYS,
  nodeTransformKey,
  nodeTransformResult,
  startNodeTransform,
  type NodeTransform,
} from "./nodeTransform";
import type { EditSession } from "./session";
import {
  centroidOf,
  dragSegment,
  dragSymmetricHandles,
  insertNodeOnSegment,
  moveNodePart,
  moveNodes,
  nodeHandles,
  slideAmountAt,
  slideNodes,
  transformNodes,
  type NodeRef,
  type PartRef,
} from "./shapeOps";
import { commitShape, deleteNodeOf, deleteSelectionOf, type NodeStoreContext } from "./storeOps";

export interface NodeEditLayerHandle {
  deleteSelected(): void;
  nudge(dx: number, dy: number): void;
  hasSelectedNodes(): boolean;
  cancelGesture(): void;
}

interface Props {
  store: DocumentStore;
  objectId: string;
  session: EditSession;
  view: ViewSource;
  isReadOnly: () => boolean;
  onReadOnlyAttempt?: () => void;
  onExit: () => void;
  /** The canvas's point snapping (grid and tutorial points) for dragged anchors. */
  snapPoint?: (world: Point, modKey: boolean) => Point;
}

type Drag =
  | { kind: "parts"; part: PartRef; group: NodeRef[]; collapse: boolean }
  | { kind: "segment"; seg: NodeRef; t: number }
  | { kind: "slide"; node: NodeRef; group: NodeRef[] }
  | { kind: "tangents"; node: NodeRef }
  | { kind: "marquee"; from: Point; to: Point; add: boolean };
type DragState = Drag & {
  start: Point;
  startScreen: Point;
  base: ObjectShape;
  moved: boolean;
  part?: PartRef;
};

const DRAG_PX = 3;
const same = (a: PartRef, b: PartRef) =>
  a.kind === b.kind && a.contour === b.contour && a.index === b.index;
const anchorsOf = (parts: readonly PartRef[]) => parts.filter((s) => s.kind === "anchor");
const segmentsOf = (parts: readonly PartRef[]) => parts.filter((s) => s.kind === "segment");

export const NodeEditLayer = forwardRef<NodeEditLayerHandle, Props>(function NodeEditLayer(p, ref) {
  const { t } = useAppTranslation();
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const [preview, setPreview] = useState<ObjectShape | null>(null);
  const [hover, setHover] = useState<PartRef | null>(null);
  const drag = useRef<DragState | null>(null);
  const xf = useRef<NodeTransform | null>(null);
  const lastPointer = useRef<Point | null>(null);
  const svgRef = useRef<SVGSVGElement>(null);
  const ctx: NodeStoreContext = {
    store: p.store,
    isReadOnly: p.isReadOnly,
    onReadOnlyAttempt: p.onReadOnlyAttempt,
  };
  const selected = p.session.parts();
  const setSelected = (parts: readonly PartRef[]) => p.session.setParts(parts);

  // Follow the view (pans, zooms), the document and the picked parts.
  const view = useCanvasView(p.view);
  useEffect(() => {
    const offStore = p.store.subscribe(() => redraw());
    const offSession = p.session.subscribe(() => redraw());
    return () => {
      offStore();
      offSession();
    };
  }, [p.store, p.session]);

  // A new object starts with nothing picked.
  useEffect(() => {
    p.session.setParts([]);
    return () => p.session.setParts([]);
  }, [p.objectId, p.session]);

  const state = p.store.getSnapshot();
  const obj = state.vectorObjects.find((o) => o.id === p.objectId);
  useEffect(() => {
    if (!obj) p.onExit();
  });

  const m: Transform2D = obj ? worldTransformOf(state, obj.id) : [1, 0, 0, 1, 0, 0];
  const inv = invertTransform(m);
  const screenOf = (e: { clientX: number; clientY: number }): Point => {
    const r = svgRef.current!.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };
  const worldOf = (e: { clientX: number; clientY: number }): Point => {
    const s = screenOf(e);
    return screenToWorld(view, s.x, s.y);
  };
  const localOf = (e: { clientX: number; clientY: number }): Point => {
    const w = worldOf(e);
    return transformPoint(inv, w.x, w.y);
  };
  const scr = (q: Point) => {
    const w = transformPoint(m, q.x, q.y);
    return worldToScreen(view, w.x, w.y);
  };
  const localZoom = view.zoom * transformScale(m);

  // ---- node transforms (G / R / S) ----
  const xfShape = (s: NodeTransform): ObjectShape | null => {
    if (!obj) return null;
    const world = nodeTransformResult(s).matrix;
    const local = multiplyTransforms(inv, multiplyTransforms(world, m));
    return transformNodes(obj.shape, anchorsOf(p.session.parts()), local);
  };
  const endTransform = (commit: boolean) => {
    const s = xf.current;
    xf.current = null;
    if (commit && s && obj) commitShape(ctx, obj.id, xfShape(s));
    setPreview(null);
  };
  const updateTransform = (s: NodeTransform) => {
    xf.current = s;
    setPreview(xfShape(s));
  };

  const keyRef = useRef<(e: KeyboardEvent) => void>(() => {});
  keyRef.current = (e: KeyboardEvent) => {
    if (!obj || isEditableElement(e.target)) return;
    const s = xf.current;
    if (s) {
      const next = nodeTransformKey({ ...s, snap: e.ctrlKey || e.metaKey }, e.key);
      if (next === null) return;
      e.preventDefault();
      e.stopPropagation();
      if (next === "commit" || next === "cancel") endTransform(next === "commit");
      else updateTransform(next);
      return;
    }
    if (e.ctrlKey || e.metaKey || e.altKey || e.shiftKey || e.repeat) return;
    const mode = MODE_KEYS[e.key.toLowerCase()];
    const anchors = anchorsOf(p.session.parts());
    if (!mode || anchors.length === 0 || drag.current) return;
    const c = centroidOf(obj.shape, anchors);
    if (!c) return;
    e.preventDefault();
    e.stopPropagation();
    if (p.isReadOnly()) {
      p.onReadOnlyAttempt?.();
      return;
    }
    const pivot = transformPoint(m, c.x, c.y);
    updateTransform(startNodeTransform(mode, pivot, lastPointer.current, 1 / view.zoom));
  };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => keyRef.current(e);
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  useImperativeHandle(ref, () => ({
    deleteSelected() {
      if (!obj) return;
      const parts = p.session.parts();
      const a = anchorsOf(parts),
        s = segmentsOf(parts);
      if (a.length === 1 && s.length === 0) {
        const next = deleteNodeOf(ctx, obj.id, a[0]);
        if (next) setSelected([next]);
        return;
      }
      if (deleteSelectionOf(ctx, obj.id, a, s)) setSelected([]);
    },
    nudge(dx, dy) {
      const a = anchorsOf(p.session.parts());
      if (!obj || !a.length) return;
      // Nudges are in world millimetres; the outline lives in the object's frame.
      const o = transformPoint(inv, 0, 0),
        d = transformPoint(inv, dx, dy);
      commitShape(ctx, obj.id, moveNodes(obj.shape, a, d.x - o.x, d.y - o.y));
    },
    hasSelectedNodes: () => anchorsOf(p.session.parts()).length > 0,
    cancelGesture() {
      drag.current = null;
      xf.current = null;
      setPreview(null);
    },
  }));

  if (!obj) return null;
  const shape = preview ?? obj.shape;

  const hitAt = (at: Point, pointerType: string, active: PartRef | null) =>
    hitNodeParts(obj.shape, at.x, at.y, localZoom, active, (pointerType || "mouse") as PointerKind);

  const onPointerDown = (e: React.PointerEvent<SVGSVGElement>) => {
    e.stopPropagation();
    if (xf.current) {
      endTransform(e.button === 0);
      return;
    }
    if (e.button !== 0) return;
    const at = localOf(e);
    const screen = screenOf(e);
    const parts = p.session.parts();
    const active = parts[parts.length - 1] ?? null;
    const hit = hitAt(at, e.pointerType, active);
    svgRef.current?.setPointerCapture?.(e.pointerId);
    const base = { start: at, startScreen: screen, base: obj.shape, moved: false };
    if (!hit) {
      drag.current = { kind: "marquee", from: screen, to: screen, add: e.shiftKey, ...base };
      return;
    }
    const mod = e.ctrlKey || e.metaKey;
    const has = parts.some((s) => same(s, hit));
    let next = parts;
    let collapse = false;
    if (mod && hit.kind === "anchor")
      next = has ? parts.filter((s) => !same(s, hit)) : [...parts, hit];
    else if (hit.kind === "handleIn" || hit.kind === "handleOut")
      next = [...parts.filter((s) => !same(s, hit)), hit];
    else if (e.shiftKey) next = has ? parts.filter((s) => !same(s, hit)) : [...parts, hit];
    else if (has && parts.length > 1) collapse = true;
    else next = [hit];
    if (next !== parts) setSelected(next);

    if (hit.kind === "segment") {
      if (mod || e.shiftKey) return;
      const c = obj.shape.contours[hit.contour];
      const t = paramNearest(cubicOf(c.points[hit.index], c.points[nextIndex(c, hit.index)]), at);
      drag.current = { kind: "segment", seg: hit, t, ...base, part: collapse ? hit : undefined };
      return;
    }
    if (hit.kind === "anchor") {
      const group = anchorsOf(next);
      if (mod) {
        if (group.some((s) => same(s, hit)))
          drag.current = { kind: "slide", node: hit, group, ...base };
        return;
      }
      if (e.shiftKey && !group.some((s) => same(s, hit))) return;
      if (e.altKey && group.length <= 1) {
        drag.current = { kind: "tangents", node: hit, ...base };
        return;
      }
      drag.current = { kind: "parts", part: hit, group, collapse, ...base };
      return;
    }
    drag.current = { kind: "parts", part: hit, group: [], collapse: false, ...base };
  };

  const onPointerMove = (e: React.PointerEvent<SVGSVGElement>) => {
    const world = worldOf(e);
    lastPointer.current = world;
    const s = xf.current;
    if (s) {
      updateTransform({ ...s, pointer: world, snap: e.ctrlKey || e.metaKey });
      return;
    }
    const d = drag.current;
    const at = localOf(e);
    if (!d) {
      const parts = p.session.parts();
      const h = hitAt(at, e.pointerType, parts[parts.length - 1] ?? null);
      if ((h && (!hover || !same(h, hover))) || (!h && hover)) setHover(h);
      return;
    }
    const screen = screenOf(e);
    if (!d.moved && Math.hypot(screen.x - d.startScreen.x, screen.y - d.startScreen.y) < DRAG_PX)
      return;
    d.moved = true;
    const dx = at.x - d.start.x,
      dy = at.y - d.start.y;
    let next: ObjectShape | null = null;
    switch (d.kind) {
      case "marquee":
        d.to = screen;
        redraw();
        return;
      case "segment":
        next = dragSegment(d.base, d.seg.contour, d.seg.index, d.t, dx, dy);
        break;
      case "slide": {
        const amount = slideAmountAt(d.base, d.node, at);
        next = amount ? slideNodes(d.base, d.group, amount) : null;
        break;
      }
      case "tangents":
        next = dragSymmetricHandles(d.base, d.node.contour, d.node.index, at.x, at.y);
        break;
      case "parts": {
        if (d.part.kind !== "anchor") {
          next = moveNodePart(d.base, d.part, at.x, at.y);
          break;
        }
        // The grabbed anchor lands on a snapped point; the rest of the group follows it.
        const a = d.base.contours[d.part.contour].points[d.part.index];
        let to = { x: a.x + dx, y: a.y + dy };
        if (p.snapPoint) {
          const w = transformPoint(m, to.x, to.y);
          const sw = p.snapPoint(w, e.ctrlKey || e.metaKey);
          to = transformPoint(inv, sw.x, sw.y);
        }
        next =
          d.group.length > 1
            ? moveNodes(d.base, d.group, to.x - a.x, to.y - a.y)
            : moveNodePart(d.base, d.part, to.x, to.y);
        break;
      }
    }
    setPreview(next ?? d.base);
  };

  const onPointerUp = () => {
    const d = drag.current;
    drag.current = null;
    if (!d) return;
    if (d.kind === "marquee") {
      if (d.moved) {
        const x0 = Math.min(d.from.x, d.to.x),
          x1 = Math.max(d.from.x, d.to.x);
        const y0 = Math.min(d.from.y, d.to.y),
          y1 = Math.max(d.from.y, d.to.y);
        const inside: PartRef[] = [];
        obj.shape.contours.forEach((c, ci) =>
          c.points.forEach((n, i) => {
            const q = scr(n);
            if (q.x >= x0 && q.x <= x1 && q.y >= y0 && q.y <= y1)
              inside.push({ kind: "anchor", contour: ci, index: i });
          }),
        );
        const keep = d.add ? p.session.parts().filter((s) => !inside.some((q) => same(q, s))) : [];
        setSelected([...keep, ...inside]);
      } else if (!d.add) setSelected([]);
      redraw();
      return;
    }
    if (d.moved && preview) commitShape(ctx, obj.id, preview);
    else if (!d.moved && (d.kind === "parts" ? d.collapse : !!d.part))
      setSelected([d.kind === "parts" ? d.part : d.part!]);
    setPreview(null);
    redraw();
  };

  const onDoubleClick = (e: React.MouseEvent<SVGSVGElement>) => {
    const at = localOf(e);
    const hit = hitNodeParts(obj.shape, at.x, at.y, localZoom, null);
    if (!hit) {
      p.onExit();
      return;
    }
    if (hit.kind !== "segment") return;
    const c = obj.shape.contours[hit.contour];
    const f = fractionNearest(cubicOf(c.points[hit.index], c.points[nextIndex(c, hit.index)]), at);
    if (commitShape(ctx, obj.id, insertNodeOnSegment(obj.shape, hit.contour, hit.index, f)))
      setSelected([{ kind: "anchor", contour: hit.contour, index: hit.index + 1 }]);
  };

  // ---- drawing ----
  const sliding = drag.current?.kind === "slide" && drag.current.moved;
  const isSel = (k: PartRef["kind"], ci: number, i: number) =>
    selected.some((s) => s.kind === k && s.contour === ci && s.index === i);
  const isHover = (k: PartRef["kind"], ci: number, i: number) =>
    !!hover && hover.kind === k && hover.contour === ci && hover.index === i;
  const paths: string[] = [];
  const segEls: JSX.Element[] = [];
  shape.contours.forEach((c, ci) => {
    for (let i = 0; i < segmentCount(c); i++) {
      const a = c.points[i],
        b = c.points[nextIndex(c, i)];
      const pa = scr(a),
        pb = scr(b);
      let d: string;
      if (isLineSegment(a, b)) d = `M${pa.x},${pa.y}L${pb.x},${pb.y}`;
      else {
        const cu = cubicOf(a, b).map(scr);
        d = `M${pa.x},${pa.y}C${cu[1].x},${cu[1].y} ${cu[2].x},${cu[2].y} ${pb.x},${pb.y}`;
      }
      paths.push(d);
      const on = isSel("segment", ci, i);
      if (on || isHover("segment", ci, i))
        segEls.push(
          <path
            key={`s${ci}-${i}`}
            data-segment={on ? `${ci}:${i}` : undefined}
            d={d}
            fill="none"
            stroke="var(--accent-bg)"
            strokeWidth={on ? 2.4 : 1.5}
          />,
        );
    }
  });
  const handleOwners: NodeRef[] = [];
  for (const s of selected) {
    const c = shape.contours[s.contour];
    if (!c) continue;
    if (s.kind === "segment")
      handleOwners.push(s, { contour: s.contour, index: nextIndex(c, s.index) });
    else handleOwners.push(s);
  }
  const d = drag.current;
  const marquee =
    d?.kind === "marquee" && d.moved
      ? {
          x: Math.min(d.from.x, d.to.x),
          y: Math.min(d.from.y, d.to.y),
          w: Math.abs(d.to.x - d.from.x),
          h: Math.abs(d.to.y - d.from.y),
        }
      : null;
  const cursor = d && d.kind !== "marquee" ? "grabbing" : hover ? "grab" : "default";
  const xs = xf.current;
  let xfEl: JSX.Element | null = null;
  if (xs) {
    const pv = worldToScreen(view, xs.pivot.x, xs.pivot.y);
    const pt = worldToScreen(view, xs.pointer.x, xs.pointer.y);
    const r = nodeTransformResult(xs).readout;
    const label = t(r.key, r.params);
    const w = label.length * 6.7 + 8;
    xfEl = (
      <g data-testid="node-transform" pointerEvents="none">
        <path
          d={`M${pv.x - 6},${pv.y}L${pv.x + 6},${pv.y}M${pv.x},${pv.y - 6}L${pv.x},${pv.y + 6}`}
          stroke="var(--text-primary)"
          strokeWidth={1.25}
        />
        {xs.mode !== "grab" && (
          <line
            x1={pv.x}
            y1={pv.y}
            x2={pt.x}
            y2={pt.y}
            stroke="var(--text-primary)"
            strokeWidth={1}
            strokeDasharray="4 4"
          />
        )}
        <rect
          x={pt.x + 12}
          y={pt.y + 12}
          width={w}
          height={19}
          rx={2}
          fill="var(--panel-bg)"
          fillOpacity={0.85}
          stroke="var(--panel-border)"
        />
        <text
          data-testid="node-transform-readout"
          x={pt.x + 16}
          y={pt.y + 25.5}
          fontFamily="monospace"
          fontSize={11}
          fill="var(--text-primary)"
        >
          {label}
        </text>
      </g>
    );
  }
  return (
    <svg
      ref={svgRef}
      data-testid="node-edit-layer"
      style={{
        position: "absolute",
        inset: 0,
        width: "100%",
        height: "100%",
        touchAction: "none",
        cursor,
      }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={() => {
        drag.current = null;
        setPreview(null);
      }}
      onPointerLeave={() => hover && setHover(null)}
      onDoubleClick={onDoubleClick}
      onContextMenu={(e) => xf.current && e.preventDefault()}
    >
      <path d={paths.join("")} fill="none" stroke="var(--accent-bg)" strokeWidth={1} />
      {segEls}
      {handleOwners.map((o) => {
        const h = nodeHandles(shape, o.contour, o.index);
        const node = shape.contours[o.contour]?.points[o.index];
        if (!node) return null;
        const pn = scr(node);
        return [h.handleIn, h.handleOut].map((hp, k) => {
          if (!hp) return null;
          const ph = scr(hp);
          const synthetic = k === 0 ? h.handleInSynthetic : h.handleOutSynthetic;
          const hov = isHover(k === 0 ? "handleIn" : "handleOut", o.contour, o.index);
          return (
            <g key={`h${o.contour}-${o.index}-${k}`} opacity={synthetic ? 0.55 : 1}>
              <line
                x1={pn.x}
                y1={pn.y}
                x2={ph.x}
                y2={ph.y}
                stroke="var(--accent-bg)"
                strokeWidth={1}
                strokeDasharray={synthetic ? "3 3" : undefined}
              />
              <circle
                cx={ph.x}
                cy={ph.y}
                r={hov ? 5.5 : 4}
                fill="var(--canvas-bg, var(--panel-bg))"
                stroke="var(--accent-bg)"
                strokeWidth={1.5}
                strokeDasharray={synthetic ? "2 2" : undefined}
              />
            </g>
          );
        });
      })}
      {shape.contours.flatMap((c, ci) =>
        c.points.map((n, i) => {
          const q = scr(n);
          const on = isSel("anchor", ci, i);
          const hov = isHover("anchor", ci, i);
          const size = on || hov ? 7 : 5;
          return (
            <rect
              key={`a${ci}-${i}`}
              data-node={`${ci}:${i}`}
              data-selected={on || undefined}
              x={q.x - size / 2}
              y={q.y - size / 2}
              width={size}
              height={size}
              fill={
                on
                  ? sliding
                    ? "var(--warning-bg, var(--accent-bg))"
                    : "var(--accent-bg)"
                  : "var(--canvas-bg, var(--panel-bg))"
              }
              stroke="var(--accent-bg)"
              strokeWidth={hov ? 1.75 * 1.25 : 1.25}
              data-node-type={n.nodeType ?? "smooth"}
            />
          );
        }),
      )}
      {marquee && (
        <rect
          data-testid="node-marquee"
          x={marquee.x}
          y={marquee.y}
          width={marquee.w}
          height={marquee.h}
          fill="var(--accent-bg)"
          fillOpacity={0.08}
          stroke="var(--accent-bg)"
          strokeDasharray="4 3"
        />
      )}
      {xfEl}
    </svg>
  );
});
