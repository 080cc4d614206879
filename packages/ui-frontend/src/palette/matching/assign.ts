import { hexToOklab, labDistance } from "./oklab";

export interface NearestColor<C> {
  color: C;
  deltaE: number;
}

// Charts are matched many times over (every picker keystroke); their OKLab
// values are kept per candidate list while the list lives. Candidate lists are
// treated as immutable (loaded charts are never edited in place).
const labCache = new WeakMap<readonly { hex: string }[], Float64Array>();

function candidateLabs(candidates: readonly { hex: string }[]): Float64Array {
  const hit = labCache.get(candidates);
  if (hit && hit.length === candidates.length * 3) return hit;
  const labs = new Float64Array(candidates.length * 3);
  candidates.forEach((c, i) => {
    const lab = hexToOklab(c.hex);
    labs[3 * i] = lab.L;
    labs[3 * i + 1] = lab.a;
    labs[3 * i + 2] = lab.b;
  });
  labCache.set(candidates, labs);
  return labs;
}

/** The n candidates closest to a colour, nearest first; equal distances keep candidate order. */
export function nearestColors<C extends { hex: string }>(
  hex: string,
  candidates: readonly C[],
  n: number,
): NearestColor<C>[] {
  const count = Math.min(Math.floor(n), candidates.length);
  if (!(count > 0)) return [];
  const from = hexToOklab(hex);
  const labs = candidateLabs(candidates);
  const dist = new Float64Array(candidates.length);
  for (let i = 0, j = 0; i < candidates.length; i++, j += 3) {
    const dl = labs[j] - from.L;
    const da = labs[j + 1] - from.a;
    const db = labs[j + 2] - from.b;
    dist[i] = Math.sqrt(dl * dl + da * da + db * db);
  }
  let order: number[];
  if (count <= 32) {
    // A short sorted list beats sorting thousands of threads.
    order = [];
    for (let i = 0; i < dist.length; i++) {
      const d = dist[i];
      if (order.length === count && d >= dist[order[count - 1]]) continue;
      let at = order.length;
      while (at > 0 && dist[order[at - 1]] > d) at--;
      order.splice(at, 0, i);
      if (order.length > count) order.pop();
    }
  } else {
    order = Array.from(dist.keys()).sort((a, b) => dist[a] - dist[b] || a - b);
    order.length = count;
  }
  return order.map((i) => ({ color: candidates[i], deltaE: dist[i] }));
}

/**
 * Minimum-cost assignment of every row to a distinct column (potentials
 * method, O(n²m)). Rows must not outnumber columns.
 */
export function hungarianAssignment(cost: readonly (readonly number[])[]): number[] {
  const n = cost.length;
  const m = n === 0 ? 0 : cost[0].length;
  if (n > m) throw new Error(`hungarianAssignment requires rows (${n}) <= cols (${m})`);
  if (n === 0) return [];
  // One flat matrix: the inner loop runs n²·m times.
  const c = new Float64Array(n * m);
  cost.forEach((row, i) => c.set(row, i * m));
  const u = new Float64Array(n + 1);
  const v = new Float64Array(m + 1);
  const p = new Int32Array(m + 1); // row matched to column j (1-based), 0 = none
  const way = new Int32Array(m + 1);
  const minv = new Float64Array(m + 1);
  const used = new Uint8Array(m + 1);
  for (let i = 1; i <= n; i++) {
    p[0] = i;
    let j0 = 0;
    minv.fill(Infinity);
    used.fill(0);
    do {
      used[j0] = 1;
      const i0 = p[j0];
      const base = (i0 - 1) * m - 1;
      const ui = u[i0];
      let delta = Infinity;
      let j1 = 0;
      for (let j = 1; j <= m; j++) {
        if (used[j]) continue;
        const cur = c[base + j] - ui - v[j];
        if (cur < minv[j]) {
          minv[j] = cur;
          way[j] = j0;
        }
        if (minv[j] < delta) {
          delta = minv[j];
          j1 = j;
        }
      }
      for (let j = 0; j <= m; j++) {
        if (used[j]) {
          u[p[j]] += delta;
          v[j] -= delta;
        } else minv[j] -= delta;
      }
      j0 = j1;
    } while (p[j0] !== 0);
    do {
      const j1 = way[j0];
      p[j0] = p[j1];
      j0 = j1;
    } while (j0 !== 0);
  }
  const out = new Array<number>(n).fill(-1);
  for (let j = 1; j <= m; j++) if (p[j] > 0) out[p[j] - 1] = j - 1;
  return out;
}

/** For each source, the index of its target (null when it has none). */
export function assignColors(
  sources: readonly string[],
  targets: readonly string[],
  { injective }: { injective: boolean },
): (number | null)[] {
  if (sources.length === 0) return [];
  if (targets.length === 0) return sources.map(() => null);
  const targetLabs = targets.map(hexToOklab);
  const cost = sources.map((s) => {
    const lab = hexToOklab(s);
    return targetLabs.map((t) => labDistance(lab, t));
  });
  if (injective) {
    if (sources.length > targets.length) return sources.map(() => null);
    return hungarianAssignment(cost).map((j) => (j < 0 ? null : j));
  }
  return cost.map((row) => {
    let best = 0;
    for (let j = 1; j < row.length; j++) if (row[j] < row[best]) best = j;
    return best;
  });
}
