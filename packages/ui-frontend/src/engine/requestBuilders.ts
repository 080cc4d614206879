// Stitch settings → the engine's config records. A field is sent only when its rule says so,
// so the engine applies its own default otherwise. Angles the engine measures the other way
// round are negated here, and percentages the engine takes as factors are divided here, once.
import type { FillParams, SettingPoint } from "../stitch-settings/fillParams";
import {
  getFillStitch,
  getFillUnderlayInset,
  getFillUnderlayRowSpacing,
  getMazeDirection,
  getMazeSmoothing,
  getRunStitchLength,
  getRunStyle,
  getSatinBorder,
  getSatinColumnStitch,
  getSatinSpacingMode,
  getSatinUnderlayMode,
  getStaggerOffsets,
  getTatamiMinStitchLength,
  getTatamiPartition,
  getTatamiRandomPct,
  type RunStyle,
  CURVED_FILL_RUN_STYLES,
  STIPPLE_RUN_STYLES,
} from "../stitch-settings/accessors";
import {
  getGradientDenseSpacing,
  getGradientOpenSpacing,
  getGradientUnderlay,
  gradientProfileAndDirection,
  hasGradientBlend,
  underlayCoverSpacing,
  DEFAULT_UNDERLAY_COVER_SPACING_MM,
  type GradientCurve,
} from "../stitch-settings/gradient";
import {
  defaultTilingAngle,
  getMotif,
  getTatamiPatternGap,
  getTatamiPatternSize,
} from "../stitch-settings/motifs";
import {
  flexiSplitEnabled,
  getFlexiSplitLayout,
  isRowsLayout,
} from "../stitch-settings/flexiSplit";

export type WireRecord = Record<string, unknown>;

const num = (v: unknown): number | undefined =>
  typeof v === "number" && Number.isFinite(v) ? v : undefined;
const str = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);
const bool = (v: unknown): boolean | undefined => (typeof v === "boolean" ? v : undefined);

/** max(1, round(x)) for a finite x, else 1. */
const r1 = (x: unknown): number => {
  const n = num(x);
  return n === undefined ? 1 : Math.max(1, Math.round(n));
};
/** round(x) clamped to 0..5 for a finite x, else 0. */
const r05 = (x: unknown): number => {
  const n = num(x);
  return n === undefined ? 0 : Math.min(5, Math.max(0, Math.round(n)));
};

/** Negation that keeps 0 as 0 rather than −0, which the engine would echo. */
const neg = (x: number): number => (x === 0 ? 0 : -x);

const asPair = (p: unknown): [number, number] | undefined => {
  const q = p as SettingPoint | null | undefined;
  return q && num(q.x) !== undefined && num(q.y) !== undefined ? [q.x, q.y] : undefined;
};

function put(rec: WireRecord, key: string, value: unknown): void {
  if (value !== undefined) rec[key] = value;
}

function putEntryExit(rec: WireRecord, p: FillParams): void {
  put(rec, "entryPoint", asPair(p.entryPoint));
  put(rec, "exitPoint", asPair(p.exitPoint));
}

// ---- running ----

export function buildHandStitch(p: FillParams): { handStitch: WireRecord } | undefined {
  if (p.runHandStitch !== true) return undefined;
  return {
    handStitch: {
      length: r05(p.runHandLength ?? 3),
      angle: r05(p.runHandAngle ?? 3),
      count: r1(p.runHandCount ?? 1),
      random: r05(p.runHandRandom ?? 0),
      seed: r1(p.runHandVariant ?? 1),
    },
  };
}

