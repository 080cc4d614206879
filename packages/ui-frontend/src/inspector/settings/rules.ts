// What each settings row stores for a committed number, and the patches of choices.
import {
  beanRepeatsFromPasses,
  getSatinBorder,
  getSatinSpacingMm,
  getSatinSpacingMode,
  parsePartitionSequence,
  type FillStitch,
  type RunStyle,
} from "../../stitch-settings/accessors";
import { finiteNumber } from "../../stitch-settings/values";
import type { FillParams, FillParamsPatch } from "../../stitch-settings/fillParams";

const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x));

export const atLeast = (lo: number) => (x: number) => Math.max(lo, x);
export const clampTo = (lo: number, hi: number) => (x: number) => clamp(x, lo, hi);
export const roundClamp = (lo: number, hi: number) => (x: number) => clamp(Math.round(x), lo, hi);
/** Rounded, clamped, then made odd by adding 1 (sculpture counts). */
export const oddCount = (lo: number, hi: number) => (x: number) => {
  const n = clamp(Math.round(x), lo, hi);
  return n % 2 === 0 ? n + 1 : n;
};
/** A row shown in % whose key holds a fraction. */
export const percentToFraction = (x: number) => clamp(x, 0, 100) / 100;
export const fractionToPercent = (f: number) => f * 100;

export const beanPassesPatch = (passes: number): FillParamsPatch => ({
  beanRepeats: beanRepeatsFromPasses(passes),
});

export const INSPECTOR_RUN_STYLES: readonly RunStyle[] = [
  "run",
  "triple",
  "sculpture",
  "backstitch",
  "stemstitch",
  "motif",
];

export function runStylePatch(p: FillParams, style: RunStyle): FillParamsPatch {
  if (style === "run") return { runStyle: null, beanRepeats: 0 };
  if (style === "triple") {
    const k = finiteNumber(p.beanRepeats);
    return { runStyle: null, beanRepeats: k !== undefined && k >= 2 ? k : 2 };
  }
  return { runStyle: style };
}

export type MazeDirectionChoice = "asDrawn" | "counterclockwise" | "clockwise";
export const mazeDirectionPatch = (v: MazeDirectionChoice): FillParamsPatch => ({
  mazeDirection: v === "asDrawn" ? null : v,
});

export const FILL_KINDS: readonly FillStitch[] = [
  "tatami",
  "stipple",
  "spiral",
  "offset",
  "maze",
  "radial",
  "motif",
  "applique",
];

export const fillKindPatch = (kind: FillStitch): FillParamsPatch => ({
  fillStitch: kind === "tatami" ? null : kind,
});

/** The partition text as stored, or undefined when the field must revert. */
export const partitionText = (text: string): string | undefined => parsePartitionSequence(text);

export type SpacingLevel = "tightCritical" | "tightWarn" | "loose";
export interface SpacingFinding {
  level: SpacingLevel;
  severity: "critical" | "warning";
  value: number;
  limit: number;
  pitch: number;
}

const WIDE_LIMITS = { critical: 0.15, warn: 0.2, loose: 0.6 };
const SATIN_LIMITS = { critical: 0.2, warn: 0.3, loose: 1 };

/** The spacing warning of a settings record (running stitch is not checked). */
export function spacingFinding(p: FillParams): SpacingFinding | null {
  let value: number;
  let limits = WIDE_LIMITS;
  let pitch: number;
  if (p.fillType === "tatami") {
    value = finiteNumber(p.rowSpacing) ?? 0.25;
    pitch = value;
  } else if (p.fillType === "satin") {
    value = getSatinSpacingMm(p);
    if (getSatinBorder(p) === "zigzag") pitch = value;
    else {
      limits = SATIN_LIMITS;
      pitch = value / 2;
    }
  } else return null;
  if (value < limits.critical)
    return { level: "tightCritical", severity: "critical", value, limit: limits.critical, pitch };
  if (value < limits.warn)
    return { level: "tightWarn", severity: "warning", value, limit: limits.warn, pitch };
  if (value > limits.loose)
    return { level: "loose", severity: "warning", value, limit: limits.loose, pitch };
  return null;
}

export const SPACING_MESSAGE_KEYS: Record<SpacingLevel, string> = {
  tightCritical: "inspector.spacingTightCritical",
  tightWarn: "inspector.spacingTightWarn",
  loose: "inspector.spacingLoose",
};

/** Whether any key of a group is set and differs from its reset value. */
export function groupModified(
  p: FillParams,
  keys: readonly string[],
  resets: Readonly<Record<string, unknown>> = {},
): boolean {
  return keys.some((k) => p[k] !== undefined && p[k] !== (resets[k] ?? undefined));
}

/** The patch of a group's reset: every key at its reset value, else null. */
export function groupResetPatch(
  keys: readonly string[],
  resets: Readonly<Record<string, unknown>> = {},
): FillParamsPatch {
  const out: FillParamsPatch = {};
  for (const k of keys) out[k] = (resets[k] as FillParamsPatch[string]) ?? null;
  return out;
}

// ---- satin ----

export type SatinStitchChoice = "satin" | "zigzag" | "estitch" | "square" | "contour" | "motif";
const OPEN_BORDERS = new Set(["estitch", "square"]);

/** The shown border and kind choice of a satin record. */
export function satinStitchChoice(p: FillParams): SatinStitchChoice {
  if (p.satinColumnStitch === "contour" || p.satinColumnStitch === "motif")
    return p.satinColumnStitch;
  return getSatinBorder(p);
}

/**
 * Choosing a column kind stores it; choosing a border clears the kind and switches the spacing
 * between the dense satin borders and the open E stitch and square ones.
 */
export function satinStitchPatch(p: FillParams, choice: SatinStitchChoice): FillParamsPatch {
  if (choice === "contour" || choice === "motif") return { satinColumnStitch: choice };
  const patch: FillParamsPatch = { satinColumnStitch: null, satinBorder: choice };
  const was = getSatinBorder(p);
  const fixed = getSatinSpacingMode(p) === "fixed";
  const spacing = getSatinSpacingMm(p);
  if (!OPEN_BORDERS.has(was) && OPEN_BORDERS.has(choice) && (!fixed || spacing < 1)) {
    patch.satinSpacingMode = "fixed";
    patch.satinSpacing = 1.5;
  } else if (OPEN_BORDERS.has(was) && !OPEN_BORDERS.has(choice) && fixed && spacing >= 1) {
    patch.satinSpacingMode = "auto";
    patch.satinSpacing = 0.4;
  }
  return patch;
}

/** Fixed spacing keeps the current spacing (0.4 mm when none is set). */
export function satinSpacingModePatch(p: FillParams, mode: "auto" | "fixed"): FillParamsPatch {
  if (mode === "auto") return { satinSpacingMode: "auto" };
  const v = finiteNumber(p.satinSpacing);
  return { satinSpacingMode: "fixed", satinSpacing: v !== undefined && v > 0 ? v : 0.4 };
}

/** "Wide parts as tatami" is on unless stored false. */
export const wideTatamiPatch = (checked: boolean): FillParamsPatch => ({
  satinWideTatami: checked ? null : false,
});
