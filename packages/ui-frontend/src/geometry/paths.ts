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
  return { x: a * p0.x + b * p1.x + c * p2.x + d * p3.x, y: a * p0.y + b * p1.y + c * p2.y + d * p3.y };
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
  return n === 2 && contour.points.some((p) => p.handleIn !== undefined || p.handleOut !== undefined);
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
    (k) => kept.filter((o) => o !== k && o.area > k.area && pointInRing(o.ring, k.c.x, k.c.y)).length,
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

/** Edges of every closed contour with 3+ nodes, flattened at resolution 1: x1, y1, x2, y2. */
function closedContourEdges(contours: readonly Contour[]): Float64Array {
  const rings: number[][] = [];
  let total = 0;
  for (const c of contours) {
    if (!c.closed || c.points.length < 3) continue;
    const ring = openRing(flattenContour(c, 1));
    if (ring.length < 6) continue;
    rings.push(ring);
    total += ring.length / 2;
  }
  const edges = new Float64Array(total * 4);
  let e = 0;
  for (const ring of rings) {
    const n = ring.length / 2;
    for (let i = 0; i < n; i++) {
      const j = (i + 1) % n;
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
  const ax1 = e[a], ay1 = e[a + 1], ax2 = e[a + 2], ay2 = e[a + 3];
  const bx1 = e[b], by1 = e[b + 1], bx2 = e[b + 2], by2 = e[b + 3];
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
 * Whether any two edges properly cross. Edges are bucketed in a uniform grid sized to their
 * count, and a pair is tested only in the cell holding the low corner of their boxes' overlap,
 * so each pair is tested at most once and the work stays near-linear for ordinary outlines.
 */
export function anyEdgesCross(edges: Float64Array): boolean {
  const n = edges.length / 4;
  if (n < 2) return false;
  let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
  let extent = 0;
  for (let i = 0; i < n; i++) {
    const x1 = edges[4 * i], y1 = edges[4 * i + 1], x2 = edges[4 * i + 2], y2 = edges[4 * i + 3];
    if (!Number.isFinite(x1 + y1 + x2 + y2)) continue;
    minX = Math.min(minX, x1, x2);
    maxX = Math.max(maxX, x1, x2);
    minY = Math.min(minY, y1, y2);
    maxY = Math.max(maxY, y1, y2);
    extent += Math.max(Math.abs(x2 - x1), Math.abs(y2 - y1));
  }
  if (!(maxX >= minX)) return false;
  const w = maxX - minX;
  const h = maxY - minY;
  let cell = Math.sqrt((Math.max(w, 1e-300) * Math.max(h, 1e-300)) / n);
  cell = Math.max(cell, extent / n, Math.max(w, h) / 4096, 1e-300);
  const cols = Math.min(4096, Math.floor(w / cell) + 1);
  const rows = Math.min(4096, Math.floor(h / cell) + 1);
  const cx = (x: number) => Math.min(cols - 1, Math.max(0, Math.floor((x - minX) / cell)));
  const cy = (y: number) => Math.min(rows - 1, Math.max(0, Math.floor((y - minY) / cell)));
  const box = new Float64Array(4 * n);
  const counts = new Uint32Array(cols * rows + 1);
  for (let i = 0; i < n; i++) {
    const x1 = edges[4 * i], y1 = edges[4 * i + 1], x2 = edges[4 * i + 2], y2 = edges[4 * i + 3];
    box[4 * i] = Math.min(x1, x2);
    box[4 * i + 1] = Math.min(y1, y2);
    box[4 * i + 2] = Math.max(x1, x2);
    box[4 * i + 3] = Math.max(y1, y2);
    if (!Number.isFinite(x1 + y1 + x2 + y2)) continue;
    for (let gy = cy(box[4 * i + 1]); gy <= cy(box[4 * i + 3]); gy++)
      for (let gx = cx(box[4 * i]); gx <= cx(box[4 * i + 2]); gx++) counts[gy * cols + gx + 1]++;
  }
  for (let c = 1; c <= cols * rows; c++) counts[c] += counts[c - 1];
  const members = new Uint32Array(counts[cols * rows]);
  const fill = counts.slice(0, cols * rows);
  for (let i = 0; i < n; i++) {
    if (!Number.isFinite(box[4 * i] + box[4 * i + 1] + box[4 * i + 2] + box[4 * i + 3])) continue;
    for (let gy = cy(box[4 * i + 1]); gy <= cy(box[4 * i + 3]); gy++)
      for (let gx = cx(box[4 * i]); gx <= cx(box[4 * i + 2]); gx++) members[fill[gy * cols + gx]++] = i;
  }
  for (let c = 0; c < cols * rows; c++) {
    const from = counts[c];
    const to = counts[c + 1];
    for (let p = from; p < to; p++) {
      const i = members[p];
      for (let q = p + 1; q < to; q++) {
        const j = members[q];
        const lox = Math.max(box[4 * i], box[4 * j]);
        const loy = Math.max(box[4 * i + 1], box[4 * j + 1]);
        if (lox > Math.min(box[4 * i + 2], box[4 * j + 2])) continue;
        if (loy > Math.min(box[4 * i + 3], box[4 * j + 3])) continue;
        if (cy(loy) * cols + cx(lox) !== c) continue;
        if (properlyCross(edges, i, j)) return true;
      }
    }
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