function runStyleRecord(p: FillParams, style: RunStyle): WireRecord {
  switch (style) {
    case "motif": {
      const motif: WireRecord = { name: str(p.runMotif) ?? "heart" };
      put(motif, "sizeMm", num(p.runMotifSizeMm));
      put(motif, "gapMm", num(p.runMotifGapMm));
      if (p.runMotifMirror === true) motif.mirror = true;
      if (p.runMotifOmitFirst === true) motif.omitFirst = true;
      if (p.runMotifOmitLast === true) motif.omitLast = true;
      put(motif, "fit", bool(p.runMotifFit));
      return { motif };
    }
    case "sculpture":
      return {
        sculpture: {
          aMm: num(p.runSculptureAMm) ?? 2.5,
          bMm: num(p.runSculptureBMm) ?? 1.5,
          aCount: r1(p.runSculptureACount ?? 3),
          bCount: r1(p.runSculptureBCount ?? 1),
        },
      };
    case "backstitch":
      return {
        backstitch: {
          strokes: r1(p.runBackstitchStrokes ?? 3),
          thicknessMm: num(p.runBackstitchThicknessMm) ?? 0.2,
          overlap: (num(p.runBackstitchOverlapPct) ?? 50) / 100,
        },
      };
    case "stemstitch":
      return {
        stemstitch: {
          thicknessMm: num(p.runStemThicknessMm) ?? 1.5,
          spacingMm: num(p.runStemSpacingMm) ?? 1.2,
          overlap: 0.5,
          strokes: r1(p.runStemStrokes ?? 1),
        },
      };
    default:
      return {};
  }
}

export function buildRunStyle(p: FillParams): WireRecord {
  return runStyleRecord(p, getRunStyle(p));
}

export function buildRunningConfig(
  p: FillParams,
  stitchLengthMm: number,
  anchorIndices?: readonly number[],
): WireRecord {
  const style = getRunStyle(p);
  const cfg: WireRecord = { stitchLengthMm };
  if (anchorIndices && anchorIndices.length > 0) cfg.anchorVertices = [...anchorIndices];
  cfg.beanRepeats = style === "motif" ? 0 : (num(p.beanRepeats) ?? 0);
  putEntryExit(cfg, p);
  const passes = num(p.runPasses);
  if (passes !== undefined && passes !== 1) cfg.passes = passes;
  put(cfg, "toleranceMm", num(p.runTolerance));
  put(cfg, "minCornerAngleDeg", num(p.runMinCornerAngle));
  put(cfg, "randomize", bool(p.runRandomize));
  if (p.runRandomize === true) {
    const seed = p.runRandomSeed;
    if (typeof seed === "number" || typeof seed === "bigint") cfg.randomSeed = seed;
    put(cfg, "randomSigma", num(p.runRandomSigma));
  }
  const minLen = num(p.runMinStitchLength);
  if (minLen !== undefined && minLen > 0) cfg.minStitchLengthMm = minLen;
  Object.assign(cfg, runStyleRecord(p, style));
  if (style !== "motif") Object.assign(cfg, buildHandStitch(p));
  return cfg;
}

/** The `run` sub-record of the fill kinds, or undefined when it would be empty. */
export function buildRunSubConfig(
  p: FillParams,
  stitchLengthMm: number | undefined,
  allowed: readonly RunStyle[],
): WireRecord | undefined {
  const s = getRunStyle(p);
  const used = allowed.includes(s) ? s : "run";
  const run: WireRecord = {};
  if (stitchLengthMm !== undefined && stitchLengthMm > 0) run.stitchLengthMm = stitchLengthMm;
  if (used === "triple") run.beanRepeats = num(p.beanRepeats) ?? 0;
  if (used === s) Object.assign(run, runStyleRecord(p, s));
  Object.assign(run, buildHandStitch(p));
  return Object.keys(run).length > 0 ? run : undefined;
}

// ---- fill stitches ----

export function buildMotifFill(p: FillParams): WireRecord {
  const motif: WireRecord = { name: str(p.motifFillMotif) ?? "heart" };
  put(motif, "sizeMm", num(p.motifFillSizeMm));
  put(motif, "columnSpacingMm", num(p.motifFillColumnSpacingMm));
  put(motif, "rowSpacingMm", num(p.motifFillRowSpacingMm));
  put(motif, "rowOffsetMm", num(p.motifFillRowOffsetMm));
  put(motif, "rotationDeg", num(p.motifFillRotationDeg));
  if (p.motifFillScaleToGrid === true) motif.scaleToGrid = true;
  if (p.motifFillAtEdge === "whole" || p.motifFillAtEdge === "omit")
    motif.atEdge = p.motifFillAtEdge;
  return motif;
}

