// Flattening of the document's Bézier contours into flat x, y polylines, and the measures,
// nesting and crossing tests the dispatcher and the tools share. All functions are pure.
import type { Contour, ObjectShape, PathNode, Point } from "../document/model";

export type FlatPolyline = number[] | Float64Array;

export function cubicBezierPoint(p0: Point, p1: Point, p2: Point, p3: Point, t: number): Point {
  const u = 1 - t;
  const a = u * u * u;
  const b = 3 * u * u * t;
  const c = 3 * u * t * t;
  const d = t * t * t;
  return {
    x: a * p0.x + b * p1.x + c * p2.x + d * p3.x,
    y: a * p0.y + b * p1.y + c * p2.y + d * p3.y,
  };
}

const dist = (a: Point, b: Point) => Math.hypot(b.x - a.x, b.y - a.y);

export function isStraightSegment(p: PathNode, q: PathNode): boolean {
  return !p.handleOut && !q.handleIn;
}

/** Steps of a curved segment at a tolerance: the mean of chord and control polygon over it. */
export function curveSteps(p: PathNode, q: PathNode, tolerance: number): number {
  const c1 = p.handleOut ?? p;
  const c2 = q.handleIn ?? q;
  const polygon = dist(p, c1) + dist(c1, c2) + dist(c2, q);
  const steps = Math.ceil((dist(p, q) + polygon) / 2 / tolerance);
  return Number.isFinite(steps) ? Math.max(1, steps) : 1;
}

/** The point at parameter t of the segment p → q (linear when straight). */
export function segmentPoint(p: PathNode, q: PathNode, t: number): Point {
  if (isStraightSegment(p, q)) return { x: p.x + (q.x - p.x) * t, y: p.y + (q.y - p.y) * t };
  return cubicBezierPoint(p, p.handleOut ?? p, q.handleIn ?? q, q, t);
}

export function flatteningTolerance(resolution: number): number {
  return Math.max(0.05, 1 / resolution);
}

/** The segments of a contour as node index pairs, the closing one included when closed. */
function segmentCount(contour: Contour): number {
  const n = contour.points.length;
  if (n < 2) return 0;
  return contour.closed ? n : n - 1;
}

export function flattenContourWithAnchors(
  contour: Contour,
  resolution = 1,
): { polyline: number[]; anchors: number[] } {
  const pts = contour.points;
  if (pts.length === 0) return { polyline: [], anchors: [] };
  const tol = flatteningTolerance(resolution);
  const polyline = [pts[0].x, pts[0].y];
  const nodeIndex = [0];
  const segs = segmentCount(contour);
  for (let s = 0; s < segs; s++) {
    const p = pts[s];
    const q = pts[(s + 1) % pts.length];
    if (isStraightSegment(p, q)) polyline.push(q.x, q.y);
    else {
      const steps = curveSteps(p, q, tol);
      for (let i = 1; i <= steps; i++) {
        const pt = segmentPoint(p, q, i / steps);
        polyline.push(pt.x, pt.y);
      }
    }
    if (s + 1 < pts.length) nodeIndex.push(polyline.length / 2 - 1);
  }
  const anchors: number[] = [];
  for (const a of contour.stitchAnchors ?? [])
    if (Number.isInteger(a) && a >= 0 && a < pts.length) anchors.push(nodeIndex[a]);
  return { polyline, anchors };
}

export function flattenContour(contour: Contour, resolution = 1): number[] {
  return flattenContourWithAnchors(contour, resolution).polyline;
}

export function polygonArea(poly: FlatPolyline): number {
  const n = Math.floor(poly.length / 2);
  if (n < 3) return 0;
  let sum = 0;
  for (let i = 0; i < n; i++) {
    const j = (i + 1) % n;
    sum += poly[2 * i] * poly[2 * j + 1] - poly[2 * j] * poly[2 * i + 1];
  }
  return Math.abs(sum) / 2;
}

export function vertexCentroid(poly: FlatPolyline): Point {
  const n = Math.floor(poly.length / 2);
  if (n === 0) return { x: 0, y: 0 };
  let x = 0;
  let y = 0;
  for (let i = 0; i < n; i++) {
    x += poly[2 * i];
    y += poly[2 * i + 1];
  }
  return { x: x / n, y: y / n };
}

