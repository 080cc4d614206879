import type { PaletteEntry } from "../../document/model";
import type { ThreadChart, ThreadColor } from "./catalog";

export const DEFAULT_THREAD_WEIGHT = 40;
export const DEFAULT_THREAD_WIDTH_MM = 0.4;
const OFFERED_WEIGHTS = [12, 20, 30, 40, 50, 60, 80];

export function isValidThreadWeight(n: unknown): n is number {
  return typeof n === "number" && Number.isFinite(n) && n >= 5 && n <= 150;
}

export function threadWeightOrDefault(
  color: Pick<ThreadColor, "weight">,
  chart: Pick<ThreadChart, "weight">,
): number | undefined {
  return color.weight ?? chart.weight;
}

export function threadWeightOf(color: Pick<PaletteEntry, "weight">): number {
  return isValidThreadWeight(color.weight) ? color.weight : DEFAULT_THREAD_WEIGHT;
}

export function threadWidthMm(weight: number): number {
  const w = isValidThreadWeight(weight) ? weight : DEFAULT_THREAD_WEIGHT;
  return DEFAULT_THREAD_WIDTH_MM * Math.sqrt(DEFAULT_THREAD_WEIGHT / w);
}

/** Rendered width of a colour: that of the first palette colour with its hex. */
export function threadWidthLookup(palette: readonly PaletteEntry[]): (color: string) => number {
  const widths = new Map<string, number>();
  for (const p of palette) {
    const key = p.hex.slice(0, 7).toLowerCase();
    if (!widths.has(key)) widths.set(key, threadWidthMm(threadWeightOf(p)));
  }
  return (color) => widths.get(color.slice(0, 7).toLowerCase()) ?? DEFAULT_THREAD_WIDTH_MM;
}

export function weightOptions(current?: number): number[] {
  if (current === undefined || OFFERED_WEIGHTS.includes(current)) return [...OFFERED_WEIGHTS];
  return [...OFFERED_WEIGHTS, current].sort((a, b) => a - b);
}

/** Blocks carrying the thread weight of their palette colour where it is not the default. */
export function withThreadWeights<B extends { color: string; threadWeight?: number }>(
  blocks: readonly B[],
  palette: readonly PaletteEntry[],
): B[] {
  const weights = new Map<string, number>();
  for (const p of palette) {
    const key = p.hex.toLowerCase();
    if (!weights.has(key)) weights.set(key, threadWeightOf(p));
  }
  return blocks.map((b) => {
    const w = weights.get(b.color.slice(0, 7).toLowerCase());
    return w === undefined || w === DEFAULT_THREAD_WEIGHT ? b : { ...b, threadWeight: w };
  });
}