export function buildAppliqueOptions(p: FillParams): WireRecord {
  const o: WireRecord = {};
  if (p.appliqueCutting === "preCut") o.preCut = true;
  put(o, "guideOffsetMm", num(p.appliqueGuideOffsetMm));
  put(o, "tackWidthMm", num(p.appliqueTackWidthMm));
  put(o, "tackSpacingMm", num(p.appliqueTackSpacingMm));
  put(o, "coverWidthMm", num(p.appliqueCoverWidthMm));
  put(o, "coverSpacingMm", num(p.appliqueCoverSpacingMm));
  put(o, "coverOffsetMm", num(p.appliqueCoverOffsetMm));
  put(o, "tack", str(p.appliqueTack));
  put(o, "cover", str(p.appliqueCover));
  put(o, "cornerMethod", str(p.appliqueCornerMethod));
  return o;
}

export function buildStippleConfig(
  p: FillParams,
  common: WireRecord,
  wrap: WireRecord,
): WireRecord {
  const cfg: WireRecord = { kind: "stipple", ...wrap, ...common };
  put(cfg, "loopSpacingMm", num(p.stippleLoopSpacing));
  put(cfg, "insetMm", num(p.stippleInset));
  const jitter = num(p.stippleJitterPct);
  if (jitter !== undefined) cfg.jitter = Math.min(45, Math.max(0, jitter)) / 100;
  const seed = num(p.stippleSeed);
  if (seed !== undefined) cfg.seed = Math.max(0, Math.round(seed));
  return cfg;
}

export function buildFillStitchConfig(p: FillParams): WireRecord {
  const common: WireRecord = {};
  putEntryExit(common, p);
  const centre: WireRecord = {};
  put(centre, "centre", asPair(p.fillCentre));
  const sequence: WireRecord = p.curvedSequence === "insideOut" ? { sequence: "insideOut" } : {};
  const curvedRun = () => {
    const run = buildRunSubConfig(p, num(p.curvedRunLength), CURVED_FILL_RUN_STYLES);
    return run ? { run } : {};
  };
  const spacing = (v: unknown): WireRecord => (num(v) !== undefined ? { spacingMm: v } : {});
  switch (getFillStitch(p)) {
    case "spiral":
      return {
        kind: "spiral",
        ...curvedRun(),
        ...common,
        ...centre,
        ...sequence,
        ...spacing(p.curvedSpacing),
      };
    case "maze": {
      const cfg: WireRecord = {
        kind: "maze",
        ...curvedRun(),
        ...common,
        ...spacing(p.curvedSpacing),
      };
      const smoothing = getMazeSmoothing(p);
      if (smoothing > 0) cfg.smoothing = smoothing;
      put(cfg, "direction", getMazeDirection(p));
      return cfg;
    }
    case "offset": {
      const cfg: WireRecord = {
        kind: "offset",
        ...curvedRun(),
        ...common,
        ...sequence,
        ...spacing(p.curvedSpacing),
      };
      put(cfg, "insetMm", num(p.offsetInset));
      return cfg;
    }
    case "radial": {
      const cfg: WireRecord = { kind: "radial", ...common, ...centre };
      put(cfg, "spacingMm", num(p.radialSpacing));
      put(cfg, "holeRadiusMm", num(p.radialHoleRadius));
      put(cfg, "splitLengthMm", num(p.radialSplitLength));
      return cfg;
    }
    case "applique": {
      const cfg: WireRecord = { kind: "applique", ...common };
      const options = buildAppliqueOptions(p);
      if (Object.keys(options).length > 0) cfg.applique = options;
      return cfg;
    }
    case "motif":
      return {
        kind: "motif",
        ...common,
        run: { stitchLengthMm: getRunStitchLength(p) },
        motif: buildMotifFill(p),
      };
    case "stipple": {
      const run = buildRunSubConfig(p, num(p.stippleRunLength), STIPPLE_RUN_STYLES);
      return buildStippleConfig(p, common, run ? { run } : {});
    }
    default:
      return { kind: "tatami", ...common };
  }
}

// ---- tatami ----

function profileRecord(curve: GradientCurve): WireRecord | undefined {
  switch (curve.kind) {
    case "linear":
      return undefined;
    case "exponential":
      return { kind: "exponential", exponent: curve.exponent };
    case "convex":
      return { kind: "convex" };
    case "wave":
      return { kind: "wave", cycles: curve.cycles };
    case "custom":
      return { kind: "custom", samples: [...curve.samples] };
  }
}

