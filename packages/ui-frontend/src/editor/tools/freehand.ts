// The freehand tool: strokes drawn with a held pointer, each thinned and smoothed when it is
// released. The draft keeps several strokes; finishing joins them into one path.
import { newUuid, type ObjectShape, type PathNode, type Point } from "../../document";
import { simplifyTrail } from "../pathOps/trail";
import { smoothNodesAt } from "./rail";
import { pxToMm } from "./tolerance";

/** A path whose ends meet within this distance closes; also the close-loop hint's radius. */
export const CLOSE_LOOP_PX = 20;
/** A stroke starting within this distance of the previous stroke's end continues it. */
export const JOIN_PX = 14;
/** Pointer samples closer than this to the last kept one add nothing but noise. */
const SAMPLE_STEP_PX = 2;
/** Thinning tolerance: the knife trail's, but never below a pixel so hand jitter is dropped. */
const SIMPLIFY_MM = 0.08;
const SIMPLIFY_PX = 1;
const HINT_EASE = 0.25;
const HINT_SNAP = 0.002;
/** Mice report no pressure; a pressed button reads as half pressure. */
const DEFAULT_PRESSURE = 0.5;

export interface FreehandSample extends Point {
  pressure: number;
}

export interface FreehandStroke {
  /** The smoothed nodes of the stroke (an open path). */
  nodes: readonly PathNode[];
  /** The pen pressure at each node. */
  pressures: readonly number[];
}

export interface FreehandState {
  strokes: readonly FreehandStroke[];
  /** The samples of the stroke being drawn; null between strokes. */
  trail: readonly FreehandSample[] | null;
  cursor: Point | null;
  /** The pointer has been farther than the close radius from the draft's first sample. */
  leftStart: boolean;
  /** The close-loop hint's progress, 0 to 1, eased a step per frame. */
  hint: number;
}

export function initialFreehandState(): FreehandState {
  return { strokes: [], trail: null, cursor: null, leftStart: false, hint: 0 };
}

const dist = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y);
const finite = (x: number, y: number) => Number.isFinite(x) && Number.isFinite(y);
const pressureOf = (p: number | undefined) =>
  p !== undefined && Number.isFinite(p) ? Math.min(1, Math.max(0, p)) : DEFAULT_PRESSURE;

/** The first sample of the whole draft, where a loop closes. */
export function freehandFirstSample(state: FreehandState): Point | null {
  return state.strokes[0]?.nodes[0] ?? state.trail?.[0] ?? null;
}

/** Strokes in the draft, the one being drawn included. */
export function freehandStrokeCount(state: FreehandState): number {
  return state.strokes.length + (state.trail ? 1 : 0);
}

function withCursor(state: FreehandState, c: Point, zoom: number): FreehandState {
  const first = freehandFirstSample(state);
  const left =
    state.leftStart || (zoom > 0 && !!first && dist(first, c) > pxToMm(CLOSE_LOOP_PX, zoom));
  return { ...state, cursor: c, leftStart: left };
}

/** Starts a stroke at p (already snapped by the canvas); a stroke still open is ended first. */
export function freehandPointerDown(
  state: FreehandState,
  x: number,
  y: number,
  pressure: number | undefined,
  zoom: number,
): FreehandState {
  if (!finite(x, y)) return state;
  const base = state.trail ? freehandPointerUp(state, zoom) : state;
  const started = { ...base, trail: [{ x, y, pressure: pressureOf(pressure) }] };
  return withCursor(started, { x, y }, zoom);
}

/** Extends the stroke being drawn; without one only the cursor (for the hint) follows. */
export function freehandPointerMove(
  state: FreehandState,
  x: number,
  y: number,
  pressure: number | undefined,
  zoom: number,
): FreehandState {
  if (!finite(x, y)) return state;
  const c = { x, y };
  const moved = withCursor(state, c, zoom);
  const trail = state.trail;
  if (!trail) return moved;
  const sample = { x, y, pressure: pressureOf(pressure) };
  const n = trail.length;
  // The tip always follows the pointer, so the stroke ends where the pointer was released;
  // samples behind it are kept only a few pixels apart.
  if (n >= 2 && dist(trail[n - 2], c) < pxToMm(SAMPLE_STEP_PX, zoom))
    return { ...moved, trail: [...trail.slice(0, -1), sample] };
  return dist(trail[n - 1], c) > 0 ? { ...moved, trail: [...trail, sample] } : moved;
}

