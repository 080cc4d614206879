// Cubic segment helpers shared by the node operations: control points, sampling, arc-length
// parameters and de Casteljau splits.
import type { Contour, ObjectShape, PathNode, Point } from "../../document";

export type Cubic = [Point, Point, Point, Point];

export const dist = (a: Point, b: Point): number => Math.hypot(a.x - b.x, a.y - b.y);
const lerp = (a: Point, b: Point, t: number): Point => ({
  x: a.x + (b.x - a.x) * t,
  y: a.y + (b.y - a.y) * t,
});

export const segmentCount = (c: Contour): number =>
  c.closed ? c.points.length : Math.max(0, c.points.length - 1);

export const nextIndex = (c: Contour, i: number): number => (i + 1) % c.points.length;

export const isLineSegment = (a: PathNode, b: PathNode): boolean => !a.handleOut && !b.handleIn;

export function cubicOf(a: PathNode, b: PathNode): Cubic {
  return [
    { x: a.x, y: a.y },
    a.handleOut ? { ...a.handleOut } : { x: a.x, y: a.y },
    b.handleIn ? { ...b.handleIn } : { x: b.x, y: b.y },
    { x: b.x, y: b.y },
  ];
}

export function cubicAt(c: Cubic, t: number): Point {
  const u = 1 - t;
  const a = u * u * u,
    b = 3 * u * u * t,
    d = 3 * u * t * t,
    e = t * t * t;
  return {
    x: a * c[0].x + b * c[1].x + d * c[2].x + e * c[3].x,
    y: a * c[0].y + b * c[1].y + d * c[2].y + e * c[3].y,
  };
}

/** The two halves of the cubic at t. */
export function splitCubic(c: Cubic, t: number): [Cubic, Cubic] {
  const p01 = lerp(c[0], c[1], t),
    p12 = lerp(c[1], c[2], t),
    p23 = lerp(c[2], c[3], t);
  const p012 = lerp(p01, p12, t),
    p123 = lerp(p12, p23, t);
  const m = lerp(p012, p123, t);
  return [
    [c[0], p01, p012, m],
    [m, p123, p23, c[3]],
  ];
}

/** Cumulative chord lengths over `steps` equal parameter steps (steps + 1 entries). */
export function arcTable(c: Cubic, steps = 64): number[] {
  const out = [0];
  let prev = c[0];
  for (let i = 1; i <= steps; i++) {
    const p = cubicAt(c, i / steps);
    out.push(out[i - 1] + dist(prev, p));
    prev = p;
  }
  return out;
}

/** The parameter at arc-length fraction f, from the 64-step table. */
export function paramAtFraction(c: Cubic, f: number): number {
  const table = arcTable(c);
  const steps = table.length - 1;
  const total = table[steps];
  if (!(total > 0)) return f;
  const target = Math.min(1, Math.max(0, f)) * total;
  let i = 1;
  while (i < steps && table[i] < target) i++;
  const span = table[i] - table[i - 1];
  const local = span > 0 ? (target - table[i - 1]) / span : 0;
  return (i - 1 + local) / steps;
}

/** Arc-length fraction of the point of a 64-step polyline nearest to p, clamped to [0.02, 0.98]. */
export function fractionNearest(c: Cubic, p: Point): number {
  const steps = 64;
  const table = arcTable(c, steps);
  const total = table[steps];
  let best = Infinity,
    bestLen = 0;
  let prev = c[0];
  for (let i = 1; i <= steps; i++) {
    const q = cubicAt(c, i / steps);
    const dx = q.x - prev.x,
      dy = q.y - prev.y;
    const l2 = dx * dx + dy * dy;
    const s =
      l2 > 0 ? Math.min(1, Math.max(0, ((p.x - prev.x) * dx + (p.y - prev.y) * dy) / l2)) : 0;
    const d = Math.hypot(prev.x + dx * s - p.x, prev.y + dy * s - p.y);
    if (d < best) {
      best = d;
      bestLen = table[i - 1] + s * Math.sqrt(l2);
    }
    prev = q;
  }
  const f = total > 0 ? bestLen / total : 0.5;
  return Math.min(0.98, Math.max(0.02, f));
}

/** Parameter of the nearest point: 65 samples refined by 30 ternary-search steps. */
export function paramNearest(c: Cubic, p: Point): number {
  let bestT = 0,
    best = Infinity;
  for (let i = 0; i <= 64; i++) {
    const d = dist(cubicAt(c, i / 64), p);
    if (d < best) {
      best = d;
      bestT = i / 64;
    }
  }
  let lo = Math.max(0, bestT - 1 / 64),
    hi = Math.min(1, bestT + 1 / 64);
  for (let k = 0; k < 30; k++) {
    const m1 = lo + (hi - lo) / 3,
      m2 = hi - (hi - lo) / 3;
    if (dist(cubicAt(c, m1), p) < dist(cubicAt(c, m2), p)) hi = m2;
    else lo = m1;
  }
  return (lo + hi) / 2;
}

/** The contour flattened at `steps` samples per curved segment (lines stay two points). */
export function flattenNodes(c: Contour, steps = 16): Point[] {
  const out: Point[] = [];
  const n = c.points.length;
  if (n === 0) return out;
  out.push({ x: c.points[0].x, y: c.points[0].y });
  for (let i = 0; i < segmentCount(c); i++) {
    const a = c.points[i],
      b = c.points[nextIndex(c, i)];
    if (isLineSegment(a, b)) out.push({ x: b.x, y: b.y });
    else {
      const cu = cubicOf(a, b);
      for (let k = 1; k <= steps; k++) out.push(cubicAt(cu, k / steps));
    }
  }
  if (c.closed && out.length > 1) out.pop();
  return out;
}

export function ringArea(pts: readonly Point[]): number {
  let s = 0;
  for (let i = 0; i < pts.length; i++) {
    const a = pts[i],
      b = pts[(i + 1) % pts.length];
    s += a.x * b.y - b.x * a.y;
  }
  return s / 2;
}

/** Outer area minus holes by even-odd nesting depth of each contour's first point. */
export function shapeArea(shape: ObjectShape): number {
  const rings = shape.contours.filter((c) => c.closed).map((c) => flattenNodes(c));
  let total = 0;
  rings.forEach((r, i) => {
    if (r.length < 3) return;
    let depth = 0;
    rings.forEach((o, j) => {
      if (j !== i && o.length >= 3 && pointInPolygon(o, r[0])) depth++;
    });
    total += (depth % 2 === 0 ? 1 : -1) * Math.abs(ringArea(r));
  });
  return total;
}

export function pointInPolygon(ring: readonly Point[], p: Point): boolean {
  let inside = false;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
    const a = ring[i],
      b = ring[j];
    if (a.y > p.y !== b.y > p.y && p.x < ((b.x - a.x) * (p.y - a.y)) / (b.y - a.y) + a.x)
      inside = !inside;
  }
  return inside;
}

/** Arc-length fraction at parameter t, read from the 64-step table. */
export function arcFractionAt(c: Cubic, t: number): number {
  const table = arcTable(c);
  const steps = table.length - 1;
  const total = table[steps];
  if (!(total > 0)) return Math.min(1, Math.max(0, t));
  const x = Math.min(1, Math.max(0, t)) * steps;
  const i = Math.min(steps - 1, Math.floor(x));
  return (table[i] + (table[i + 1] - table[i]) * (x - i)) / total;
}