function buildGradient(p: FillParams): WireRecord {
  const dense = getGradientDenseSpacing(p);
  const open = getGradientOpenSpacing(p);
  const { curve, reverse } = gradientProfileAndDirection(p);
  const g: WireRecord = { denseMm: dense, openMm: open, reverse };
  put(g, "profile", profileRecord(curve));
  const underlay = p.tatamiGradientUnderlay === true;
  g.underlay = underlay;
  if (underlay) {
    const u = getGradientUnderlay(p);
    g.underlayRowSpacingMm = Math.max(u.rowSpacingMm, 0.05);
    g.underlayAngleOffsetDeg = neg(u.angleDeg);
    g.underlayInsetMm = Math.max(u.insetMm, 0);
    g.underlayCoverSpacingMm =
      u.reach === null || hasGradientBlend(p)
        ? DEFAULT_UNDERLAY_COVER_SPACING_MM
        : underlayCoverSpacing(dense, open, u.reach, curve);
  }
  return g;
}

export function buildTatamiExtras(p: FillParams): WireRecord {
  const x: WireRecord = {};
  const partition = getTatamiPartition(p);
  if (partition) x.partition = { sequence: partition.sequence, angleDeg: neg(partition.angleDeg) };
  Object.assign(x, buildHandStitch(p));
  const pct = getTatamiRandomPct(p);
  if (pct > 0) {
    x.randomFactor = Math.min(1, pct / 100);
    put(x, "randomSeed", num(p.tatamiRandomSeed));
  }
  put(x, "staggerOffsets", getStaggerOffsets(p));
  return x;
}

export function buildTatamiConfig(p: FillParams): WireRecord {
  const cfg: WireRecord = {
    angleDeg: neg(num(p.angle) ?? 15),
    rowSpacingMm: num(p.rowSpacing) ?? 0.25,
  };
  put(cfg, "maxStitchLengthMm", num(p.stitchLength));
  put(cfg, "staggers", num(p.staggers));
  putEntryExit(cfg, p);
  put(cfg, "fillUnderlay", bool(p.fillUnderlay));
  cfg.fillUnderlayRowSpacingMm = getFillUnderlayRowSpacing(p);
  put(cfg, "fillUnderlayMaxStitchLengthMm", num(p.fillUnderlayMaxStitchLength));
  cfg.fillUnderlayInsetMm = getFillUnderlayInset(p);
  cfg.minStitchLengthMm = getTatamiMinStitchLength(p);
  put(cfg, "fillUnderlayStyle", str(p.fillUnderlayStyle));
  put(cfg, "fillUnderlayEdgeRun", bool(p.fillUnderlayEdgeRun));
  if (p.fillUnderlayEdgeRun === true)
    put(cfg, "fillUnderlayEdgeRunStitchLengthMm", num(p.fillUnderlayEdgeRunStitchLength));
  put(cfg, "backstitch", str(p.tatamiBackstitch));
  Object.assign(cfg, buildTatamiExtras(p));
  put(cfg, "pullCompensationMm", num(p.pullCompensation));
  put(cfg, "tatamiPullCompensationMm", num(p.tatamiPullCompensation));
  put(cfg, "expandMm", num(p.tatamiExpand));
  // A percentage on the engine's side too (unlike the satin's factor).
  put(cfg, "tatamiPullCompensationPct", num(p.tatamiPullCompensationPct));
  put(cfg, "endRowSpacingMm", num(p.tatamiEndRowSpacing));
  put(cfg, "skipLast", bool(p.tatamiSkipLast));
  put(cfg, "underpath", bool(p.tatamiUnderpath));
  put(cfg, "fillUnderlaySkipLast", bool(p.tatamiFillUnderlaySkipLast));
  put(cfg, "underlayUnderpath", bool(p.tatamiUnderlayUnderpath));
  const patternId = str(p.tatamiPattern);
  const pattern = patternId ? getMotif(patternId) : null;
  if (patternId && pattern) {
    cfg.pattern = patternId;
    put(cfg, "patternSizeMm", getTatamiPatternSize(p, pattern) ?? undefined);
    put(cfg, "patternGapMm", getTatamiPatternGap(p, pattern) ?? undefined);
    const px = num(p.tatamiPatternPhaseX);
    const py = num(p.tatamiPatternPhaseY);
    if (px !== undefined || py !== undefined) cfg.patternPhase = [px ?? 0, neg(py ?? 0)];
    put(cfg, "patternInteriorMm", num(p.tatamiPatternInteriorMm));
    cfg.patternOrientationDeg = num(p.tatamiPatternOrientationDeg) ?? defaultTilingAngle(patternId);
  }
  if (p.tatamiGradient === true) cfg.gradient = buildGradient(p);
  return cfg;
}

