// Simplifying runs of nodes: corners are kept, the rest thinned by Douglas-Peucker and
// re-smoothed among the kept nodes.
import type { Contour, ObjectShape, PathNode, Point } from "../../document";
import { douglasPeuckerMarks } from "../pathOps/trail";
import { smoothNodeHandles } from "../tools/rail";
import { isRawPath, minNodes, type NodeRef } from "./shapeOps";

const CORNER_DEG = 50;
const CORNER_REACH_MM = 1;
const MIN_TOLERANCE_MM = 0.2;

/** Runs of consecutive selected indices; the whole contour (as one cyclic run) when none. */
function runsOf(c: Contour, selected: Set<number> | null): { idx: number[]; whole: boolean }[] {
  const n = c.points.length;
  if (!selected || selected.size === 0 || selected.size === n)
    return [{ idx: [...Array(n).keys()], whole: true }];
  const runs: number[][] = [];
  // Start after an unselected node so a closed contour's run does not split at index 0.
  let start = 0;
  if (c.closed) while (start < n && selected.has(start)) start++;
  let cur: number[] = [];
  for (let s = 0; s < n; s++) {
    const i = (start + s) % n;
    if (selected.has(i)) {
      if (!c.closed && cur.length && cur[cur.length - 1] !== i - 1) {
        runs.push(cur);
        cur = [];
      }
      cur.push(i);
    } else if (cur.length) {
      runs.push(cur);
      cur = [];
    }
  }
  if (cur.length) runs.push(cur);
  return runs.filter((r) => r.length >= 3).map((idx) => ({ idx, whole: false }));
}

function medianSpacing(pts: readonly Point[], idx: number[], cyclic: boolean): number {
  const d: number[] = [];
  for (let k = 1; k < idx.length; k++)
    d.push(Math.hypot(pts[idx[k]].x - pts[idx[k - 1]].x, pts[idx[k]].y - pts[idx[k - 1]].y));
  if (cyclic && idx.length > 2) {
    const a = pts[idx[idx.length - 1]],
      b = pts[idx[0]];
    d.push(Math.hypot(a.x - b.x, a.y - b.y));
  }
  if (d.length === 0) return 0;
  d.sort((a, b) => a - b);
  return d[d.length >> 1];
}

const toleranceFor = (spacing: number, given?: number) =>
  given !== undefined && given > 0 ? given : Math.max(MIN_TOLERANCE_MM, 0.3 * spacing);

/**
 * Turn angle of every node in degrees, between the nodes about 1 mm back and ahead along the
 * path; two pointers walk the arc-length prefix once, so the cost is linear.
 */
function turnAngles(c: Contour): Float64Array {
  const pts = c.points,
    n = pts.length;
  const out = new Float64Array(n);
  if (n < 3) return out;
  // Unrolled three times for a closed contour so both walks may cross node 0.
  const reps = c.closed ? 3 : 1;
  const m = n * reps;
  const at = (k: number) => pts[k % n];
  const cum = new Float64Array(m);
  for (let k = 1; k < m; k++) {
    const a = at(k - 1),
      b = at(k);
    cum[k] = cum[k - 1] + Math.sqrt((b.x - a.x) ** 2 + (b.y - a.y) ** 2);
  }
  const off = c.closed ? n : 0;
  let back = 0,
    ahead = off;
  for (let i = 0; i < n; i++) {
    const k = i + off;
    if (ahead < k + 1) ahead = Math.min(k + 1, m - 1);
    while (ahead < m - 1 && ahead - k < n - 1 && cum[ahead] - cum[k] < CORNER_REACH_MM) ahead++;
    while (back + 1 < k && cum[k] - cum[back + 1] >= CORNER_REACH_MM) back++;
    const bk = Math.max(back, k - (n - 1));
    if (bk >= k || ahead <= k) continue;
    const p = at(k),
      q = at(bk),
      r = at(ahead);
    const ux = p.x - q.x,
      uy = p.y - q.y,
      vx = r.x - p.x,
      vy = r.y - p.y;
    const l = Math.sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
    if (l > 0)
      out[i] = (Math.acos(Math.max(-1, Math.min(1, (ux * vx + uy * vy) / l))) * 180) / Math.PI;
  }
  return out;
}

/** Corners of a run: above 50°, only the sharpest of any group closer than 1 mm. */
function cornersOf(c: Contour, idx: number[], angles: Float64Array): number[] {
  const cand = idx.filter((i) => angles[i] > CORNER_DEG).map((i) => ({ i, a: angles[i] }));
  const kept: { i: number; a: number }[] = [];
  for (const e of cand) {
    const last = kept[kept.length - 1];
    if (last) {
      const p = c.points[last.i],
        q = c.points[e.i];
      if (Math.hypot(p.x - q.x, p.y - q.y) < CORNER_REACH_MM) {
        if (e.a > last.a) kept[kept.length - 1] = e;
        continue;
      }
    }
    kept.push(e);
  }
  return kept.map((e) => e.i);
}

/** Douglas-Peucker over idx[from..to] (positions in idx, `to` may wrap), marking kept ones. */
function douglasPeucker(
  pts: readonly Point[],
  idx: number[],
  from: number,
  to: number,
  tol: number,
  keep: Uint8Array,
): void {
  douglasPeuckerMarks((k) => pts[idx[k % idx.length]], from, to, tol, keep);
}

interface ContourPlan {
  keep: Set<number>;
  corners: Set<number>;
  simplified: Set<number>;
}

