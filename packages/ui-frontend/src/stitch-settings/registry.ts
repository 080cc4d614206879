import { FILL_TYPES, type FillParams, type FillType } from "./fillParams";
import { FILL_PATTERN_IDS } from "./motifs";

export { FILL_TYPES };

export type StitchSettingKind = "number" | "boolean" | "string" | "enum" | "object";
export type StitchSettingUnit = "mm" | "deg" | "pct" | "count" | "factor";
export type StitchSettingGroup =
  | "general"
  | "fabric"
  | "spacing"
  | "underlay"
  | "texture"
  | "gradient"
  | "blend"
  | "pattern"
  | "running style"
  | "motif"
  | "effects"
  | "fill stitch"
  | "stipple"
  | "curved fill"
  | "applique"
  | "corners"
  | "split"
  | "inner satin"
  | "satin guides"
  | "wide parts"
  | "column stitch";

export interface StitchSettingSpec {
  kind: StitchSettingKind;
  /** Allowed texts (enums only). */
  values?: readonly string[];
  unit?: StitchSettingUnit;
  /** Inclusive bounds of the app's own control. */
  min?: number;
  max?: number;
  integer?: true;
  /** The only permitted numbers. */
  allowed?: readonly number[];
  appliesTo: readonly FillType[];
  group: StitchSettingGroup;
  /** Still read, no longer offered. */
  deprecated?: true;
  /**
   * The value an absent key stands for, where that is one fixed value (the
   * accessors hold the rules for keys whose default depends on other keys).
   */
  defaultValue?: number | boolean | string;
}

type Extra = Omit<StitchSettingSpec, "kind" | "appliesTo" | "group" | "values">;

const T: readonly FillType[] = ["tatami"];
const R: readonly FillType[] = ["running"];
const S: readonly FillType[] = ["satin"];
const TR: readonly FillType[] = ["tatami", "running"];
const TS: readonly FillType[] = ["tatami", "satin"];
const TRS: readonly FillType[] = FILL_TYPES;

const nm = (
  group: StitchSettingGroup,
  appliesTo: readonly FillType[],
  extra: Extra = {},
): StitchSettingSpec => ({
  kind: "number",
  appliesTo,
  group,
  ...extra,
});
const bo = (
  group: StitchSettingGroup,
  appliesTo: readonly FillType[],
  extra: Extra = {},
): StitchSettingSpec => ({
  kind: "boolean",
  appliesTo,
  group,
  ...extra,
});
const st = (
  group: StitchSettingGroup,
  appliesTo: readonly FillType[],
  extra: Extra = {},
): StitchSettingSpec => ({
  kind: "string",
  appliesTo,
  group,
  ...extra,
});
const ob = (
  group: StitchSettingGroup,
  appliesTo: readonly FillType[],
  extra: Extra = {},
): StitchSettingSpec => ({
  kind: "object",
  appliesTo,
  group,
  ...extra,
});
const en = (
  group: StitchSettingGroup,
  appliesTo: readonly FillType[],
  values: readonly string[],
  extra: Extra = {},
): StitchSettingSpec => ({ kind: "enum", values, appliesTo, group, ...extra });

