// Stroke geometry for line art: arc-length tables, cutting strokes into pieces, snapping and
// joining stroke ends. Strokes are contours whose nodes may carry cubic handles.
import type { Contour, PathNode, Point } from "../../document/model";

const SAMPLES_PER_CUBIC = 24;
const EPS_CUT = 0.05;
const JOIN_CLEARANCE = 0.3;

export interface ArcTable {
  contour: Contour;
  closed: boolean;
  /** Flattened points with their arc positions and the (segment, parameter) they come from. */
  pts: Point[];
  cum: number[];
  seg: number[];
  t: number[];
  length: number;
}

const isCurve = (a: PathNode, b: PathNode) => !!(a.handleOut || b.handleIn);

function cubicAt(p0: Point, p1: Point, p2: Point, p3: Point, t: number): Point {
  const u = 1 - t;
  const a = u * u * u,
    b = 3 * u * u * t,
    c = 3 * u * t * t,
    d = t * t * t;
  return {
    x: a * p0.x + b * p1.x + c * p2.x + d * p3.x,
    y: a * p0.y + b * p1.y + c * p2.y + d * p3.y,
  };
}

function segmentCount(c: Contour): number {
  const n = c.points.length;
  return n < 2 ? 0 : c.closed ? n : n - 1;
}

export function buildArcTable(contour: Contour): ArcTable {
  const P = contour.points;
  const pts: Point[] = [],
    cum: number[] = [],
    seg: number[] = [],
    t: number[] = [];
  if (P.length > 0) {
    pts.push({ x: P[0].x, y: P[0].y });
    cum.push(0);
    seg.push(0);
    t.push(0);
  }
  let total = 0;
  const segs = segmentCount(contour);
  for (let i = 0; i < segs; i++) {
    const a = P[i],
      b = P[(i + 1) % P.length];
    const k = isCurve(a, b) ? SAMPLES_PER_CUBIC : 1;
    for (let j = 1; j <= k; j++) {
      const q =
        k === 1 ? { x: b.x, y: b.y } : cubicAt(a, a.handleOut ?? a, b.handleIn ?? b, b, j / k);
      const last = pts[pts.length - 1];
      total += Math.hypot(q.x - last.x, q.y - last.y);
      pts.push(q);
      cum.push(total);
      seg.push(i);
      t.push(j / k);
    }
  }
  return { contour, closed: contour.closed, pts, cum, seg, t, length: total };
}

export function buildArcTables(contours: readonly Contour[]): ArcTable[] {
  return contours.map(buildArcTable);
}

/** Index of the last flattened point at or before s. */
function sampleIndex(table: ArcTable, s: number): number {
  let lo = 0,
    hi = table.cum.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (table.cum[mid] <= s) lo = mid;
    else hi = mid - 1;
  }
  return Math.min(lo, Math.max(0, table.cum.length - 2));
}

export interface ArcPoint extends Point {
  seg: number;
  t: number;
}

/** The point at arc position s (clamped to the stroke, wrapped on a closed one). */
export function pointAtLength(table: ArcTable, s: number): ArcPoint | null {
  if (table.pts.length === 0) return null;
  if (table.pts.length === 1 || table.length === 0) return { ...table.pts[0], seg: 0, t: 0 };
  if (table.closed) s = ((s % table.length) + table.length) % table.length;
  else s = Math.min(table.length, Math.max(0, s));
  const i = sampleIndex(table, s);
  const span = table.cum[i + 1] - table.cum[i];
  const f = span > 0 ? (s - table.cum[i]) / span : 0;
  const a = table.pts[i],
    b = table.pts[i + 1];
  const seg = table.seg[i + 1];
  const t0 = table.seg[i] === seg ? table.t[i] : 0;
  return {
    x: a.x + (b.x - a.x) * f,
    y: a.y + (b.y - a.y) * f,
    seg,
    t: t0 + (table.t[i + 1] - t0) * f,
  };
}

