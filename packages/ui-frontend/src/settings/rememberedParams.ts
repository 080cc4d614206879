// Stitch settings a tool remembers per fill type. Only these keys survive
// reading stored settings, each with a value of its kind.
import { parsePartitionSequence } from "../stitch-settings/accessors";
import { getMotif, getRunMotifById } from "../stitch-settings/motifs";
import type { PartialParams, PresetFillType } from "./fabricPresets";

/**
 * Accepted values of an enumerated key: a fixed list, a motif of the catalog,
 * a fill pattern (flexi split), a partition sequence in normal form, or a colour.
 */
type EnumRule = readonly string[] | "motif" | "pattern" | "partition" | "hex";

interface KeyRules {
  numbers: readonly string[];
  booleans: readonly string[];
  enums: Readonly<Record<string, EnumRule>>;
}

// prettier-ignore
const TATAMI: KeyRules = {
  numbers: [
    "angle", "rowSpacing", "stitchLength", "staggers", "pullCompensation", "fillUnderlayRowSpacing",
    "fillUnderlayMaxStitchLength", "fillUnderlayInset", "fillUnderlayEdgeRunStitchLength", "tatamiEndRowSpacing",
    "tatamiMinStitchLength", "tatamiRandomFactorPct", "tatamiRandomSeed", "tatamiOffsetA", "tatamiOffsetB",
    "tatamiPartitionAngle", "tatamiExpand", "curvedSpacing", "curvedRunLength", "mazeSmoothing", "offsetInset",
    "radialHoleRadius", "radialSpacing", "radialSplitLength", "appliqueGuideOffsetMm", "appliqueTackWidthMm",
    "appliqueTackSpacingMm", "appliqueCoverWidthMm", "appliqueCoverSpacingMm", "appliqueCoverOffsetMm",
    "motifFillSizeMm", "motifFillColumnSpacingMm", "motifFillRowSpacingMm", "motifFillRowOffsetMm",
    "motifFillRotationDeg", "runStitchLength", "runSculptureAMm", "runSculptureBMm", "runSculptureACount",
    "runSculptureBCount", "stippleLoopSpacing", "stippleInset", "stippleJitterPct", "stippleSeed", "stippleRunLength",
    "beanRepeats", "runBackstitchStrokes", "runBackstitchThicknessMm", "runBackstitchOverlapPct", "runStemThicknessMm",
    "runStemSpacingMm", "runStemStrokes", "runHandLength", "runHandAngle", "runHandCount", "runHandRandom",
    "runHandVariant",
  ],
  booleans: [
    "fillUnderlay", "tatamiSkipLast", "tatamiUnderpath", "tatamiFillUnderlaySkipLast", "tatamiUnderlayUnderpath",
    "fillUnderlayEdgeRun", "runHandStitch", "motifFillScaleToGrid",
  ],
  enums: {
    fillStitch: ["stipple", "spiral", "offset", "maze", "radial", "applique", "motif"],
    motifFillMotif: "motif",
    motifFillAtEdge: ["whole", "omit"],
    appliqueCutting: ["preCut"],
    appliqueTack: ["run", "zigzag", "estitch", "none"],
    appliqueCover: ["satin", "zigzag", "estitch", "none"],
    appliqueCornerMethod: ["none", "miter", "cap", "lap", "round"],
    appliqueFabricColor: "hex",
    curvedSequence: ["insideOut"],
    mazeDirection: ["counterclockwise", "clockwise"],
    runStyle: ["sculpture", "backstitch", "stemstitch"],
    tatamiBackstitch: ["borderline", "standard", "diagonal"],
    tatamiPartition: "partition",
    fillUnderlayStyle: ["single", "double"],
  },
};

// prettier-ignore
const RUNNING: KeyRules = {
  numbers: [
    "runStitchLength", "beanRepeats", "runTolerance", "runMinCornerAngle", "runRandomSeed", "runRandomSigma",
    "runMinStitchLength", "runSculptureAMm", "runSculptureBMm", "runSculptureACount", "runSculptureBCount",
    "runBackstitchStrokes", "runBackstitchThicknessMm", "runBackstitchOverlapPct", "runStemThicknessMm",
    "runStemSpacingMm", "runStemStrokes", "runHandLength", "runHandAngle", "runHandCount", "runHandRandom",
    "runHandVariant", "runMotifSizeMm", "runMotifGapMm",
  ],
  booleans: ["runRandomize", "runHandStitch", "runMotifMirror", "runMotifOmitFirst", "runMotifOmitLast", "runMotifFit"],
  enums: {
    runStyle: ["sculpture", "backstitch", "stemstitch", "motif"],
    runMotif: "motif",
  },
};