/** Ends the stroke: thinned, smoothed and added to the strokes; a click adds nothing. */
export function freehandPointerUp(state: FreehandState, zoom: number): FreehandState {
  const trail = state.trail;
  if (!trail) return state;
  const ended = { ...state, trail: null };
  if (!trail.some((q) => dist(q, trail[0]) > 0)) return ended;
  const kept = simplifyTrail(trail, Math.max(SIMPLIFY_MM, pxToMm(SIMPLIFY_PX, zoom)));
  const nodes = smoothNodesAt(
    kept.map((q) => ({ x: q.x, y: q.y })),
    kept.keys(),
    { closed: false },
  );
  const stroke: FreehandStroke = { nodes, pressures: kept.map((q) => q.pressure) };
  return { ...ended, strokes: [...state.strokes, stroke] };
}

/** A cancelled pointer drops the stroke it was drawing. */
export function freehandCancelDrag(state: FreehandState): FreehandState {
  return state.trail ? forgetStartIfEmpty({ ...state, trail: null }) : state;
}

/** Drops the last stroke (the one being drawn, if any). */
export function freehandDeleteLast(state: FreehandState): FreehandState {
  if (state.trail) return forgetStartIfEmpty({ ...state, trail: null });
  return forgetStartIfEmpty({ ...state, strokes: state.strokes.slice(0, -1) });
}

function forgetStartIfEmpty(state: FreehandState): FreehandState {
  return freehandStrokeCount(state) === 0 ? { ...state, leftStart: false } : state;
}

/** Whether the hint should show: the pointer went away from the first sample and came back. */
export function closeHintTarget(state: FreehandState, zoom: number): number {
  const first = freehandFirstSample(state);
  if (!first || !state.cursor || !state.leftStart || !(zoom > 0)) return 0;
  return dist(first, state.cursor) <= pxToMm(CLOSE_LOOP_PX, zoom) ? 1 : 0;
}

/** One frame of easing: a quarter of the remaining way, snapping when nearly there. */
export function easeCloseHint(progress: number, target: number): number {
  const next = progress + (target - progress) * HINT_EASE;
  return Math.abs(target - next) <= HINT_SNAP ? target : next;
}

/** Steps the hint's progress for one frame; the same state when nothing changed. */
export function freehandStepHint(state: FreehandState, zoom: number): FreehandState {
  const hint = easeCloseHint(state.hint, closeHintTarget(state, zoom));
  return hint === state.hint ? state : { ...state, hint };
}

export interface FreehandOverlay {
  strokes: readonly (readonly PathNode[])[];
  trail: readonly Point[] | null;
  closeHint: { x: number; y: number; radiusMm: number; progress: number } | null;
}

/** What the overlay painter draws for the draft. */
export function freehandOverlay(state: FreehandState, zoom: number): FreehandOverlay {
  const first = freehandFirstSample(state);
  return {
    strokes: state.strokes.map((s) => s.nodes),
    trail: state.trail,
    closeHint:
      first && state.hint > 0
        ? { x: first.x, y: first.y, radiusMm: pxToMm(CLOSE_LOOP_PX, zoom), progress: state.hint }
        : null,
  };
}

/**
 * The strokes joined into one smooth path: a stroke starting near the previous end continues
 * it, others are bridged (the automatic handles of the gap's ends are a third of the gap); the
 * path closes when its ends meet and it went farther than that from its start. Null when the
 * draft holds no stroke; a stroke still being drawn counts.
 */
export function freehandToShape(state: FreehandState, zoom: number): ObjectShape | null {
  const { strokes } = freehandPointerUp(state, zoom);
  const joinMm = pxToMm(JOIN_PX, zoom),
    closeMm = pxToMm(CLOSE_LOOP_PX, zoom);
  const pts: PathNode[] = [];
  for (const s of strokes) {
    const next = s.nodes.map((n) => ({ x: n.x, y: n.y }));
    if (pts.length && next.length && dist(pts[pts.length - 1], next[0]) <= joinMm) next.shift();
    pts.push(...next);
  }
  if (pts.length < 2) return null;
  const first = pts[0];
  const wentAway = pts.some((q) => dist(q, first) > closeMm);
  const closed = wentAway && pts.length >= 3 && dist(pts[pts.length - 1], first) <= closeMm;
  if (closed && pts.length > 3 && dist(pts[pts.length - 1], first) <= joinMm) pts.pop();
  const points = smoothNodesAt(pts, pts.keys(), { closed });
  return { contours: [{ id: newUuid(), closed, points }] };
}
