import type { FillParams, FillParamsPatch, FillParamValue } from "./fillParams";
import { DEFAULT_RUN_STITCH_LENGTH_MM, explicitRunStitchLength, getRunStyle } from "./accessors";
import {
  CONTOUR_KEYS,
  PULL_COMPENSATION_KEYS,
  RUN_STYLE_SHAPE_KEYS,
  SATIN_KEYS,
  SATIN_UNDERLAY_KEYS,
} from "./keyGroups";
import { setOwn } from "./values";

const SATIN_SPECIFIC = new Set<string>([
  "satinSpacing",
  "satinAutoSpacingPct",
  "contourSpacing",
  "satinColumnStitch",
  ...PULL_COMPENSATION_KEYS,
  ...SATIN_UNDERLAY_KEYS,
  ...SATIN_KEYS,
  ...CONTOUR_KEYS,
]);
// Width and fill mode describe the shape, so they survive a change of satin settings.
const SATIN_SHAPE_KEYS = new Set(["satinWidth", "satinFill"]);
const SATIN_PREFIXES = ["satin", "contour", "motifColumn", "flexiSplit"];

export function isSatinSpecificKey(key: string): boolean {
  if (SATIN_SHAPE_KEYS.has(key)) return false;
  return SATIN_SPECIFIC.has(key) || SATIN_PREFIXES.some((prefix) => key.startsWith(prefix));
}

/** The settings with their satin-specific keys replaced by the patch (unchanged without a patch). */
export function replaceSatinSettings(p: FillParams, patch?: FillParamsPatch | null): FillParams {
  if (!patch) return p;
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(p)) {
    if (!isSatinSpecificKey(key)) setOwn(out, key, value);
  }
  for (const [key, value] of Object.entries(patch)) {
    // A null in a patch deletes; it never stays in a stored record.
    if (value === null || value === undefined) delete out[key];
    else setOwn(out, key, value);
  }
  return out as FillParams;
}

const RUN_KEYS = new Set<string>([
  "runStyle",
  "beanRepeats",
  "runStitchLength",
  ...RUN_STYLE_SHAPE_KEYS,
]);

export function isRunKey(key: string): boolean {
  return RUN_KEYS.has(key) || key.startsWith("runMotif");
}

/** The run keys worth carrying to another object, or undefined for a plain run of default length. */
export function runParamsToKeep(p: FillParams): Record<string, FillParamValue> | undefined {
  if (getRunStyle(p) === "run" && explicitRunStitchLength(p) === undefined) return undefined;
  const out: Record<string, FillParamValue> = {};
  for (const [key, value] of Object.entries(p)) {
    if (value !== null && value !== undefined && isRunKey(key)) out[key] = value;
  }
  return out;
}

const DROPPED_FOR_RUNNING = new Set([
  "runStyle",
  "beanRepeats",
  "runPasses",
  "runRandomize",
  "runHandStitch",
]);

/**
 * A copy turned into a running stitch. Entry and exit points are returned as
 * null so that, used as a patch, they are deleted; as a record they must be
 * dropped by the caller's update rule.
 */
export function toRunningParams(p: FillParams): FillParamsPatch & { fillType: "running" } {
  const out: FillParamsPatch = {};
  for (const [key, value] of Object.entries(p)) {
    if (DROPPED_FOR_RUNNING.has(key) || key.startsWith("runMotif")) continue;
    setOwn(out, key, value);
  }
  return { ...out, fillType: "running", entryPoint: null, exitPoint: null };
}

export function toRunningParamsWith(
  p: FillParams,
  extra: FillParamsPatch,
): FillParamsPatch & { fillType: "running" } {
  return { ...toRunningParams(p), ...extra, fillType: "running" };
}

export function toRunningParamsKeepingLength(
  p: FillParams,
  source: FillParams,
): FillParamsPatch & { fillType: "running" } {
  const length = explicitRunStitchLength(source);
  return toRunningParamsWith(p, length !== undefined ? { runStitchLength: length } : {});
}

export function runningParams(pathConnection: "trim" | "jump" = "trim"): FillParams {
  return { fillType: "running", runStitchLength: DEFAULT_RUN_STITCH_LENGTH_MM, pathConnection };
}

/** A key equal for equal settings whatever the key order; "" when nothing is set. */
export function stableParamsKey(p: Readonly<Record<string, unknown>>): string {
  const pairs = Object.entries(p)
    .filter(([, v]) => v !== null && v !== undefined)
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  return pairs.length === 0 ? "" : JSON.stringify(pairs);
}
