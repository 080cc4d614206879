// Distances between points, segments and regions, and the choice of entry and exit points for
// a sequence of stitched parts that keeps the travel between them shortest.
import type { Contour, Point, TextPart, Transform2D } from "../document/model";
import { pointInRing, polygonArea, type FlatPolyline } from "./paths";
import { IDENTITY_TRANSFORM, transformPoint } from "./transforms";

export type EntryExitGeom =
  | { kind: "point"; x: number; y: number }
  | { kind: "seg"; ax: number; ay: number; bx: number; by: number }
  | { kind: "region"; ring: FlatPolyline };

export interface DistanceResult {
  dist: number;
  aX: number;
  aY: number;
  bX: number;
  bY: number;
}

export interface EntryExitState {
  entry: EntryExitGeom;
  exit: EntryExitGeom;
}

export interface EntryExitMember {
  states: EntryExitState[];
}

const EPS = 1e-12;

export function closestSegmentPoints(p1: Point, p2: Point, q1: Point, q2: Point): DistanceResult {
  const d1x = p2.x - p1.x,
    d1y = p2.y - p1.y;
  const d2x = q2.x - q1.x,
    d2y = q2.y - q1.y;
  const rx = p1.x - q1.x,
    ry = p1.y - q1.y;
  const a = d1x * d1x + d1y * d1y;
  const e = d2x * d2x + d2y * d2y;
  const f = d2x * rx + d2y * ry;
  let s: number;
  let t: number;
  const clamp01 = (v: number) => Math.min(1, Math.max(0, v));
  if (a <= EPS && e <= EPS) {
    s = 0;
    t = 0;
  } else if (a <= EPS) {
    s = 0;
    t = clamp01(f / e);
  } else {
    const c = d1x * rx + d1y * ry;
    if (e <= EPS) {
      t = 0;
      s = clamp01(-c / a);
    } else {
      const b = d1x * d2x + d1y * d2y;
      const denom = a * e - b * b;
      s = denom > EPS * a * e ? clamp01((b * f - c * e) / denom) : 0;
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        s = clamp01(-c / a);
      } else if (t > 1) {
        t = 1;
        s = clamp01((b - c) / a);
      }
    }
  }
  const aX = p1.x + d1x * s,
    aY = p1.y + d1y * s;
  const bX = q1.x + d2x * t,
    bY = q1.y + d2y * t;
  return { dist: Math.hypot(aX - bX, aY - bY), aX, aY, bX, bY };
}

function ends(g: Exclude<EntryExitGeom, { kind: "region" }>): [Point, Point] {
  return g.kind === "point"
    ? [
        { x: g.x, y: g.y },
        { x: g.x, y: g.y },
      ]
    : [
        { x: g.ax, y: g.ay },
        { x: g.bx, y: g.by },
      ];
}

function ringEdges(ring: FlatPolyline): [Point, Point][] {
  const n = Math.floor(ring.length / 2);
  const out: [Point, Point][] = [];
  for (let i = 0; i < n; i++) {
    const j = (i + 1) % n;
    out.push([
      { x: ring[2 * i], y: ring[2 * i + 1] },
      { x: ring[2 * j], y: ring[2 * j + 1] },
    ]);
  }
  return out;
}

function swap(r: DistanceResult): DistanceResult {
  return { dist: r.dist, aX: r.bX, aY: r.bY, bX: r.aX, bY: r.aY };
}

function nearestOverEdges(pairs: Iterable<[[Point, Point], [Point, Point]]>): DistanceResult {
  let best: DistanceResult | null = null;
  for (const [[p1, p2], [q1, q2]] of pairs) {
    const r = closestSegmentPoints(p1, p2, q1, q2);
    if (!best || r.dist < best.dist) best = r;
  }
  return best ?? { dist: Infinity, aX: NaN, aY: NaN, bX: NaN, bY: NaN };
}

function regionToSimple(
  ring: FlatPolyline,
  other: Exclude<EntryExitGeom, { kind: "region" }>,
): DistanceResult {
  const [o1, o2] = ends(other);
  for (const p of [o1, o2])
    if (pointInRing(ring, p.x, p.y)) return { dist: 0, aX: p.x, aY: p.y, bX: p.x, bY: p.y };
  const edges = ringEdges(ring);
  return nearestOverEdges(edges.map((e) => [e, [o1, o2]] as [[Point, Point], [Point, Point]]));
}

