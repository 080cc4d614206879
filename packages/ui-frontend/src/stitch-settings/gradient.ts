import type { FillParams } from "./fillParams";
import { clamp, finiteNumber, positiveNumber } from "./values";

export type GradientProfileName =
  "even" | "early" | "late" | "solidEnds" | "solidMiddle" | "ripples";
export const GRADIENT_PROFILES: readonly GradientProfileName[] = [
  "even",
  "early",
  "late",
  "solidEnds",
  "solidMiddle",
  "ripples",
];

/** A density curve f(t), t in 0..1: 1 is dense, 0 open. */
export type GradientCurve =
  | { kind: "linear" }
  | { kind: "exponential"; exponent: number }
  | { kind: "convex" }
  | { kind: "wave"; cycles: number }
  | { kind: "custom"; samples: readonly number[] };

export const DEFAULT_GRADIENT_RIPPLES = 3;
export const DEFAULT_GRADIENT_DENSE_MM = 0.4;
export const DEFAULT_GRADIENT_OPEN_MM = 2;
export const DEFAULT_GRADIENT_UNDERLAY_ANGLE_DEG = 90;
export const DEFAULT_GRADIENT_UNDERLAY_INSET_MM = 0.8;
export const DEFAULT_UNDERLAY_COVER_SPACING_MM = 0.5;
const MIN_GRADIENT_SPACING_MM = 0.05;
const SOLID_MIDDLE_SAMPLES = 33;
const CURVE_SAMPLES = 129;
const COVERAGE_STEPS = 1024;

export function getGradientProfileName(p: FillParams): GradientProfileName {
  const name = p.tatamiGradientProfile;
  return typeof name === "string" && (GRADIENT_PROFILES as readonly string[]).includes(name)
    ? (name as GradientProfileName)
    : "even";
}

export function getGradientRipples(p: FillParams): number {
  const v = finiteNumber(p.tatamiGradientRipples);
  return v === undefined ? DEFAULT_GRADIENT_RIPPLES : clamp(Math.round(v), 1, 10);
}

const solidMiddle: readonly number[] = Array.from(
  { length: SOLID_MIDDLE_SAMPLES },
  (_, i) => (1 - Math.cos((2 * Math.PI * i) / (SOLID_MIDDLE_SAMPLES - 1))) / 2,
);

export function getGradientCurve(p: FillParams): GradientCurve {
  switch (getGradientProfileName(p)) {
    case "early":
      return { kind: "exponential", exponent: 2 };
    case "late":
      return { kind: "convex" };
    case "solidEnds":
      return { kind: "wave", cycles: 1 };
    case "solidMiddle":
      return { kind: "custom", samples: solidMiddle };
    case "ripples":
      return { kind: "wave", cycles: getGradientRipples(p) };
    default:
      return { kind: "linear" };
  }
}

function rawCurveValue(curve: GradientCurve, t: number): number {
  switch (curve.kind) {
    case "linear":
      return 1 - t;
    case "exponential":
      return (1 - t) ** curve.exponent;
    case "convex":
      return Math.sqrt(Math.max(0, 1 - t * t));
    case "wave":
      return (1 + Math.cos(2 * Math.PI * curve.cycles * t)) / 2;
    case "custom": {
      const s = curve.samples;
      if (s.length === 0) return 0;
      if (s.length === 1) return s[0];
      const pos = t * (s.length - 1);
      const i = Math.min(Math.floor(pos), s.length - 2);
      return s[i] + (s[i + 1] - s[i]) * (pos - i);
    }
  }
}

/** f(t) with t and the result both kept in 0..1 (non-finite results give 0). */
export function gradientCurveValue(curve: GradientCurve, t: number): number {
  const tt = Number.isFinite(t) ? clamp(t, 0, 1) : 0;
  const v = rawCurveValue(curve, tt);
  return Number.isFinite(v) ? clamp(v, 0, 1) : 0;
}

