// Stitch-edit mode over the canvas: draws one block's stitches and vertices, picks a vertex
// for the inspector's stitch-edit panel and drags it (one undo step on release).
import { useEffect, useReducer, useRef, useState } from "react";
import { createAction, type DocumentStore, type Point, type StitchVertices } from "../../document";
import { screenToWorld, worldToScreen, type ViewSource } from "../../canvas/view";
import { useCanvasView } from "../../canvas/useCanvasView";
import { applyGroupTransforms, buildParentMap } from "../../scene/resolve";
import { invertTransform, transformPoint, transformScale } from "../../geometry";
import type { PointerKind } from "./hitTest";
import type { EditSession } from "./session";

const VERTEX_PX = 8;
const MAX_VERTEX_ELEMENTS = 2000;
const SCALE: Record<PointerKind, number> = { mouse: 1, touch: 2.5, pen: 1.5 };

/** The vertex nearest to (x, y) within the radius (object frame), or null. */
export function hitStitchVertex(
  vertices: StitchVertices,
  x: number,
  y: number,
  radius: number,
): number | null {
  let best: number | null = null;
  let bestD = radius * radius;
  for (let i = 0; i + 2 < vertices.length; i += 3) {
    const dx = vertices[i] - x,
      dy = vertices[i + 1] - y;
    const d = dx * dx + dy * dy;
    if (d <= bestD) {
      bestD = d;
      best = i / 3;
    }
  }
  return best;
}

/** Box [minX, minY, maxX, maxY] of the vertex positions. */
export function verticesBox(v: StitchVertices): number[] {
  let x0 = Infinity,
    y0 = Infinity,
    x1 = -Infinity,
    y1 = -Infinity;
  for (let i = 0; i + 2 < v.length; i += 3) {
    x0 = Math.min(x0, v[i]);
    y0 = Math.min(y0, v[i + 1]);
    x1 = Math.max(x1, v[i]);
    y1 = Math.max(y1, v[i + 1]);
  }
  return Number.isFinite(x0) ? [x0, y0, x1, y1] : [0, 0, 0, 0];
}

interface Props {
  store: DocumentStore;
  blockId: string;
  session: EditSession;
  view: ViewSource;
  isReadOnly: () => boolean;
  onReadOnlyAttempt?: () => void;
  onExit: () => void;
}

