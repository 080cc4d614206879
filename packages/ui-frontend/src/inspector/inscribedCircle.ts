// Widest circle inside a set of rings (even-odd), found by subdividing cells best-first.
import { flattenContour } from "../geometry/paths";
import { transformPoint } from "../geometry/transforms";
import type { Contour, Transform2D } from "../document";

export const INSCRIBED_PRECISION_MM = 0.05;
export const INSCRIBED_MAX_CELLS = 20_000;

function segDist2(px: number, py: number, ax: number, ay: number, bx: number, by: number): number {
  const dx = bx - ax;
  const dy = by - ay;
  const len2 = dx * dx + dy * dy;
  let t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  const ex = ax + t * dx - px;
  const ey = ay + t * dy - py;
  return ex * ex + ey * ey;
}

/** Signed distance to the rings' edges: positive inside (even-odd), negative outside. */
function signedDistance(rings: readonly Float64Array[], x: number, y: number): number {
  let inside = false;
  let best = Infinity;
  for (const r of rings) {
    const n = r.length / 2;
    for (let i = 0, j = n - 1; i < n; j = i++) {
      const ax = r[2 * i];
      const ay = r[2 * i + 1];
      const bx = r[2 * j];
      const by = r[2 * j + 1];
      if (ay > y !== by > y && x < ((bx - ax) * (y - ay)) / (by - ay) + ax) inside = !inside;
      const d = segDist2(x, y, ax, ay, bx, by);
      if (d < best) best = d;
    }
  }
  const d = Math.sqrt(best);
  return inside ? d : -d;
}

interface Cell {
  x: number;
  y: number;
  h: number;
  d: number;
  max: number;
}

/** Small binary max-heap on a cell's best possible distance. */
class CellHeap {
  private a: Cell[] = [];
  get size() {
    return this.a.length;
  }
  push(c: Cell) {
    const a = this.a;
    a.push(c);
    let i = a.length - 1;
    while (i > 0) {
      const p = (i - 1) >> 1;
      if (a[p].max >= a[i].max) break;
      [a[p], a[i]] = [a[i], a[p]];
      i = p;
    }
  }
  pop(): Cell {
    const a = this.a;
    const top = a[0];
    const last = a.pop()!;
    if (a.length > 0) {
      a[0] = last;
      let i = 0;
      for (;;) {
        const l = 2 * i + 1;
        const r = l + 1;
        let m = i;
        if (l < a.length && a[l].max > a[m].max) m = l;
        if (r < a.length && a[r].max > a[m].max) m = r;
        if (m === i) break;
        [a[m], a[i]] = [a[i], a[m]];
        i = m;
      }
    }
    return top;
  }
}

/** Diameter of the widest inscribed circle of the rings (flat x, y pairs); 0 when none. */
export function inscribedDiameter(
  rings: readonly Float64Array[],
  precision = INSCRIBED_PRECISION_MM,
  maxCells = INSCRIBED_MAX_CELLS,
): number {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const r of rings)
    for (let i = 0; i < r.length; i += 2) {
      minX = Math.min(minX, r[i]);
      maxX = Math.max(maxX, r[i]);
      minY = Math.min(minY, r[i + 1]);
      maxY = Math.max(maxY, r[i + 1]);
    }
  const w = maxX - minX;
  const h = maxY - minY;
  if (!(w > 0 && h > 0) || !Number.isFinite(w + h)) return 0;
  const make = (x: number, y: number, half: number): Cell => {
    const d = signedDistance(rings, x, y);
    return { x, y, h: half, d, max: d + half * Math.SQRT2 };
  };
  const heap = new CellHeap();
  const size = Math.min(w, h);
  let cells = 0;
  for (let x = minX; x < maxX && cells < maxCells; x += size)
    for (let y = minY; y < maxY && cells < maxCells; y += size) {
      heap.push(make(x + size / 2, y + size / 2, size / 2));
      cells++;
    }
  let best = make(minX + w / 2, minY + h / 2, 0);
  while (heap.size > 0) {
    const c = heap.pop();
    if (c.d > best.d) best = c;
    if (c.max - best.d <= precision / 2 || c.h <= precision / 2) continue;
    if (cells + 4 > maxCells) break;
    const q = c.h / 2;
    heap.push(make(c.x - q, c.y - q, q));
    heap.push(make(c.x + q, c.y - q, q));
    heap.push(make(c.x - q, c.y + q, q));
    heap.push(make(c.x + q, c.y + q, q));
    cells += 4;
  }
  return Math.max(0, best.d * 2);
}

/** The contours in world millimetres, flattened at 0.05 mm. */
export function worldRings(contours: readonly Contour[], transform: Transform2D): Float64Array[] {
  const out: Float64Array[] = [];
  for (const c of contours) {
    const points = c.points.map((p) => {
      const at = transformPoint(transform, p.x, p.y);
      const hIn = p.handleIn && transformPoint(transform, p.handleIn.x, p.handleIn.y);
      const hOut = p.handleOut && transformPoint(transform, p.handleOut.x, p.handleOut.y);
      return { ...p, x: at.x, y: at.y, handleIn: hIn || undefined, handleOut: hOut || undefined };
    });
    const flat = flattenContour({ ...c, points }, 1 / INSCRIBED_PRECISION_MM);
    if (flat.length >= 6) out.push(Float64Array.from(flat));
  }
  return out;
}
