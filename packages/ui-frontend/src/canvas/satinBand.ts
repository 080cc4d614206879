// Satin bands for the vector preview: a contour offset by ± half its width. Straight segments
// keep their two ends; Bezier segments are sampled by length and curvature so tight curves stay
// smooth and long gentle ones stay cheap.
import type { Contour, Point } from "../document";
import { cubicBezierPoint, isStraightSegment } from "../geometry/paths";
import { satinBandSamples } from "./rules";

export type BandJoin = "miter" | "round" | "bevel";
export type BandCap = "flat" | "round" | "square";

/** The contour as a polyline: Bezier segments sampled for a band of this half width. */
export function bandPolyline(c: Contour, halfWidth: number): Point[] {
  const pts = c.points;
  if (pts.length === 0) return [];
  const out: Point[] = [{ x: pts[0].x, y: pts[0].y }];
  const segs = c.closed ? pts.length : pts.length - 1;
  for (let s = 0; s < segs; s++) {
    const p = pts[s],
      q = pts[(s + 1) % pts.length];
    if (isStraightSegment(p, q)) {
      out.push({ x: q.x, y: q.y });
      continue;
    }
    const c1 = p.handleOut ?? p,
      c2 = q.handleIn ?? q;
    const probe = 16;
    let length = 0,
      maxK = 0;
    let prev = { x: p.x, y: p.y };
    for (let i = 1; i <= probe; i++) {
      const t = i / probe;
      const pt = cubicBezierPoint(p, c1, c2, q, t);
      length += Math.hypot(pt.x - prev.x, pt.y - prev.y);
      prev = pt;
      maxK = Math.max(maxK, curvature(p, c1, c2, q, t));
    }
    const n = satinBandSamples(length, maxK, halfWidth);
    for (let i = 1; i <= n; i++) out.push(cubicBezierPoint(p, c1, c2, q, i / n));
  }
  if (c.closed && out.length > 1) {
    const a = out[0],
      b = out[out.length - 1];
    if (Math.hypot(a.x - b.x, a.y - b.y) < 1e-9) out.pop();
  }
  return dedupe(out);
}

/** Curvature of a cubic at t: |B' × B''| / |B'|³. */
function curvature(p0: Point, p1: Point, p2: Point, p3: Point, t: number): number {
  const u = 1 - t;
  const dx = 3 * (u * u * (p1.x - p0.x) + 2 * u * t * (p2.x - p1.x) + t * t * (p3.x - p2.x));
  const dy = 3 * (u * u * (p1.y - p0.y) + 2 * u * t * (p2.y - p1.y) + t * t * (p3.y - p2.y));
  const ddx = 6 * (u * (p2.x - 2 * p1.x + p0.x) + t * (p3.x - 2 * p2.x + p1.x));
  const ddy = 6 * (u * (p2.y - 2 * p1.y + p0.y) + t * (p3.y - 2 * p2.y + p1.y));
  const speed = Math.hypot(dx, dy);
  return speed > 1e-12 ? Math.abs(dx * ddy - dy * ddx) / speed ** 3 : 0;
}

function dedupe(pts: Point[]): Point[] {
  const out: Point[] = [];
  for (const p of pts) {
    if (!Number.isFinite(p.x) || !Number.isFinite(p.y)) continue;
    const last = out[out.length - 1];
    if (!last || Math.hypot(p.x - last.x, p.y - last.y) > 1e-9) out.push(p);
  }
  return out;
}

const ROUND_JOIN_STEPS = 4;
const ROUND_CAP_STEPS = 8;

/**
 * One side of the band: the polyline offset by d (left of the direction of travel for d > 0).
 * Mitre joins longer than 2 × |d| fall back to bevels; round joins add 4 steps.
 */