/** Every stitch setting a vector object may carry, by key. */
export const stitchSettingSpecs: Readonly<Record<string, StitchSettingSpec>> = Object.freeze({
  fillType: en("general", TRS, ["tatami", "running", "satin"]),
  entryPoint: ob("general", TRS),
  exitPoint: ob("general", TRS),
  textConnection: en("general", TRS, ["auto", "connected", "jump", "trim"], {
    defaultValue: "auto",
  }),
  pathConnection: en("general", R, ["trim", "jump"]),
  angle: nm("general", T, { unit: "deg", min: -360, max: 360, defaultValue: 15 }),
  satinWidth: nm("general", S, { unit: "mm", min: 0.2, defaultValue: 3 }),
  satinBorder: en("general", S, ["satin", "zigzag", "estitch", "square"], {
    defaultValue: "satin",
  }),
  satinZigzag: bo("general", S, { deprecated: true, defaultValue: false }),
  satinEStitchRuns: nm("general", S, { integer: true, min: 1 }),
  clampWidthToCurvature: bo("general", S, { deprecated: true }),
  satinEntryExitStitchLength: nm("general", S, { unit: "mm", min: 0.1 }),
  satinSeamOverlap: nm("general", S, { unit: "mm", min: 0 }),
  pullCompensation: nm("fabric", TS, { unit: "mm", min: 0 }),
  tatamiExpand: nm("fabric", T, { unit: "mm" }),
  tatamiPullCompensation: nm("fabric", T, { unit: "mm" }),
  tatamiPullCompensationPct: nm("fabric", T, { unit: "pct" }),
  satinPullCompensationPct: nm("fabric", S, { unit: "pct", min: 0 }),
  rowSpacing: nm("spacing", T, { unit: "mm", min: 0.05, defaultValue: 0.25 }),
  stitchLength: nm("spacing", TR, { unit: "mm", min: 0.5 }),
  staggers: nm("spacing", T, { integer: true, min: 1 }),
  tatamiMinStitchLength: nm("spacing", T, { unit: "mm", min: 0, defaultValue: 0.4 }),
  tatamiBackstitch: en("spacing", T, ["borderline", "standard", "diagonal"]),
  tatamiEndRowSpacing: nm("spacing", T, { unit: "mm", min: 0.05 }),
  tatamiSkipLast: bo("spacing", T),
  tatamiUnderpath: bo("spacing", T),
  satinSpacing: nm("spacing", S, { unit: "mm", min: 0.1, defaultValue: 0.4 }),
  satinSpacingMode: en("spacing", S, ["auto", "fixed"], { defaultValue: "auto" }),
  satinAutoSpacingPct: nm("spacing", S, { unit: "pct", min: 50, max: 200, defaultValue: 100 }),
  shortStitchInset: nm("spacing", S, { unit: "mm", min: 0, defaultValue: 0.25 }),
  satinShortStitchDistance: nm("spacing", S, { unit: "mm", min: 0 }),
  fillUnderlay: bo("underlay", T),
  fillUnderlayRowSpacing: nm("underlay", T, { unit: "mm", min: 0.05, defaultValue: 2.5 }),
  fillUnderlayMaxStitchLength: nm("underlay", T, { unit: "mm", min: 0.5 }),
  fillUnderlayInset: nm("underlay", T, { unit: "mm", min: 0, defaultValue: 0.5 }),
  fillUnderlayStyle: en("underlay", T, ["single", "double"]),
  fillUnderlayEdgeRun: bo("underlay", T),
  fillUnderlayEdgeRunStitchLength: nm("underlay", T, { unit: "mm", min: 0.5 }),
  tatamiFillUnderlaySkipLast: bo("underlay", T),
  tatamiUnderlayUnderpath: bo("underlay", T),
  satinUnderlayMode: en("underlay", S, ["auto", "manual"], { defaultValue: "auto" }),
  satinUnderlayBands: en("underlay", S, ["standard", "stretch"]),
  centerUnderlay: bo("underlay", S, { defaultValue: false }),
  centerUnderlaySpacing: nm("underlay", S, { unit: "mm", min: 0.1 }),
  centerUnderlayRepeats: nm("underlay", S, { integer: true, min: 1 }),
  contourUnderlay: bo("underlay", S, { defaultValue: false }),
  contourUnderlaySpacing: nm("underlay", S, { unit: "mm", min: 0.1 }),
  contourUnderlayInset: nm("underlay", S, { unit: "mm", min: 0, defaultValue: 0.4 }),
  zigzagUnderlay: bo("underlay", S, { defaultValue: false }),
  zigzagUnderlaySpacing: nm("underlay", S, { unit: "mm", min: 0.1 }),
  zigzagUnderlayInset: nm("underlay", S, { unit: "mm", min: 0 }),
  tatamiRandomFactorPct: nm("texture", T, { unit: "pct", min: 0, max: 100, defaultValue: 0 }),
  tatamiRandomSeed: nm("texture", T, { integer: true, min: 0 }),
  tatamiOffsetA: nm("texture", T, { min: 0, max: 1 }),
  tatamiOffsetB: nm("texture", T, { min: 0, max: 1 }),
  tatamiPartition: st("texture", T),
  tatamiPartitionAngle: nm("texture", T, { unit: "deg", min: -80, max: 80, defaultValue: 0 }),
  tatamiGradient: bo("gradient", T, { defaultValue: false }),
  tatamiGradientDenseMm: nm("gradient", T, { unit: "mm", min: 0.05, defaultValue: 0.4 }),
  tatamiGradientOpenMm: nm("gradient", T, { unit: "mm", min: 0.05, defaultValue: 2 }),
  tatamiGradientReverse: bo("gradient", T, { defaultValue: false }),
  tatamiGradientProfile: en(
    "gradient",
    T,
    ["even", "early", "late", "solidEnds", "solidMiddle", "ripples"],
    { defaultValue: "even" },
  ),
  tatamiGradientRipples: nm("gradient", T, {
    integer: true,
    min: 1,
    max: 10,
    defaultValue: 3,
  }),
  tatamiGradientUnderlay: bo("gradient", T, { defaultValue: false }),
  tatamiGradientUnderlaySpacingMm: nm("gradient", T, { unit: "mm", min: 0.05 }),
  tatamiGradientUnderlayAngleDeg: nm("gradient", T, {
    unit: "deg",
    min: -180,
    max: 180,
    defaultValue: 90,
  }),
  tatamiGradientUnderlayInsetMm: nm("gradient", T, { unit: "mm", min: 0, defaultValue: 0.8 }),
  tatamiGradientUnderlayReach: nm("gradient", T, { min: 0, max: 1 }),
  tatamiBlendColor: st("blend", T),
  tatamiBlendColorName: st("blend", T),
  tatamiPattern: en("pattern", T, FILL_PATTERN_IDS),
  tatamiPatternSizeMm: nm("pattern", T, { unit: "mm", min: 0.5 }),
  tatamiPatternGapXMm: nm("pattern", T, { unit: "mm", min: 0 }),
  tatamiPatternGapYMm: nm("pattern", T, { unit: "mm", min: 0 }),
  tatamiPatternPhaseX: nm("pattern", T, { min: 0, max: 1, defaultValue: 0 }),
  tatamiPatternPhaseY: nm("pattern", T, { min: 0, max: 1, defaultValue: 0 }),
  tatamiPatternInteriorMm: nm("pattern", T, { unit: "mm", min: 0.1, max: 12.1 }),
  tatamiPatternOrientationDeg: nm("pattern", T, { unit: "deg", min: -180, max: 180 }),
  tatamiPatternPitchMm: nm("pattern", T, { unit: "mm", deprecated: true }),
  tatamiPatternScale: nm("pattern", T, { unit: "factor", deprecated: true, defaultValue: 1 }),
  tatamiPatternGapMm: nm("pattern", T, { unit: "mm", deprecated: true }),
  runStitchLength: nm("running style", TRS, { unit: "mm", min: 0.1 }),
  beanRepeats: nm("running style", TR, { integer: true, min: 1 }),
  runPasses: nm("running style", R, {
    integer: true,
    min: 1,
    max: 100,
    defaultValue: 1,
  }),
  runTolerance: nm("running style", R, { unit: "mm", min: 0 }),
  runMinCornerAngle: nm("running style", R, { unit: "deg", min: 0 }),
  runRandomize: bo("running style", R),
  runRandomSeed: nm("running style", R, { integer: true, min: 0 }),
  runRandomSigma: nm("running style", R, { min: 0 }),
  runMinStitchLength: nm("running style", R, { unit: "mm", min: 0, max: 5 }),
  runStyle: en("running style", TR, ["sculpture", "backstitch", "stemstitch", "motif"]),
  runSculptureAMm: nm("running style", TR, { unit: "mm", min: 0.1, defaultValue: 2.5 }),
  runSculptureBMm: nm("running style", TR, { unit: "mm", min: 0.1, defaultValue: 1.5 }),
  runSculptureACount: nm("running style", TR, {
    integer: true,
    min: 1,
    max: 9,
    defaultValue: 3,
  }),
  runSculptureBCount: nm("running style", TR, {
    integer: true,
    min: 1,
    max: 9,
    defaultValue: 1,
  }),
  runBackstitchStrokes: nm("running style", TR, {
    integer: true,
    allowed: [3, 5],
    defaultValue: 3,
  }),
  runBackstitchThicknessMm: nm("running style", TR, {
    unit: "mm",
    min: 0,
    max: 2,
    defaultValue: 0.2,
  }),
  runBackstitchOverlapPct: nm("running style", TR, {
    unit: "pct",
    integer: true,
    min: 0,
    max: 90,
    defaultValue: 50,
  }),
  runStemThicknessMm: nm("running style", TR, { unit: "mm", min: 0.1, max: 10, defaultValue: 1.5 }),
  runStemSpacingMm: nm("running style", TR, { unit: "mm", min: 0.3, max: 10, defaultValue: 1.2 }),
  runStemStrokes: nm("running style", TR, {
    integer: true,
    allowed: [1, 3],
    defaultValue: 1,
  }),
  runMotif: st("motif", R, { defaultValue: "heart" }),
  runMotifSizeMm: nm("motif", R, { unit: "mm", min: 0.5 }),
  runMotifGapMm: nm("motif", R, { unit: "mm", min: 0 }),
  runMotifMirror: bo("motif", R, { defaultValue: false }),
  runMotifOmitFirst: bo("motif", R, { defaultValue: false }),
  runMotifOmitLast: bo("motif", R, { defaultValue: false }),
  runMotifFit: bo("motif", R),
  motifFillMotif: st("motif", T, { defaultValue: "heart" }),
  motifFillSizeMm: nm("motif", T, { unit: "mm", min: 0.5 }),
  motifFillColumnSpacingMm: nm("motif", T, { unit: "mm", min: 0.1 }),
  motifFillRowSpacingMm: nm("motif", T, { unit: "mm", min: 0.1 }),
  motifFillRowOffsetMm: nm("motif", T, { unit: "mm", min: -100, max: 100 }),
  motifFillRotationDeg: nm("motif", T, { unit: "deg", min: -360, max: 360 }),
  motifFillScaleToGrid: bo("motif", T, { defaultValue: false }),
  motifFillAtEdge: en("motif", T, ["whole", "omit"]),
  motifColumnMotif: st("motif", S, { defaultValue: "heart" }),
  motifColumnSizing: en("motif", S, ["fixed"]),
  motifColumnSizeXPct: nm("motif", S, { unit: "pct", min: 1, max: 1000, defaultValue: 100 }),
  motifColumnSpacingPct: nm("motif", S, { unit: "pct", min: 0, max: 1000, defaultValue: 100 }),
  motifColumnSizeXMm: nm("motif", S, { unit: "mm", min: 0, max: 100 }),
  motifColumnSpacingMm: nm("motif", S, { unit: "mm", min: 0, max: 100 }),
  motifColumnMirror: bo("motif", S, { defaultValue: false }),
  motifColumnFit: bo("motif", S),
  runHandStitch: bo("effects", TRS, { defaultValue: false }),
  runHandLength: nm("effects", TRS, { integer: true, min: 0, max: 5, defaultValue: 3 }),
  runHandAngle: nm("effects", TRS, { integer: true, min: 0, max: 5, defaultValue: 3 }),
  runHandCount: nm("effects", TRS, {
    integer: true,
    allowed: [1, 3, 5],
    defaultValue: 1,
  }),
  runHandRandom: nm("effects", TRS, { integer: true, min: 0, max: 5, defaultValue: 0 }),
  runHandVariant: nm("effects", TRS, { integer: true, min: 1, max: 10, defaultValue: 1 }),
  satinCount: nm("effects", S, { integer: true, min: 1, max: 10, defaultValue: 1 }),
  satinRaisedLayers: nm("effects", S, {
    integer: true,
    min: 1,
    max: 6,
    defaultValue: 1,
  }),
  satinJaggedSide: en("effects", S, ["off", "left", "right", "both"], { defaultValue: "off" }),
  satinJaggedRoughness: nm("effects", S, { integer: true, min: 1, max: 10, defaultValue: 5 }),
  satinJaggedRangeMm: nm("effects", S, { unit: "mm", min: 0.1, defaultValue: 1 }),
  satinJaggedSeed: nm("effects", S, { integer: true, min: 0, defaultValue: 0 }),
  fillStitch: en("fill stitch", T, [
    "stipple",
    "spiral",
    "offset",
    "maze",
    "radial",
    "applique",
    "motif",
  ]),
  stippleLoopSpacing: nm("stipple", T, { unit: "mm", min: 0.5, max: 20 }),
  stippleRunLength: nm("stipple", T, { unit: "mm", min: 0.2, max: 5 }),
  stippleInset: nm("stipple", T, { unit: "mm", min: 0, max: 10, defaultValue: 1 }),
  stippleJitterPct: nm("stipple", T, {
    unit: "pct",
    integer: true,
    min: 0,
    max: 45,
    defaultValue: 30,
  }),
  stippleSeed: nm("stipple", T, { integer: true, min: 0 }),
  curvedSpacing: nm("curved fill", T, { unit: "mm", min: 0.3, max: 20 }),
  curvedSequence: en("curved fill", T, ["insideOut"]),
  curvedRunLength: nm("curved fill", T, { unit: "mm", min: 0.3, max: 10 }),
  mazeSmoothing: nm("curved fill", T, { min: 0, max: 1, defaultValue: 0 }),
  mazeDirection: en("curved fill", T, ["counterclockwise", "clockwise"]),
  fillCentre: ob("curved fill", T),
  offsetInset: nm("curved fill", T, { unit: "mm", min: 0, max: 10, defaultValue: 0 }),
  radialHoleRadius: nm("curved fill", T, { unit: "mm", min: 0, max: 50, defaultValue: 1 }),
  radialSpacing: nm("curved fill", T, { unit: "mm", min: 0.1, max: 5 }),
  radialSplitLength: nm("curved fill", T, { unit: "mm", min: 0, max: 20, defaultValue: 7 }),
  appliqueFabricColor: st("applique", T, { defaultValue: "#d9cfbd" }),
  appliqueCutting: en("applique", T, ["preCut"]),
  appliqueGuideOffsetMm: nm("applique", T, { unit: "mm", min: -5, max: 5, defaultValue: 0 }),
  appliqueTack: en("applique", T, ["run", "zigzag", "estitch", "none"], { defaultValue: "zigzag" }),
  appliqueTackWidthMm: nm("applique", T, { unit: "mm", min: 0.3, max: 10, defaultValue: 2 }),
  appliqueTackSpacingMm: nm("applique", T, { unit: "mm", min: 0.3, max: 10, defaultValue: 2 }),
  appliqueCover: en("applique", T, ["satin", "zigzag", "estitch", "none"], {
    defaultValue: "satin",
  }),
  appliqueCoverWidthMm: nm("applique", T, { unit: "mm", min: 0.5, max: 10, defaultValue: 3 }),
  appliqueCoverSpacingMm: nm("applique", T, { unit: "mm", min: 0.1, max: 5, defaultValue: 0.4 }),
  appliqueCoverOffsetMm: nm("applique", T, { unit: "mm", min: -5, max: 5, defaultValue: 0 }),
  appliqueCornerMethod: en("applique", T, ["none", "miter", "cap", "lap", "round"], {
    defaultValue: "miter",
  }),
  satinCornerMethod: en("corners", S, ["none", "miter", "cap", "lap", "round"], {
    defaultValue: "none",
  }),
  satinCornerStyle: en("corners", S, ["miter", "bevel", "round"], {
    deprecated: true,
    defaultValue: "miter",
  }),
  satinEnds: en("corners", S, ["flat", "round", "square"]),
  satinMaxStitchLength: nm("split", S, { unit: "mm", min: 0.5 }),
  satinSplitMethod: en("split", S, ["default", "simple", "staggered"]),
  satinMinStitchLength: nm("split", S, { unit: "mm", min: 0 }),
  satinSplitStaggers: nm("split", S, { integer: true, min: 1 }),
  satinRandomizeSplits: bo("split", S, { defaultValue: false }),
  satinRandomSeed: nm("split", S, { integer: true, min: 0 }),
  satinSplitJitter: nm("split", S, { min: 0 }),
  flexiSplitPattern: st("split", S),
  flexiSplitLayout: en("split", S, ["singleLineScaled", "rows", "rowsScaled"]),
  flexiSplitSizeXMm: nm("split", S, { unit: "mm", min: 0.5, max: 100 }),
  flexiSplitSizeYMm: nm("split", S, { unit: "mm", min: 0.5, max: 100 }),
  flexiSplitIndentMm: nm("split", S, { unit: "mm", min: 0, max: 100, defaultValue: 0 }),
  flexiSplitColumnSpacingMm: nm("split", S, { unit: "mm", max: 50 }),
  flexiSplitColumnOffsetPct: nm("split", S, { unit: "pct", min: 0, max: 100, defaultValue: 0 }),
  flexiSplitRowSpacingMm: nm("split", S, { unit: "mm", max: 50 }),
  flexiSplitRowOffsetPct: nm("split", S, { unit: "pct", min: 0, max: 100 }),
  satinFill: en("inner satin", S, ["contour", "inner"], { defaultValue: "contour" }),
  satinPartOverlap: nm("inner satin", S, { unit: "mm", min: 0, max: 2, defaultValue: 0.3 }),
  satinAngle: nm("inner satin", S, { unit: "deg", min: -360, max: 360 }),
  satinGuides: ob("satin guides", S),
  satinWideTatami: bo("wide parts", S, { defaultValue: true }),
  satinTatamiWidthMm: nm("wide parts", S, { unit: "mm", min: 4, max: 40, defaultValue: 10 }),
  satinColumnStitch: en("column stitch", S, ["contour", "motif"]),
  contourSpacing: nm("column stitch", S, { unit: "mm", min: 0.3, max: 10, defaultValue: 2 }),
  contourStitchLength: nm("column stitch", S, { unit: "mm", min: 0.5, max: 10, defaultValue: 2.5 }),
  contourOffsetPct: nm("column stitch", S, {
    unit: "pct",
    integer: true,
    min: 0,
    max: 100,
    defaultValue: 50,
  }),
  contourVaryLength: bo("column stitch", S, { defaultValue: false }),
  contourEvenDensity: bo("column stitch", S, { defaultValue: false }),
});

