// Keeping or baking a transform: a move stays a matrix; scaling, rotating or mirroring is
// written into the outline so that stitch generation always sees the true shape.
import type {
  ActionRecord,
  ObjectShape,
  PathNode,
  Point,
  Transform2D,
  VectorObject,
} from "../../document";
import { createAction } from "../../document";
import type { FillParams } from "../../stitch-settings/fillParams";
import { transformBounds, type Box } from "../selection/boxes";

const EPS = 1e-9;

export const isLinearIdentity = (m: Transform2D): boolean =>
  Math.abs(m[0] - 1) < EPS &&
  Math.abs(m[1]) < EPS &&
  Math.abs(m[2]) < EPS &&
  Math.abs(m[3] - 1) < EPS;

export const isPixelArt = (v: Pick<VectorObject, "shape">): boolean =>
  v.shape.parametric?.kind === "pixel_grid";

/** Whether giving the object the transform `m` means rewriting its outline. */
export function needsBake(v: Pick<VectorObject, "shape">, m: Transform2D): boolean {
  return !isLinearIdentity(m) && !isPixelArt(v);
}

const pt = (m: Transform2D, p: Point): Point => ({
  x: m[0] * p.x + m[2] * p.y + m[4],
  y: m[1] * p.x + m[3] * p.y + m[5],
});
/** Offsets (handle stashes) take only the linear part. */
const vec = (m: Transform2D, p: Point): Point => ({
  x: m[0] * p.x + m[2] * p.y,
  y: m[1] * p.x + m[3] * p.y,
});
const pair = (m: Transform2D, r: readonly [Point, Point]): [Point, Point] => [
  pt(m, r[0]),
  pt(m, r[1]),
];
const isPoint = (p: unknown): p is Point =>
  !!p &&
  typeof p === "object" &&
  Number.isFinite((p as Point).x) &&
  Number.isFinite((p as Point).y);

function node(m: Transform2D, n: PathNode): PathNode {
  // Built field by field: this runs for every node of every baked shape.
  const out: PathNode = { x: m[0] * n.x + m[2] * n.y + m[4], y: m[1] * n.x + m[3] * n.y + m[5] };
  if (n.nodeType !== undefined) out.nodeType = n.nodeType;
  const hi = n.handleIn,
    ho = n.handleOut;
  if (hi)
    out.handleIn = { x: m[0] * hi.x + m[2] * hi.y + m[4], y: m[1] * hi.x + m[3] * hi.y + m[5] };
  if (ho)
    out.handleOut = { x: m[0] * ho.x + m[2] * ho.y + m[4], y: m[1] * ho.x + m[3] * ho.y + m[5] };
  if (n.handleInStash) out.handleInStash = vec(m, n.handleInStash);
  if (n.handleOutStash) out.handleOutStash = vec(m, n.handleOutStash);
  return out;
}

function entryExit<T extends Partial<FillParams>>(m: Transform2D, p: T): T {
  const out: Partial<FillParams> = { ...p };
  if (isPoint(p.entryPoint)) out.entryPoint = pt(m, p.entryPoint);
  if (isPoint(p.exitPoint)) out.exitPoint = pt(m, p.exitPoint);
  return out as T;
}

/** The shape with every point, handle and kept description carried through `m`. */
export function transformShape(shape: ObjectShape, m: Transform2D): ObjectShape {
  if (isLinearIdentity(m) && m[4] === 0 && m[5] === 0) return shape;
  const contours = shape.contours.map((c) => ({ ...c, points: c.points.map((n) => node(m, n)) }));
  const par = shape.parametric;
  if (!par) return { contours };
  switch (par.kind) {
    case "satin_column":
      return { contours, parametric: { ...par, rungs: par.rungs.map((r) => pair(m, r)) } };
    case "line_art":
    case "pixel_grid":
      return { contours, parametric: par };
    case "text": {
      const sx = Math.hypot(m[0], m[1]);
      const sy = Math.hypot(m[2], m[3]);
      const axisAligned = Math.abs(m[1]) <= 1e-6 && Math.abs(m[2]) <= 1e-6;
      const text = { ...par, fontSize: par.fontSize * sy };
      if (par.letterSpacing !== undefined) text.letterSpacing = par.letterSpacing * sx;
      if (par.glyphs)
        text.glyphs = par.glyphs.map((g) => ({
          ...g,
          advanceMm: g.advanceMm * sx,
          penXMm: axisAligned ? m[0] * g.penXMm + m[4] : g.penXMm * sx,
        }));
      if (par.parts)
        text.parts = par.parts.map((p) => ({
          ...p,
          ...(p.rungs ? { rungs: p.rungs.map((r) => pair(m, r)) } : {}),
          ...(p.params ? { params: entryExit(m, p.params) } : {}),
        }));
      return { contours, parametric: text };
    }
    default:
      // A resized or rotated library shape becomes a free path.
      return { contours };
  }
}

/** The settings with their entry, exit and satin guides carried along; the same record when none exist. */
export function transformFillParams(p: FillParams, m: Transform2D): FillParams {
  const guides = Array.isArray(p.satinGuides) ? (p.satinGuides as unknown[]) : null;
  if (!isPoint(p.entryPoint) && !isPoint(p.exitPoint) && !guides) return p;
  const out = entryExit(m, p);
  if (guides)
    out.satinGuides = guides.map((g) =>
      Array.isArray(g) && g.length === 2 && isPoint(g[0]) && isPoint(g[1])
        ? pair(m, g as [Point, Point])
        : g,
    );
  return out;
}

/** The box of a local box after `m`, keeping only finite corners of a malformed box out. */
function bakedBox(box: readonly number[], m: Transform2D): Box {
  return box.length === 4 && box.every(Number.isFinite) ? transformBounds(box, m) : [0, 0, 0, 0];
}

/** One `vector.update_shape` that writes `m` into the object and clears its stitches. */
export function bakeObjectTransform(
  v: VectorObject,
  m: Transform2D,
  rotationDeg?: number,
): ActionRecord {
  const payload: Record<string, unknown> = {
    id: v.id,
    shape: transformShape(v.shape, m),
    transform: [1, 0, 0, 1, 0, 0],
    stitchVertices: [],
    stitchCount: 0,
    bounding_box: bakedBox(v.bounding_box, m),
  };
  const fill = transformFillParams(v.fillParams, m);
  if (fill !== v.fillParams) payload.fillParams = fill;
  if (rotationDeg !== undefined && Number.isFinite(rotationDeg)) payload.rotationDeg = rotationDeg;
  return createAction("vector.update_shape", payload as never) as ActionRecord;
}

/** The action that gives a vector object the transform `next`: kept as a matrix or baked. */
export function vectorTransformAction(
  v: VectorObject,
  next: Transform2D,
  rotationDeg?: number,
): { action: ActionRecord; baked: boolean } {
  if (!needsBake(v, next)) {
    if (rotationDeg === undefined)
      return {
        action: createAction("vector.update_transform", {
          id: v.id,
          transform: next,
        }) as ActionRecord,
        baked: false,
      };
    return {
      action: createAction("vector.update_shape", {
        id: v.id,
        shape: v.shape,
        transform: next,
        rotationDeg,
      }) as ActionRecord,
      baked: false,
    };
  }
  return { action: bakeObjectTransform(v, next, rotationDeg), baked: true };
}
