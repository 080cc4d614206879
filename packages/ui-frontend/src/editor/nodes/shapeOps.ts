// Pure node operations on one object's outline. Each returns a new shape, or null when nothing
// applies; the input shape is never changed.
import type {
  Contour,
  NodeType,
  ObjectShape,
  PathNode,
  Point,
  SatinColumnParams,
  Transform2D,
} from "../../document";
import { newUuid } from "../../document";
import { holeContourIndices } from "../../geometry";
import { smoothNodeHandles } from "../tools/rail";
import {
  arcFractionAt,
  cubicAt,
  cubicOf,
  dist,
  isLineSegment,
  nextIndex,
  paramAtFraction,
  paramNearest,
  segmentCount,
  splitCubic,
  type Cubic,
} from "./geometry";

export type PartKind = "anchor" | "segment" | "handleIn" | "handleOut";
export interface PartRef {
  kind: PartKind;
  contour: number;
  index: number;
}
export interface NodeRef {
  contour: number;
  index: number;
}

type Change = { kind: "insert" | "remove"; index: number } | null;

const copyNode = (n: PathNode): PathNode => {
  const out: PathNode = { ...n };
  if (n.handleIn) out.handleIn = { ...n.handleIn };
  if (n.handleOut) out.handleOut = { ...n.handleOut };
  if (n.handleInStash) out.handleInStash = { ...n.handleInStash };
  if (n.handleOutStash) out.handleOutStash = { ...n.handleOutStash };
  return out;
};
const copyContour = (c: Contour): Contour => ({
  ...c,
  points: c.points.map(copyNode),
  ...(c.stitchAnchors ? { stitchAnchors: c.stitchAnchors.slice() } : {}),
});
const add = (p: Point, v: Point): Point => ({ x: p.x + v.x, y: p.y + v.y });
const sub = (a: Point, b: Point): Point => ({ x: a.x - b.x, y: a.y - b.y });

export const minNodes = (c: Contour): number => (c.closed ? 3 : 2);

export function satinOf(shape: ObjectShape): SatinColumnParams | null {
  const p = shape.parametric;
  return p?.kind === "satin_column" ? p : null;
}
export const isRawPath = (shape: ObjectShape): boolean => !shape.parametric;

/** The contours an edit at contour `ci` touches: both rails of a satin column. */
function editedContours(shape: ObjectShape, ci: number): number[] {
  return satinOf(shape) && shape.contours.length === 2 ? [0, 1] : [ci];
}

function remapAnchors(c: Contour, change: Change): void {
  if (!c.stitchAnchors || !change) return;
  const k = change.index;
  c.stitchAnchors =
    change.kind === "insert"
      ? c.stitchAnchors.map((a) => (a >= k ? a + 1 : a))
      : c.stitchAnchors.filter((a) => a !== k).map((a) => (a > k ? a - 1 : a));
}

interface RangeOverride {
  startRung: number;
  endRung: number;
}
const isRange = (o: unknown): o is RangeOverride =>
  !!o && typeof o === "object" && "startRung" in o && "endRung" in o;

/** Override ranges shifted through an insertion or removal at rung k and clamped to `last`. */
export function shiftOverrides<T>(list: readonly T[], change: Change, last: number): T[] {
  if (!change) return list.slice();
  const k = change.index;
  const out: T[] = [];
  list.forEach((o, i) => {
    if (isRange(o)) {
      const move = (r: number) =>
        change.kind === "insert" ? (r >= k ? r + 1 : r) : r > k ? r - 1 : r;
      const startRung = Math.min(move(o.startRung), last);
      const endRung = Math.min(move(o.endRung), last);
      if (endRung >= startRung) out.push({ ...o, startRung, endRung });
      return;
    }
    // One value per section: the new section repeats its neighbour's value.
    if (change.kind === "remove" && i === k) return;
    out.push(o);
    if (change.kind === "insert" && i === k) out.push(o);
  });
  return out;
}

