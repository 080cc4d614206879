import type { DesignState } from "../../document/model";
import { hasLineArtLayers, layerColor } from "../../lineArt/layers";
import { hasGradientBlend } from "../../stitch-settings/gradient";
import { hexToOklab, labDistance, type Oklab, oklabToHex } from "./oklab";

export interface WeightedColor {
  hex: string;
  weight: number;
}

export interface UsedObject {
  id: string;
  color: string;
  colorName: string;
}

export interface UsedColors {
  objects: UsedObject[];
  weightByHex: Map<string, number>;
  weighted: WeightedColor[];
}

export interface ReductionGroup {
  target: string;
  sources: string[];
}

export interface ReductionPlan {
  remap: Map<string, string>;
  groups: ReductionGroup[];
}

/** The colours the visible, stitched design sews, weighted by stitch amount. */
export function collectUsedColors(state: DesignState, hiddenIds: ReadonlySet<string>): UsedColors {
  const objects: UsedObject[] = [];
  const weightByHex = new Map<string, number>();
  const add = (hex: string, weight: number) => {
    const key = hex.toLowerCase();
    weightByHex.set(key, (weightByHex.get(key) ?? 0) + weight);
  };
  for (const b of state.blocks) {
    if (hiddenIds.has(b.id) || b.vertices.length === 0) continue;
    objects.push({ id: b.id, color: b.color, colorName: b.color_name });
    add(b.color, b.vertices.length);
  }
  for (const o of state.vectorObjects) {
    const n = o.stitchVertices?.length ?? 0;
    if (hiddenIds.has(o.id) || n === 0) continue;
    objects.push({ id: o.id, color: o.color, colorName: o.color_name });
    const p = o.shape.parametric;
    if (p?.kind === "line_art" && hasLineArtLayers(p) && o.stitchRuns?.length) {
      add(o.color, 0);
      for (const run of o.stitchRuns)
        add(layerColor(p.layers?.[run.slot], state.palette, o.color), run.length);
      continue;
    }
    add(o.color, n);
    const blend = o.fillParams.tatamiBlendColor;
    if (
      o.fillParams.fillType === "tatami" &&
      hasGradientBlend(o.fillParams) &&
      typeof blend === "string"
    ) {
      const second = o.stitchRuns?.find((r) => r.slot === 1);
      add(blend, second ? second.length : n / 2);
    }
  }
  const weighted: WeightedColor[] = [];
  for (const [hex, weight] of weightByHex) if (weight > 0) weighted.push({ hex, weight });
  return { objects, weightByHex, weighted };
}

const TIE = 1e-12;

interface Cluster {
  members: string[];
  lab: Oklab;
  weight: number;
}

/** One merge of the agglomerative run: its pair distance and the distinct target colours after it. */
export interface MergeStep {
  distance: number;
  targetsLeft: number;
}

/**
 * Agglomerative merge of colours closer than a threshold: the closest pair
 * first (ties to the earlier pair), each merged colour the weighted OKLab mean.
 * Clusters stay in first-seen order, so slot order is index order; per-row
 * minima keep each merge to O(k) amortised and memory to O(k).
 */
export function mergeCloseColors(
  colors: readonly WeightedColor[],
  threshold: number,
): Map<string, string> {
  return agglomerate(colors, threshold, null);
}

/**
 * The merges a run up to `threshold` makes, in order. The closest pair never
 * depends on the threshold, so a smaller threshold runs a prefix of these.
 */
export function mergeSteps(colors: readonly WeightedColor[], threshold: number): MergeStep[] {
  const steps: MergeStep[] = [];
  agglomerate(colors, threshold, steps);
  return steps;
}