export function pointInRing(ring: FlatPolyline, x: number, y: number): boolean {
  const n = Math.floor(ring.length / 2);
  let inside = false;
  for (let i = 0, j = n - 1; i < n; j = i++) {
    const xi = ring[2 * i];
    const yi = ring[2 * i + 1];
    const xj = ring[2 * j];
    const yj = ring[2 * j + 1];
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

export function isClosedFillContour(contour: Contour): boolean {
  if (!contour.closed) return false;
  const n = contour.points.length;
  if (n >= 3) return true;
  return (
    n === 2 && contour.points.some((p) => p.handleIn !== undefined || p.handleOut !== undefined)
  );
}

export function isClosedFillShape(shape: ObjectShape): boolean {
  if (shape.parametric?.kind === "satin_column") return false;
  return shape.contours.length > 0 && shape.contours.every(isClosedFillContour);
}

export interface Region {
  exterior: Contour;
  holes: Contour[];
}

interface IndexedRegion {
  exterior: number;
  holes: number[];
}

/** Without the closing copy of the first point, which a closed contour's polyline ends with. */
function openRing(poly: number[]): number[] {
  const n = poly.length;
  if (n >= 4 && poly[0] === poly[n - 2] && poly[1] === poly[n - 1]) return poly.slice(0, n - 2);
  return poly;
}

function nestIndices(contours: readonly Contour[]): IndexedRegion[] {
  const kept: { index: number; ring: number[]; area: number; c: Point }[] = [];
  contours.forEach((contour, index) => {
    if (!isClosedFillContour(contour)) return;
    const ring = openRing(flattenContour(contour, 4));
    kept.push({ index, ring, area: polygonArea(ring), c: vertexCentroid(ring) });
  });
  const depth = kept.map(
    (k) =>
      kept.filter((o) => o !== k && o.area > k.area && pointInRing(o.ring, k.c.x, k.c.y)).length,
  );
  const regions: IndexedRegion[] = [];
  const byKept = new Map<number, IndexedRegion>();
  kept.forEach((k, i) => {
    if (depth[i] % 2 !== 0) return;
    const r = { exterior: k.index, holes: [] as number[] };
    regions.push(r);
    byKept.set(i, r);
  });
  const orphans: IndexedRegion[] = [];
  kept.forEach((k, i) => {
    if (depth[i] % 2 === 0) return;
    let best = -1;
    kept.forEach((o, j) => {
      if (depth[j] % 2 !== 0 || !(o.area > k.area) || !pointInRing(o.ring, k.c.x, k.c.y)) return;
      if (best < 0 || o.area < kept[best].area) best = j;
    });
    if (best >= 0) byKept.get(best)!.holes.push(k.index);
    else orphans.push({ exterior: k.index, holes: [] });
  });
  return regions.concat(orphans);
}

export function nestContours(contours: readonly Contour[]): Region[] {
  return nestIndices(contours).map((r) => ({
    exterior: contours[r.exterior],
    holes: r.holes.map((h) => contours[h]),
  }));
}

export function holeContourIndices(contours: readonly Contour[]): number[] {
  return nestIndices(contours).flatMap((r) => r.holes);
}

// ---- crossing tests ----

/** The contour's points as a ring: its nodes when every segment is straight, else flattened. */
function ringPoints(c: Contour): ArrayLike<number> {
  const pts = c.points;
  if (pts.some((p) => p.handleIn !== undefined || p.handleOut !== undefined))
    return openRing(flattenContour(c, 1));
  const out = new Float64Array(2 * pts.length);
  for (let i = 0; i < pts.length; i++) {
    out[2 * i] = pts[i].x;
    out[2 * i + 1] = pts[i].y;
  }
  return out;
}

/** Edges of every closed contour with 3+ nodes, flattened at resolution 1: x1, y1, x2, y2. */
function closedContourEdges(contours: readonly Contour[]): Float64Array {
  const rings: ArrayLike<number>[] = [];
  let total = 0;
  for (const c of contours) {
    if (!c.closed || c.points.length < 3) continue;
    const ring = ringPoints(c);
    if (ring.length < 6) continue;
    rings.push(ring);
    total += ring.length / 2;
  }
  const edges = new Float64Array(total * 4);
  let e = 0;
  for (const ring of rings) {
    const n = ring.length / 2;
    for (let i = 0; i < n; i++) {
      const j = i + 1 === n ? 0 : i + 1;
      edges[e++] = ring[2 * i];
      edges[e++] = ring[2 * i + 1];
      edges[e++] = ring[2 * j];
      edges[e++] = ring[2 * j + 1];
    }
  }
  return edges;
}

const SHARED_EPS = 1e-9;

function near(ax: number, ay: number, bx: number, by: number): boolean {
  return Math.abs(ax - bx) <= SHARED_EPS && Math.abs(ay - by) <= SHARED_EPS;
}

function orient(ax: number, ay: number, bx: number, by: number, cx: number, cy: number): number {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

/** Proper crossing: each segment's ends strictly on opposite sides of the other's line. */
function properlyCross(e: Float64Array, i: number, j: number): boolean {
  const a = 4 * i;
  const b = 4 * j;
  const ax1 = e[a],
    ay1 = e[a + 1],
    ax2 = e[a + 2],
    ay2 = e[a + 3];
  const bx1 = e[b],
    by1 = e[b + 1],
    bx2 = e[b + 2],
    by2 = e[b + 3];
  if (
    near(ax1, ay1, bx1, by1) ||
    near(ax1, ay1, bx2, by2) ||
    near(ax2, ay2, bx1, by1) ||
    near(ax2, ay2, bx2, by2)
  )
    return false;
  const d1 = orient(ax1, ay1, ax2, ay2, bx1, by1);
  const d2 = orient(ax1, ay1, ax2, ay2, bx2, by2);
  if (!(d1 * d2 < 0)) return false;
  const d3 = orient(bx1, by1, bx2, by2, ax1, ay1);
  const d4 = orient(bx1, by1, bx2, by2, ax2, ay2);
  return d3 * d4 < 0;
}

/**
 * Whether any two edges properly cross. A sweep along the axis where the edges' boxes overlap
 * least: edges enter in order of their low end and are compared only with the edges whose
 * extent along the axis is still open, so ordinary outlines cost a few comparisons per edge.
 */
export function anyEdgesCross(edges: Float64Array): boolean {
  const n = Math.floor(edges.length / 4);
  if (n < 2) return false;
  const lo0 = new Float64Array(n);
  const hi0 = new Float64Array(n);
  const lo1 = new Float64Array(n);
  const hi1 = new Float64Array(n);
  let minX = Infinity,
    minY = Infinity,
    maxX = -Infinity,
    maxY = -Infinity;
  let spanX = 0;
  let spanY = 0;
  let live = 0;
  const order = new Uint32Array(n);
  for (let i = 0; i < n; i++) {
    const x1 = edges[4 * i],
      y1 = edges[4 * i + 1],
      x2 = edges[4 * i + 2],
      y2 = edges[4 * i + 3];
    // Edges with a non-finite end cannot cross anything in a meaningful way.
    if (!Number.isFinite(x1 + y1 + x2 + y2)) continue;
    lo0[i] = Math.min(x1, x2);
    hi0[i] = Math.max(x1, x2);
    lo1[i] = Math.min(y1, y2);
    hi1[i] = Math.max(y1, y2);
    minX = Math.min(minX, lo0[i]);
    maxX = Math.max(maxX, hi0[i]);
    minY = Math.min(minY, lo1[i]);
    maxY = Math.max(maxY, hi1[i]);
    spanX += hi0[i] - lo0[i];
    spanY += hi1[i] - lo1[i];
    order[live++] = i;
  }
  if (live < 2) return false;
  // Sweep along x unless the boxes overlap less along y.
  const alongY = spanY * Math.max(maxX - minX, 1e-300) < spanX * Math.max(maxY - minY, 1e-300);
  const aLo = alongY ? lo1 : lo0;
  const aHi = alongY ? hi1 : hi0;
  const bLo = alongY ? lo0 : lo1;
  const bHi = alongY ? hi0 : hi1;
  const origin = alongY ? minY : minX;
  const range = Math.max((alongY ? maxY : maxX) - origin, 1e-300);
  // Edges enter by bucket of their low end (a counting sort, one bucket per edge on average);
  // an edge leaves the sweep only below the entering edge's bucket, so no pair is lost to the
  // order within a bucket.
  const buckets = live;
  const bucketOf = (v: number) =>
    Math.min(buckets - 1, Math.floor(((v - origin) / range) * buckets));
  const bucketStart = (b: number) => origin + (b / buckets) * range;
  const starts = new Uint32Array(buckets + 1);
  for (let k = 0; k < live; k++) starts[bucketOf(aLo[order[k]]) + 1]++;
  for (let b = 0; b < buckets; b++) starts[b + 1] += starts[b];
  const sorted = new Uint32Array(live);
  const fill = starts.slice(0, buckets);
  for (let k = 0; k < live; k++) {
    const i = order[k];
    sorted[fill[bucketOf(aLo[i])]++] = i;
  }
  const active = new Uint32Array(live);
  let count = 0;
  for (let k = 0; k < live; k++) {
    const i = sorted[k];
    const leaveBelow = bucketStart(bucketOf(aLo[i]));
    let kept = 0;
    for (let m = 0; m < count; m++) {
      const j = active[m];
      if (aHi[j] < leaveBelow) continue;
      active[kept++] = j;
      if (aHi[j] < aLo[i] || bHi[j] < bLo[i] || bHi[i] < bLo[j]) continue;
      if (properlyCross(edges, i, j)) return true;
    }
    count = kept;
    active[count++] = i;
  }
  return false;
}

export function contoursCrossThemselves(contours: readonly Contour[]): boolean {
  return anyEdgesCross(closedContourEdges(contours));
}

export function segmentCrossesContours(
  x1: number,
  y1: number,
  x2: number,
  y2: number,
  contours: readonly Contour[],
): boolean {
  const edges = closedContourEdges(contours);
  const pair = new Float64Array(8);
  pair[0] = x1;
  pair[1] = y1;
  pair[2] = x2;
  pair[3] = y2;
  for (let k = 0; k < edges.length; k += 4) {
    pair.set(edges.subarray(k, k + 4), 4);
    if (properlyCross(pair, 0, 1)) return true;
  }
  return false;
}

// ---- engine input forms ----

export interface ContourArrays {
  anchors: Float64Array;
  handlesOut: Float64Array;
  handlesIn: Float64Array;
}

export function contourToArrays(contour: Contour): ContourArrays {
  const n = contour.points.length;
  const anchors = new Float64Array(2 * n);
  const handlesOut = new Float64Array(2 * n);
  const handlesIn = new Float64Array(2 * n);
  contour.points.forEach((p, i) => {
    anchors[2 * i] = p.x;
    anchors[2 * i + 1] = p.y;
    const o = p.handleOut ?? p;
    const h = p.handleIn ?? p;
    handlesOut[2 * i] = o.x;
    handlesOut[2 * i + 1] = o.y;
    handlesIn[2 * i] = h.x;
    handlesIn[2 * i + 1] = h.y;
  });
  return { anchors, handlesOut, handlesIn };
}

export interface PackedContourArrays extends ContourArrays {
  contourLengths: Uint32Array;
}

export function packContourArrays(region: Region): PackedContourArrays {
  const parts = [region.exterior, ...region.holes].map(contourToArrays);
  const total = parts.reduce((s, p) => s + p.anchors.length, 0);
  const out: PackedContourArrays = {
    anchors: new Float64Array(total),
    handlesOut: new Float64Array(total),
    handlesIn: new Float64Array(total),
    contourLengths: Uint32Array.from(parts, (p) => p.anchors.length / 2),
  };
  let at = 0;
  for (const p of parts) {
    out.anchors.set(p.anchors, at);
    out.handlesOut.set(p.handlesOut, at);
    out.handlesIn.set(p.handlesIn, at);
    at += p.anchors.length;
  }
  return out;
}