// ---- satin ----

export function buildContourColumn(p: FillParams): WireRecord | undefined {
  if (getSatinColumnStitch(p) !== "contour") return undefined;
  const c: WireRecord = {};
  put(c, "spacingMm", num(p.contourSpacing));
  put(c, "stitchLengthMm", num(p.contourStitchLength));
  const off = num(p.contourOffsetPct);
  if (off !== undefined) c.offsetFraction = Math.min(100, Math.max(0, off)) / 100;
  if (p.contourVaryLength === true) c.chordGapMm = 0.07;
  if (p.contourEvenDensity === true) c.evenDensity = true;
  return { contour: c };
}

export function buildMotifColumn(p: FillParams): WireRecord | undefined {
  if (getSatinColumnStitch(p) !== "motif") return undefined;
  const m: WireRecord = { name: str(p.motifColumnMotif) ?? "heart" };
  if (p.motifColumnSizing === "fixed") {
    m.sizing = "fixed";
    put(m, "sizeXMm", num(p.motifColumnSizeXMm));
    put(m, "spacingMm", num(p.motifColumnSpacingMm));
  } else {
    // The engine takes proportions as factors (1 = the motif's natural proportion).
    const sx = num(p.motifColumnSizeXPct);
    const sp = num(p.motifColumnSpacingPct);
    if (sx !== undefined) m.sizeXPct = sx / 100;
    if (sp !== undefined) m.spacingPct = sp / 100;
  }
  if (p.motifColumnMirror === true) m.mirror = true;
  put(m, "fit", bool(p.motifColumnFit));
  m.runStitchLengthMm = getRunStitchLength(p);
  return { motifColumn: m };
}

export function buildFlexiSplit(p: FillParams): WireRecord | undefined {
  if (!flexiSplitEnabled(p)) return undefined;
  const layout = getFlexiSplitLayout(p);
  const f: WireRecord = { pattern: p.flexiSplitPattern };
  if (layout !== "singleLine") f.layout = layout;
  put(f, "sizeXMm", num(p.flexiSplitSizeXMm));
  put(f, "sizeYMm", num(p.flexiSplitSizeYMm));
  put(f, "indentMm", num(p.flexiSplitIndentMm));
  put(f, "columnSpacingMm", num(p.flexiSplitColumnSpacingMm));
  const co = num(p.flexiSplitColumnOffsetPct);
  if (co !== undefined) f.columnOffset = co / 100;
  if (isRowsLayout(layout)) {
    put(f, "rowSpacingMm", num(p.flexiSplitRowSpacingMm));
    const ro = num(p.flexiSplitRowOffsetPct);
    if (ro !== undefined) f.rowOffset = ro / 100;
  }
  return { flexiSplit: f };
}

export function buildSatinExtras(
  p: FillParams,
  spacingMode: "auto" | "fixed",
  border: string,
): WireRecord {
  const x: WireRecord = {};
  const auto = num(p.satinAutoSpacingPct);
  if (spacingMode === "auto" && auto !== undefined) x.autoSpacingDensity = auto / 100;
  if (p.satinUnderlayBands === "stretch") x.underlayBands = "stretch";
  if (border !== "satin") x.border = border;
  if (border === "estitch") put(x, "eStitchRuns", num(p.satinEStitchRuns));
  const count = num(p.satinCount);
  if (count !== undefined && count !== 1) x.satinCount = count;
  const raised = num(p.satinRaisedLayers);
  if (raised !== undefined && raised !== 1) x.raisedLayers = raised;
  Object.assign(
    x,
    buildContourColumn(p),
    buildMotifColumn(p),
    buildFlexiSplit(p),
    buildHandStitch(p),
  );
  const side = str(p.satinJaggedSide);
  if (side !== undefined && side !== "off")
    x.jaggedEdge = {
      side,
      roughness: num(p.satinJaggedRoughness) ?? 5,
      rangeMm: num(p.satinJaggedRangeMm) ?? 1,
      seed: num(p.satinJaggedSeed) ?? 0,
    };
  return x;
}

