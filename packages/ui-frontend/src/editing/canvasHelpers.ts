// Small geometric rules shared by the canvas and the inspector: hit testing, satin direction
// guides, the nine-point anchor, position/size/rotation fields and the fill-angle drag.
import type {
  Contour,
  ObjectShape,
  PathNode,
  Point,
  Transform2D,
  VectorObject,
} from "../document/model";
import { invertTransform, transformPoint, transformScale } from "../geometry/transforms";
import type { FillParams } from "../stitch-settings/fillParams";
import { getSatinGuides as storedSatinGuides } from "../stitch-settings/accessors";

const HIT_FLATTEN_MM = 0.25;
const MAX_SPLIT_DEPTH = 6;

function distToSegment(
  px: number,
  py: number,
  ax: number,
  ay: number,
  bx: number,
  by: number,
): number {
  const dx = bx - ax,
    dy = by - ay;
  const len2 = dx * dx + dy * dy;
  let t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = Math.max(0, Math.min(1, t));
  return Math.hypot(px - (ax + t * dx), py - (ay + t * dy));
}

/** Appends the segment p→q (p already emitted) as flat points within the tolerance. */
function flattenSegment(p: PathNode, q: PathNode, tol: number, out: Point[]): void {
  const c1 = p.handleOut,
    c2 = q.handleIn;
  if (!c1 && !c2) {
    out.push({ x: q.x, y: q.y });
    return;
  }
  const cubic = c1 && c2;
  const split = (pts: Point[], depth: number) => {
    const a = pts[0],
      b = pts[pts.length - 1];
    const flat = pts.slice(1, -1).every((c) => distToSegment(c.x, c.y, a.x, a.y, b.x, b.y) <= tol);
    if (flat || depth >= MAX_SPLIT_DEPTH) {
      out.push({ x: b.x, y: b.y });
      return;
    }
    // de Casteljau halves
    const mid = (u: Point, v: Point) => ({ x: (u.x + v.x) / 2, y: (u.y + v.y) / 2 });
    if (pts.length === 4) {
      const [p0, p1, p2, p3] = pts;
      const a1 = mid(p0, p1),
        b1 = mid(p1, p2),
        c1_ = mid(p2, p3);
      const a2 = mid(a1, b1),
        b2 = mid(b1, c1_);
      const m = mid(a2, b2);
      split([p0, a1, a2, m], depth + 1);
      split([m, b2, c1_, p3], depth + 1);
    } else {
      const [p0, p1, p2] = pts;
      const a1 = mid(p0, p1),
        b1 = mid(p1, p2),
        m = mid(a1, b1);
      split([p0, a1, m], depth + 1);
      split([m, b1, p2], depth + 1);
    }
  };
  const from = { x: p.x, y: p.y },
    to = { x: q.x, y: q.y };
  split(cubic ? [from, c1!, c2!, to] : [from, (c1 ?? c2)!, to], 0);
}

/** A contour as points mapped by the transform; a closed contour's repeated end is dropped. */
export function flattenForHit(contour: Contour, m: Transform2D, tol = HIT_FLATTEN_MM): Point[] {
  const pts = contour.points;
  if (pts.length === 0) return [];
  const out: Point[] = [{ x: pts[0].x, y: pts[0].y }];
  for (let i = 1; i < pts.length; i++) flattenSegment(pts[i - 1], pts[i], tol, out);
  if (contour.closed && pts.length > 1) flattenSegment(pts[pts.length - 1], pts[0], tol, out);
  if (contour.closed && out.length > 1) {
    const a = out[0],
      b = out[out.length - 1];
    if (Math.abs(a.x - b.x) < 1e-12 && Math.abs(a.y - b.y) < 1e-12) out.pop();
  }
  return out.map((p) => transformPoint(m, p.x, p.y));
}