/** The shape after a contour edit, with the description rules applied. */
function finish(
  shape: ObjectShape,
  contours: Contour[],
  change: Change | Change[] = null,
): ObjectShape {
  const par = shape.parametric;
  if (!par) return { contours };
  if (par.kind === "line_art") return { contours, parametric: par };
  if (par.kind === "satin_column" && contours.length === 2) {
    const [l, r] = contours;
    const n = Math.min(l.points.length, r.points.length);
    const rungs: [Point, Point][] = [];
    for (let i = 0; i < n; i++)
      rungs.push([
        { x: l.points[i].x, y: l.points[i].y },
        { x: r.points[i].x, y: r.points[i].y },
      ]);
    const next: SatinColumnParams = { ...par, kind: "satin_column", rungs } as SatinColumnParams;
    const last = n - 1;
    const changes = Array.isArray(change) ? change : [change];
    const shift = <T>(list: readonly T[]) =>
      changes.reduce<T[]>((l, ch) => shiftOverrides(l, ch, last), list.slice());
    if (par.insetOverrides) next.insetOverrides = shift(par.insetOverrides);
    if (par.densityOverrides) next.densityOverrides = shift(par.densityOverrides);
    return { contours, parametric: next as ObjectShape["parametric"] };
  }
  return { contours };
}

function validNode(shape: ObjectShape, ci: number, i: number): boolean {
  const c = shape.contours[ci];
  return !!c && Number.isInteger(i) && i >= 0 && i < c.points.length;
}
function validSegment(shape: ObjectShape, ci: number, i: number): boolean {
  const c = shape.contours[ci];
  return !!c && Number.isInteger(i) && i >= 0 && i < segmentCount(c);
}

// ---- handles ----

export interface NodeHandles {
  handleIn: Point | null;
  handleOut: Point | null;
  handleInSynthetic: boolean;
  handleOutSynthetic: boolean;
}

/** Real handles, else stashed ones, else handles made from the neighbours. */
export function nodeHandles(shape: ObjectShape, ci: number, i: number): NodeHandles {
  const c = shape.contours[ci];
  const p = c?.points[i];
  if (!p)
    return { handleIn: null, handleOut: null, handleInSynthetic: false, handleOutSynthetic: false };
  const n = c.points.length;
  const prev = i > 0 ? c.points[i - 1] : c.closed && n > 2 ? c.points[n - 1] : null;
  const next = i < n - 1 ? c.points[i + 1] : c.closed && n > 2 ? c.points[0] : null;
  let dir: Point | null = null;
  if (prev && next) {
    const d = sub(next, prev);
    const len = Math.hypot(d.x, d.y);
    const l = Math.min(dist(p, prev), dist(p, next)) / 3;
    if (len > 0) dir = { x: (d.x / len) * l, y: (d.y / len) * l };
  } else if (next) dir = { x: (next.x - p.x) / 3, y: (next.y - p.y) / 3 };
  else if (prev) dir = { x: (p.x - prev.x) / 3, y: (p.y - prev.y) / 3 };
  const pick = (real?: Point, stash?: Point, sign = 1): [Point | null, boolean] => {
    if (real) return [{ ...real }, false];
    if (stash) return [add(p, stash), true];
    if (dir) return [{ x: p.x + sign * dir.x, y: p.y + sign * dir.y }, true];
    return [null, false];
  };
  const [hi, his] = pick(p.handleIn, p.handleInStash, -1);
  const [ho, hos] = pick(p.handleOut, p.handleOutStash, 1);
  return { handleIn: hi, handleOut: ho, handleInSynthetic: his, handleOutSynthetic: hos };
}

// ---- line and curve ----

export function segmentToLine(shape: ObjectShape, ci: number, i: number): ObjectShape | null {
  if (!validSegment(shape, ci, i)) return null;
  const contours = shape.contours.map(copyContour);
  let changed = false;
  for (const k of editedContours(shape, ci)) {
    const c = contours[k];
    if (!validSegment(shape, k, i)) continue;
    const a = c.points[i],
      b = c.points[nextIndex(c, i)];
    if (a.handleOut) {
      a.handleOutStash = sub(a.handleOut, a);
      delete a.handleOut;
      changed = true;
    }
    if (b.handleIn) {
      b.handleInStash = sub(b.handleIn, b);
      delete b.handleIn;
      changed = true;
    }
  }
  return changed ? finish(shape, contours) : null;
}

export function segmentToCurve(shape: ObjectShape, ci: number, i: number): ObjectShape | null {
  if (!validSegment(shape, ci, i)) return null;
  const contours = shape.contours.map(copyContour);
  let changed = false;
  for (const k of editedContours(shape, ci)) {
    if (!validSegment(shape, k, i)) continue;
    const c = contours[k];
    const j = nextIndex(c, i);
    const a = c.points[i],
      b = c.points[j];
    if (!isLineSegment(a, b)) continue;
    const ha = nodeHandles(shape, k, i).handleOut;
    const hb = nodeHandles(shape, k, j).handleIn;
    if (ha) a.handleOut = ha;
    if (hb) b.handleIn = hb;
    delete a.handleOutStash;
    delete b.handleInStash;
    changed = true;
  }
  return changed ? finish(shape, contours) : null;
}

