// The manual stitch tool: every click places one needle point; Shift makes the move to it a
// jump. The finished draft becomes one stitch block.
import { VertexType, type Point } from "../../document";
import type { PointerKind } from "./tolerance";

export interface StitchPoint {
  x: number;
  y: number;
  /** The move to this point is a jump, not a sewn stitch. */
  jump: boolean;
}

export interface StitchToolState {
  points: StitchPoint[];
  cursorX: number;
  cursorY: number;
  /** A touch or pen press waiting for its release to place its point. */
  pending: StitchPoint | null;
}

export function initialStitchToolState(): StitchToolState {
  return { points: [], cursorX: 0, cursorY: 0, pending: null };
}

// A second press within this many screen pixels of the last point is the second half of a
// double click (which commits), not a zero-length stitch.
const SAME_POINT_PX = 2;

function withPoint(s: StitchToolState, p: StitchPoint, zoom: number): StitchToolState {
  if (!Number.isFinite(p.x) || !Number.isFinite(p.y)) return s;
  const last = s.points.at(-1);
  if (last && Math.hypot(last.x - p.x, last.y - p.y) * zoom <= SAME_POINT_PX) return s;
  return { ...s, points: [...s.points, p], cursorX: p.x, cursorY: p.y, pending: null };
}

/** A press: a mouse places its point now; touch and pen place it on release. */
export function stitchPointerDown(
  s: StitchToolState,
  x: number,
  y: number,
  zoom: number,
  jump: boolean,
  pointerType: PointerKind,
): StitchToolState {
  const p = { x, y, jump };
  if (pointerType !== "mouse") return { ...s, pending: p, cursorX: x, cursorY: y };
  return withPoint(s, p, zoom);
}

/** The rubber band follows the pointer; a pending touch point follows the finger. */
export function stitchPointerMove(s: StitchToolState, x: number, y: number): StitchToolState {
  return { ...s, cursorX: x, cursorY: y, pending: s.pending ? { ...s.pending, x, y } : null };
}

export function stitchPointerUp(s: StitchToolState, zoom: number): StitchToolState {
  return s.pending ? withPoint(s, s.pending, zoom) : s;
}

export function stitchCancelDrag(s: StitchToolState): StitchToolState {
  return s.pending ? { ...s, pending: null } : s;
}

export function stitchDeleteLast(s: StitchToolState): StitchToolState {
  return s.points.length ? { ...s, points: s.points.slice(0, -1), pending: null } : s;
}

export interface StitchBlockData {
  vertices: number[];
  bounding_box: [number, number, number, number];
  stitch_count: number;
}

/** The block the draft makes: (x, y, type) per point; null without any point. */
export function stitchDraftBlock(points: readonly StitchPoint[]): StitchBlockData | null {
  if (points.length === 0) return null;
  const vertices: number[] = [];
  let minX = Infinity,
    minY = Infinity,
    maxX = -Infinity,
    maxY = -Infinity;
  for (const p of points) {
    vertices.push(p.x, p.y, p.jump ? VertexType.Jump : VertexType.Stitch);
    minX = Math.min(minX, p.x);
    minY = Math.min(minY, p.y);
    maxX = Math.max(maxX, p.x);
    maxY = Math.max(maxY, p.y);
  }
  return {
    vertices,
    bounding_box: [minX, minY, maxX, maxY],
    stitch_count: Math.floor(vertices.length / 3),
  };
}

export interface StitchDraftColors {
  stitch: string;
  jump: string;
  first: string;
}

type Ctx = Pick<
  CanvasRenderingContext2D,
  "beginPath" | "moveTo" | "lineTo" | "stroke" | "fill" | "arc" | "setLineDash" | "save" | "restore"
> & { strokeStyle: unknown; fillStyle: unknown; lineWidth: number };

/** Paints the draft in screen space: stitches solid, jumps dashed, points as 4 px circles. */
export function paintStitchDraft(
  ctx: Ctx,
  s: StitchToolState,
  toScreen: (x: number, y: number) => Point,
  colors: StitchDraftColors,
): void {
  const pts = s.points.map((p) => ({ ...toScreen(p.x, p.y), jump: p.jump }));
  ctx.save();
  ctx.lineWidth = 1;
  for (let i = 1; i < pts.length; i++) {
    const a = pts[i - 1],
      b = pts[i];
    ctx.strokeStyle = b.jump ? colors.jump : colors.stitch;
    ctx.setLineDash(b.jump ? [4, 3] : []);
    ctx.beginPath();
    ctx.moveTo(a.x, a.y);
    ctx.lineTo(b.x, b.y);
    ctx.stroke();
  }
  const last = pts.at(-1);
  if (last) {
    const c = toScreen(s.cursorX, s.cursorY);
    ctx.strokeStyle = colors.stitch;
    ctx.setLineDash([4, 3]);
    ctx.beginPath();
    ctx.moveTo(last.x, last.y);
    ctx.lineTo(c.x, c.y);
    ctx.stroke();
  }
  ctx.setLineDash([]);
  pts.forEach((p, i) => {
    ctx.beginPath();
    ctx.arc(p.x, p.y, 4, 0, Math.PI * 2);
    ctx.strokeStyle = i === 0 ? colors.first : p.jump ? colors.jump : colors.stitch;
    if (p.jump) {
      ctx.fillStyle = colors.jump;
      ctx.fill();
    }
    ctx.stroke();
  });
  ctx.restore();
}