/** The nearest point of a flattened stroke to p, with its arc position. */
export function nearestOnTable(
  table: ArcTable,
  p: Point,
): { x: number; y: number; s: number; d: number } | null {
  const { pts, cum } = table;
  if (pts.length === 0) return null;
  let best = { x: pts[0].x, y: pts[0].y, s: 0, d: Math.hypot(p.x - pts[0].x, p.y - pts[0].y) };
  for (let i = 0; i + 1 < pts.length; i++) {
    const a = pts[i],
      b = pts[i + 1];
    const dx = b.x - a.x,
      dy = b.y - a.y;
    const len2 = dx * dx + dy * dy;
    const f = len2 > 0 ? Math.min(1, Math.max(0, ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2)) : 0;
    const x = a.x + dx * f,
      y = a.y + dy * f;
    const d = Math.hypot(p.x - x, p.y - y);
    if (d < best.d) best = { x, y, s: cum[i] + (cum[i + 1] - cum[i]) * f, d };
  }
  return best;
}

export function nearestPointOnPaths(
  tables: readonly ArcTable[],
  p: Point,
): { contourId: string; x: number; y: number; s: number; d: number } | null {
  let best: { contourId: string; x: number; y: number; s: number; d: number } | null = null;
  for (const tb of tables) {
    const n = nearestOnTable(tb, p);
    if (n && (!best || n.d < best.d)) best = { contourId: tb.contour.id, ...n };
  }
  return best;
}

const lerp = (a: Point, b: Point, t: number): Point => ({
  x: a.x + (b.x - a.x) * t,
  y: a.y + (b.y - a.y) * t,
});

/** De Casteljau halves of a cubic at t: [p0, l1, l2, m] and [m, r1, r2, p3]. */
export function splitCubic(
  p0: Point,
  p1: Point,
  p2: Point,
  p3: Point,
  t: number,
): [Point[], Point[]] {
  const a = lerp(p0, p1, t),
    b = lerp(p1, p2, t),
    c = lerp(p2, p3, t);
  const d = lerp(a, b, t),
    e = lerp(b, c, t);
  const m = lerp(d, e, t);
  return [
    [p0, a, d, m],
    [m, e, c, p3],
  ];
}

/** The cut positions kept: finite, away from open ends and from each other; 0 on a closed stroke's seam. */
export function normaliseCuts(table: ArcTable, positions: readonly number[]): number[] {
  const L = table.length;
  const out: number[] = [];
  const sorted = positions
    .filter((s) => Number.isFinite(s))
    .map((s) => {
      if (!table.closed) return s;
      const w = ((s % L) + L) % L;
      return w < EPS_CUT || L - w < EPS_CUT ? 0 : w;
    })
    .filter((s) => table.closed || (s > EPS_CUT && s < L - EPS_CUT))
    .sort((a, b) => a - b);
  for (const s of sorted) if (out.length === 0 || s - out[out.length - 1] >= EPS_CUT) out.push(s);
  return out;
}

const cornerCopy = (n: PathNode): PathNode => ({ ...n });

/**
 * Cuts a stroke at arc positions into open pieces; a closed stroke is cut cyclically, so one
 * cut opens it into a single piece that runs all the way round. The first piece keeps the id.
 */