export function setSegmentsType(
  shape: ObjectShape,
  segments: readonly NodeRef[],
  type: "line" | "curve",
): ObjectShape | null {
  let out: ObjectShape = shape;
  for (const s of segments) {
    const next = (type === "line" ? segmentToLine : segmentToCurve)(out, s.contour, s.index);
    if (next) out = next;
  }
  return out === shape ? null : out;
}

// ---- insertion ----

export function insertNodeOnSegment(
  shape: ObjectShape,
  ci: number,
  i: number,
  fraction: number,
): ObjectShape | null {
  if (!validSegment(shape, ci, i) || !Number.isFinite(fraction)) return null;
  const f = Math.min(1, Math.max(0, fraction));
  const contours = shape.contours.map(copyContour);
  for (const k of editedContours(shape, ci)) {
    if (!validSegment(shape, k, i)) return null;
    const c = contours[k];
    const j = nextIndex(c, i);
    const a = c.points[i],
      b = c.points[j];
    let node: PathNode;
    if (isLineSegment(a, b)) {
      node = { x: a.x + (b.x - a.x) * f, y: a.y + (b.y - a.y) * f, nodeType: "corner" };
    } else {
      const cu = cubicOf(a, b);
      const [l, r] = splitCubic(cu, paramAtFraction(cu, f));
      if (a.handleOut) a.handleOut = l[1];
      if (b.handleIn) b.handleIn = r[2];
      node = { x: l[3].x, y: l[3].y, handleIn: l[2], handleOut: r[1], nodeType: "smooth" };
    }
    c.points.splice(i + 1, 0, node);
    remapAnchors(c, { kind: "insert", index: i + 1 });
  }
  return finish(shape, contours, { kind: "insert", index: i + 1 });
}

export const insertNodeAtMiddle = (shape: ObjectShape, ci: number, i: number) =>
  insertNodeOnSegment(shape, ci, i, 0.5);

// ---- deletion ----

/** The contour without node i, keeping the curve close where all four handles exist. */
function removeNode(c: Contour, i: number): void {
  const n = c.points.length;
  const p = c.points[i];
  const hasPrev = i > 0 || c.closed;
  const hasNext = i < n - 1 || c.closed;
  if (hasPrev && hasNext && p.handleIn && p.handleOut) {
    const prev = c.points[(i - 1 + n) % n],
      next = c.points[(i + 1) % n];
    if (prev.handleOut && next.handleIn) {
      const chord = sub(p.handleOut, p.handleIn);
      const l2 = chord.x * chord.x + chord.y * chord.y;
      let s = l2 > 0 ? ((p.x - p.handleIn.x) * chord.x + (p.y - p.handleIn.y) * chord.y) / l2 : 0.5;
      s = Math.min(0.9, Math.max(0.1, s));
      prev.handleOut = add(prev, {
        x: (prev.handleOut.x - prev.x) / s,
        y: (prev.handleOut.y - prev.y) / s,
      });
      next.handleIn = add(next, {
        x: (next.handleIn.x - next.x) / (1 - s),
        y: (next.handleIn.y - next.y) / (1 - s),
      });
    }
  }
  c.points.splice(i, 1);
  remapAnchors(c, { kind: "remove", index: i });
}

export function deleteNode(shape: ObjectShape, ci: number, i: number): ObjectShape | null {
  if (!validNode(shape, ci, i)) return null;
  const ks = editedContours(shape, ci);
  if (
    ks.some(
      (k) =>
        !validNode(shape, k, i) || shape.contours[k].points.length <= minNodes(shape.contours[k]),
    )
  )
    return null;
  const contours = shape.contours.map(copyContour);
  for (const k of ks) removeNode(contours[k], i);
  return finish(shape, contours, { kind: "remove", index: i });
}

/** Segment i collapsed into one corner node at its arc-length middle. */
function collapseSegment(c: Contour, i: number): void {
  const n = c.points.length;
  const j = (i + 1) % n;
  const a = c.points[i],
    b = c.points[j];
  const cu = cubicOf(a, b);
  const m = cubicAt(cu, isLineSegment(a, b) ? 0.5 : paramAtFraction(cu, 0.5));
  const node: PathNode = { x: m.x, y: m.y, nodeType: "corner" };
  if (a.handleIn) node.handleIn = a.handleIn;
  if (a.handleInStash) node.handleInStash = a.handleInStash;
  if (b.handleOut) node.handleOut = b.handleOut;
  if (b.handleOutStash) node.handleOutStash = b.handleOutStash;
  if (j === 0) {
    c.points[0] = node;
    c.points.pop();
    remapAnchors(c, { kind: "remove", index: n - 1 });
  } else {
    c.points[i] = node;
    c.points.splice(j, 1);
    remapAnchors(c, { kind: "remove", index: j });
  }
}