function agglomerate(
  colors: readonly WeightedColor[],
  threshold: number,
  steps: MergeStep[] | null,
): Map<string, string> {
  const remap = new Map<string, string>();
  for (const c of colors) remap.set(c.hex.toLowerCase(), c.hex.toLowerCase());
  if (!(threshold > 0) || colors.length < 2) return remap;

  const clusters: Cluster[] = [];
  const slotOf = new Map<string, number>();
  for (const c of colors) {
    const key = c.hex.toLowerCase();
    const w = Math.max(0, c.weight);
    const at = slotOf.get(key);
    if (at !== undefined) clusters[at].weight += w;
    else {
      slotOf.set(key, clusters.length);
      clusters.push({ members: [key], lab: hexToOklab(key), weight: w });
    }
  }
  const k = clusters.length;
  const alive = new Uint8Array(k).fill(1);
  const rowBest = new Int32Array(k).fill(-1);
  const rowBestD = new Float64Array(k);
  const dist = (i: number, j: number) => labDistance(clusters[i].lab, clusters[j].lab);
  const scanRow = (i: number) => {
    let best = -1;
    let bestD = Infinity;
    for (let j = i + 1; j < k; j++) {
      if (!alive[j]) continue;
      const d = dist(i, j);
      if (best < 0 || d < bestD - TIE) {
        best = j;
        bestD = d;
      }
    }
    rowBest[i] = best;
    rowBestD[i] = bestD;
  };
  for (let i = 0; i < k; i++) scanRow(i);

  // Distinct target colours of the live clusters, kept only when steps are asked for.
  const targetOf = clusters.map((c) => c.members[0]);
  const targets = new Map<string, number>();
  const bump = (hex: string, by: number) => {
    const n = (targets.get(hex) ?? 0) + by;
    if (n === 0) targets.delete(hex);
    else targets.set(hex, n);
  };
  if (steps) for (const t of targetOf) bump(t, 1);

  for (;;) {
    let bi = -1;
    let bestD = Infinity;
    for (let i = 0; i < k; i++) {
      if (!alive[i] || rowBest[i] < 0) continue;
      const d = rowBestD[i];
      if (bi < 0 || d < bestD - TIE) {
        bi = i;
        bestD = d;
      }
    }
    if (bi < 0 || bestD > threshold) break;
    const bj = rowBest[bi];
    const a = clusters[bi];
    const b = clusters[bj];
    const total = a.weight + b.weight;
    const wa = total > 0 ? a.weight / total : 0.5;
    const wb = total > 0 ? b.weight / total : 0.5;
    a.lab = {
      L: a.lab.L * wa + b.lab.L * wb,
      a: a.lab.a * wa + b.lab.a * wb,
      b: a.lab.b * wa + b.lab.b * wb,
    };
    a.members.push(...b.members);
    a.weight = total;
    alive[bj] = 0;
    if (steps) {
      bump(targetOf[bi], -1);
      bump(targetOf[bj], -1);
      targetOf[bi] = oklabToHex(a.lab);
      bump(targetOf[bi], 1);
      steps.push({ distance: bestD, targetsLeft: targets.size });
    }
    scanRow(bi);
    for (let r = 0; r < bi; r++) {
      if (!alive[r]) continue;
      const cur = rowBest[r];
      // The merged cluster moved: rescan rows that pointed at it (or at the
      // removed one) and rows where it may now win or tie.
      if (cur === bi || cur === bj || cur < 0 || dist(r, bi) <= rowBestD[r] + TIE) scanRow(r);
    }
    for (let r = bi + 1; r < bj; r++) if (alive[r] && rowBest[r] === bj) scanRow(r);
  }
  for (let i = 0; i < k; i++) {
    if (!alive[i] || clusters[i].members.length < 2) continue;
    const target = oklabToHex(clusters[i].lab);
    for (const m of clusters[i].members) remap.set(m, target);
  }
  return remap;
}

export function planColorReduction(used: UsedColors, threshold: number): ReductionPlan {
  const remap = mergeCloseColors(used.weighted, threshold);
  const byTarget = new Map<string, string[]>();
  for (const [src, target] of remap) {
    const list = byTarget.get(target);
    if (list) list.push(src);
    else byTarget.set(target, [src]);
  }
  const weightOf = (hex: string) => used.weightByHex.get(hex) ?? 0;
  const groups: ReductionGroup[] = [];
  for (const [target, sources] of byTarget) {
    if (sources.length < 2) continue;
    groups.push({ target, sources: [...sources].sort((a, b) => weightOf(b) - weightOf(a)) });
  }
  groups.sort((a, b) => b.sources.length - a.sources.length);
  return { remap, groups };
}