export function cutPathAt(
  contour: Contour,
  positions: readonly number[],
  newId: () => string,
): Contour[] {
  const table = buildArcTable(contour);
  const cuts = normaliseCuts(table, positions);
  if (cuts.length === 0 || contour.points.length < 2) return [contour];
  // Where each cut falls: (segment, parameter), splitting each segment from its far end so
  // earlier parameters stay valid.
  const at = cuts.map((s) => pointAtLength(table, s)!);
  const P = contour.points.map(cornerCopy);
  const segs = segmentCount(contour);
  const bySeg = new Map<number, number[]>();
  for (const a of at) {
    if (a.t <= 1e-9) bySeg.set(a.seg, [...(bySeg.get(a.seg) ?? []), 0]);
    else if (a.t >= 1 - 1e-9)
      bySeg.set((a.seg + 1) % Math.max(1, P.length), [
        ...(bySeg.get((a.seg + 1) % P.length) ?? []),
        0,
      ]);
    else bySeg.set(a.seg, [...(bySeg.get(a.seg) ?? []), a.t]);
  }
  const nodes: PathNode[] = [];
  const cutIdx: number[] = [];
  for (let i = 0; i < P.length; i++) {
    const ts = [...new Set(bySeg.get(i) ?? [])].sort((a, b) => a - b);
    if (ts[0] === 0) {
      cutIdx.push(nodes.length);
      ts.shift();
    }
    if (i >= segs) {
      nodes.push(P[i]);
      continue;
    }
    const a = P[i],
      b = P[(i + 1) % P.length];
    let start: PathNode = a;
    nodes.push(start);
    let consumed = 0;
    for (const tAbs of ts) {
      const tl = (tAbs - consumed) / (1 - consumed);
      consumed = tAbs;
      if (!isCurve(start, b)) {
        const m = lerp(start, b, tl);
        cutIdx.push(nodes.length);
        start = { x: m.x, y: m.y };
        nodes.push(start);
        continue;
      }
      const [l, r] = splitCubic(start, start.handleOut ?? start, b.handleIn ?? b, b, tl);
      start.handleOut = l[1];
      const mid: PathNode = { x: l[3].x, y: l[3].y, handleIn: l[2], handleOut: r[1] };
      b.handleIn = r[2];
      cutIdx.push(nodes.length);
      nodes.push(mid);
      start = mid;
    }
  }
  const pieces: PathNode[][] = [];
  if (contour.closed) {
    const n = nodes.length;
    for (let k = 0; k < cutIdx.length; k++) {
      const from = cutIdx[k];
      const to = cutIdx[(k + 1) % cutIdx.length];
      const span = (to - from + n) % n || n;
      const piece: PathNode[] = [];
      for (let j = 0; j <= span; j++) piece.push({ ...nodes[(from + j) % n] });
      pieces.push(piece);
    }
  } else {
    const bounds = [0, ...cutIdx, nodes.length - 1];
    for (let k = 0; k + 1 < bounds.length; k++)
      pieces.push(nodes.slice(bounds[k], bounds[k + 1] + 1).map((q) => ({ ...q })));
  }
  return pieces.map((pts, k) => {
    const first = pts[0],
      last = pts[pts.length - 1];
    delete first.handleIn;
    delete last.handleOut;
    if (k > 0 || contour.closed) first.nodeType = "corner";
    if (k < pieces.length - 1 || contour.closed) last.nodeType = "corner";
    const c: Contour = { id: k === 0 ? contour.id : newId(), points: pts, closed: false };
    return c;
  });
}

export interface Section {
  contourId: string;
  from: number;
  to: number;
}

/** The section holding s; on a closed stroke the last section wraps past the seam. */
export function findSectionAt<T extends { from: number; to: number }>(
  sections: readonly T[],
  s: number,
  length: number,
): T | null {
  const e = 1e-6;
  const w = length > 0 ? ((s % length) + length) % length : s;
  for (const sec of sections) {
    if (
      sec.from <= sec.to
        ? w >= sec.from - e && w <= sec.to + e
        : w >= sec.from - e || w <= sec.to + e
    )
      return sec;
  }
  return null;
}

export function reverseContour(contour: Contour): Contour {
  return {
    ...contour,
    points: contour.points
      .slice()
      .reverse()
      .map((p) => {
        const q: PathNode = { ...p };
        delete q.handleIn;
        delete q.handleOut;
        if (p.handleOut) q.handleIn = p.handleOut;
        if (p.handleIn) q.handleOut = p.handleIn;
        return q;
      }),
  };
}

export type StrokeEnd = "start" | "end";

export function endPairKey(
  a: { id: string; end: StrokeEnd },
  b: { id: string; end: StrokeEnd },
): string {
  return [`${a.id}:${a.end}`, `${b.id}:${b.end}`].sort().join("|");
}

export function moveNodeTo(node: PathNode, x: number, y: number): PathNode {
  const dx = x - node.x,
    dy = y - node.y;
  const q: PathNode = { ...node, x, y };
  if (node.handleIn) q.handleIn = { x: node.handleIn.x + dx, y: node.handleIn.y + dy };
  if (node.handleOut) q.handleOut = { x: node.handleOut.x + dx, y: node.handleOut.y + dy };
  return q;
}

export interface SnapHit {
  x: number;
  y: number;
  kind: "end" | "node" | "line";
  contourId: string;
}