export const STITCH_SETTING_KEYS: ReadonlySet<string> = new Set(Object.keys(stitchSettingSpecs));

const hasOwn = (o: object, key: string): boolean => Object.prototype.hasOwnProperty.call(o, key);

/** The definition of a key, or undefined; inherited object members are never settings. */
export function getStitchSettingSpec(key: string): StitchSettingSpec | undefined {
  return hasOwn(stitchSettingSpecs, key) ? stitchSettingSpecs[key] : undefined;
}

/** Null when the value is acceptable for the key, else a message for the user, script or agent. */
export function validateStitchSetting(key: string, value: unknown): string | null {
  const spec = getStitchSettingSpec(key);
  if (!spec) return `no stitch setting named ${key}`;
  // Null deletes a key, except the stitch type every object must keep.
  if (value === null && key !== "fillType") return null;
  switch (spec.kind) {
    case "number": {
      if (typeof value !== "number" || !Number.isFinite(value)) {
        return `${key} is a number${spec.unit ? ` (${spec.unit})` : ""}`;
      }
      if (spec.integer && !Number.isInteger(value)) return `${key} is a whole number`;
      if (spec.allowed && !spec.allowed.includes(value))
        return `${key} is one of ${spec.allowed.join(", ")}`;
      if (spec.min !== undefined && value < spec.min) {
        return `${key} ${value} is below ${spec.min}, the lowest the app's control takes`;
      }
      if (spec.max !== undefined && value > spec.max) {
        return `${key} ${value} is above ${spec.max}, the highest the app's control takes`;
      }
      return null;
    }
    case "boolean":
      return typeof value === "boolean" ? null : `${key} is true or false`;
    case "enum": {
      const values = spec.values ?? [];
      return typeof value === "string" && values.includes(value)
        ? null
        : `${key} is one of ${values.map((v) => JSON.stringify(v)).join(", ")}`;
    }
    case "string":
      return typeof value === "string" ? null : `${key} is a string`;
    case "object":
      return typeof value === "object" ? null : `${key} is an object or a list`;
  }
}