function planContour(c: Contour, selected: Set<number> | null, tolGiven?: number): ContourPlan {
  const keep = new Set<number>(c.points.keys());
  const corners = new Set<number>();
  const simplified = new Set<number>();
  let angles: Float64Array | undefined;
  for (const run of runsOf(c, selected)) {
    const idx = run.idx;
    if (idx.length < 3) continue;
    const cyclic = run.whole && c.closed;
    const tol = toleranceFor(medianSpacing(c.points, idx, cyclic), tolGiven);
    const runCorners = cornersOf(c, cyclic ? idx : idx.slice(1, -1), (angles ??= turnAngles(c)));
    runCorners.forEach((i) => corners.add(i));
    idx.forEach((i) => {
      keep.delete(i);
      simplified.add(i);
    });
    const pos = new Map(idx.map((i, k) => [i, k]));
    const anchorsPos = runCorners.map((i) => pos.get(i)!);
    if (cyclic) {
      if (anchorsPos.length === 0) {
        let far = 0,
          farD = -1;
        const p0 = c.points[idx[0]];
        idx.forEach((i, k) => {
          const d = Math.hypot(c.points[i].x - p0.x, c.points[i].y - p0.y);
          if (d > farD) {
            farD = d;
            far = k;
          }
        });
        anchorsPos.push(0, far);
      }
      anchorsPos.sort((a, b) => a - b);
    } else {
      anchorsPos.push(0, idx.length - 1);
      anchorsPos.sort((a, b) => a - b);
    }
    const mark = new Uint8Array(idx.length);
    anchorsPos.forEach((k) => (mark[k] = 1));
    const unique = [...new Set(anchorsPos)];
    for (let k = 0; k + 1 < unique.length; k++)
      douglasPeucker(c.points, idx, unique[k], unique[k + 1], tol, mark);
    if (cyclic && unique.length) {
      // The wrapping stretch from the last frame node round to the first.
      const ext = idx.concat(idx);
      const wrap = new Uint8Array(ext.length);
      douglasPeucker(c.points, ext, unique[unique.length - 1], unique[0] + idx.length, tol, wrap);
      wrap.forEach((v, k) => v && (mark[k % idx.length] = 1));
    }
    mark.forEach((v, k) => v && keep.add(idx[k]));
  }
  return { keep, corners, simplified };
}

function selectionSets(
  shape: ObjectShape,
  anchors: readonly NodeRef[],
  segments: readonly NodeRef[],
): Map<number, Set<number>> {
  const out = new Map<number, Set<number>>();
  const add = (ci: number, i: number) => {
    const c = shape.contours[ci];
    if (!c || i < 0 || i >= c.points.length) return;
    if (!out.has(ci)) out.set(ci, new Set());
    out.get(ci)!.add(i);
  };
  anchors.forEach((a) => add(a.contour, a.index));
  segments.forEach((s) => {
    const c = shape.contours[s.contour];
    if (!c) return;
    add(s.contour, s.index);
    add(s.contour, (s.index + 1) % c.points.length);
  });
  return out;
}

/**
 * Selected runs (every contour when nothing is selected) simplified; null when nothing would
 * change, too few nodes would remain, or the shape has a parametric description.
 */
export function simplifyShapeParts(
  shape: ObjectShape,
  anchors: readonly NodeRef[],
  segments: readonly NodeRef[],
  o: { toleranceMm?: number } = {},
): ObjectShape | null {
  if (!isRawPath(shape)) return null;
  const sel = selectionSets(shape, anchors, segments);
  const any = sel.size > 0;
  let changed = false;
  const contours = shape.contours.map((c, ci) => {
    if (any && !sel.has(ci)) return c;
    const plan = planContour(c, any ? sel.get(ci)! : null, o.toleranceMm);
    if (plan.keep.size === c.points.length || plan.keep.size < minNodes(c)) return c;
    changed = true;
    const keptIdx = [...plan.keep].sort((a, b) => a - b);
    const pts: PathNode[] = keptIdx.map((i) => ({ ...c.points[i] }));
    const out = pts.map((p, k) => {
      const i = keptIdx[k];
      if (!plan.simplified.has(i)) return p;
      if (plan.corners.has(i)) {
        const q: PathNode = { x: p.x, y: p.y, nodeType: "corner" };
        return q;
      }
      return smoothNodeHandles(pts, k, c.closed);
    });
    const anchorsKept = c.stitchAnchors?.map((a) => keptIdx.indexOf(a)).filter((k) => k >= 0);
    return { ...c, points: out, ...(anchorsKept ? { stitchAnchors: anchorsKept } : {}) };
  });
  return changed ? { contours } : null;
}

/** The smallest automatic tolerance over the runs that would be simplified (0.2 mm with none). */
export function defaultSimplifyTolerance(
  shape: ObjectShape,
  anchors: readonly NodeRef[] = [],
  segments: readonly NodeRef[] = [],
): number {
  const sel = selectionSets(shape, anchors, segments);
  let best = Infinity;
  shape.contours.forEach((c, ci) => {
    if (sel.size > 0 && !sel.has(ci)) return;
    for (const run of runsOf(c, sel.size ? sel.get(ci)! : null)) {
      if (run.idx.length < 3) continue;
      best = Math.min(best, toleranceFor(medianSpacing(c.points, run.idx, run.whole && c.closed)));
    }
  });
  return Number.isFinite(best) ? best : MIN_TOLERANCE_MM;
}