const RANK = { end: 0, node: 1, line: 2 } as const;

/** The best point of other strokes within the radius: an end beats a node, a node a line point. */
export function snapToPathPoint(
  contours: readonly Contour[],
  p: Point,
  radius: number,
  excludeId?: string,
): SnapHit | null {
  let best: (SnapHit & { d: number }) | null = null;
  const offer = (x: number, y: number, kind: SnapHit["kind"], contourId: string) => {
    const d = Math.hypot(x - p.x, y - p.y);
    if (d > radius) return;
    if (!best || RANK[kind] < RANK[best.kind] || (RANK[kind] === RANK[best.kind] && d < best.d))
      best = { x, y, kind, contourId, d };
  };
  for (const c of contours) {
    if (c.id === excludeId || c.points.length === 0) continue;
    // Box test over nodes and handles first.
    let minX = Infinity,
      minY = Infinity,
      maxX = -Infinity,
      maxY = -Infinity;
    for (const q of c.points)
      for (const h of [q, q.handleIn, q.handleOut])
        if (h) {
          minX = Math.min(minX, h.x);
          maxX = Math.max(maxX, h.x);
          minY = Math.min(minY, h.y);
          maxY = Math.max(maxY, h.y);
        }
    if (p.x < minX - radius || p.x > maxX + radius || p.y < minY - radius || p.y > maxY + radius)
      continue;
    const n = c.points.length;
    c.points.forEach((q, i) => {
      const isEnd = !c.closed && (i === 0 || i === n - 1);
      offer(q.x, q.y, isEnd ? "end" : "node", c.id);
    });
    if (n >= 2) {
      const hit = nearestOnTable(buildArcTable(c), p);
      if (hit) offer(hit.x, hit.y, "line", c.id);
    }
  }
  if (!best) return null;
  const { x, y, kind, contourId } = best;
  return { x, y, kind, contourId };
}

// ---- end joins ----

export interface EndRef {
  id: string;
  end: StrokeEnd;
}

export interface EndJoin {
  a: EndRef;
  b: EndRef;
  x: number;
  y: number;
}

function endPoint(c: Contour, end: StrokeEnd): PathNode {
  return end === "start" ? c.points[0] : c.points[c.points.length - 1];
}

/** Unit direction pointing out of the stroke at that end. */
function outward(c: Contour, end: StrokeEnd): Point {
  const tb = buildArcTable(c);
  const n = tb.pts.length;
  const [a, b] = end === "start" ? [tb.pts[0], tb.pts[1]] : [tb.pts[n - 1], tb.pts[n - 2]];
  const dx = a.x - b.x,
    dy = a.y - b.y;
  const l = Math.hypot(dx, dy) || 1;
  return { x: dx / l, y: dy / l };
}

const COS_30 = Math.cos(Math.PI / 6);

/**
 * Open stroke ends lying closer than the tolerance. A pair joins at its midpoint unless a third
 * end or another stroke comes within 0.3 mm of it; larger groups are paired by how nearly
 * opposite the ends point, only across different stroke groups.
 */
