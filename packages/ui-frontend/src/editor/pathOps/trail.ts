// Douglas-Peucker thinning of point runs: knife trails, freehand strokes and node runs.
import type { Point } from "../../document";

/**
 * Marks in `keep` the positions between `from` and `to` (exclusive) that stay at tolerance
 * `tol`; `at` gives the point at a position, so callers can thin an index map or a cyclic run.
 */
export function douglasPeuckerMarks(
  at: (k: number) => Point,
  from: number,
  to: number,
  tol: number,
  keep: Uint8Array,
): void {
  const stack: [number, number][] = [[from, to]];
  while (stack.length) {
    const [s, e] = stack.pop()!;
    const a = at(s),
      b = at(e);
    const dx = b.x - a.x,
      dy = b.y - a.y,
      l = Math.hypot(dx, dy);
    let best = -1,
      bestD = tol;
    for (let k = s + 1; k < e; k++) {
      const p = at(k);
      const d =
        l > 0
          ? Math.abs((p.x - a.x) * dy - (p.y - a.y) * dx) / l
          : Math.hypot(p.x - a.x, p.y - a.y);
      if (d > bestD) {
        bestD = d;
        best = k;
      }
    }
    if (best >= 0) {
      keep[best] = 1;
      stack.push([s, best], [best, e]);
    }
  }
}

/** Douglas-Peucker at a fixed tolerance; the ends are always kept. */
export function simplifyTrail<T extends Point>(pts: readonly T[], tol: number): T[] {
  if (pts.length < 3) return pts.slice();
  const keep = new Uint8Array(pts.length);
  keep[0] = keep[pts.length - 1] = 1;
  douglasPeuckerMarks((k) => pts[k], 0, pts.length - 1, tol, keep);
  return pts.filter((_, i) => keep[i]);
}