export function geometryDistance(a: EntryExitGeom, b: EntryExitGeom): DistanceResult {
  if (a.kind === "region" && b.kind === "region") {
    const na = Math.floor(a.ring.length / 2);
    for (let i = 0; i < na; i++) {
      const x = a.ring[2 * i],
        y = a.ring[2 * i + 1];
      if (pointInRing(b.ring, x, y)) return { dist: 0, aX: x, aY: y, bX: x, bY: y };
    }
    const nb = Math.floor(b.ring.length / 2);
    for (let i = 0; i < nb; i++) {
      const x = b.ring[2 * i],
        y = b.ring[2 * i + 1];
      if (pointInRing(a.ring, x, y)) return { dist: 0, aX: x, aY: y, bX: x, bY: y };
    }
    const ea = ringEdges(a.ring);
    const eb = ringEdges(b.ring);
    function* pairs(): Generator<[[Point, Point], [Point, Point]]> {
      for (const x of ea) for (const y of eb) yield [x, y];
    }
    return nearestOverEdges(pairs());
  }
  if (a.kind === "region")
    return regionToSimple(a.ring, b as Exclude<EntryExitGeom, { kind: "region" }>);
  if (b.kind === "region") return swap(regionToSimple(b.ring, a));
  const [p1, p2] = ends(a);
  const [q1, q2] = ends(b);
  return closestSegmentPoints(p1, p2, q1, q2);
}

export function pointGeom(p: Point, m: Transform2D = IDENTITY_TRANSFORM): EntryExitGeom {
  const q = transformPoint(m, p.x, p.y);
  return { kind: "point", x: q.x, y: q.y };
}

export function segmentGeom(
  p: Point,
  q: Point,
  m: Transform2D = IDENTITY_TRANSFORM,
): EntryExitGeom {
  const a = transformPoint(m, p.x, p.y);
  const b = transformPoint(m, q.x, q.y);
  return { kind: "seg", ax: a.x, ay: a.y, bx: b.x, by: b.y };
}

export function regionFromRungs(
  rungs: readonly [Point, Point][],
  m: Transform2D = IDENTITY_TRANSFORM,
): EntryExitGeom {
  const ring: number[] = [];
  const push = (p: Point) => {
    const q = transformPoint(m, p.x, p.y);
    ring.push(q.x, q.y);
  };
  for (const r of rungs) push(r[0]);
  for (let i = rungs.length - 1; i >= 0; i--) push(rungs[i][1]);
  return { kind: "region", ring };
}

function nodeRing(c: Contour): number[] {
  return c.points.flatMap((p) => [p.x, p.y]);
}

/** Candidate entry/exit states on the largest closed contour: every ordered pair of samples. */
export function closedContourStates(
  contours: readonly Contour[],
  m: Transform2D = IDENTITY_TRANSFORM,
  samples = 10,
  extraPoints: readonly Point[] = [],
): EntryExitState[] | null {
  if (contours.length === 0) return null;
  let best = 0;
  let bestArea = -1;
  contours.forEach((c, i) => {
    const area = polygonArea(nodeRing(c));
    if (area > bestArea) {
      best = i;
      bestArea = area;
    }
  });
  const nodes = contours[best].points;
  const n = nodes.length;
  if (n < 3) return null;
  const candidates: Point[] = [];
  if (n <= samples) candidates.push(...nodes);
  else for (let i = 0; i < samples; i++) candidates.push(nodes[Math.floor((i * n) / samples)]);
  for (const e of extraPoints) {
    let nearest: Point | null = null;
    let nearestD = Infinity;
    for (let i = 0; i < n; i++) {
      const r = closestSegmentPoints(nodes[i], nodes[(i + 1) % n], e, e);
      if (r.dist < nearestD) {
        nearestD = r.dist;
        nearest = { x: r.aX, y: r.aY };
      }
    }
    if (nearest) candidates.push(nearest);
  }
  const geoms = candidates.map((p) => pointGeom(p, m));
  const states: EntryExitState[] = [];
  for (const entry of geoms) for (const exit of geoms) states.push({ entry, exit });
  return states;
}

export interface EntryExitChoice {
  entry: Point | null;
  exit: Point | null;
}