export function findEndJoins(
  contours: readonly Contour[],
  tolerance = 0.1,
  strokeGroupOf?: (id: string) => string,
): EndJoin[] {
  const open = contours.filter((c) => !c.closed && c.points.length >= 2);
  const ends: (EndRef & { p: Point })[] = open.flatMap((c) =>
    (["start", "end"] as const).map((end) => ({ id: c.id, end, p: endPoint(c, end) })),
  );
  const parent = ends.map((_, i) => i);
  const find = (i: number): number => {
    while (parent[i] !== i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (let i = 0; i < ends.length; i++)
    for (let j = i + 1; j < ends.length; j++)
      if (Math.hypot(ends[i].p.x - ends[j].p.x, ends[i].p.y - ends[j].p.y) < tolerance)
        parent[find(i)] = find(j);
  const groups = new Map<number, number[]>();
  ends.forEach((_, i) => groups.set(find(i), [...(groups.get(find(i)) ?? []), i]));
  const tables = new Map(contours.map((c) => [c.id, buildArcTable(c)]));
  const byId = new Map(contours.map((c) => [c.id, c]));
  const out: EndJoin[] = [];
  for (const members of groups.values()) {
    if (members.length === 2) {
      const [a, b] = members.map((i) => ends[i]);
      const m = { x: (a.p.x + b.p.x) / 2, y: (a.p.y + b.p.y) / 2 };
      const otherEnd = ends.some(
        (e, i) => !members.includes(i) && Math.hypot(e.p.x - m.x, e.p.y - m.y) < JOIN_CLEARANCE,
      );
      const otherStroke = contours.some((c) => {
        if (c.id === a.id || c.id === b.id) return false;
        const n = nearestOnTable(tables.get(c.id)!, m);
        return !!n && n.d < JOIN_CLEARANCE;
      });
      if (!otherEnd && !otherStroke)
        out.push({ a: { id: a.id, end: a.end }, b: { id: b.id, end: b.end }, ...m });
      continue;
    }
    if (members.length < 3 || !strokeGroupOf) continue;
    const cand: { i: number; j: number; score: number }[] = [];
    for (const i of members)
      for (const j of members) {
        if (j <= i || strokeGroupOf(ends[i].id) === strokeGroupOf(ends[j].id)) continue;
        const u = outward(byId.get(ends[i].id)!, ends[i].end),
          v = outward(byId.get(ends[j].id)!, ends[j].end);
        const score = -(u.x * v.x + u.y * v.y);
        if (score >= COS_30) cand.push({ i, j, score });
      }
    cand.sort((p, q) => q.score - p.score);
    const used = new Set<number>();
    for (const { i, j } of cand) {
      if (used.has(i) || used.has(j)) continue;
      used.add(i).add(j);
      const a = ends[i],
        b = ends[j];
      out.push({
        a: { id: a.id, end: a.end },
        b: { id: b.id, end: b.end },
        x: (a.p.x + b.p.x) / 2,
        y: (a.p.y + b.p.y) / 2,
      });
    }
  }
  return out;
}

// ---- joining ----

const near = (a: Point, b: Point, tol: number) =>
  Math.abs(a.x - b.x) <= tol && Math.abs(a.y - b.y) <= tol;

/**
 * Removes the node at i when it is redundant: on a straight run between handle-free
 * neighbours, or where the two cubics around it are exactly the halves of one cubic (restored).
 */
function dropRedundantJoint(points: PathNode[], i: number, closed: boolean): PathNode[] {
  const n = points.length;
  if (n < 3 || (!closed && (i <= 0 || i >= n - 1))) return points;
  const pi = (i - 1 + n) % n,
    ni = (i + 1) % n;
  const P = points[pi],
    J = points[i],
    N = points[ni];
  const span = Math.hypot(N.x - P.x, N.y - P.y) + Math.hypot(J.x - P.x, J.y - P.y);
  const tol = 1e-6 * Math.max(span, 1e-9);
  const remove = (patch: (prev: PathNode, next: PathNode) => void) => {
    const out = points.map((q) => ({ ...q }));
    patch(out[pi], out[ni]);
    out.splice(i, 1);
    return out;
  };
  if (!P.handleOut && !J.handleIn && !J.handleOut && !N.handleIn) {
    const cross = (J.x - P.x) * (N.y - P.y) - (J.y - P.y) * (N.x - P.x);
    const len = Math.hypot(N.x - P.x, N.y - P.y);
    const dot = (J.x - P.x) * (N.x - P.x) + (J.y - P.y) * (N.y - P.y);
    if (len > 0 && Math.abs(cross) / len <= tol && dot > 0 && dot < len * len)
      return remove(() => {});
    return points;
  }
  if (!P.handleOut || !J.handleIn || !J.handleOut || !N.handleIn) return points;
  const a = Math.hypot(J.x - J.handleIn.x, J.y - J.handleIn.y),
    b = Math.hypot(J.handleOut.x - J.x, J.handleOut.y - J.y);
  if (a + b === 0) return points;
  const t = a / (a + b);
  if (t <= 0 || t >= 1) return points;
  const q1 = { x: P.x + (P.handleOut.x - P.x) / t, y: P.y + (P.handleOut.y - P.y) / t };
  const q2 = { x: N.x + (N.handleIn.x - N.x) / (1 - t), y: N.y + (N.handleIn.y - N.y) / (1 - t) };
  const [l, r] = splitCubic(P, q1, q2, N, t);
  const ok = [
    [l[1], P.handleOut],
    [l[2], J.handleIn],
    [l[3], J],
    [r[1], J.handleOut],
    [r[2], N.handleIn],
  ].every(([x, y]) => near(x, y, tol));
  if (!ok) return points;
  return remove((prev, next) => {
    prev.handleOut = q1;
    next.handleIn = q2;
  });
}

/** Joins two stroke ends (or closes one stroke) at a shared node, dropping a redundant joint. */
export function joinPathEnds(a: Contour, endA: StrokeEnd, b: Contour, endB: StrokeEnd): Contour {
  if (a.id === b.id) {
    if (a.points.length < 3) return { ...a, closed: true };
    const pts = a.points.map((q) => ({ ...q }));
    const last = pts.pop()!;
    const first = pts[0];
    if (last.handleIn) first.handleIn = moveNodeTo(last, first.x, first.y).handleIn;
    else delete first.handleIn;
    if (first.handleIn && first.handleOut) first.nodeType = "smooth";
    return { ...a, points: dropRedundantJoint(pts, 0, true), closed: true };
  }
  const head = endA === "end" ? a : reverseContour(a);
  const tail = endB === "start" ? b : reverseContour(b);
  const meet = head.points[head.points.length - 1];
  const moved = moveNodeTo(tail.points[0], meet.x, meet.y);
  const joint: PathNode = { x: meet.x, y: meet.y };
  if (meet.handleIn) joint.handleIn = meet.handleIn;
  if (moved.handleOut) joint.handleOut = moved.handleOut;
  if (joint.handleIn && joint.handleOut) joint.nodeType = "smooth";
  else if (meet.nodeType) joint.nodeType = meet.nodeType;
  const pts = [
    ...head.points.slice(0, -1).map((q) => ({ ...q })),
    joint,
    ...tail.points.slice(1).map((q) => ({ ...q })),
  ];
  return {
    id: a.id,
    closed: false,
    points: dropRedundantJoint(pts, head.points.length - 1, false),
  };
}

/**
 * Joins an open stroke to the nearest open stroke ends of others within the radius, at its
 * start and then its end; closes the result when its own ends then meet.
 */
export function joinToNeighbours(
  contour: Contour,
  others: readonly Contour[],
  radius: number,
): { contour: Contour; host: string; absorbed: string[] } {
  let cur = contour;
  const absorbed: string[] = [];
  if (cur.closed || cur.points.length < 2) return { contour: cur, host: cur.id, absorbed };
  for (const myEnd of ["start", "end"] as const) {
    const p = endPoint(cur, myEnd);
    let best: { c: Contour; end: StrokeEnd; d: number } | null = null;
    for (const c of others) {
      if (c.closed || c.points.length < 2 || c.id === cur.id || absorbed.includes(c.id)) continue;
      for (const end of ["start", "end"] as const) {
        const q = endPoint(c, end);
        const d = Math.hypot(q.x - p.x, q.y - p.y);
        if (d <= radius && (!best || d < best.d)) best = { c, end, d };
      }
    }
    if (!best) continue;
    absorbed.push(best.c.id);
    cur =
      myEnd === "end"
        ? joinPathEnds(cur, "end", best.c, best.end)
        : {
            ...joinPathEnds(best.c, best.end === "end" ? "end" : "start", cur, "start"),
            id: cur.id,
          };
  }
  const s = cur.points[0],
    e = cur.points[cur.points.length - 1];
  if (absorbed.length > 0 && cur.points.length >= 4 && Math.hypot(s.x - e.x, s.y - e.y) <= radius)
    cur = joinPathEnds(cur, "end", cur, "start");
  return { contour: cur, host: cur.id, absorbed };
}

// ---- junctions ----

type Box = [number, number, number, number];

const boxCache = new WeakMap<ArcTable, Box>();

function tableBox(t: ArcTable, pad: number): Box {
  let b = boxCache.get(t);
  if (!b) {
    b = rawBox(t);
    boxCache.set(t, b);
  }
  return [b[0] - pad, b[1] - pad, b[2] + pad, b[3] + pad];
}

function rawBox(t: ArcTable): Box {
  let x0 = Infinity,
    y0 = Infinity,
    x1 = -Infinity,
    y1 = -Infinity;
  for (const p of t.pts) {
    if (p.x < x0) x0 = p.x;
    if (p.x > x1) x1 = p.x;
    if (p.y < y0) y0 = p.y;
    if (p.y > y1) y1 = p.y;
  }
  return [x0, y0, x1, y1];
}

const overlaps = (a: Box, b: Box) => a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];

/** The parameter along a→b where it properly crosses c→d, or -1. */
function crossAt(a: Point, b: Point, c: Point, d: Point): number {
  const rx = b.x - a.x,
    ry = b.y - a.y,
    sx = d.x - c.x,
    sy = d.y - c.y;
  const den = rx * sy - ry * sx;
  if (den === 0) return -1;
  const t = ((c.x - a.x) * sy - (c.y - a.y) * sx) / den;
  const u = ((c.x - a.x) * ry - (c.y - a.y) * rx) / den;
  return t > 0 && t < 1 && u > 0 && u < 1 ? t : -1;
}

/**
 * Arc positions where a stroke meets others: proper crossings with their segments, its own
 * self-crossings (not between neighbouring segments, nor first and last of a closed stroke),
 * and the points nearest to other open strokes' ends within the tolerance (T-junctions).
 */
export function strokeBreaks(
  table: ArcTable,
  others: readonly ArcTable[],
  tolerance = 0.3,
): number[] {
  const out: number[] = [];
  const { pts, cum } = table;
  const nSeg = pts.length - 1;
  if (nSeg < 1) return out;
  const box = tableBox(table, tolerance);
  const segBox = (p: Point[], i: number): Box => [
    Math.min(p[i].x, p[i + 1].x),
    Math.min(p[i].y, p[i + 1].y),
    Math.max(p[i].x, p[i + 1].x),
    Math.max(p[i].y, p[i + 1].y),
  ];
  const mine = Array.from({ length: nSeg }, (_, i) => segBox(pts, i));
  const at = (i: number, t: number) => cum[i] + (cum[i + 1] - cum[i]) * t;
  for (const o of others) {
    if (o === table || o.pts.length < 2 || !overlaps(box, tableBox(o, 0))) continue;
    for (let j = 0; j + 1 < o.pts.length; j++) {
      const ob = segBox(o.pts, j);
      if (!overlaps(box, ob)) continue;
      for (let i = 0; i < nSeg; i++) {
        if (!overlaps(mine[i], ob)) continue;
        const t = crossAt(pts[i], pts[i + 1], o.pts[j], o.pts[j + 1]);
        if (t >= 0) out.push(at(i, t));
      }
    }
    if (!o.closed)
      for (const end of [o.pts[0], o.pts[o.pts.length - 1]]) {
        if (end.x < box[0] || end.x > box[2] || end.y < box[1] || end.y > box[3]) continue;
        const n = nearestOnTable(table, end);
        if (n && n.d <= tolerance) out.push(n.s);
      }
  }
  for (let i = 0; i < nSeg; i++)
    for (let j = i + 2; j < nSeg; j++) {
      if (table.closed && i === 0 && j === nSeg - 1) continue;
      if (!overlaps(mine[i], mine[j])) continue;
      const t = crossAt(pts[i], pts[i + 1], pts[j], pts[j + 1]);
      if (t < 0) continue;
      const u = crossAt(pts[j], pts[j + 1], pts[i], pts[i + 1]);
      out.push(at(i, t), at(j, u));
    }
  return normaliseCuts(table, out);
}

// ---- sections and sliding ----

/** The stretch between the junctions around s (or the stroke's ends); null on a stroke without junctions. */
export function sectionBreaks(
  table: ArcTable,
  s: number,
  breaks: readonly number[],
): { from: number; to: number } | null {
  if (breaks.length === 0) return null;
  const L = table.length;
  const sorted = [...breaks].sort((a, b) => a - b);
  const w = table.closed && L > 0 ? ((s % L) + L) % L : s;
  const after = sorted.find((b) => b > w);
  const before = [...sorted].reverse().find((b) => b <= w);
  if (table.closed) return { from: before ?? sorted[sorted.length - 1], to: after ?? sorted[0] };
  return { from: before ?? 0, to: after ?? L };
}

export type SlideRange =
  | { kind: "whole"; length: number }
  | { kind: "span"; from: number; to: number; length: number; closed: boolean };

const END_KEEP_MM = 0.5;

/**
 * Where a cut at `position` may slide: between its neighbouring junctions, 0.5 mm clear of
 * open ends (and of the junctions when asked); a closed stroke without junctions slides all round.
 */
export function slideRange(
  table: ArcTable,
  position: number,
  others: readonly ArcTable[],
  nearJunctions: boolean,
): SlideRange | null {
  const L = table.length;
  const junctions = strokeBreaks(table, others).filter((b) => Math.abs(b - position) > 1e-6);
  if (table.closed && junctions.length === 0) return { kind: "whole", length: L };
  const sec = sectionBreaks(table, position, junctions) ?? { from: 0, to: L };
  let { from, to } = sec;
  const pad = nearJunctions ? END_KEEP_MM : 0;
  if (table.closed) {
    const raw = junctions.length === 1 ? L : (((to - from) % L) + L) % L;
    if (raw - 2 * pad <= 0) return null;
    from += pad;
    to -= pad;
    return {
      kind: "span",
      from: ((from % L) + L) % L,
      to: ((to % L) + L) % L,
      length: L,
      closed: true,
    };
  }
  from = from === 0 ? END_KEEP_MM : from + pad;
  to = to === L ? L - END_KEEP_MM : to - pad;
  return to > from ? { kind: "span", from, to, length: L, closed: false } : null;
}

/** Keeps s inside the range; outside, the nearer bound (modulo the length on a closed stroke). */
export function clampAlong(range: SlideRange, s: number): number {
  if (range.kind === "whole") return ((s % range.length) + range.length) % range.length;
  if (!range.closed) return Math.min(range.to, Math.max(range.from, s));
  const L = range.length;
  const w = ((s % L) + L) % L;
  const inside =
    range.from <= range.to ? w >= range.from && w <= range.to : w >= range.from || w <= range.to;
  if (inside) return w;
  const gap = (a: number, b: number) => Math.min(Math.abs(a - b), L - Math.abs(a - b));
  return gap(w, range.from) <= gap(w, range.to) ? range.from : range.to;
}

/**
 * Strokes reached from `startId` by following each open end to its joined partner, or else to
 * the end within 0.3 mm pointing most nearly the opposite way (within 30°); breadth first.
 */
export function chainedStrokes(
  startId: string,
  contours: readonly Contour[],
  joins: readonly EndJoin[],
): string[] {
  const byId = new Map(contours.map((c) => [c.id, c]));
  if (!byId.has(startId)) return [];
  const partner = new Map<string, EndRef>();
  for (const j of joins) {
    partner.set(`${j.a.id}:${j.a.end}`, j.b);
    partner.set(`${j.b.id}:${j.b.end}`, j.a);
  }
  const open = contours.filter((c) => !c.closed && c.points.length >= 2);
  const seen = new Set([startId]);
  const order = [startId];
  for (let k = 0; k < order.length; k++) {
    const c = byId.get(order[k])!;
    if (c.closed || c.points.length < 2) continue;
    for (const end of ["start", "end"] as const) {
      let next: EndRef | undefined = partner.get(`${c.id}:${end}`);
      if (!next) {
        const p = endPoint(c, end);
        const u = outward(c, end);
        let best = -Infinity;
        for (const o of open)
          for (const oe of ["start", "end"] as const) {
            if (o.id === c.id) continue;
            const q = endPoint(o, oe);
            if (Math.hypot(q.x - p.x, q.y - p.y) > JOIN_CLEARANCE) continue;
            const v = outward(o, oe);
            const score = -(u.x * v.x + u.y * v.y);
            if (score >= COS_30 && score > best) {
              best = score;
              next = { id: o.id, end: oe };
            }
          }
      }
      if (next && !seen.has(next.id)) {
        seen.add(next.id);
        order.push(next.id);
      }
    }
  }
  return order;
}