export function deleteSegmentNodes(shape: ObjectShape, ci: number, i: number): ObjectShape | null {
  if (!validSegment(shape, ci, i)) return null;
  const ks = editedContours(shape, ci);
  if (
    ks.some(
      (k) =>
        !validSegment(shape, k, i) ||
        shape.contours[k].points.length <= minNodes(shape.contours[k]),
    )
  )
    return null;
  const contours = shape.contours.map(copyContour);
  const n = shape.contours[ci].points.length;
  for (const k of ks) collapseSegment(contours[k], i);
  return finish(shape, contours, { kind: "remove", index: i + 1 === n ? n - 1 : i + 1 });
}

/** Indices per contour; for a satin column every index applies to both rails. */
function groupByContour(shape: ObjectShape, refs: readonly NodeRef[]): Map<number, number[]> {
  const out = new Map<number, Set<number>>();
  for (const r of refs)
    for (const k of editedContours(shape, r.contour)) {
      if (!out.has(k)) out.set(k, new Set());
      out.get(k)!.add(r.index);
    }
  return new Map([...out].map(([k, s]) => [k, [...s].sort((a, b) => b - a)]));
}

/** Whether deleting these nodes (or collapsing these segments) keeps every contour at its minimum. */
export function canDeleteAll(
  shape: ObjectShape,
  refs: readonly NodeRef[],
  segments: boolean,
): boolean {
  const groups = groupByContour(shape, refs);
  if (groups.size === 0) return false;
  for (const [k, idx] of groups) {
    const c = shape.contours[k];
    const limit = c ? (segments ? segmentCount(c) : c.points.length) : 0;
    if (!c || idx.some((i) => i < 0 || i >= limit)) return false;
    if (c.points.length - idx.length < minNodes(c)) return false;
  }
  return true;
}

/** All selected nodes removed, or null when any contour would fall below its minimum. */
export function deleteSelectedNodes(
  shape: ObjectShape,
  anchors: readonly NodeRef[],
): ObjectShape | null {
  if (!canDeleteAll(shape, anchors, false)) return null;
  const groups = groupByContour(shape, anchors);
  const contours = shape.contours.map(copyContour);
  for (const [k, idx] of groups) for (const i of idx) removeNode(contours[k], i);
  // Rungs are one per node pair: shift the column's overrides once per removed pair.
  const changes: Change[] = (groups.get(0) ?? []).map((i) => ({ kind: "remove", index: i }));
  return finish(shape, contours, changes);
}

/** All selected segments collapsed (a closed contour's wrapping segment last), all or nothing. */
export function deleteSelectedSegments(
  shape: ObjectShape,
  segments: readonly NodeRef[],
): ObjectShape | null {
  if (!canDeleteAll(shape, segments, true)) return null;
  const groups = groupByContour(shape, segments);
  const contours = shape.contours.map(copyContour);
  for (const [k, idx] of groups) {
    const c = contours[k];
    const wrap = c.closed ? idx.filter((i) => i === c.points.length - 1) : [];
    for (const i of idx.filter((i) => !wrap.includes(i))) collapseSegment(c, i);
    if (wrap.length) collapseSegment(c, c.points.length - 1);
  }
  return finish(shape, contours);
}

// ---- moving ----

const isCorner = (n: PathNode) => n.nodeType === "corner";

function moveAnchor(n: PathNode, dx: number, dy: number, withHandles: boolean): void {
  n.x += dx;
  n.y += dy;
  if (withHandles) {
    if (n.handleIn) n.handleIn = { x: n.handleIn.x + dx, y: n.handleIn.y + dy };
    if (n.handleOut) n.handleOut = { x: n.handleOut.x + dx, y: n.handleOut.y + dy };
  }
}

/** The other handle after one handle of `n` moved, by node type. */
function followHandle(n: PathNode, moved: Point, other: Point | undefined): Point | undefined {
  if (isCorner(n)) return other;
  const v = sub(moved, n);
  if (n.nodeType === "symmetric") return { x: n.x - v.x, y: n.y - v.y };
  if (!other) return other;
  const len = dist(other, n);
  const vl = Math.hypot(v.x, v.y);
  if (!(vl > 0)) return other;
  return { x: n.x - (v.x / vl) * len, y: n.y - (v.y / vl) * len };
}