/** Picks one state per member by a shortest-travel dynamic programme and places the points. */
export function chooseEntryExitStates(
  members: readonly EntryExitMember[],
  startAnchor: Point | null,
  endAnchor: Point | null,
): EntryExitChoice[] {
  const n = members.length;
  if (n === 0) return [];
  const start = startAnchor ? pointGeom(startAnchor) : null;
  const end = endAnchor ? pointGeom(endAnchor) : null;
  const cost: number[][] = [];
  const from: number[][] = [];
  cost.push(members[0].states.map((s) => (start ? geometryDistance(start, s.entry).dist : 0)));
  from.push(members[0].states.map(() => -1));
  for (let y = 1; y < n; y++) {
    const prev = members[y - 1].states;
    const c: number[] = [];
    const f: number[] = [];
    for (const s of members[y].states) {
      let bestCost = Infinity;
      let bestZ = -1;
      prev.forEach((z, zi) => {
        const v = cost[y - 1][zi] + geometryDistance(z.exit, s.entry).dist;
        if (v < bestCost) {
          bestCost = v;
          bestZ = zi;
        }
      });
      c.push(bestCost);
      f.push(bestZ);
    }
    cost.push(c);
    from.push(f);
  }
  let last = -1;
  let lastCost = Infinity;
  members[n - 1].states.forEach((s, i) => {
    const v = cost[n - 1][i] + (end ? geometryDistance(s.exit, end).dist : 0);
    if (v < lastCost) {
      lastCost = v;
      last = i;
    }
  });
  const chosen = new Array<number>(n).fill(-1);
  chosen[n - 1] = last;
  for (let y = n - 1; y > 0; y--) chosen[y - 1] = chosen[y] >= 0 ? from[y][chosen[y]] : -1;
  const out: EntryExitChoice[] = members.map(() => ({ entry: null, exit: null }));
  const stateOf = (y: number) => (chosen[y] >= 0 ? members[y].states[chosen[y]] : undefined);
  const s0 = stateOf(0);
  if (start && s0) {
    const r = geometryDistance(start, s0.entry);
    out[0].entry = { x: r.bX, y: r.bY };
  }
  for (let y = 0; y + 1 < n; y++) {
    const a = stateOf(y);
    const b = stateOf(y + 1);
    if (!a || !b) continue;
    const r = geometryDistance(a.exit, b.entry);
    out[y].exit = { x: r.aX, y: r.aY };
    out[y + 1].entry = { x: r.bX, y: r.bY };
  }
  const sl = stateOf(n - 1);
  if (end && sl) {
    const r = geometryDistance(sl.exit, end);
    out[n - 1].exit = { x: r.aX, y: r.aY };
  }
  return out;
}

/** Candidate states of one text part, or null when it offers none. */
export function textPartStates(
  contours: readonly Contour[],
  part: TextPart,
): EntryExitState[] | null {
  if (part.contourIndices.length === 0) return null;
  const own: Contour[] = [];
  for (const i of part.contourIndices) {
    const c = contours[i];
    if (!c) return null;
    own.push(c);
  }
  if (part.fillType === "satin" && own.length >= 2) {
    const rungs = part.rungs ?? [];
    if (rungs.length === 0) return null;
    const geom =
      part.closed === true || rungs.length === 1
        ? segmentGeom(rungs[0][0], rungs[0][1])
        : regionFromRungs(rungs);
    return [{ entry: geom, exit: geom }];
  }
  const first = own[0];
  if (first.points.length < 2) return null;
  if (first.closed) return closedContourStates(own);
  const a = pointGeom(first.points[0]);
  const b = pointGeom(first.points[first.points.length - 1]);
  return [
    { entry: a, exit: b },
    { entry: b, exit: a },
  ];
}

/** Entry and exit points per text part, chosen together when two or more parts offer states. */
export function textPartEntryExit(
  contours: readonly Contour[],
  parts: readonly TextPart[],
): { entryPoint?: Point; exitPoint?: Point }[] {
  const states = parts.map((p) => textPartStates(contours, p));
  const withStates = states.map((s, i) => (s && s.length > 0 ? i : -1)).filter((i) => i >= 0);
  const out: { entryPoint?: Point; exitPoint?: Point }[] = parts.map(() => ({}));
  if (withStates.length < 2) return out;
  const choice = chooseEntryExitStates(
    withStates.map((i) => ({ states: states[i]! })),
    null,
    null,
  );
  withStates.forEach((partIndex, k) => {
    const c = choice[k];
    if (c.entry) out[partIndex].entryPoint = c.entry;
    if (c.exit) out[partIndex].exitPoint = c.exit;
  });
  return out;
}