/** The curve of 1 - f, as samples. */
export function invertGradientCurve(curve: GradientCurve): GradientCurve {
  if (curve.kind === "linear") return { kind: "custom", samples: [0, 1] };
  if (curve.kind === "custom") {
    return {
      kind: "custom",
      samples: curve.samples.map((s) => 1 - (Number.isFinite(s) ? clamp(s, 0, 1) : 0)),
    };
  }
  const n =
    curve.kind === "wave"
      ? Math.max(CURVE_SAMPLES, Math.ceil(curve.cycles * 32) + 1)
      : CURVE_SAMPLES;
  return {
    kind: "custom",
    samples: Array.from({ length: n }, (_, i) => 1 - gradientCurveValue(curve, i / (n - 1))),
  };
}

/** How many points a picture of the curve needs. */
export function gradientDisplaySamples(curve: GradientCurve): number {
  if (curve.kind === "linear") return 2;
  if (curve.kind === "wave") return Math.max(17, Math.ceil(curve.cycles * 8) + 1);
  return 17;
}

/** Row positions in 0..1 spaced so that their density follows the curve (for profile pictures). */
export function gradientRowPositions(curve: GradientCurve, rows: number, maxRatio = 5): number[] {
  const count = Number.isFinite(rows) ? Math.max(0, Math.floor(rows)) : 0;
  if (count === 0) return [];
  const steps = 400;
  const density = (t: number) => 1 + (maxRatio - 1) * gradientCurveValue(curve, t);
  const cumulative = [0];
  for (let i = 1; i <= steps; i += 1) {
    const a = (i - 1) / steps;
    const b = i / steps;
    cumulative.push(cumulative[i - 1] + ((density(a) + density(b)) / 2) * (b - a));
  }
  const total = cumulative[steps];
  const out: number[] = [];
  let j = 1;
  for (let i = 0; i < count; i += 1) {
    const target = ((i + 0.5) / count) * total;
    while (j < steps && cumulative[j] < target) j += 1;
    const lo = cumulative[j - 1];
    const hi = cumulative[j];
    const f = hi > lo ? (target - lo) / (hi - lo) : 0;
    out.push(clamp((j - 1 + f) / steps, 0, 1));
  }
  return out;
}

export function getGradientDenseSpacing(p: FillParams): number {
  return positiveNumber(p.tatamiGradientDenseMm) ?? DEFAULT_GRADIENT_DENSE_MM;
}

export function getGradientOpenSpacing(p: FillParams): number {
  return Math.max(
    positiveNumber(p.tatamiGradientOpenMm) ?? DEFAULT_GRADIENT_OPEN_MM,
    getGradientDenseSpacing(p),
  );
}

export interface GradientUnderlay {
  rowSpacingMm: number;
  angleDeg: number;
  insetMm: number;
  reach: number | null;
}

export function getGradientUnderlay(p: FillParams): GradientUnderlay {
  return {
    rowSpacingMm:
      positiveNumber(p.tatamiGradientUnderlaySpacingMm) ??
      Math.max(MIN_GRADIENT_SPACING_MM, getGradientDenseSpacing(p) * 3),
    angleDeg: finiteNumber(p.tatamiGradientUnderlayAngleDeg) ?? DEFAULT_GRADIENT_UNDERLAY_ANGLE_DEG,
    insetMm: finiteNumber(p.tatamiGradientUnderlayInsetMm) ?? DEFAULT_GRADIENT_UNDERLAY_INSET_MM,
    reach: finiteNumber(p.tatamiGradientUnderlayReach) ?? null,
  };
}

export function hasGradientBlend(p: FillParams): boolean {
  return (
    p.tatamiGradient === true && typeof p.tatamiBlendColor === "string" && p.tatamiBlendColor !== ""
  );
}

/**
 * The curve and direction the generator gets. A reversed plain gradient is
 * sent as the inverted curve, except the linear one which the generator
 * reverses itself; a blend is never reversed.
 */
export function gradientProfileAndDirection(p: FillParams): {
  curve: GradientCurve;
  reverse: boolean;
} {
  const curve = getGradientCurve(p);
  if (!hasGradientBlend(p) && p.tatamiGradientReverse === true) {
    return curve.kind === "linear"
      ? { curve, reverse: true }
      : { curve: invertGradientCurve(curve), reverse: false };
  }
  return { curve, reverse: false };
}