export function moveNodePart(
  shape: ObjectShape,
  part: PartRef,
  x: number,
  y: number,
): ObjectShape | null {
  if (!Number.isFinite(x) || !Number.isFinite(y) || !validNode(shape, part.contour, part.index))
    return null;
  const contours = shape.contours.map(copyContour);
  const n = contours[part.contour].points[part.index];
  if (part.kind === "anchor") {
    moveAnchor(n, x - n.x, y - n.y, !isCorner(n));
  } else if (part.kind === "handleIn") {
    n.handleIn = { x, y };
    delete n.handleInStash;
    n.handleOut = followHandle(n, n.handleIn, n.handleOut);
    if (!n.handleOut) delete n.handleOut;
  } else if (part.kind === "handleOut") {
    n.handleOut = { x, y };
    delete n.handleOutStash;
    n.handleIn = followHandle(n, n.handleOut, n.handleIn);
    if (!n.handleIn) delete n.handleIn;
  } else return null;
  return finish(shape, contours);
}

export function dragSymmetricHandles(
  shape: ObjectShape,
  ci: number,
  i: number,
  x: number,
  y: number,
): ObjectShape | null {
  if (!validNode(shape, ci, i) || !Number.isFinite(x) || !Number.isFinite(y)) return null;
  const contours = shape.contours.map(copyContour);
  const n = contours[ci].points[i];
  n.nodeType = "symmetric";
  n.handleOut = { x, y };
  n.handleIn = { x: 2 * n.x - x, y: 2 * n.y - y };
  delete n.handleInStash;
  delete n.handleOutStash;
  return finish(shape, contours);
}

/** How much of a segment drag goes to the second control point. */
export function segmentDragWeight(t: number): number {
  if (t <= 1 / 6) return 0;
  if (t <= 0.5) return ((6 * t - 1) / 2) ** 3 / 2;
  if (t <= 5 / 6) return (1 - ((6 * (1 - t) - 1) / 2) ** 3) / 2 + 0.5;
  return 1;
}

function wasOpposite(n: PathNode, a?: Point, b?: Point): boolean {
  if (isCorner(n) || !a || !b) return false;
  const u = sub(a, n),
    v = sub(b, n);
  const l = Math.hypot(u.x, u.y) * Math.hypot(v.x, v.y);
  return l > 0 && (u.x * v.x + u.y * v.y) / l < -0.999;
}

export function dragSegment(
  shape: ObjectShape,
  ci: number,
  i: number,
  tIn: number,
  dx: number,
  dy: number,
): ObjectShape | null {
  if (!validSegment(shape, ci, i) || ![tIn, dx, dy].every(Number.isFinite)) return null;
  const t = Math.min(0.92, Math.max(0.08, tIn));
  const contours = shape.contours.map(copyContour);
  const c = contours[ci];
  const j = nextIndex(c, i);
  const a = c.points[i],
    b = c.points[j];
  const line = isLineSegment(a, b);
  const cu: Cubic = line
    ? [
        a,
        { x: a.x + (b.x - a.x) / 3, y: a.y + (b.y - a.y) / 3 },
        { x: a.x + ((b.x - a.x) * 2) / 3, y: a.y + ((b.y - a.y) * 2) / 3 },
        b,
      ]
    : cubicOf(a, b);
  const w = segmentDragWeight(t);
  const k1 = (1 - w) / (3 * t * (1 - t) ** 2);
  const k2 = w / (3 * t * t * (1 - t));
  const aOpp = wasOpposite(a, a.handleIn, a.handleOut);
  const bOpp = wasOpposite(b, b.handleIn, b.handleOut);
  a.handleOut = { x: cu[1].x + dx * k1, y: cu[1].y + dy * k1 };
  b.handleIn = { x: cu[2].x + dx * k2, y: cu[2].y + dy * k2 };
  delete a.handleOutStash;
  delete b.handleInStash;
  if (aOpp) a.handleIn = followHandle({ ...a, nodeType: "smooth" }, a.handleOut, a.handleIn);
  if (bOpp) b.handleOut = followHandle({ ...b, nodeType: "smooth" }, b.handleIn, b.handleOut);
  return finish(shape, contours);
}

export function moveNodes(
  shape: ObjectShape,
  anchors: readonly NodeRef[],
  dx: number,
  dy: number,
): ObjectShape | null {
  if (anchors.length === 0 || !Number.isFinite(dx) || !Number.isFinite(dy)) return null;
  return transformNodes(shape, anchors, [1, 0, 0, 1, dx, dy]);
}