function insideRing(ring: Point[], x: number, y: number): boolean {
  let inside = false;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
    const a = ring[i],
      b = ring[j];
    if (a.y > y !== b.y > y && x < ((b.x - a.x) * (y - a.y)) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

function nearLine(pts: Point[], closed: boolean, x: number, y: number): number {
  let best = Infinity;
  if (pts.length === 1) return Math.hypot(x - pts[0].x, y - pts[0].y);
  for (let i = 1; i < pts.length; i++)
    best = Math.min(best, distToSegment(x, y, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y));
  if (closed && pts.length > 2) {
    const a = pts[pts.length - 1],
      b = pts[0];
    best = Math.min(best, distToSegment(x, y, a.x, a.y, b.x, b.y));
  }
  return best;
}

export function hitTestObject(
  shape: ObjectShape,
  fillType: string,
  transform: Transform2D,
  x: number,
  y: number,
  tolerance: number,
  extra = 0,
  asFilled = false,
): boolean {
  if (shape.contours.length === 0) return true;
  const flat = shape.contours.map((c) => ({
    closed: c.closed,
    id: c.id,
    pts: flattenForHit(c, transform),
  }));
  const p = shape.parametric;
  if (p && p.kind === "satin_column" && !p.closed) {
    const left = flat.find((c) => c.id === p.leftRailContourId);
    const right = flat.find((c) => c.id === p.rightRailContourId);
    if (left && right && insideRing([...left.pts, ...right.pts.slice().reverse()], x, y))
      return true;
  }
  const satinColumn = p?.kind === "satin_column";
  if (fillType === "tatami" || (fillType === "satin" && (satinColumn || asFilled))) {
    let inside = false;
    for (const c of flat)
      if (c.closed && c.pts.length > 2 && insideRing(c.pts, x, y)) inside = !inside;
    if (inside) return true;
  }
  const reach = Math.max(tolerance, extra);
  return flat.some((c) => nearLine(c.pts, c.closed, x, y) <= reach);
}

// ---------------------------------------------------------------------------------------------
// Satin direction guides

export type SatinGuide = [Point, Point];

export function isInnerSatinWithoutAngle(obj: { fillParams: FillParams }): boolean {
  const f = obj.fillParams;
  return f.fillType === "satin" && f.satinFill === "inner" && typeof f.satinAngle !== "number";
}

/** The stored guides; entries that are not two finite points are left out, so a damaged file cannot break hit tests. */
export function getSatinGuides(obj: { fillParams: FillParams }): SatinGuide[] {
  return storedSatinGuides(obj.fillParams);
}

export function nearestOutlinePoint(
  obj: VectorObject,
  world: Point,
  transform: Transform2D = obj.transform,
): { world: Point; local: Point; distanceMm: number } | null {
  const scale = Math.max(transformScale(transform), 1e-9);
  const inv = invertTransform(transform);
  let best: { world: Point; distanceMm: number } | null = null;
  for (const c of obj.shape.contours) {
    if (!c.closed) continue;
    const pts = flattenForHit(c, transform, 0.05 / scale);
    for (let i = 0; i < pts.length; i++) {
      const a = pts[i],
        b = pts[(i + 1) % pts.length];
      const dx = b.x - a.x,
        dy = b.y - a.y;
      const len2 = dx * dx + dy * dy;
      const t =
        len2 > 0
          ? Math.max(0, Math.min(1, ((world.x - a.x) * dx + (world.y - a.y) * dy) / len2))
          : 0;
      const q = { x: a.x + t * dx, y: a.y + t * dy };
      const d = Math.hypot(world.x - q.x, world.y - q.y);
      if (!best || d < best.distanceMm) best = { world: q, distanceMm: d };
    }
  }
  if (!best) return null;
  return { ...best, local: transformPoint(inv, best.world.x, best.world.y) };
}

export function snapSatinGuide(
  obj: VectorObject,
  start: Point,
  end: Point,
  tolerance: number,
  transform: Transform2D = obj.transform,
): SatinGuide | null {
  const a = nearestOutlinePoint(obj, start, transform);
  const b = nearestOutlinePoint(obj, end, transform);
  if (!a || !b || a.distanceMm > tolerance || b.distanceMm > tolerance) return null;
  if (Math.hypot(a.world.x - b.world.x, a.world.y - b.world.y) < 2 * tolerance) return null;
  return [a.local, b.local];
}

export function hitSatinGuide(
  obj: VectorObject,
  world: Point,
  tolerance: number,
  transform: Transform2D = obj.transform,
): number | null {
  let best: number | null = null;
  let bestD = Infinity;
  getSatinGuides(obj).forEach(([p, q], i) => {
    const a = transformPoint(transform, p.x, p.y),
      b = transformPoint(transform, q.x, q.y);
    const d = distToSegment(world.x, world.y, a.x, a.y, b.x, b.y);
    if (d <= tolerance && d < bestD) {
      best = i;
      bestD = d;
    }
  });
  return best;
}

export function addSatinGuide(obj: { fillParams: FillParams }, guide: SatinGuide) {
  return { satinGuides: [...getSatinGuides(obj), guide] };
}

export function removeSatinGuide(obj: { fillParams: FillParams }, index: number) {
  const rest = getSatinGuides(obj).filter((_, i) => i !== index);
  return { satinGuides: rest.length > 0 ? rest : null };
}

// ---------------------------------------------------------------------------------------------
// Anchors and transforms

export const ANCHOR_NAMES = [
  "top-left",
  "top-center",
  "top-right",
  "middle-left",
  "middle-center",
  "middle-right",
  "bottom-left",
  "bottom-center",
  "bottom-right",
] as const;
export type AnchorName = (typeof ANCHOR_NAMES)[number];
export const DEFAULT_ANCHOR: AnchorName = "middle-center";

/** Box fractions: u 0 left … 1 right; v 0 bottom (minimum y) … 1 top. */
export interface AnchorFractions {
  u: number;
  v: number;
}
export type Anchor = AnchorName | AnchorFractions;

const ROWS: Record<string, number> = { top: 1, middle: 0.5, bottom: 0 };
const COLS: Record<string, number> = { left: 0, center: 0.5, right: 1 };

export function resolveAnchor(anchor: Anchor): AnchorFractions {
  if (typeof anchor !== "string") return anchor;
  const [row, col] = anchor.split("-");
  return { u: COLS[col] ?? 0.5, v: ROWS[row] ?? 0.5 };
}

const near = (a: number, b: number) => Math.abs(a - b) <= 1e-9;
const nameOf = (u: number, v: number): AnchorName => {
  const col = u === 0 ? "left" : u === 1 ? "right" : "center";
  const row = v === 1 ? "top" : v === 0 ? "bottom" : "middle";
  return `${row}-${col}` as AnchorName;
};

export function anchorName(p: AnchorFractions): AnchorName | null {
  const snap = (x: number) => [0, 0.5, 1].find((t) => near(x, t));
  const u = snap(p.u),
    v = snap(p.v);
  return u === undefined || v === undefined ? null : nameOf(u, v);
}

export function nearestAnchorName(p: AnchorFractions): AnchorName {
  const round = (x: number) => (x < 0.25 ? 0 : x < 0.75 ? 0.5 : 1);
  return nameOf(round(p.u), round(p.v));
}

/** Box as [minX, minY, maxX, maxY]. */
export function anchorPoint(box: readonly number[], anchor: Anchor): Point {
  const { u, v } = resolveAnchor(anchor);
  return { x: box[0] + u * (box[2] - box[0]), y: box[1] + v * (box[3] - box[1]) };
}

export function pointToAnchor(box: readonly number[], p: Point): AnchorFractions {
  const w = box[2] - box[0],
    h = box[3] - box[1];
  return { u: w === 0 ? 0.5 : (p.x - box[0]) / w, v: h === 0 ? 0.5 : (p.y - box[1]) / h };
}

export function resolveAnchorPoint(box: readonly number[], anchor: Anchor | Point): Point {
  if (typeof anchor === "object" && "x" in anchor) return { x: anchor.x, y: anchor.y };
  return anchorPoint(box, anchor);
}

export function normalizeAngleDeg(a: number): number {
  return ((((a + 180) % 360) + 360) % 360) - 180;
}

export function matrixRotationDeg(m: Transform2D): number {
  return normalizeAngleDeg((Math.atan2(m[1], m[0]) * 180) / Math.PI);
}

export function decomposeTransform(m: Transform2D, box: readonly number[], anchor: Anchor) {
  const local = anchorPoint(box, anchor);
  const at = transformPoint(m, local.x, local.y);
  return {
    x: at.x,
    y: at.y,
    w: Math.hypot(m[0], m[1]) * (box[2] - box[0]),
    h: Math.hypot(m[2], m[3]) * (box[3] - box[1]),
    rotationDeg: matrixRotationDeg(m),
  };
}

export function composeTransform(
  m: Transform2D,
  edits: { x?: number; y?: number; w?: number; h?: number; rotationDeg?: number },
  box: readonly number[],
  anchor: Anchor,
): Transform2D {
  const bw = box[2] - box[0],
    bh = box[3] - box[1];
  const sx =
    edits.w !== undefined && bw > 0 ? Math.max(edits.w, 0.01) / bw : Math.hypot(m[0], m[1]);
  const sy =
    edits.h !== undefined && bh > 0 ? Math.max(edits.h, 0.01) / bh : Math.hypot(m[2], m[3]);
  const deg =
    edits.rotationDeg !== undefined ? normalizeAngleDeg(edits.rotationDeg) : matrixRotationDeg(m);
  const r = (deg * Math.PI) / 180;
  const cos = Math.cos(r),
    sin = Math.sin(r);
  const local = anchorPoint(box, anchor);
  const now = transformPoint(m, local.x, local.y);
  const tx = edits.x ?? now.x,
    ty = edits.y ?? now.y;
  const a = sx * cos,
    b = sx * sin,
    c = -sy * sin,
    d = sy * cos;
  return [a, b, c, d, tx - (a * local.x + c * local.y), ty - (b * local.x + d * local.y)];
}

// ---------------------------------------------------------------------------------------------
// Fill-angle drag

export function directionHandleKind(params: FillParams): "angle" | "satinAngle" | null {
  if (params.fillType === "tatami") return "angle";
  if (
    params.fillType === "satin" &&
    params.satinFill === "inner" &&
    typeof params.satinAngle === "number"
  )
    return "satinAngle";
  return null;
}

export function dragAngleDeg(start: Point, end: Point, snap = false): number | null {
  const dx = end.x - start.x,
    dy = end.y - start.y;
  if (dx === 0 && dy === 0) return null;
  let deg = normalizeAngleDeg((Math.atan2(dy, dx) * 180) / Math.PI);
  if (snap) deg = normalizeAngleDeg(Math.round(deg / 15) * 15);
  deg = Math.round(deg);
  return deg === 180 ? -180 : deg;
}

export function isDeliberateDrag(start: Point, end: Point, zoom: number, minimumPx = 4): boolean {
  return Math.hypot(end.x - start.x, end.y - start.y) * zoom >= minimumPx;
}
