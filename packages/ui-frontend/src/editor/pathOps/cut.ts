// The cutter: a knife line or a lasso split the selected objects into pieces.
import type {
  Contour,
  DesignState,
  DocumentStore,
  ObjectShape,
  Point,
  VectorObject,
} from "../../document";
import { createAction, newUuid } from "../../document";
import { flattenNodes, pointInPolygon } from "../nodes/geometry";
import { splitSatinByLine, splitTextByLine } from "./splitKinds";
import { simplifyTrail } from "./trail";
import {
  asShapes,
  crossing,
  engineShape,
  identityOf,
  intoFolderFrame,
  pieceNames,
  resultLists,
  worldShapeOf,
  type GeometryPlatform,
} from "./common";

export interface CutPath {
  points: Point[];
  closed: boolean;
}

export interface CutContext {
  store: DocumentStore;
  platform: GeometryPlatform;
  isReadOnly?: () => boolean;
  onError?: (cause: unknown) => void;
  onNoCut?: () => void;
}

const SAME_POINT_MM = 1e-6;
const MAX_CUT_POINTS = 2000;
const OPEN_PATH_STEP_MM = 0.25;
const EXTEND_MEASURE_MM = 2;

/** The cut with non-finite points dropped and long freehand trails thinned; null when unusable. */
export function cleanCut(cut: CutPath): CutPath | null {
  let pts = (cut.points ?? [])
    .filter((p) => Number.isFinite(p?.x) && Number.isFinite(p?.y))
    .map((p) => ({ x: p.x, y: p.y }));
  if (pts.length < (cut.closed ? 3 : 2)) return null;
  const p0 = pts[0];
  if (pts.every((p) => Math.hypot(p.x - p0.x, p.y - p0.y) <= SAME_POINT_MM)) return null;
  if (pts.length > MAX_CUT_POINTS) pts = thin(pts, MAX_CUT_POINTS);
  return { points: pts, closed: cut.closed };
}

/** Douglas-Peucker with a tolerance raised until at most `max` points remain. */
function thin(pts: Point[], max: number): Point[] {
  for (let tol = 0.01; ; tol *= 2) {
    const out = simplifyTrail(pts, tol);
    if (out.length <= max) return out;
  }
}

type Edge = [Point, Point];
function outlineEdges(shape: ObjectShape): Edge[] {
  const edges: Edge[] = [];
  for (const c of shape.contours) {
    const pts = flattenNodes(c, 16);
    const n = pts.length;
    for (let i = 0; i + 1 < n + (c.closed ? 1 : 0); i++) edges.push([pts[i], pts[(i + 1) % n]]);
  }
  return edges;
}

/** Distances along the ray from `o` in unit direction `d` at which it crosses an edge. */
function rayHits(edges: Edge[], o: Point, d: Point): number[] {
  const far = { x: o.x + d.x * 1e6, y: o.y + d.y * 1e6 };
  const out: number[] = [];
  for (const [a, b] of edges) {
    const h = crossing(o, far, a, b);
    if (h && h.t * 1e6 > 1e-9) out.push(h.t * 1e6);
  }
  return out.sort((x, y) => x - y);
}

/** The end direction measured over the last 2 mm of the line (from the end inwards, reversed). */
function endDirection(pts: Point[], fromEnd: boolean): Point | null {
  const seq = fromEnd ? pts.slice().reverse() : pts;
  const tip = seq[0];
  let len = 0,
    back = seq[0];
  for (let i = 1; i < seq.length; i++) {
    len += Math.hypot(seq[i].x - seq[i - 1].x, seq[i].y - seq[i - 1].y);
    back = seq[i];
    if (len >= EXTEND_MEASURE_MM) break;
  }
  const dx = tip.x - back.x,
    dy = tip.y - back.y,
    l = Math.hypot(dx, dy);
  return l > 0 ? { x: dx / l, y: dy / l } : null;
}