const applyPt = (m: Transform2D, p: Point): Point => ({
  x: m[0] * p.x + m[2] * p.y + m[4],
  y: m[1] * p.x + m[3] * p.y + m[5],
});
const applyVec = (m: Transform2D, p: Point): Point => ({
  x: m[0] * p.x + m[2] * p.y,
  y: m[1] * p.x + m[3] * p.y,
});

/** Selected anchors with their handles through `m`; stashes take its linear part only. */
export function transformNodes(
  shape: ObjectShape,
  anchors: readonly NodeRef[],
  m: Transform2D,
): ObjectShape | null {
  if (anchors.length === 0 || m.length < 6 || !m.every(Number.isFinite)) return null;
  const contours = shape.contours.map(copyContour);
  const seen = new Set<string>();
  for (const r of anchors) {
    const n = contours[r.contour]?.points[r.index];
    const key = `${r.contour}:${r.index}`;
    if (!n || seen.has(key)) continue;
    seen.add(key);
    const p = applyPt(m, n);
    n.x = p.x;
    n.y = p.y;
    if (n.handleIn) n.handleIn = applyPt(m, n.handleIn);
    if (n.handleOut) n.handleOut = applyPt(m, n.handleOut);
    if (n.handleInStash) n.handleInStash = applyVec(m, n.handleInStash);
    if (n.handleOutStash) n.handleOutStash = applyVec(m, n.handleOutStash);
  }
  return seen.size ? finish(shape, contours) : null;
}

export function centroidOf(shape: ObjectShape, anchors: readonly NodeRef[]): Point | null {
  const pts = anchors
    .map((r) => shape.contours[r.contour]?.points[r.index])
    .filter((p): p is PathNode => !!p);
  if (pts.length === 0) return null;
  return {
    x: pts.reduce((s, p) => s + p.x, 0) / pts.length,
    y: pts.reduce((s, p) => s + p.y, 0) / pts.length,
  };
}

// ---- node types, smoothing ----

export function setNodeType(
  shape: ObjectShape,
  ci: number,
  i: number,
  type: NodeType,
): ObjectShape | null {
  if (!validNode(shape, ci, i)) return null;
  const c = shape.contours[ci];
  if ((c.points[i].nodeType ?? "smooth") === type) return null;
  const contours = shape.contours.map(copyContour);
  contours[ci].points[i].nodeType = type;
  return { ...shape, contours };
}

export function smoothShape(shape: ObjectShape): ObjectShape {
  const contours = shape.contours.map((c) => ({
    ...copyContour(c),
    points: c.points.map((_, i) => smoothNodeHandles(c.points, i, c.closed)),
  }));
  const par = shape.parametric;
  return par?.kind === "satin_column" ? finish(shape, contours) : { contours };
}

/** Nodes touching the selection smoothed; a node with one marked side keeps its other handle. */
export function smoothSelection(
  shape: ObjectShape,
  anchors: readonly NodeRef[],
  segments: readonly NodeRef[],
): ObjectShape | null {
  const marked = new Set<string>();
  const mark = (ci: number, s: number) => marked.add(`${ci}:${s}`);
  for (const a of anchors) {
    const c = shape.contours[a.contour];
    if (!c) continue;
    const n = c.points.length;
    if (a.index < segmentCount(c)) mark(a.contour, a.index);
    if (a.index > 0) mark(a.contour, a.index - 1);
    else if (c.closed) mark(a.contour, n - 1);
  }
  for (const s of segments) mark(s.contour, s.index);
  if (marked.size === 0) return null;
  // Only nodes beside a marked segment can change; the rest are shared, not copied.
  const touched = new Map<number, Set<number>>();
  for (const key of marked) {
    const [ci, si] = key.split(":").map(Number);
    const c = shape.contours[ci];
    if (!c || si < 0 || si >= segmentCount(c)) continue;
    if (!touched.has(ci)) touched.set(ci, new Set());
    touched.get(ci)!.add(si).add(nextIndex(c, si));
  }
  let changed = false;
  const contours = shape.contours.map((c, ci) => {
    const idx = touched.get(ci);
    if (!idx) return c;
    const points = c.points.slice();
    const n = c.points.length;
    for (const i of idx) {
      const p = c.points[i];
      const inSeg = i > 0 ? i - 1 : c.closed ? n - 1 : -1;
      const outSeg = i < segmentCount(c) ? i : -1;
      const inM = inSeg >= 0 && marked.has(`${ci}:${inSeg}`);
      const outM = outSeg >= 0 && marked.has(`${ci}:${outSeg}`);
      const smooth = smoothNodeHandles(c.points, i, c.closed);
      let node: PathNode;
      if ((inM || inSeg < 0) && (outM || outSeg < 0)) node = smooth;
      else {
        node = { ...copyNode(p), nodeType: "corner" };
        if (inM) {
          delete node.handleInStash;
          if (smooth.handleIn) node.handleIn = smooth.handleIn;
        } else {
          delete node.handleOutStash;
          if (smooth.handleOut) node.handleOut = smooth.handleOut;
        }
      }
      if (!sameNode(node, p)) {
        points[i] = node;
        changed = true;
      }
    }
    return { ...c, points };
  });
  return changed ? finish(shape, contours) : null;
}

