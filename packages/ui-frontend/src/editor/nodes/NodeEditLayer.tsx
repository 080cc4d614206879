// Node-edit mode over the canvas: draws the outline's anchors, segments and handles and turns
// pointer drags and keys into node operations, each committed as one undo step.
import { forwardRef, useEffect, useImperativeHandle, useReducer, useRef, useState } from "react";
import type { DocumentStore, ObjectShape, Point, Transform2D } from "../../document";
import { screenToWorld, worldToScreen, type ViewState } from "../../canvas/view";
import { invertTransform, transformPoint, transformScale } from "../../geometry";
import { worldTransformOf } from "../pathOps/common";
import { cubicOf, isLineSegment, nextIndex, paramNearest, segmentCount } from "./geometry";
import { hitNodeParts, type PointerKind } from "./hitTest";
import {
  dragSegment,
  moveNodePart,
  moveNodes,
  nodeHandles,
  type NodeRef,
  type PartRef,
} from "./shapeOps";
import { commitShape, deleteNodeOf, deleteSelectionOf, type NodeStoreContext } from "./storeOps";

type ViewLike = ViewState;

export interface NodeEditLayerHandle {
  deleteSelected(): void;
  nudge(dx: number, dy: number): void;
  hasSelectedNodes(): boolean;
  cancelGesture(): void;
}

interface Props {
  store: DocumentStore;
  objectId: string;
  getView: () => ViewLike;
  isReadOnly: () => boolean;
  onExit: () => void;
}

type Drag =
  | { kind: "parts"; part: PartRef; start: Point; base: ObjectShape; moved: boolean }
  | { kind: "segment"; seg: NodeRef; t: number; start: Point; base: ObjectShape; moved: boolean };

const toScreen = (v: ViewLike, p: Point): Point => worldToScreen(v, p.x, p.y);
const toWorld = (v: ViewLike, sx: number, sy: number): Point => screenToWorld(v, sx, sy);
const same = (a: PartRef, b: PartRef) =>
  a.kind === b.kind && a.contour === b.contour && a.index === b.index;