/** The knife line with each end moved out of the shape when it stops inside. */
export function extendKnife(shape: ObjectShape, pts: Point[]): Point[] {
  const edges = outlineEdges(shape);
  const out = pts.slice();
  for (const fromEnd of [false, true]) {
    const d = endDirection(pts, fromEnd);
    if (!d) continue;
    const tip = fromEnd ? pts[pts.length - 1] : pts[0];
    const hits = rayHits(edges, tip, d);
    if (hits.length % 2 === 0) continue;
    const extra = hits.length > 1 ? Math.min(1, (hits[1] - hits[0]) / 2) : 1;
    const at = hits[0] + extra;
    const p = { x: tip.x + d.x * at, y: tip.y + d.y * at };
    if (fromEnd) out.push(p);
    else out.unshift(p);
  }
  return out;
}

function crossesOutline(shape: ObjectShape, pts: Point[]): boolean {
  const edges = outlineEdges(shape);
  for (let i = 0; i + 1 < pts.length; i++)
    for (const [a, b] of edges) if (crossing(pts[i], pts[i + 1], a, b)) return true;
  return false;
}

/** An open contour flattened and cut at its proper crossings with the cut path. */
export function splitOpenPath(contour: Contour, cutPts: Point[], closedCut: boolean): Point[][] {
  const pts = resample(flattenNodes(contour, 32), OPEN_PATH_STEP_MM);
  const cut = closedCut ? [...cutPts, cutPts[0]] : cutPts;
  const pieces: Point[][] = [];
  let cur: Point[] = [pts[0]];
  for (let i = 0; i + 1 < pts.length; i++) {
    const a = pts[i],
      b = pts[i + 1];
    const hits: number[] = [];
    for (let k = 0; k + 1 < cut.length; k++) {
      const h = crossing(a, b, cut[k], cut[k + 1]);
      // A crossing at a vertex counts once: on the segment it ends.
      if (h && h.t > 0 && h.t <= 1) hits.push(h.t);
    }
    hits.sort((x, y) => x - y);
    let lastP: Point | null = null;
    for (const t of hits) {
      const p = { x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t };
      if (lastP && Math.hypot(p.x - lastP.x, p.y - lastP.y) < 1e-4) continue;
      lastP = p;
      cur.push(p);
      pieces.push(cur);
      cur = [p];
    }
    if (!lastP || Math.hypot(b.x - lastP.x, b.y - lastP.y) >= 1e-9) cur.push(b);
  }
  pieces.push(cur);
  return pieces.filter((p) => p.length >= 2);
}

function resample(pts: Point[], step: number): Point[] {
  const out: Point[] = [pts[0]];
  for (let i = 1; i < pts.length; i++) {
    const a = pts[i - 1],
      b = pts[i];
    const n = Math.max(1, Math.ceil(Math.hypot(b.x - a.x, b.y - a.y) / step));
    for (let k = 1; k <= n; k++)
      out.push({ x: a.x + ((b.x - a.x) * k) / n, y: a.y + ((b.y - a.y) * k) / n });
  }
  return out;
}

const polylineShape = (pts: Point[]): ObjectShape => ({
  contours: [
    {
      id: newUuid(),
      closed: false,
      points: pts.map((p) => ({ x: p.x, y: p.y, nodeType: "corner" as const })),
    },
  ],
});

const isSingleOpenPath = (s: ObjectShape) => s.contours.length === 1 && !s.contours[0].closed;

/** Keeps or drops lasso pieces by whether their middle point lies inside (even-odd). */
function pickByLasso(
  pieces: ObjectShape[],
  middles: Point[],
  lasso: Point[],
  keepInside: boolean,
): ObjectShape[] | null {
  const inside = middles.map((m) => pointInPolygon(lasso, m));
  const nIn = inside.filter(Boolean).length;
  if (nIn === 0 && pieces.length - nIn < 2) return null;
  return keepInside ? pieces : pieces.filter((_, i) => !inside[i]);
}

const middleNode = (s: ObjectShape): Point => {
  const par = s.parametric;
  if (par?.kind === "satin_column" && par.rungs.length) {
    const [l, r] = par.rungs[par.rungs.length >> 1];
    return { x: (l.x + r.x) / 2, y: (l.y + r.y) / 2 };
  }
  const pts = s.contours[0].points;
  return pts[pts.length >> 1];
};