const samePoint = (a?: Point, b?: Point) =>
  (!a && !b) || (!!a && !!b && a.x === b.x && a.y === b.y);
function sameNode(a: PathNode, b: PathNode): boolean {
  return (
    a.x === b.x &&
    a.y === b.y &&
    (a.nodeType ?? "smooth") === (b.nodeType ?? "smooth") &&
    samePoint(a.handleIn, b.handleIn) &&
    samePoint(a.handleOut, b.handleOut) &&
    samePoint(a.handleInStash, b.handleInStash) &&
    samePoint(a.handleOutStash, b.handleOutStash)
  );
}

// ---- closing, opening, holes ----

export function setContourClosed(
  shape: ObjectShape,
  ci: number,
  closed: boolean,
): ObjectShape | null {
  const c = shape.contours[ci];
  if (!c || !isRawPath(shape) || c.closed === closed) return null;
  if (closed && c.points.length < 3) return null;
  const contours = shape.contours.map(copyContour);
  contours[ci].closed = closed;
  return { contours };
}

/** Contours cut open at the selected segments; the first piece keeps the contour's id. */
export function openSegments(shape: ObjectShape, segments: readonly NodeRef[]): ObjectShape | null {
  if (satinOf(shape)) return null;
  const cuts = new Map<number, Set<number>>();
  for (const s of segments) {
    if (!validSegment(shape, s.contour, s.index)) continue;
    if (!cuts.has(s.contour)) cuts.set(s.contour, new Set());
    cuts.get(s.contour)!.add(s.index);
  }
  if (cuts.size === 0) return null;
  const contours: Contour[] = [];
  shape.contours.forEach((c, ci) => {
    const at = cuts.get(ci);
    if (!at) {
      contours.push(copyContour(c));
      return;
    }
    const n = c.points.length;
    const anchors = new Set(c.stitchAnchors ?? []);
    // Walk from just after a cut so a closed contour's pieces do not wrap.
    const start = c.closed ? ([...at].sort((a, b) => a - b)[0] + 1) % n : 0;
    const pieces: number[][] = [];
    let cur: number[] = [];
    for (let s = 0; s < n; s++) {
      const i = (start + s) % n;
      cur.push(i);
      if (at.has(i) && (c.closed || i < n - 1)) {
        pieces.push(cur);
        cur = [];
      }
    }
    if (cur.length) pieces.push(cur);
    let first = true;
    for (const piece of pieces) {
      if (piece.length < 2) continue;
      const pts = piece.map((i) => copyNode(c.points[i]));
      const head = pts[0],
        tail = pts[pts.length - 1];
      delete head.handleIn;
      delete head.handleInStash;
      delete tail.handleOut;
      delete tail.handleOutStash;
      const out: Contour = { id: first ? c.id : newUuid(), points: pts, closed: false };
      const sa = piece.map((i, k) => (anchors.has(i) ? k : -1)).filter((k) => k >= 0);
      if (sa.length) out.stitchAnchors = sa;
      contours.push(out);
      first = false;
    }
  });
  return finish(shape, contours);
}

export function holeIndices(shape: ObjectShape): number[] {
  return isRawPath(shape) ? holeContourIndices(shape.contours) : [];
}

export function removeHoleContour(shape: ObjectShape, ci: number): ObjectShape | null {
  if (!holeIndices(shape).includes(ci)) return null;
  return { contours: shape.contours.filter((_, k) => k !== ci).map(copyContour) };
}

export function removeHoleContours(shape: ObjectShape): ObjectShape | null {
  const holes = new Set(holeIndices(shape));
  if (holes.size === 0) return null;
  return { contours: shape.contours.filter((_, k) => !holes.has(k)).map(copyContour) };
}

// ---- sliding ----

export interface SlideAmount {
  side: "prev" | "next";
  /** Arc-length fraction along that segment, measured from the sliding node. */
  amount: number;
}

