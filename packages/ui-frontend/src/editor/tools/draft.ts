// The canvas's drawing drafts for the pen, freehand, satin and manual stitch tools: routes
// pointer events to the tool machines, paints the draft and turns a finished drawing into a
// shape or block.
import type { ObjectShape, PathNode, Point } from "../../document";
import {
  initialPathToolState,
  penDeleteLast,
  penOpenShape,
  penPointerDown,
  penPointerMove,
  penPointerUp,
  penCancelDrag,
  type PathToolState,
} from "./pen";
import {
  initialSatinToolState,
  satinCancelDrag,
  satinDeleteLast,
  satinPointerDown,
  satinPointerMove,
  satinPointerUp,
  satinToolToShape,
  SATIN_NEEDS_TWO_ANCHORS_KEY,
  type SatinToolState,
} from "./satin";
import {
  initialStitchToolState,
  stitchCancelDrag,
  stitchDeleteLast,
  stitchDraftBlock,
  stitchPointerDown,
  stitchPointerMove,
  stitchPointerUp,
  type StitchBlockData,
  type StitchToolState,
} from "./manualStitch";
import {
  freehandCancelDrag,
  freehandDeleteLast,
  freehandPointerDown,
  freehandPointerMove,
  freehandPointerUp,
  freehandStrokeCount,
  freehandToShape,
  initialFreehandState,
  type FreehandState,
} from "./freehand";
import { hitToleranceFor, type PointerKind } from "./tolerance";

export type Draft =
  | { kind: "pen"; state: PathToolState }
  | { kind: "freehand"; state: FreehandState }
  | { kind: "satin"; state: SatinToolState }
  | { kind: "stitch"; state: StitchToolState };

export const DRAFT_TOOLS = ["pen", "freehand", "satin", "stitch"] as const;
export type DraftKind = (typeof DRAFT_TOOLS)[number];

export const isDraftTool = (tool: string): tool is DraftKind =>
  (DRAFT_TOOLS as readonly string[]).includes(tool);

export function newDraft(tool: string): Draft | null {
  if (tool === "pen") return { kind: "pen", state: initialPathToolState() };
  if (tool === "freehand") return { kind: "freehand", state: initialFreehandState() };
  if (tool === "satin") return { kind: "satin", state: initialSatinToolState() };
  if (tool === "stitch") return { kind: "stitch", state: initialStitchToolState() };
  return null;
}

export interface DraftPointer {
  x: number;
  y: number;
  zoom: number;
  shift: boolean;
  alt: boolean;
  pointerType: PointerKind;
  /** The curve-point mode (its toggle or the held touch key). */
  curve?: boolean;
  /** Pen pressure (0 to 1), kept with freehand samples. */
  pressure?: number;
}

export function draftDown(d: Draft, e: DraftPointer): Draft {
  if (d.kind === "freehand")
    return {
      kind: "freehand",
      state: freehandPointerDown(d.state, e.x, e.y, e.pressure, e.zoom),
    };
  if (d.kind === "stitch")
    return {
      kind: "stitch",
      state: stitchPointerDown(d.state, e.x, e.y, e.zoom, e.shift, e.pointerType),
    };
  if (d.kind === "pen") {
    const curve = !!e.curve && !e.shift;
    return {
      kind: "pen",
      state: penPointerDown(d.state, e.x, e.y, e.zoom, e.shift, curve, e.pointerType),
    };
  }
  return {
    kind: "satin",
    state: satinPointerDown(
      d.state,
      e.x,
      e.y,
      e.shift,
      e.zoom,
      !!e.curve && !e.shift,
      e.pointerType,
    ),
  };
}

export function draftMove(d: Draft, e: DraftPointer): Draft {
  if (d.kind === "freehand")
    return {
      kind: "freehand",
      state: freehandPointerMove(d.state, e.x, e.y, e.pressure, e.zoom),
    };
  if (d.kind === "stitch") return { kind: "stitch", state: stitchPointerMove(d.state, e.x, e.y) };
  const minDrag = hitToleranceFor(e.pointerType);
  if (d.kind === "pen")
    return { kind: "pen", state: penPointerMove(d.state, e.x, e.y, e.zoom, e.alt, minDrag) };
  return {
    kind: "satin",
    state: satinPointerMove(d.state, e.x, e.y, e.zoom, e.shift, e.alt, minDrag),
  };
}

/** The end of a press; a pen path closed by it comes back as `committed`. */
export function draftUp(d: Draft, zoom: number): { draft: Draft; committed: ObjectShape | null } {
  if (d.kind === "stitch")
    return { draft: { kind: "stitch", state: stitchPointerUp(d.state, zoom) }, committed: null };
  if (d.kind === "freehand")
    return {
      draft: { kind: "freehand", state: freehandPointerUp(d.state, zoom) },
      committed: null,
    };
  if (d.kind === "pen") {
    const r = penPointerUp(d.state);
    return { draft: { kind: "pen", state: r.draft }, committed: r.committed };
  }
  return { draft: { kind: "satin", state: satinPointerUp(d.state) }, committed: null };
}

export function draftCancelDrag(d: Draft): Draft {
  if (d.kind === "freehand") return { kind: "freehand", state: freehandCancelDrag(d.state) };
  if (d.kind === "stitch") return { kind: "stitch", state: stitchCancelDrag(d.state) };
  return d.kind === "pen"
    ? { kind: "pen", state: penCancelDrag(d.state) }
    : { kind: "satin", state: satinCancelDrag(d.state) };
}

export function draftPointCount(d: Draft | null): number {
  if (!d) return 0;
  if (d.kind === "freehand") return freehandStrokeCount(d.state);
  return d.kind === "pen" || d.kind === "stitch"
    ? d.state.points.length
    : d.state.leftPoints.length + d.state.rightPoints.length;
}

