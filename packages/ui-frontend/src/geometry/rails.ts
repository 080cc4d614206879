// Satin rails: two contours turned into polylines of equal point count, paired point by point.
import type { Contour } from "../document/model";
import {
  curveSteps,
  flattenContour,
  flatteningTolerance,
  isStraightSegment,
  segmentPoint,
  type FlatPolyline,
} from "./paths";

export interface Rails {
  railA: number[];
  railB: number[];
}

export function polylineLength(poly: FlatPolyline): number {
  let sum = 0;
  for (let i = 2; i + 1 < poly.length; i += 2)
    sum += Math.hypot(poly[i] - poly[i - 2], poly[i + 1] - poly[i - 1]);
  return sum;
}

/** Pairs two contours node by node, sampling each segment pair with the same step count. */
export function pairRailsByNodes(a: Contour, b: Contour, resolution = 1): Rails | null {
  const n = a.points.length;
  if (n !== b.points.length || n < 2 || a.closed !== b.closed) return null;
  const tol = flatteningTolerance(resolution);
  const railA = [a.points[0].x, a.points[0].y];
  const railB = [b.points[0].x, b.points[0].y];
  const segs = a.closed ? n : n - 1;
  for (let s = 0; s < segs; s++) {
    const pa = a.points[s];
    const qa = a.points[(s + 1) % n];
    const pb = b.points[s];
    const qb = b.points[(s + 1) % n];
    const straightA = isStraightSegment(pa, qa);
    const straightB = isStraightSegment(pb, qb);
    if (straightA && straightB) {
      railA.push(qa.x, qa.y);
      railB.push(qb.x, qb.y);
      continue;
    }
    const k = Math.max(
      straightA ? 1 : curveSteps(pa, qa, tol),
      straightB ? 1 : curveSteps(pb, qb, tol),
    );
    for (let u = 1; u <= k; u++) {
      const ptA = segmentPoint(pa, qa, u / k);
      const ptB = segmentPoint(pb, qb, u / k);
      railA.push(ptA.x, ptA.y);
      railB.push(ptB.x, ptB.y);
    }
  }
  return { railA, railB };
}

/** Points at equal arc-length spacing from the first point to the last. */
export function resampleByArcLength(poly: FlatPolyline, count: number): number[] {
  const n = Math.max(2, Math.round(Number.isFinite(count) ? count : 2));
  const m = Math.floor(poly.length / 2);
  if (m === 0) return [];
  const cumulative = [0];
  for (let i = 1; i < m; i++)
    cumulative.push(
      cumulative[i - 1] +
        Math.hypot(poly[2 * i] - poly[2 * i - 2], poly[2 * i + 1] - poly[2 * i - 1]),
    );
  const total = cumulative[m - 1];
  const out: number[] = [];
  let seg = 1;
  for (let s = 0; s < n; s++) {
    if (total === 0 || m === 1) {
      out.push(poly[0], poly[1]);
      continue;
    }
    const target = (total * s) / (n - 1);
    while (seg < m - 1 && cumulative[seg] < target) seg++;
    const lo = cumulative[seg - 1];
    const len = cumulative[seg] - lo;
    const f = len > 0 ? Math.min(1, Math.max(0, (target - lo) / len)) : 0;
    out.push(
      poly[2 * seg - 2] + (poly[2 * seg] - poly[2 * seg - 2]) * f,
      poly[2 * seg - 1] + (poly[2 * seg + 1] - poly[2 * seg - 1]) * f,
    );
  }
  return out;
}

/** Rails whose nodes do not pair: both flattened and resampled to one point count. */
export function resampleRails(a: Contour, b: Contour, density = 1): Rails | null {
  if (a.closed || b.closed) return null;
  const fa = flattenContour(a, 1);
  const fb = flattenContour(b, 1);
  if (fa.length < 4 || fb.length < 4) return null;
  const longer = Math.max(polylineLength(fa), polylineLength(fb));
  const n = Math.max(fa.length / 2, fb.length / 2, Math.ceil(longer * density), 2);
  return { railA: resampleByArcLength(fa, n), railB: resampleByArcLength(fb, n) };
}

/** Mean rung direction in [0, 180): doubled angles weighted by rung length, so ±v agree. */
export function meanRungAngle(left: FlatPolyline, right: FlatPolyline): number {
  let sx = 0;
  let sy = 0;
  const n = Math.min(left.length, right.length) >> 1;
  for (let i = 0; i < n; i++) {
    const dx = right[2 * i] - left[2 * i];
    const dy = right[2 * i + 1] - left[2 * i + 1];
    const len = Math.hypot(dx, dy);
    if (!(len > 0)) continue;
    const theta = Math.atan2(dy, dx);
    sx += len * Math.cos(2 * theta);
    sy += len * Math.sin(2 * theta);
  }
  let deg = (Math.atan2(sy, sx) * 90) / Math.PI;
  deg = ((deg % 180) + 180) % 180;
  return deg >= 180 ? 0 : deg;
}