/** The world-frame pieces of one object, or null when the cut does not divide it. */
async function cutOne(
  ctx: CutContext,
  world: ObjectShape,
  cut: CutPath,
  keepInside: boolean,
): Promise<ObjectShape[] | null> {
  const kind = world.parametric?.kind;
  if (kind === "line_art" || kind === "pixel_grid") return null;
  if (!cut.closed) {
    if (kind === "text") return splitTextByLine(world, cut.points);
    if (kind === "satin_column") return splitSatinByLine(world, cut.points, false);
    if (isSingleOpenPath(world)) {
      const pieces = splitOpenPath(world.contours[0], cut.points, false).map(polylineShape);
      return pieces.length >= 2 ? pieces : null;
    }
    const line = extendKnife(world, cut.points);
    if (!crossesOutline(world, line)) return null;
    const pieces = asShapes(
      await ctx.platform.sliceShape(engineShape(world), line as unknown as Record<string, unknown>),
    );
    return pieces.length >= 2 ? pieces : null;
  }
  if (kind === "text") return null;
  const ring = [...cut.points, cut.points[0]];
  if (kind === "satin_column" || isSingleOpenPath(world)) {
    const pieces =
      kind === "satin_column"
        ? splitSatinByLine(world, ring, true)
        : splitOpenPath(world.contours[0], cut.points, true).map(polylineShape);
    if (!pieces || pieces.length === 0) return null;
    return pickByLasso(pieces, pieces.map(middleNode), cut.points, keepInside);
  }
  const lasso = polylineShape(cut.points);
  lasso.contours[0].closed = true;
  const inter = (await ctx.platform.booleanOp(
    engineShape(world),
    engineShape(lasso),
    "intersection",
  )) as { resultShapes?: unknown };
  const diff = (await ctx.platform.booleanOp(
    engineShape(world),
    engineShape(lasso),
    "difference",
  )) as { resultShapes?: unknown };
  const a = asShapes(inter?.resultShapes),
    b = asShapes(diff?.resultShapes);
  if (a.length === 0 || b.length === 0) return null;
  return keepInside ? [...b, ...a] : b;
}

const cuttable = (v: VectorObject) => !v.locked;

/** Whether any of the ids names an object a cut could divide. */
export function hasCuttable(state: DesignState, ids: readonly string[]): boolean {
  return ids.some((id) => {
    const v = state.vectorObjects.find((o) => o.id === id);
    const k = v?.shape.parametric?.kind;
    return !!v && cuttable(v) && k !== "line_art" && k !== "pixel_grid";
  });
}

/** Cuts the selected objects; returns the ids of all pieces (empty when nothing was cut). */
export async function splitObjectsByPaths(
  ctx: CutContext,
  ids: readonly string[],
  rawCut: CutPath,
  o: { keepInside?: boolean } = {},
): Promise<string[]> {
  if (ctx.isReadOnly?.()) return [];
  const cut = cleanCut(rawCut);
  const state = ctx.store.getSnapshot();
  const objs = ids
    .map((id) => state.vectorObjects.find((v) => v.id === id))
    .filter((v): v is VectorObject => !!v && cuttable(v));
  if (!cut || objs.length === 0) {
    ctx.onNoCut?.();
    return [];
  }
  const done: { v: VectorObject; pieces: ObjectShape[] }[] = [];
  try {
    for (const v of objs) {
      const pieces = await cutOne(ctx, worldShapeOf(state, v), cut, !!o.keepInside);
      if (pieces && pieces.length) done.push({ v, pieces });
    }
  } catch (e) {
    ctx.onError?.(e);
    return [];
  }
  if (done.length === 0) {
    ctx.onNoCut?.();
    return [];
  }
  return applySplits(ctx.store, done);
}

/** One undo step: a `vector.split` per object, pieces in the object's own folder frame. */
export function applySplits(
  store: DocumentStore,
  done: { v: VectorObject; pieces: ObjectShape[] }[],
): string[] {
  store.pushUndo();
  const all: string[] = [];
  for (const { v, pieces } of done) {
    const now = store.getSnapshot();
    const lists = resultLists(intoFolderFrame(now, v.id, pieces), v.id, identityOf(v));
    const names = pieceNames(now, v, pieces, [v.id]);
    store.dispatch(
      createAction("vector.split", {
        id: v.id,
        ...lists,
        ...(names ? { resultCustomNames: names } : {}),
      }),
    );
    all.push(...lists.resultIds);
  }
  return all;
}