export const NodeEditLayer = forwardRef<NodeEditLayerHandle, Props>(function NodeEditLayer(p, ref) {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const [selected, setSelected] = useState<PartRef[]>([]);
  const [preview, setPreview] = useState<ObjectShape | null>(null);
  const drag = useRef<Drag | null>(null);
  const svgRef = useRef<SVGSVGElement>(null);
  const ctx: NodeStoreContext = { store: p.store, isReadOnly: p.isReadOnly };

  // Follow the view (pans, zooms) and the document.
  useEffect(() => {
    let last = "";
    let raf = 0;
    const tick = () => {
      const v = p.getView();
      const key = `${v.centerX},${v.centerY},${v.zoom},${v.width},${v.height}`;
      if (key !== last) {
        last = key;
        redraw();
      }
      raf = requestAnimationFrame(tick);
    };
    raf = requestAnimationFrame(tick);
    const off = p.store.subscribe(() => redraw());
    return () => {
      cancelAnimationFrame(raf);
      off();
    };
  }, [p]);

  const state = p.store.getSnapshot();
  const obj = state.vectorObjects.find((o) => o.id === p.objectId);
  useEffect(() => {
    if (!obj) p.onExit();
  }, [obj, p]);
  if (!obj) return null;
  const shape = preview ?? obj.shape;
  const m: Transform2D = worldTransformOf(state, obj.id);
  const inv = invertTransform(m);
  const view = p.getView();
  const scr = (q: Point) => toScreen(view, transformPoint(m, q.x, q.y));
  const localAt = (e: { clientX: number; clientY: number }): Point => {
    const r = svgRef.current!.getBoundingClientRect();
    const w = toWorld(view, e.clientX - r.left, e.clientY - r.top);
    return transformPoint(inv, w.x, w.y);
  };
  const localZoom = view.zoom * transformScale(m);
  const anchors = () => selected.filter((s) => s.kind === "anchor");
  const segments = () => selected.filter((s) => s.kind === "segment");

  useImperativeHandle(ref, () => ({
    deleteSelected() {
      const a = anchors(),
        s = segments();
      if (a.length === 1 && s.length === 0) {
        const next = deleteNodeOf(ctx, obj.id, a[0]);
        if (next) setSelected([next]);
        return;
      }
      if (deleteSelectionOf(ctx, obj.id, a, s)) setSelected([]);
    },
    nudge(dx, dy) {
      const a = anchors();
      if (a.length) commitShape(ctx, obj.id, moveNodes(obj.shape, a, dx, dy));
    },
    hasSelectedNodes: () => anchors().length > 0,
    cancelGesture() {
      drag.current = null;
      setPreview(null);
    },
  }));

  const onPointerDown = (e: React.PointerEvent<SVGSVGElement>) => {
    if (e.button !== 0) return;
    const at = localAt(e);
    const active = selected[selected.length - 1] ?? null;
    const hit = hitNodeParts(
      obj.shape,
      at.x,
      at.y,
      localZoom,
      active,
      (e.pointerType || "mouse") as PointerKind,
    );
    if (!hit) {
      setSelected([]);
      return;
    }
    e.stopPropagation();
    svgRef.current?.setPointerCapture?.(e.pointerId);
    const part: PartRef = hit.kind === "handleIn" || hit.kind === "handleOut" ? hit : { ...hit };
    if (hit.kind === "anchor" || hit.kind === "segment") {
      const has = selected.some((s) => same(s, part));
      if (e.shiftKey)
        setSelected(has ? selected.filter((s) => !same(s, part)) : [...selected, part]);
      else if (!has) setSelected([part]);
    }
    if (hit.kind === "segment") {
      const c = obj.shape.contours[hit.contour];
      const t = paramNearest(cubicOf(c.points[hit.index], c.points[nextIndex(c, hit.index)]), at);
      drag.current = { kind: "segment", seg: hit, t, start: at, base: obj.shape, moved: false };
    } else drag.current = { kind: "parts", part, start: at, base: obj.shape, moved: false };
  };

  const onPointerMove = (e: React.PointerEvent<SVGSVGElement>) => {
    const d = drag.current;
    if (!d) return;
    const at = localAt(e);
    const dx = at.x - d.start.x,
      dy = at.y - d.start.y;
    if (!d.moved && Math.hypot(dx, dy) * localZoom < 3) return;
    d.moved = true;
    let next: ObjectShape | null;
    if (d.kind === "segment") next = dragSegment(d.base, d.seg.contour, d.seg.index, d.t, dx, dy);
    else if (d.part.kind === "anchor") {
      const group = anchors().some((s) => same(s, d.part)) ? anchors() : [d.part];
      next =
        group.length > 1
          ? moveNodes(d.base, group, dx, dy)
          : moveNodePart(d.base, d.part, at.x, at.y);
    } else next = moveNodePart(d.base, d.part, at.x, at.y);
    if (next) setPreview(next);
  };

  const onPointerUp = () => {
    const d = drag.current;
    drag.current = null;
    if (d?.moved && preview) commitShape(ctx, obj.id, preview);
    setPreview(null);
  };

  // ---- drawing ----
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
      const on = selected.some((s) => s.kind === "segment" && s.contour === ci && s.index === i);
      if (on)
        segEls.push(
          <path key={`s${ci}-${i}`} d={d} fill="none" stroke="#ff7a00" strokeWidth={3} />,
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
        cursor: "default",
      }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
      onDoubleClick={(e) => {
        const at = localAt(e);
        if (!hitNodeParts(obj.shape, at.x, at.y, localZoom, null)) p.onExit();
      }}
    >
      <path d={paths.join("")} fill="none" stroke="#1f6feb" strokeWidth={1.5} />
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
          return (
            <g key={`h${o.contour}-${o.index}-${k}`} opacity={synthetic ? 0.45 : 1}>
              <line x1={pn.x} y1={pn.y} x2={ph.x} y2={ph.y} stroke="#1f6feb" strokeWidth={1} />
              <circle cx={ph.x} cy={ph.y} r={4} fill="#fff" stroke="#1f6feb" strokeWidth={1.5} />
            </g>
          );
        });
      })}
      {shape.contours.flatMap((c, ci) =>
        c.points.map((n, i) => {
          const q = scr(n);
          const on = selected.some((s) => s.kind === "anchor" && s.contour === ci && s.index === i);
          return (
            <rect
              key={`a${ci}-${i}`}
              data-node={`${ci}:${i}`}
              x={q.x - 4}
              y={q.y - 4}
              width={8}
              height={8}
              fill={on ? "#1f6feb" : "#fff"}
              stroke="#1f6feb"
              strokeWidth={1.5}
              transform={n.nodeType === "corner" ? undefined : `rotate(45 ${q.x} ${q.y})`}
            />
          );
        }),
      )}
    </svg>
  );
});