export function draftPop(d: Draft): Draft {
  if (d.kind === "freehand") return { kind: "freehand", state: freehandDeleteLast(d.state) };
  if (d.kind === "stitch") return { kind: "stitch", state: stitchDeleteLast(d.state) };
  return d.kind === "pen"
    ? { kind: "pen", state: penDeleteLast(d.state) }
    : { kind: "satin", state: satinDeleteLast(d.state) };
}

/**
 * Finishing a draft (Enter): the shape (or stitch block), or a warning text key when it cannot
 * be made. The zoom turns the freehand join and close distances into millimetres.
 */
export function draftFinish(
  d: Draft,
  zoom = 1,
): {
  shape: ObjectShape | null;
  block?: StitchBlockData | null;
  warningKey?: string;
} {
  if (d.kind === "stitch") return { shape: null, block: stitchDraftBlock(d.state.points) };
  if (d.kind === "pen") return { shape: penOpenShape(d.state) };
  if (d.kind === "freehand") return { shape: freehandToShape(d.state, zoom) };
  if (draftPointCount(d) === 0) return { shape: null };
  const r = satinToolToShape(d.state);
  return r ? { shape: r.shape } : { shape: null, warningKey: SATIN_NEEDS_TWO_ANCHORS_KEY };
}

/** The box of a shape's nodes and handles; null for a shape without nodes. */
export function shapeBounds(shape: ObjectShape): [number, number, number, number] | null {
  let minX = Infinity,
    minY = Infinity,
    maxX = -Infinity,
    maxY = -Infinity;
  const add = (p: Point | undefined) => {
    if (!p || !Number.isFinite(p.x) || !Number.isFinite(p.y)) return;
    minX = Math.min(minX, p.x);
    minY = Math.min(minY, p.y);
    maxX = Math.max(maxX, p.x);
    maxY = Math.max(maxY, p.y);
  };
  for (const c of shape.contours)
    for (const p of c.points) (add(p), add(p.handleIn), add(p.handleOut));
  return Number.isFinite(minX) ? [minX, minY, maxX, maxY] : null;
}

type Ctx2D = Pick<
  CanvasRenderingContext2D,
  | "beginPath"
  | "moveTo"
  | "lineTo"
  | "bezierCurveTo"
  | "stroke"
  | "fillRect"
  | "strokeRect"
  | "setLineDash"
  | "save"
  | "restore"
  | "closePath"
> & { strokeStyle: unknown; fillStyle: unknown; lineWidth: number };

/**
 * Paints the draft in screen space; `toScreen` maps world millimetres to pixels. Freehand drafts
 * are drawn by the overlay painter with the other trails.
 */
export function paintDraft(
  ctx: Ctx2D,
  d: Draft,
  toScreen: (x: number, y: number) => Point,
  color = "#1f6feb",
): void {
  if (d.kind === "stitch" || d.kind === "freehand") return;
  const rails: { points: readonly PathNode[]; closed: boolean }[] =
    d.kind === "pen"
      ? [{ points: d.state.points, closed: false }]
      : [
          { points: d.state.leftPoints, closed: d.state.leftClosed },
          { points: d.state.rightPoints, closed: d.state.rightClosed },
        ];
  const cursor = { x: d.state.cursorX, y: d.state.cursorY };
  const lastOfActive =
    d.kind === "pen"
      ? d.state.points.at(-1)
      : (d.state.nextSide === "left" ? d.state.leftPoints : d.state.rightPoints).at(-1);
  ctx.save();
  ctx.strokeStyle = color;
  ctx.fillStyle = "#ffffff";
  ctx.lineWidth = 1.5;
  for (const r of rails) {
    if (r.points.length === 0) continue;
    ctx.beginPath();
    const s0 = toScreen(r.points[0].x, r.points[0].y);
    ctx.moveTo(s0.x, s0.y);
    const seg = (a: PathNode, b: PathNode) => {
      const s = toScreen(b.x, b.y);
      if (!a.handleOut && !b.handleIn) return ctx.lineTo(s.x, s.y);
      const c1 = toScreen((a.handleOut ?? a).x, (a.handleOut ?? a).y);
      const c2 = toScreen((b.handleIn ?? b).x, (b.handleIn ?? b).y);
      ctx.bezierCurveTo(c1.x, c1.y, c2.x, c2.y, s.x, s.y);
    };
    for (let i = 1; i < r.points.length; i++) seg(r.points[i - 1], r.points[i]);
    if (r.closed && r.points.length > 1) seg(r.points[r.points.length - 1], r.points[0]);
    ctx.stroke();
  }
  if (lastOfActive && !d.state.dragStart) {
    // The rubber band from the last node to the pointer.
    ctx.setLineDash([4, 3]);
    ctx.beginPath();
    const a = toScreen(lastOfActive.x, lastOfActive.y);
    const b = toScreen(cursor.x, cursor.y);
    ctx.moveTo(a.x, a.y);
    ctx.lineTo(b.x, b.y);
    ctx.stroke();
    ctx.setLineDash([]);
  }
  for (const r of rails)
    for (const p of r.points) {
      const s = toScreen(p.x, p.y);
      ctx.fillRect(s.x - 3, s.y - 3, 6, 6);
      ctx.strokeRect(s.x - 3, s.y - 3, 6, 6);
      for (const h of [p.handleIn, p.handleOut]) {
        if (!h) continue;
        const q = toScreen(h.x, h.y);
        ctx.beginPath();
        ctx.moveTo(s.x, s.y);
        ctx.lineTo(q.x, q.y);
        ctx.stroke();
        ctx.strokeRect(q.x - 2, q.y - 2, 4, 4);
      }
    }
  ctx.restore();
}
