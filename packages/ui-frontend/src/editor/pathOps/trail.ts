// Thinning of pointer trails (knife trails, freehand strokes) before they become geometry.
import type { Point } from "../../document";

/** Douglas-Peucker at a fixed tolerance; the ends are always kept. */
export function simplifyTrail<T extends Point>(pts: readonly T[], tol: number): T[] {
  if (pts.length < 3) return pts.slice();
  const keep = new Uint8Array(pts.length);
  keep[0] = keep[pts.length - 1] = 1;
  const stack: [number, number][] = [[0, pts.length - 1]];
  while (stack.length) {
    const [s, e] = stack.pop()!;
    const a = pts[s],
      b = pts[e];
    const dx = b.x - a.x,
      dy = b.y - a.y,
      l = Math.hypot(dx, dy);
    let best = -1,
      bestD = tol;
    for (let k = s + 1; k < e; k++) {
      const d =
        l > 0
          ? Math.abs((pts[k].x - a.x) * dy - (pts[k].y - a.y) * dx) / l
          : Math.hypot(pts[k].x - a.x, pts[k].y - a.y);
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
  return pts.filter((_, i) => keep[i]);
}