export function buildSatinConfig(p: FillParams, closed: boolean): WireRecord {
  const spacingMode = getSatinSpacingMode(p);
  const underlayMode = getSatinUnderlayMode(p);
  const cfg: WireRecord = {
    zigzagSpacingMm: num(p.satinSpacing) ?? 0.4,
    centerUnderlay: p.centerUnderlay === true,
    contourUnderlay: p.contourUnderlay === true,
    zigzagUnderlay: p.zigzagUnderlay === true,
    closed,
    spacingMode,
    underlayMode,
  };
  if (underlayMode === "manual") {
    put(cfg, "zigzagUnderlaySpacingMm", num(p.zigzagUnderlaySpacing));
    put(cfg, "zigzagUnderlayInsetMm", num(p.zigzagUnderlayInset));
    put(cfg, "centerUnderlaySpacingMm", num(p.centerUnderlaySpacing));
    put(cfg, "centerUnderlayRepeats", num(p.centerUnderlayRepeats));
    put(cfg, "contourUnderlaySpacingMm", num(p.contourUnderlaySpacing));
  }
  cfg.contourUnderlayInsetMm =
    (underlayMode === "manual" ? num(p.contourUnderlayInset) : undefined) ?? 0.4;
  put(cfg, "minStitchLengthMm", num(p.satinMinStitchLength));
  put(cfg, "shortStitchDistanceMm", num(p.satinShortStitchDistance));
  put(cfg, "entryExitStitchLengthMm", num(p.satinEntryExitStitchLength));
  put(cfg, "splitStaggers", num(p.satinSplitStaggers));
  // The engine takes a factor of the rung width; the user sets a percentage.
  const pull = num(p.satinPullCompensationPct);
  if (pull !== undefined) cfg.pullCompensationPct = pull / 100;
  put(cfg, "pullCompensationMm", num(p.pullCompensation));
  put(cfg, "maxStitchLengthMm", num(p.satinMaxStitchLength));
  put(cfg, "splitMethod", str(p.satinSplitMethod));
  put(cfg, "seamOverlapMm", num(p.satinSeamOverlap));
  put(cfg, "ends", str(p.satinEnds));
  if (p.satinRandomizeSplits === true) {
    const seed = p.satinRandomSeed;
    if (typeof seed === "number" || typeof seed === "bigint") cfg.randomSeed = seed;
    put(cfg, "splitJitter", num(p.satinSplitJitter));
  }
  cfg.shortStitchInset = num(p.shortStitchInset) ?? 0.25;
  putEntryExit(cfg, p);
  Object.assign(cfg, buildSatinExtras(p, spacingMode, getSatinBorder(p)));
  return cfg;
}

/** Half width, corner style and corner method of centre-line satins and offset rails. */
export function centerlineSatinSettings(p: FillParams): {
  halfWidthMm: number;
  cornerStyle: string;
  cornerMethod: string;
} {
  return {
    halfWidthMm: (num(p.satinWidth) ?? 3) / 2,
    cornerStyle: str(p.satinCornerStyle) ?? "miter",
    cornerMethod: str(p.satinCornerMethod) ?? "none",
  };
}

export interface SatinGridOptionsInput {
  cellSizeMm: number;
  direction?: string;
  bleedMm?: number;
  zigzagSpacingMm?: number;
  maxTravelMm?: number;
}

export function buildSatinGridOptions(o: SatinGridOptionsInput): WireRecord {
  const rec: WireRecord = { cellSizeMm: o.cellSizeMm };
  put(rec, "direction", o.direction);
  put(rec, "bleedMm", o.bleedMm);
  put(rec, "zigzagSpacingMm", o.zigzagSpacingMm);
  put(rec, "maxTravelMm", o.maxTravelMm);
  return rec;
}