export function offsetSide(
  pts: readonly Point[],
  d: number,
  closed: boolean,
  join: BandJoin,
): Point[] {
  const n = pts.length;
  if (n < 2) return [];
  const normal = (a: Point, b: Point) => {
    const l = Math.hypot(b.x - a.x, b.y - a.y) || 1;
    return { x: -(b.y - a.y) / l, y: (b.x - a.x) / l };
  };
  const segs = closed ? n : n - 1;
  const normals: Point[] = [];
  for (let s = 0; s < segs; s++) normals.push(normal(pts[s], pts[(s + 1) % n]));
  const out: Point[] = [];
  const limit = 2 * Math.abs(d);
  for (let i = 0; i < n; i++) {
    const p = pts[i];
    const prevSeg = i > 0 ? i - 1 : closed ? segs - 1 : -1;
    const nextSeg = i < segs ? i : -1;
    if (prevSeg < 0 || nextSeg < 0) {
      const m = normals[prevSeg < 0 ? nextSeg : prevSeg];
      out.push({ x: p.x + m.x * d, y: p.y + m.y * d });
      continue;
    }
    const a = normals[prevSeg],
      b = normals[nextSeg];
    const sum = { x: a.x + b.x, y: a.y + b.y };
    const sl = Math.hypot(sum.x, sum.y);
    const cosHalf = sl / 2;
    const mitreLen = cosHalf > 1e-6 ? Math.abs(d) / cosHalf : Infinity;
    if (join === "miter" && mitreLen <= limit) {
      out.push({
        x: p.x + (sum.x / sl) * mitreLen * Math.sign(d),
        y: p.y + (sum.y / sl) * mitreLen * Math.sign(d),
      });
      continue;
    }
    const from = { x: p.x + a.x * d, y: p.y + a.y * d };
    const to = { x: p.x + b.x * d, y: p.y + b.y * d };
    out.push(from);
    if (join === "round") {
      const a0 = Math.atan2(a.y * d, a.x * d);
      let delta = Math.atan2(b.y * d, b.x * d) - a0;
      while (delta > Math.PI) delta -= 2 * Math.PI;
      while (delta < -Math.PI) delta += 2 * Math.PI;
      for (let k = 1; k < ROUND_JOIN_STEPS; k++) {
        const ang = a0 + (delta * k) / ROUND_JOIN_STEPS;
        out.push({ x: p.x + Math.cos(ang) * Math.abs(d), y: p.y + Math.sin(ang) * Math.abs(d) });
      }
    }
    out.push(to);
  }
  return out;
}

export interface Band {
  /** Closed outlines to fill even-odd: one ring for an open band, outer and inner for a closed one. */
  rings: Point[][];
  /** The two long edges, stroked on their own. */
  edges: Point[][];
}

/** The band of a polyline between offsets `right` and `left` (left of travel positive). */
export function bandOf(
  pts: readonly Point[],
  left: number,
  right: number,
  closed: boolean,
  join: BandJoin = "miter",
  cap: BandCap = "flat",
): Band {
  if (pts.length < 2 || !(Number.isFinite(left) && Number.isFinite(right)))
    return { rings: [], edges: [] };
  const l = offsetSide(pts, left, closed, join);
  const r = offsetSide(pts, right, closed, join);
  if (closed) return { rings: [l, r], edges: [l, r] };
  const start = capPoints(pts[0], pts[1], right, left, cap, true);
  const end = capPoints(pts[pts.length - 1], pts[pts.length - 2], left, right, cap, false);
  return { rings: [[...l, ...end, ...r.slice().reverse(), ...start]], edges: [l, r] };
}

/**
 * Points closing a band's end at `at` (the neighbour gives the direction), from the `from`
 * offset side to the `to` side. Flat ends add nothing.
 */
function capPoints(
  at: Point,
  neighbour: Point,
  from: number,
  to: number,
  cap: BandCap,
  isStart: boolean,
): Point[] {
  if (cap === "flat") return [];
  const len = Math.hypot(at.x - neighbour.x, at.y - neighbour.y) || 1;
  // Outward along the path, away from the band.
  const ox = (at.x - neighbour.x) / len,
    oy = (at.y - neighbour.y) / len;
  // Left normal of the direction of travel.
  const tx = isStart ? -ox : ox,
    ty = isStart ? -oy : oy;
  const nx = -ty,
    ny = tx;
  const half = (Math.abs(from) + Math.abs(to)) / 2;
  const mid = (from + to) / 2;
  const c = { x: at.x + nx * mid, y: at.y + ny * mid };
  if (cap === "square")
    return [
      { x: at.x + nx * from + ox * half, y: at.y + ny * from + oy * half },
      { x: at.x + nx * to + ox * half, y: at.y + ny * to + oy * half },
    ];
  const a0 = Math.atan2(ny * Math.sign(from - mid || 1), nx * Math.sign(from - mid || 1));
  const out: Point[] = [];
  // Half a turn through the outward direction.
  const outward = Math.atan2(oy, ox);
  let delta = outward - a0;
  while (delta > Math.PI) delta -= 2 * Math.PI;
  while (delta < -Math.PI) delta += 2 * Math.PI;
  const dir = Math.sign(delta) || 1;
  for (let k = 1; k < ROUND_CAP_STEPS; k++) {
    const ang = a0 + (dir * Math.PI * k) / ROUND_CAP_STEPS;
    out.push({ x: c.x + Math.cos(ang) * half, y: c.y + Math.sin(ang) * half });
  }
  return out;
}

/** Signed area (positive counter-clockwise in the y-up frame). */
export function signedArea(pts: readonly Point[]): number {
  let s = 0;
  for (let i = 0; i < pts.length; i++) {
    const a = pts[i],
      b = pts[(i + 1) % pts.length];
    s += a.x * b.y - b.x * a.y;
  }
  return s / 2;
}
