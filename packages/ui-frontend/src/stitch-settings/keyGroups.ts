import type { FillParams, FillParamValue } from "./fillParams";
import { RUN_CLEANUP_DEFAULTS, type FillStitch } from "./accessors";

/** Settings that inspector sections reset and compare together. */

export const RUNNING_CLEANUP_KEYS = [
  "runPasses",
  "runTolerance",
  "runMinStitchLength",
  "runMinCornerAngle",
  "runRandomize",
  "runRandomSeed",
  "runRandomSigma",
] as const;
export const RUNNING_CLEANUP_DEFAULTS: Readonly<Record<string, FillParamValue>> =
  RUN_CLEANUP_DEFAULTS;

export const RUN_CLEANUP_KEYS = [
  "runTolerance",
  "runMinStitchLength",
  "runMinCornerAngle",
] as const;

export const RUN_STYLE_SHAPE_KEYS = [
  "runSculptureAMm",
  "runSculptureBMm",
  "runSculptureACount",
  "runSculptureBCount",
  "runBackstitchStrokes",
  "runBackstitchThicknessMm",
  "runBackstitchOverlapPct",
  "runStemThicknessMm",
  "runStemSpacingMm",
  "runStemStrokes",
] as const;

export const HAND_STITCH_KEYS = [
  "runHandStitch",
  "runHandLength",
  "runHandAngle",
  "runHandCount",
  "runHandRandom",
  "runHandVariant",
] as const;

export const SATIN_ADVANCED_KEYS = [
  "satinMinStitchLength",
  "satinShortStitchDistance",
  "satinEntryExitStitchLength",
  "satinSplitStaggers",
  "satinPullCompensationPct",
  "satinRandomizeSplits",
  "satinRandomSeed",
  "satinSplitJitter",
  "satinSeamOverlap",
  "satinCount",
  "satinRaisedLayers",
  "satinJaggedSide",
  "satinJaggedRoughness",
  "satinJaggedRangeMm",
  "satinJaggedSeed",
  ...HAND_STITCH_KEYS,
] as const;

export const SATIN_UNDERLAY_KEYS = [
  "satinUnderlayMode",
  "satinUnderlayBands",
  "centerUnderlay",
  "centerUnderlaySpacing",
  "centerUnderlayRepeats",
  "contourUnderlay",
  "contourUnderlaySpacing",
  "contourUnderlayInset",
  "zigzagUnderlay",
  "zigzagUnderlaySpacing",
  "zigzagUnderlayInset",
] as const;

export const TATAMI_UNDERLAY_KEYS = [
  "fillUnderlayEdgeRun",
  "fillUnderlayEdgeRunStitchLength",
  "fillUnderlay",
  "fillUnderlayStyle",
  "fillUnderlayRowSpacing",
  "fillUnderlayMaxStitchLength",
  "fillUnderlayInset",
  "tatamiFillUnderlaySkipLast",
  "tatamiUnderlayUnderpath",
] as const;

export const PULL_COMPENSATION_KEYS = ["pullCompensation", "satinPullCompensationPct"] as const;

export const TATAMI_FABRIC_KEYS = [
  "pullCompensation",
  "tatamiPullCompensation",
  "tatamiExpand",
  "tatamiPullCompensationPct",
] as const;

export const GRADIENT_KEYS = [
  "tatamiGradient",
  "tatamiGradientDenseMm",
  "tatamiGradientOpenMm",
  "tatamiGradientReverse",
  "tatamiGradientProfile",
  "tatamiGradientRipples",
  "tatamiGradientUnderlay",
  "tatamiGradientUnderlaySpacingMm",
  "tatamiGradientUnderlayAngleDeg",
  "tatamiGradientUnderlayInsetMm",
  "tatamiGradientUnderlayReach",
  "tatamiBlendColor",
  "tatamiBlendColorName",
] as const;

export const RUNNING_ADVANCED_KEYS = [
  ...RUN_STYLE_SHAPE_KEYS,
  ...HAND_STITCH_KEYS,
  ...RUNNING_CLEANUP_KEYS,
] as const;

export const TATAMI_SPACING_ADVANCED_KEYS = [
  "stitchLength",
  "tatamiMinStitchLength",
  "tatamiEndRowSpacing",
  "staggers",
  "tatamiBackstitch",
  "tatamiSkipLast",
  "tatamiUnderpath",
] as const;