/**
 * Each selected node moved along its previous or next segment by re-splitting that segment, so
 * the outline keeps its shape while the node travels along it.
 */
export function slideNodes(
  shape: ObjectShape,
  anchors: readonly NodeRef[],
  slide: SlideAmount,
): ObjectShape | null {
  if (anchors.length === 0 || !Number.isFinite(slide.amount)) return null;
  const f = Math.min(0.98, Math.max(0, slide.amount));
  if (f === 0) return null;
  const contours = shape.contours.map(copyContour);
  const selected = new Set(anchors.map((a) => `${a.contour}:${a.index}`));
  let changed = false;
  for (const key of selected) {
    const [ci, i] = key.split(":").map(Number);
    const base = shape.contours[ci];
    if (!base || i < 0 || i >= base.points.length) continue;
    const n = base.points.length;
    const nb = slide.side === "next" ? i + 1 : i - 1;
    if (!base.closed && (nb < 0 || nb >= n)) continue;
    if (n < 2) continue;
    const j = (nb + n) % n;
    const p = base.points[i];
    const other = base.points[j];
    const [a, b] = slide.side === "next" ? [p, other] : [other, p];
    const line = isLineSegment(a, b);
    const cu = cubicOf(a, b);
    const t = line
      ? slide.side === "next"
        ? f
        : 1 - f
      : paramAtFraction(cu, slide.side === "next" ? f : 1 - f);
    const [l, r] = splitCubic(cu, t);
    const m = l[3];
    const out = contours[ci].points[i];
    const nbNode = contours[ci].points[j];
    const type = p.nodeType ?? "smooth";
    // The handle towards the split becomes the split's inner handle.
    const inner: Point | undefined = line ? undefined : slide.side === "next" ? r[1] : l[2];
    const farKey = slide.side === "next" ? "handleIn" : "handleOut";
    const nearKey = slide.side === "next" ? "handleOut" : "handleIn";
    const far = p[farKey];
    out.x = m.x;
    out.y = m.y;
    if (inner) out[nearKey] = { ...inner };
    else delete out[nearKey];
    if (far) {
      if (!inner || type === "corner") out[farKey] = { x: m.x + far.x - p.x, y: m.y + far.y - p.y };
      else if (type === "symmetric") out[farKey] = { x: 2 * m.x - inner.x, y: 2 * m.y - inner.y };
      else {
        const len = dist(far, p);
        const v = sub(inner, m);
        const vl = Math.hypot(v.x, v.y);
        out[farKey] =
          vl > 0
            ? { x: m.x - (v.x / vl) * len, y: m.y - (v.y / vl) * len }
            : { x: m.x + far.x - p.x, y: m.y + far.y - p.y };
      }
    }
    if (!line && !selected.has(`${ci}:${j}`)) {
      if (slide.side === "next") nbNode.handleIn = { ...r[2] };
      else nbNode.handleOut = { ...l[1] };
    }
    changed = true;
  }
  return changed ? finish(shape, contours) : null;
}

const gap = (cu: Cubic, t: number, at: Point) => dist(cubicAt(cu, t), at);

/** Which side of node i the point lies nearest to, and how far along it (from the node). */
export function slideAmountAt(shape: ObjectShape, ref: NodeRef, at: Point): SlideAmount | null {
  const c = shape.contours[ref.contour];
  if (!c || ref.index < 0 || ref.index >= c.points.length || c.points.length < 2) return null;
  const n = c.points.length;
  let best: SlideAmount | null = null;
  let bestD = Infinity;
  for (const side of ["prev", "next"] as const) {
    const nb = side === "next" ? ref.index + 1 : ref.index - 1;
    if (!c.closed && (nb < 0 || nb >= n)) continue;
    const j = (nb + n) % n;
    const [a, b] =
      side === "next" ? [c.points[ref.index], c.points[j]] : [c.points[j], c.points[ref.index]];
    const cu = cubicOf(a, b);
    let t: number, frac: number;
    if (isLineSegment(a, b)) {
      const dx = b.x - a.x,
        dy = b.y - a.y;
      const l2 = dx * dx + dy * dy;
      t = l2 > 0 ? Math.min(1, Math.max(0, ((at.x - a.x) * dx + (at.y - a.y) * dy) / l2)) : 0;
      frac = t;
    } else {
      t = paramNearest(cu, at);
      frac = arcFractionAt(cu, t);
    }
    const d = gap(cu, t, at);
    if (d < bestD) {
      bestD = d;
      best = { side, amount: Math.min(0.98, Math.max(0, side === "next" ? frac : 1 - frac)) };
    }
  }
  return best;
}