const isLinear = (curve?: GradientCurve): boolean => !curve || curve.kind === "linear";

function densities(
  dense: number,
  open: number,
  curve: GradientCurve,
): { s: number; c: number; d: number[] } {
  const s = 1 / Math.max(dense, open);
  const c = 1 / Math.min(dense, open);
  const d: number[] = [];
  for (let k = 0; k <= COVERAGE_STEPS; k += 1)
    d.push(s + (c - s) * gradientCurveValue(curve, k / COVERAGE_STEPS));
  return { s, c, d };
}

/** The share of the fill whose rows are at least as dense as the cover spacing. */
export function underlayCoverageFraction(
  dense: number,
  open: number,
  cover = DEFAULT_UNDERLAY_COVER_SPACING_MM,
  curve?: GradientCurve,
): number {
  if (!(dense > 0) || !(open > 0) || !(cover > 0)) return 0;
  if (isLinear(curve)) {
    const s = 1 / Math.max(dense, open);
    const c = 1 / Math.min(dense, open);
    if (c <= s) return Math.min(dense, open) <= cover ? 1 : 0;
    return clamp(1 - (1 / cover - s) / (c - s), 0, 1);
  }
  const { d } = densities(dense, open, curve as GradientCurve);
  const threshold = (1 / cover) * (1 - 1e-12);
  return d.filter((v) => v >= threshold).length / d.length;
}

/** The cover spacing at which the coverage fraction reaches `reach`. */
export function underlayCoverSpacing(
  dense: number,
  open: number,
  reach: number,
  curve?: GradientCurve,
): number {
  const r = Number.isFinite(reach) ? clamp(reach, 0, 1) : 0;
  if (!(dense > 0) || !(open > 0)) return DEFAULT_UNDERLAY_COVER_SPACING_MM;
  if (isLinear(curve)) {
    const s = 1 / Math.max(dense, open);
    const c = 1 / Math.min(dense, open);
    return (1 / (s + (c - s) * (1 - r))) * (1 + 1e-9);
  }
  const sorted = densities(dense, open, curve as GradientCurve).d.sort((a, b) => b - a);
  if (r === 0) return (1 / sorted[0]) * (1 - 1e-9);
  const k = clamp(Math.ceil(r * sorted.length), 1, sorted.length);
  return (1 / sorted[k - 1]) * (1 + 1e-9);
}

export function blendedSpacing(a: number, b: number): number {
  return 1 / (1 / a + 1 / b);
}

export interface BlendRun {
  slot: number;
  start: number;
  length: number;
}

/**
 * Splits the engine's blend output [n, slot1, count1, ..., slotN, countN, vertex numbers...]
 * into colour runs and vertices. The engine counts each run in vertices; a run's start and
 * length here count array elements (three per vertex). Output whose counts do not tile the
 * vertex list exactly (bad header, negative or fractional counts, numbers left over or
 * missing) is refused: no vertices and no runs, rather than runs covering the wrong stitches.
 */
export function decodeTatamiBlendRuns(numbers: ArrayLike<number>): {
  vertices: number[];
  runs: BlendRun[];
} {
  const refused = { vertices: [], runs: [] };
  const n = numbers.length > 0 ? numbers[0] : 0;
  if (!Number.isInteger(n) || n <= 0 || 1 + 2 * n > numbers.length) return refused;
  const runs: BlendRun[] = [];
  let start = 0;
  for (let i = 0; i < n; i += 1) {
    const slot = numbers[1 + 2 * i];
    const count = numbers[2 + 2 * i];
    if (!Number.isInteger(count) || count < 0) return refused;
    runs.push({ slot, start, length: 3 * count });
    start += 3 * count;
  }
  if (start !== numbers.length - 1 - 2 * n) return refused;
  const vertices = Array.from(Array.prototype.slice.call(numbers, 1 + 2 * n) as number[]);
  return { vertices, runs };
}