export const FILL_RUN_KEYS = [
  "runStyle",
  "beanRepeats",
  ...RUN_STYLE_SHAPE_KEYS,
  ...HAND_STITCH_KEYS,
] as const;

/** The advanced keys of each fill stitch (plain tatami has none of its own here). */
export const FILL_STITCH_ADVANCED_KEYS: Readonly<Record<FillStitch, readonly string[]>> =
  Object.freeze({
    tatami: [],
    stipple: ["stippleInset", "stippleJitterPct", "stippleSeed", ...FILL_RUN_KEYS],
    spiral: ["curvedSequence", "fillCentre", ...FILL_RUN_KEYS],
    offset: ["offsetInset", "curvedSequence", ...FILL_RUN_KEYS],
    maze: [...FILL_RUN_KEYS, "mazeSmoothing", "mazeDirection"],
    radial: ["radialSplitLength", "fillCentre"],
    applique: [],
    motif: ["runStitchLength"],
  });

export const APPLIQUE_PLACEMENT_KEYS = ["appliqueCutting", "appliqueGuideOffsetMm"] as const;
export const APPLIQUE_TACK_KEYS = [
  "appliqueTack",
  "appliqueTackWidthMm",
  "appliqueTackSpacingMm",
] as const;
export const APPLIQUE_COVER_KEYS = [
  "appliqueCover",
  "appliqueCoverSpacingMm",
  "appliqueCoverOffsetMm",
  "appliqueCornerMethod",
] as const;

export const MOTIF_FILL_ADVANCED_KEYS = [
  "motifFillColumnSpacingMm",
  "motifFillRowSpacingMm",
  "motifFillRowOffsetMm",
  "motifFillScaleToGrid",
  "motifFillAtEdge",
] as const;

export const CONTOUR_KEYS = [
  "contourStitchLength",
  "contourOffsetPct",
  "contourVaryLength",
  "contourEvenDensity",
] as const;

export const MOTIF_COLUMN_ADVANCED_KEYS = [
  "motifColumnSizing",
  "motifColumnFit",
  "runStitchLength",
] as const;

export const FLEXI_SPLIT_ADVANCED_KEYS = [
  "flexiSplitLayout",
  "flexiSplitSizeXMm",
  "flexiSplitSizeYMm",
  "flexiSplitIndentMm",
  "flexiSplitColumnSpacingMm",
  "flexiSplitColumnOffsetPct",
  "flexiSplitRowSpacingMm",
  "flexiSplitRowOffsetPct",
] as const;

export const SATIN_KEYS = [
  "satinMaxStitchLength",
  "shortStitchInset",
  "satinSplitMethod",
  "satinCornerMethod",
  "satinEnds",
  "clampWidthToCurvature",
  "satinSpacingMode",
  "satinBorder",
  "satinEStitchRuns",
  "satinZigzag",
  ...SATIN_ADVANCED_KEYS.filter((k) => k !== "satinPullCompensationPct"),
] as const;

type Params = Partial<FillParams> | Readonly<Record<string, unknown>>;

/** Every key with its value, else its default, else null (a patch that resets the group). */
export function pickParams(
  keys: readonly string[],
  params: Params,
  defaults: Readonly<Record<string, unknown>> = {},
): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const key of keys) {
    const v = Object.prototype.hasOwnProperty.call(params, key)
      ? (params as Record<string, unknown>)[key]
      : undefined;
    const d = Object.prototype.hasOwnProperty.call(defaults, key) ? defaults[key] : undefined;
    out[key] = v ?? d ?? null;
  }
  return out;
}

/** Whether some key is set and differs from its default (values compared by their JSON form). */
export function paramsDiffer(
  params: Params,
  keys: readonly string[],
  defaults: Readonly<Record<string, unknown>> = {},
): boolean {
  return keys.some((key) => {
    const v = Object.prototype.hasOwnProperty.call(params, key)
      ? (params as Record<string, unknown>)[key]
      : undefined;
    if (v === null || v === undefined) return false;
    const d = Object.prototype.hasOwnProperty.call(defaults, key) ? defaults[key] : undefined;
    if (d === undefined) return true;
    return typeof v === "object" ? JSON.stringify(v) !== JSON.stringify(d) : v !== d;
  });
}
