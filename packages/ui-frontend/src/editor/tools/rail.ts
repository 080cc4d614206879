// Steps shared by the pen and the satin rails: automatic (smooth) handles, the closing joint
// and the end of a click or drag.
import type { PathNode, Point } from "../../document";

const dist = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y);

/** A smooth node at i with handles along next − prev, a third of each neighbour's distance. */
export function smoothNodeHandles(
  points: readonly PathNode[],
  i: number,
  closed: boolean,
): PathNode {
  const n = points.length;
  const p = points[i];
  const prev = i > 0 ? points[i - 1] : closed && n > 1 ? points[n - 1] : null;
  const next = i < n - 1 ? points[i + 1] : closed && n > 1 ? points[0] : null;
  const a = prev ?? p,
    b = next ?? p;
  const len = Math.hypot(b.x - a.x, b.y - a.y);
  const out: PathNode = { ...p, nodeType: "smooth" };
  delete out.handleIn;
  delete out.handleOut;
  if (!(len > 0)) return out;
  const ux = (b.x - a.x) / len,
    uy = (b.y - a.y) / len;
  if (prev) {
    const d = dist(p, prev) / 3;
    out.handleIn = { x: p.x - ux * d, y: p.y - uy * d };
  }
  if (next) {
    const d = dist(next, p) / 3;
    out.handleOut = { x: p.x + ux * d, y: p.y + uy * d };
  }
  return out;
}

/** Recomputes the listed nodes; for an open path `ahead` (the cursor) acts as one more point. */
export function smoothNodesAt(
  points: readonly PathNode[],
  indices: Iterable<number>,
  opts: { closed: boolean; ahead?: Point | null },
): PathNode[] {
  const out = points.slice();
  const frame: PathNode[] =
    !opts.closed && opts.ahead ? [...points, { x: opts.ahead.x, y: opts.ahead.y }] : out;
  for (const i of indices) {
    if (i < 0 || i >= points.length) continue;
    out[i] = smoothNodeHandles(frame, i, opts.closed);
  }
  return out;
}

const MIN_CLOSE_HANDLE_MM = 2;

/** The handle on the ray opposite to `other` (from p), at max(−v·û, 2 mm). */
function opposite(p: Point, other: Point, v: Point): Point | null {
  const len = dist(other, p);
  if (!(len > 0)) return null;
  const ux = (other.x - p.x) / len,
    uy = (other.y - p.y) / len;
  const d = Math.max(-(v.x * ux + v.y * uy), MIN_CLOSE_HANDLE_MM);
  return { x: p.x - ux * d, y: p.y - uy * d };
}

/** Dragging out the closing joint to c: shapes the last node's handleOut and the first's handleIn. */
export function dragClosingJoint(points: readonly PathNode[], c: Point): PathNode[] {
  const out = points.slice();
  const first = out[0],
    lastIdx = out.length - 1,
    last = out[lastIdx];
  const v = { x: c.x - first.x, y: c.y - first.y };
  const lastOut = last.handleIn ? opposite(last, last.handleIn, v) : null;
  out[lastIdx] = { ...last, handleOut: lastOut ?? { x: c.x, y: c.y } };
  const firstNow = out[0];
  const firstIn = firstNow.handleOut ? opposite(firstNow, firstNow.handleOut, v) : null;
  out[0] = { ...firstNow, handleIn: firstIn ?? { x: 2 * first.x - c.x, y: 2 * first.y - c.y } };
  return out;
}

const mirror = (p: Point, h: Point): Point => ({ x: 2 * p.x - h.x, y: 2 * p.y - h.y });

/** A closing click: a symmetric joint when both sides have smooth handles, else a corner. */
export function finishClosingClick(points: readonly PathNode[]): PathNode[] {
  const out = points.slice();
  const lastIdx = out.length - 1;
  const first = out[0],
    last = out[lastIdx];
  if (
    last.handleIn &&
    first.handleOut &&
    last.nodeType !== "corner" &&
    first.nodeType !== "corner"
  ) {
    out[lastIdx] = { ...last, nodeType: "symmetric", handleOut: mirror(last, last.handleIn) };
    out[0] = { ...out[0], nodeType: "symmetric", handleIn: mirror(first, first.handleOut) };
  } else {
    const l: PathNode = { ...last, nodeType: "corner" };
    delete l.handleOut;
    out[lastIdx] = l;
    const f: PathNode = { ...out[0] };
    delete f.handleIn;
    out[0] = f;
  }
  return out;
}

/**
 * The end of a click or drag: a clicked (handle-less) last node becomes a corner and, unless
 * the previous node is automatic, the previous node loses its outgoing handle, so a click after
 * a dragged node makes a straight segment.
 */
export function finishPointerUp(
  points: readonly PathNode[],
  curve: ReadonlySet<number>,
): PathNode[] {
  const n = points.length;
  if (n < 2) return points.slice();
  const out = points.slice();
  const last = out[n - 1];
  if (last.handleIn || last.handleOut) return out;
  out[n - 1] = { ...last, nodeType: "corner" };
  const pi = n - 2;
  if (curve.has(pi)) return out;
  const prev = out[pi];
  if (prev.handleOut) {
    const q: PathNode = { ...prev, nodeType: pi === 0 ? "smooth" : "corner" };
    delete q.handleOut;
    out[pi] = q;
  } else if (prev.nodeType !== "corner") out[pi] = { ...prev, nodeType: "corner" };
  return out;
}