export function StitchEditLayer(p: Props) {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const [preview, setPreview] = useState<number[] | null>(null);
  const drag = useRef<{ index: number; start: Point; startScreen: Point; moved: boolean } | null>(
    null,
  );
  const svgRef = useRef<SVGSVGElement>(null);

  const view = useCanvasView(p.view);
  useEffect(() => {
    const offStore = p.store.subscribe(() => redraw());
    const offSession = p.session.subscribe(() => redraw());
    return () => {
      offStore();
      offSession();
    };
  }, [p.store, p.session]);
  useEffect(() => {
    p.session.setVertex(null);
    return () => p.session.setVertex(null);
  }, [p.blockId, p.session]);

  const state = p.store.getSnapshot();
  const block = state.blocks.find((b) => b.id === p.blockId);
  useEffect(() => {
    if (!block) p.onExit();
  });
  if (!block) return null;
  const m = applyGroupTransforms(
    state.sceneTree,
    block.id,
    block.transform,
    buildParentMap(state.sceneTree),
  );
  const inv = invertTransform(m);
  const verts = preview ?? block.vertices;
  const count = Math.floor(verts.length / 3);
  const picked = p.session.vertex();

  const localOf = (e: { clientX: number; clientY: number }) => {
    const r = svgRef.current!.getBoundingClientRect();
    const w = screenToWorld(view, e.clientX - r.left, e.clientY - r.top);
    return {
      local: transformPoint(inv, w.x, w.y),
      screen: { x: e.clientX - r.left, y: e.clientY - r.top },
    };
  };
  const scr = (x: number, y: number) => {
    const w = transformPoint(m, x, y);
    return worldToScreen(view, w.x, w.y);
  };

  const onPointerDown = (e: React.PointerEvent<SVGSVGElement>) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    const { local, screen } = localOf(e);
    const k =
      (SCALE[(e.pointerType || "mouse") as PointerKind] ?? 1) / (view.zoom * transformScale(m));
    const hit = hitStitchVertex(block.vertices, local.x, local.y, VERTEX_PX * k);
    p.session.setVertex(hit);
    if (hit === null) return;
    svgRef.current?.setPointerCapture?.(e.pointerId);
    drag.current = { index: hit, start: local, startScreen: screen, moved: false };
  };
  const onPointerMove = (e: React.PointerEvent<SVGSVGElement>) => {
    const d = drag.current;
    if (!d) return;
    const { local, screen } = localOf(e);
    if (!d.moved && Math.hypot(screen.x - d.startScreen.x, screen.y - d.startScreen.y) < 3) return;
    d.moved = true;
    const next = Array.from(block.vertices);
    next[d.index * 3] = local.x;
    next[d.index * 3 + 1] = local.y;
    setPreview(next);
  };
  const onPointerUp = () => {
    const d = drag.current;
    drag.current = null;
    if (d?.moved && preview) {
      if (p.isReadOnly()) p.onReadOnlyAttempt?.();
      else {
        p.store.pushUndo();
        p.store.dispatch(
          createAction("block.update_vertices", {
            id: block.id,
            vertices: preview,
            bounding_box: verticesBox(preview),
          }),
        );
      }
    }
    setPreview(null);
  };

  let runs = "";
  let dots = "";
  // Small blocks get one element per vertex; large ones one path, so drawing stays cheap.
  const each = count <= MAX_VERTEX_ELEMENTS;
  const squares: JSX.Element[] = [];
  for (let i = 0; i < count; i++) {
    const q = scr(verts[i * 3], verts[i * 3 + 1]);
    // A jump or trim starts a new run; stitches continue it.
    runs += `${i === 0 || verts[i * 3 + 2] !== 1 ? "M" : "L"}${q.x.toFixed(1)},${q.y.toFixed(1)}`;
    if (i === picked) continue;
    if (each)
      squares.push(
        <rect key={i} data-vertex={i} x={q.x - 2.5} y={q.y - 2.5} width={5} height={5} />,
      );
    else dots += `M${(q.x - 2.5).toFixed(1)},${(q.y - 2.5).toFixed(1)}h5v5h-5z`;
  }
  const sel =
    picked !== null && picked < count ? scr(verts[picked * 3], verts[picked * 3 + 1]) : null;
  return (
    <svg
      ref={svgRef}
      data-testid="stitch-edit-layer"
      style={{
        position: "absolute",
        inset: 0,
        width: "100%",
        height: "100%",
        touchAction: "none",
        cursor: drag.current ? "grabbing" : "default",
      }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={() => {
        drag.current = null;
        setPreview(null);
      }}
      onDoubleClick={(e) => {
        const { local } = localOf(e);
        if (
          hitStitchVertex(
            block.vertices,
            local.x,
            local.y,
            VERTEX_PX / (view.zoom * transformScale(m)),
          ) === null
        )
          p.onExit();
      }}
    >
      <path d={runs} fill="none" stroke="var(--accent-bg)" strokeWidth={0.8} />
      <g
        fill="var(--canvas-bg, var(--panel-bg))"
        stroke="var(--accent-bg)"
        strokeWidth={1}
      >
        {each ? squares : <path d={dots} />}
      </g>
      {sel && (
        <rect
          data-testid="stitch-vertex-selected"
          data-vertex={picked}
          x={sel.x - 3.5}
          y={sel.y - 3.5}
          width={7}
          height={7}
          fill="var(--accent-bg)"
          stroke="var(--canvas-bg, var(--panel-bg))"
          strokeWidth={1}
        />
      )}
    </svg>
  );
}