/** A short description of a setting's values for agents and scripts, e.g. "number mm 0.05..". */
export function describeStitchSetting(spec: StitchSettingSpec): string {
  let text: string;
  if (spec.kind === "enum") {
    text = `enum ${(spec.values ?? []).join("|")}`;
  } else if (spec.kind === "number") {
    const parts = ["number"];
    if (spec.unit) parts.push(spec.unit);
    if (spec.integer) parts.push("integer");
    if (spec.allowed) parts.push(spec.allowed.join("|"));
    else if (spec.min !== undefined || spec.max !== undefined)
      parts.push(`${spec.min ?? ""}..${spec.max ?? ""}`);
    text = parts.join(" ");
  } else {
    text = spec.kind;
  }
  return spec.deprecated ? `${text} deprecated` : text;
}

/** Keys of `params` that are set but have no effect for the fill type. */
export function keysNotApplying(
  params: Partial<FillParams> | Record<string, unknown>,
  fillType: FillType,
): string[] {
  const out: string[] = [];
  for (const key of Object.keys(params)) {
    const value = (params as Record<string, unknown>)[key];
    if (value === null || value === undefined) continue;
    const spec = getStitchSettingSpec(key);
    if (spec && !spec.appliesTo.includes(fillType)) out.push(key);
  }
  return out;
}