// prettier-ignore
const SATIN: KeyRules = {
  numbers: [
    "satinWidth", "satinSpacing", "pullCompensation", "centerUnderlaySpacing", "centerUnderlayRepeats",
    "contourUnderlaySpacing", "contourUnderlayInset", "satinMaxStitchLength", "zigzagUnderlaySpacing",
    "zigzagUnderlayInset", "shortStitchInset", "satinMinStitchLength", "satinShortStitchDistance",
    "satinEntryExitStitchLength", "satinSplitStaggers", "satinPullCompensationPct", "satinRandomSeed",
    "satinSplitJitter", "satinAutoSpacingPct", "satinEStitchRuns", "satinCount", "satinRaisedLayers",
    "satinJaggedRoughness", "satinJaggedRangeMm", "satinJaggedSeed", "contourSpacing", "contourStitchLength",
    "contourOffsetPct", "motifColumnSizeXPct", "motifColumnSpacingPct", "motifColumnSizeXMm", "motifColumnSpacingMm",
    "runStitchLength", "flexiSplitSizeXMm", "flexiSplitSizeYMm", "flexiSplitIndentMm", "flexiSplitColumnSpacingMm",
    "flexiSplitColumnOffsetPct", "flexiSplitRowSpacingMm", "flexiSplitRowOffsetPct", "runHandLength", "runHandAngle",
    "runHandCount", "runHandRandom", "runHandVariant",
  ],
  booleans: [
    "centerUnderlay", "contourUnderlay", "zigzagUnderlay", "satinZigzag", "clampWidthToCurvature",
    "satinRandomizeSplits", "contourVaryLength", "contourEvenDensity", "motifColumnMirror", "motifColumnFit",
    "runHandStitch",
  ],
  enums: {
    satinSplitMethod: ["default", "simple", "staggered"],
    satinCornerStyle: ["miter", "bevel", "round"],
    satinCornerMethod: ["none", "miter", "cap", "lap", "round"],
    satinSpacingMode: ["auto", "fixed"],
    satinUnderlayMode: ["auto", "manual"],
    satinUnderlayBands: ["standard", "stretch"],
    satinBorder: ["satin", "zigzag", "estitch", "square"],
    satinJaggedSide: ["off", "left", "right", "both"],
    satinColumnStitch: ["contour", "motif"],
    motifColumnMotif: "motif",
    motifColumnSizing: ["fixed"],
    flexiSplitPattern: "pattern",
    flexiSplitLayout: ["singleLineScaled", "rows", "rowsScaled"],
  },
};

export const REMEMBERED_KEYS: Readonly<Record<PresetFillType, KeyRules>> = {
  tatami: TATAMI,
  running: RUNNING,
  satin: SATIN,
};

const HEX6 = /^#[0-9a-fA-F]{6}$/;

function enumAccepts(rule: EnumRule, value: unknown): boolean {
  if (typeof value !== "string") return false;
  // A remembered name the catalogs no longer know would be handed to every new object.
  switch (rule) {
    case "hex":
      return HEX6.test(value);
    case "motif":
      return getRunMotifById(value) !== null;
    case "pattern":
      return getMotif(value) !== null;
    case "partition":
      return parsePartitionSequence(value) === value;
    default:
      return rule.includes(value);
  }
}

/** The remembered keys of one fill type that hold a value of their kind. */
export function filterRememberedParams(fillType: PresetFillType, raw: unknown): PartialParams {
  const out: PartialParams = {};
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return out;
  const r = raw as Record<string, unknown>;
  const rules = REMEMBERED_KEYS[fillType];
  for (const key of rules.numbers) {
    const v = r[key];
    if (typeof v === "number" && Number.isFinite(v)) out[key] = v;
  }
  for (const key of rules.booleans) {
    const v = r[key];
    if (typeof v === "boolean") out[key] = v;
  }
  for (const [key, rule] of Object.entries(rules.enums)) {
    const v = r[key];
    if (enumAccepts(rule, v)) out[key] = v as string;
  }
  if (fillType === "satin") {
    // Sets remembered before the modes existed meant fixed spacing and hand-picked underlay.
    if (out.satinSpacing !== undefined && out.satinSpacingMode === undefined)
      out.satinSpacingMode = "fixed";
    const anyUnderlay =
      out.centerUnderlay !== undefined ||
      out.contourUnderlay !== undefined ||
      out.zigzagUnderlay !== undefined;
    if (anyUnderlay && out.satinUnderlayMode === undefined) out.satinUnderlayMode = "manual";
  }
  return out;
}
