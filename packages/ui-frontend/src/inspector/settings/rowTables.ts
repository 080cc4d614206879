// One definition per number row: key, label, unit, range, step, what a commit stores and when
// the row shows. The Properties panel and the essentials bar both render these, so the two
// places cannot offer different ranges or store different values for the same setting.
import {
  beanPassCount,
  getFillStitch,
  getRunStitchLength,
  getRunStyle,
  getSatinPartOverlap,
  getSatinSpacingMode,
  getAppliqueCover,
  getAppliqueTack,
  totalPullCompensation,
} from "../../stitch-settings/accessors";
import {
  getColumnMotif,
  getFillMotif,
  getMotifColumnSizing,
  getMotifFillColumnSpacing,
  getMotifFillRowSpacing,
  getMotifFillSize,
} from "../../stitch-settings/motifs";
import type { FillParams, FillParamsPatch } from "../../stitch-settings/fillParams";
import { finiteNumber } from "../../stitch-settings/values";
import {
  atLeast,
  beanPassesPatch,
  clampTo,
  oddCount,
  roundClamp,
  satinStitchChoice,
} from "./rules";

/** Where a row is rendered and what the object's outline allows. */
export interface RowScope {
  /** A block inside an essentials popover, whose bar already shows some rows as fields. */
  essentials?: boolean;
  /** Inner satin placement is available and chosen. */
  inner?: boolean;
  /** The satin width comes from two drawn rails. */
  widthFromRails?: boolean;
  hideWidth?: boolean;
  lineArt?: boolean;
}

export interface NumberRowDef {
  k: string;
  /** String key of the Properties panel's label. */
  label: string;
  /** String key of the bar's shorter label, when it has one. */
  barLabel?: string;
  /** The bar field's icon. */
  icon?: string;
  unit?: "mm" | "%" | "°";
  /** The bar's unit where the panel's label already names it. */
  barUnit?: "mm";
  /** Shown when the key is unset. */
  fallback: number | ((p: FillParams) => number);
  /** Shown whatever the key holds (rows that show a value combined from several keys). */
  value?: (p: FillParams) => number;
  min?: number;
  max?: number;
  step?: number;
  decimals?: number;
  /** The stored value of a committed number; null removes the key. */
  rule?: (x: number) => number | null;
  /** Rows that store more than their own key. */
  patch?: (x: number, p: FillParams) => FillParamsPatch;
  /** The row carries the spacing warning of the record. */
  spacing?: boolean;
  /** String key of the row's hint for the record, if any. */
  hint?: (p: FillParams) => string | undefined;
  when?: (p: FillParams, scope: RowScope) => boolean;
}

export const rowFallback = (row: NumberRowDef, p: FillParams): number =>
  typeof row.fallback === "function" ? row.fallback(p) : row.fallback;

/** The value a row shows for a record. */
export function rowValue(row: NumberRowDef, p: FillParams): number {
  if (row.value) return row.value(p);
  const stored = finiteNumber(p[row.k]);
  return stored ?? rowFallback(row, p);
}

/** The patch a committed number stores through the row's rule. */
export function rowPatch(row: NumberRowDef, x: number, p: FillParams): FillParamsPatch {
  if (row.patch) return row.patch(x, p);
  return { [row.k]: row.rule ? row.rule(x) : x };
}

export const rowShown = (row: NumberRowDef, p: FillParams, scope: RowScope = {}) =>
  !row.when || row.when(p, scope);

// ---- running ----

const bodyStyle = (p: FillParams) => {
  const style = getRunStyle(p);
  return style !== "sculpture" && style !== "stemstitch";
};

export const RUN_LENGTH_ROW: NumberRowDef = {
  k: "runStitchLength",
  label: "inspector.stitchLength",
  barLabel: "essentials.length",
  icon: "param-length",
  unit: "mm",
  fallback: getRunStitchLength,
  min: 0.1,
  step: 0.1,
  rule: atLeast(0.1),
  hint: (p) => (getRunStyle(p) === "motif" ? "runMotif.lengthHelp" : undefined),
  when: bodyStyle,
};

export const BEAN_PASSES_ROW: NumberRowDef = {
  k: "beanPasses",
  label: "inspector.beanPasses",
  barLabel: "essentials.beans",
  icon: "param-beans",
  fallback: (p) => beanPassCount(p.beanRepeats),
  min: 1,
  step: 2,
  decimals: 0,
  patch: (x) => beanPassesPatch(x),
  when: (p, scope) => {
    const style = getRunStyle(p);
    return !scope.lineArt && !scope.essentials && (style === "run" || style === "triple");
  },
};

export const RUNNING_ROWS: readonly NumberRowDef[] = [RUN_LENGTH_ROW, BEAN_PASSES_ROW];

// ---- satin ----

const satinKind = (p: FillParams) => {
  const c = satinStitchChoice(p);
  return c === "contour" || c === "motif" ? c : "satin";
};
const plainSatin = (p: FillParams) => satinKind(p) === "satin";
const autoSpacing = (p: FillParams) => getSatinSpacingMode(p) === "auto";

export const SATIN_WIDTH_ROW: NumberRowDef = {
  k: "satinWidth",
  label: "inspector.satinWidth",
  barLabel: "essentials.width",
  icon: "param-width",
  fallback: 3,
  min: 0.2,
  step: 0.1,
  rule: atLeast(0.2),
  when: (_p, c) => !c.widthFromRails && !c.hideWidth && !c.inner,
};

export const SATIN_OVERLAP_ROW: NumberRowDef = {
  k: "satinPartOverlap",
  label: "inspector.partOverlap",
  barLabel: "inspector.overlap",
  fallback: getSatinPartOverlap,
  min: 0,
  max: 2,
  step: 0.1,
  rule: clampTo(0, 2),
  when: (_p, c) => !!c.inner,
};

/** The one angle of an inner satin, while it has one. */
export const SATIN_ANGLE_ROW: NumberRowDef = {
  k: "satinAngle",
  label: "inspector.angle",
  icon: "param-angle",
  fallback: 45,
  min: -360,
  max: 360,
  step: 1,
  decimals: 0,
  when: (p, c) => !!c.inner && typeof p.satinAngle === "number",
};

export const SATIN_SPACING_SCALE_ROW: NumberRowDef = {
  k: "satinAutoSpacingPct",
  label: "inspector.spacingScale",
  barLabel: "inspector.spacing",
  icon: "param-spacing",
  unit: "%",
  fallback: 100,
  min: 50,
  max: 200,
  step: 5,
  decimals: 0,
  rule: clampTo(50, 200),
  spacing: true,
  when: (p) => plainSatin(p) && autoSpacing(p),
};

export const SATIN_SPACING_ROW: NumberRowDef = {
  k: "satinSpacing",
  label: "inspector.spacingMm",
  barLabel: "inspector.spacing",
  barUnit: "mm",
  icon: "param-spacing",
  fallback: 0.4,
  min: 0.1,
  step: 0.05,
  // Typing a spacing means a fixed one.
  patch: (x) => ({ satinSpacing: Math.max(0.1, x), satinSpacingMode: "fixed" }),
  spacing: true,
  when: (p) => plainSatin(p) && !autoSpacing(p),
};

export const CONTOUR_SPACING_ROW: NumberRowDef = {
  k: "contourSpacing",
  label: "inspector.rowSpacing",
  barLabel: "inspector.spacing",
  icon: "param-spacing",
  unit: "mm",
  fallback: 2,
  min: 0.3,
  max: 10,
  step: 0.1,
  rule: clampTo(0.3, 10),
  when: (p) => satinKind(p) === "contour",
};

export const SATIN_PULL_COMP_ROW: NumberRowDef = {
  k: "pullCompensation",
  label: "inspector.pullCompensationMm",
  fallback: 0,
  min: 0,
  step: 0.05,
  rule: atLeast(0),
  when: (p, c) => plainSatin(p) && !c.essentials,
};

export const SATIN_PULL_COMP_PCT_ROW: NumberRowDef = {
  k: "satinPullCompensationPct",
  label: "inspector.pullCompPct",
  fallback: 0,
  min: 0,
  step: 1,
  decimals: 0,
  rule: atLeast(0),
  when: (_p, c) => !c.essentials,
};

const motifColumn = (p: FillParams) => satinKind(p) === "motif";
const fixedMotifSizing = (p: FillParams) => getMotifColumnSizing(p) === "fixed";

/** Length and spacing of a motif column: in % of the motif, or in mm when sized fixed. */
export const MOTIF_COLUMN_ROWS: readonly NumberRowDef[] = [
  {
    k: "motifColumnSizeXPct",
    label: "inspector.length",
    icon: "param-motif-size",
    unit: "%",
    fallback: 100,
    min: 1,
    max: 1000,
    step: 5,
    decimals: 0,
    rule: clampTo(1, 1000),
    when: (p) => motifColumn(p) && !fixedMotifSizing(p),
  },
  {
    k: "motifColumnSpacingPct",
    label: "inspector.spacing",
    icon: "param-spacing",
    unit: "%",
    fallback: 100,
    min: 0,
    max: 1000,
    step: 5,
    decimals: 0,
    rule: clampTo(0, 1000),
    when: (p) => motifColumn(p) && !fixedMotifSizing(p),
  },
  {
    k: "motifColumnSizeXMm",
    label: "inspector.length",
    icon: "param-motif-size",
    unit: "mm",
    fallback: (p) => getColumnMotif(p)?.ownSizeMm[0] ?? 5,
    min: 0,
    max: 100,
    step: 0.5,
    decimals: 1,
    rule: clampTo(0, 100),
    when: (p) => motifColumn(p) && fixedMotifSizing(p),
  },
  {
    k: "motifColumnSpacingMm",
    label: "inspector.spacing",
    icon: "param-spacing",
    unit: "mm",
    fallback: (p) => getColumnMotif(p)?.defaultGapMm ?? 0,
    min: 0,
    max: 100,
    step: 0.1,
    rule: clampTo(0, 100),
    when: (p) => motifColumn(p) && fixedMotifSizing(p),
  },
];

/** The satin rows the bar shows as fields, in the bar's order. */
export const SATIN_BAR_ROWS: readonly NumberRowDef[] = [
  SATIN_OVERLAP_ROW,
  SATIN_WIDTH_ROW,
  ...MOTIF_COLUMN_ROWS,
  CONTOUR_SPACING_ROW,
  SATIN_SPACING_SCALE_ROW,
  SATIN_SPACING_ROW,
];

export const SATIN_UNDERLAY_ROWS: Readonly<Record<string, readonly NumberRowDef[]>> = {
  centerUnderlay: [
    {
      k: "centerUnderlaySpacing",
      label: "inspector.centerSpacing",
      fallback: 2.5,
      min: 0.1,
      step: 0.05,
      rule: atLeast(0.1),
    },
    {
      k: "centerUnderlayRepeats",
      label: "inspector.centerRepeats",
      fallback: 2,
      min: 1,
      step: 1,
      decimals: 0,
      rule: (x) => Math.max(1, Math.round(x)),
    },
  ],
  contourUnderlay: [
    {
      k: "contourUnderlaySpacing",
      label: "inspector.contourSpacing",
      fallback: 2.5,
      min: 0.1,
      step: 0.05,
      rule: atLeast(0.1),
    },
    {
      k: "contourUnderlayInset",
      label: "inspector.contourInset",
      fallback: 0.4,
      min: 0,
      step: 0.05,
      rule: atLeast(0),
    },
  ],
  zigzagUnderlay: [
    {
      k: "zigzagUnderlaySpacing",
      label: "inspector.zigzagSpacing",
      fallback: 3,
      min: 0.1,
      step: 0.05,
      rule: atLeast(0.1),
    },
    {
      k: "zigzagUnderlayInset",
      label: "inspector.zigzagInset",
      fallback: 0.2,
      min: 0,
      step: 0.05,
      rule: atLeast(0),
    },
  ],
};

// ---- tatami and the fill kinds ----

const fillKindIs =
  (...kinds: string[]) =>
  (p: FillParams) =>
    p.fillType === "tatami" && kinds.includes(getFillStitch(p));

export const TATAMI_ANGLE_ROW: NumberRowDef = {
  k: "angle",
  label: "inspector.angleDeg",
  barLabel: "inspector.angle",
  icon: "param-angle",
  fallback: 15,
  min: -360,
  max: 360,
  step: 1,
  decimals: 0,
  when: fillKindIs("tatami"),
};

export const ROW_SPACING_ROW: NumberRowDef = {
  k: "rowSpacing",
  label: "inspector.rowSpacing",
  barLabel: "inspector.spacing",
  icon: "param-spacing",
  unit: "mm",
  fallback: 0.25,
  min: 0.05,
  step: 0.05,
  rule: atLeast(0.05),
  spacing: true,
  when: (p) => fillKindIs("tatami")(p) && p.tatamiGradient !== true,
};

/** The tatami rows under the angle dial, down to the row ends. */
export const TATAMI_MAIN_ROWS: readonly NumberRowDef[] = [
  ROW_SPACING_ROW,
  {
    k: "stitchLength",
    label: "inspector.stitchLength",
    unit: "mm",
    fallback: 4,
    min: 0.5,
    step: 0.1,
    rule: atLeast(0.5),
  },
  {
    k: "staggers",
    label: "inspector.staggers",
    fallback: 4,
    min: 1,
    step: 1,
    decimals: 0,
    rule: (x) => Math.max(1, Math.round(x)),
  },
  {
    k: "tatamiMinStitchLength",
    label: "inspector.shortestStitch",
    unit: "mm",
    fallback: 0.4,
    min: 0,
    step: 0.1,
    rule: atLeast(0),
  },
];

export const END_ROW_SPACING_ROW: NumberRowDef = {
  k: "tatamiEndRowSpacing",
  label: "inspector.endRowSpacing",
  fallback: (p) => finiteNumber(p.rowSpacing) ?? 0.4,
  min: 0.05,
  step: 0.05,
  rule: atLeast(0.05),
};

/** One pull compensation shown for both keys; typing one folds the tatami-only key in. */
export const TATAMI_PULL_COMP_ROW: NumberRowDef = {
  k: "pullCompensation",
  label: "inspector.pullCompensation",
  unit: "mm",
  fallback: totalPullCompensation,
  value: totalPullCompensation,
  min: 0,
  step: 0.05,
  patch: (x, p) => ({
    pullCompensation: Math.max(0, x),
    ...(p.tatamiPullCompensation !== undefined ? { tatamiPullCompensation: null } : {}),
  }),
};

export const TATAMI_EXPAND_ROW: NumberRowDef = {
  k: "tatamiExpand",
  label: "inspector.expand",
  unit: "mm",
  fallback: 0,
  step: 0.05,
  decimals: 2,
};

export const STIPPLE_ROWS: readonly NumberRowDef[] = [
  {
    k: "stippleLoopSpacing",
    label: "inspector.loopSpacing",
    icon: "param-spacing",
    unit: "mm",
    fallback: 2,
    min: 0.5,
    max: 20,
    step: 0.1,
    rule: clampTo(0.5, 20),
  },
  {
    k: "stippleRunLength",
    label: "inspector.stitchLength",
    barLabel: "essentials.length",
    icon: "param-length",
    unit: "mm",
    fallback: 2,
    min: 0.2,
    max: 5,
    step: 0.1,
    rule: clampTo(0.2, 5),
  },
];

export const CURVED_ROWS: readonly NumberRowDef[] = [
  {
    k: "curvedSpacing",
    label: "inspector.spacing",
    icon: "param-spacing",
    unit: "mm",
    fallback: 2,
    min: 0.3,
    max: 20,
    step: 0.1,
    rule: clampTo(0.3, 20),
  },
  {
    k: "curvedRunLength",
    label: "inspector.stitchLength",
    barLabel: "essentials.length",
    icon: "param-length",
    unit: "mm",
    fallback: 2.5,
    min: 0.3,
    max: 10,
    step: 0.1,
    rule: clampTo(0.3, 10),
  },
];

export const RADIAL_ROWS: readonly NumberRowDef[] = [
  {
    k: "radialSpacing",
    label: "inspector.spacing",
    icon: "param-spacing",
    unit: "mm",
    fallback: 0.4,
    min: 0.1,
    max: 5,
    step: 0.05,
    decimals: 2,
    rule: clampTo(0.1, 5),
  },
  {
    k: "radialHoleRadius",
    label: "inspector.centerHole",
    unit: "mm",
    fallback: 1,
    min: 0,
    max: 50,
    step: 0.5,
    decimals: 1,
    rule: clampTo(0, 50),
  },
];

export const MOTIF_FILL_SIZE_ROW: NumberRowDef = {
  k: "motifFillSizeMm",
  label: "runMotif.size",
  icon: "param-motif-size",
  unit: "mm",
  fallback: (p) => getMotifFillSize(p) ?? getFillMotif(p)?.defaultSizeMm ?? 10,
  min: 0.5,
  step: 0.5,
  rule: atLeast(0.5),
  when: (p) => getFillMotif(p) !== null,
};

/** The motif fill's grid: column and row spacing, defaulting to the motif's own. */
export const MOTIF_FILL_SPACING_ROWS: readonly NumberRowDef[] = (
  [
    ["motifFillColumnSpacingMm", "inspector.columnSpacing", getMotifFillColumnSpacing],
    ["motifFillRowSpacingMm", "inspector.rowSpacing", getMotifFillRowSpacing],
  ] as const
).map(([k, label, shown]) => ({
  k,
  label,
  unit: "mm",
  fallback: (p: FillParams) => shown(p) ?? 5,
  min: 0.1,
  step: 0.1,
  rule: atLeast(0.1),
}));

export const MOTIF_FILL_ROTATION_ROW: NumberRowDef = {
  k: "motifFillRotationDeg",
  label: "inspector.rotation",
  icon: "param-angle",
  fallback: 0,
  min: -360,
  max: 360,
  step: 1,
  decimals: 0,
  rule: clampTo(-360, 360),
};

const tackStitch = (p: FillParams) => getAppliqueTack(p);

export const APPLIQUE_COVER_WIDTH_ROW: NumberRowDef = {
  k: "appliqueCoverWidthMm",
  label: "inspector.width",
  barLabel: "essentials.width",
  icon: "param-width",
  unit: "mm",
  fallback: 3,
  min: 0.5,
  max: 10,
  step: 0.1,
  decimals: 1,
  rule: clampTo(0.5, 10),
  when: (p) => getAppliqueCover(p) !== "none",
};

const TACK_SPACING: NumberRowDef = {
  k: "appliqueTackSpacingMm",
  label: "inspector.spacing",
  unit: "mm",
  fallback: 2,
  min: 0.3,
  max: 10,
  step: 0.1,
  decimals: 1,
  rule: clampTo(0.3, 10),
};

/** The appliqué number rows by group. */
export const APPLIQUE_ROWS: Readonly<Record<"fabric" | "tack" | "cover", readonly NumberRowDef[]>> =
  {
    fabric: [
      {
        k: "appliqueGuideOffsetMm",
        label: "inspector.appliqueGuideOffset",
        unit: "mm",
        fallback: 0,
        min: -5,
        max: 5,
        step: 0.1,
        decimals: 1,
        rule: clampTo(-5, 5),
      },
    ],
    tack: [
      {
        k: "appliqueTackWidthMm",
        label: "inspector.width",
        unit: "mm",
        fallback: 2,
        min: 0.3,
        max: 10,
        step: 0.1,
        decimals: 1,
        rule: clampTo(0.3, 10),
        when: (p) => tackStitch(p) === "zigzag" || tackStitch(p) === "estitch",
      },
      { ...TACK_SPACING, when: (p) => !["none", "run"].includes(tackStitch(p)) },
      // A run tack has a stitch length where the others have a spacing.
      {
        ...TACK_SPACING,
        label: "inspector.stitchLengthPlain",
        when: (p) => tackStitch(p) === "run",
      },
    ],
    cover: [
      {
        ...APPLIQUE_COVER_WIDTH_ROW,
        when: (p, c) => getAppliqueCover(p) !== "none" && !c.essentials,
      },
      {
        k: "appliqueCoverSpacingMm",
        label: "inspector.spacing",
        unit: "mm",
        fallback: 0.4,
        min: 0.1,
        max: 5,
        step: 0.05,
        decimals: 2,
        rule: clampTo(0.1, 5),
        when: (p) => getAppliqueCover(p) !== "none",
      },
      {
        k: "appliqueCoverOffsetMm",
        label: "inspector.offsetLabel",
        unit: "mm",
        fallback: 0,
        min: -5,
        max: 5,
        step: 0.1,
        decimals: 1,
        rule: clampTo(-5, 5),
        when: (p) => getAppliqueCover(p) !== "none",
      },
    ],
  };

/** The fill kind's fields of the bar, by kind (plain tatami has its own). */
export const FILL_KIND_BAR_ROWS: Readonly<Record<string, readonly NumberRowDef[]>> = {
  tatami: [TATAMI_ANGLE_ROW, ROW_SPACING_ROW],
  stipple: STIPPLE_ROWS,
  spiral: CURVED_ROWS,
  offset: CURVED_ROWS,
  maze: CURVED_ROWS,
  radial: RADIAL_ROWS,
  motif: [MOTIF_FILL_SIZE_ROW, MOTIF_FILL_ROTATION_ROW],
  applique: [APPLIQUE_COVER_WIDTH_ROW],
};

/** The number rows a settings record shows as fields in the bar, in order. */
export function barRows(p: FillParams, scope: RowScope): NumberRowDef[] {
  const rows =
    p.fillType === "running"
      ? RUNNING_ROWS
      : p.fillType === "satin"
        ? SATIN_BAR_ROWS
        : p.fillType === "tatami"
          ? (FILL_KIND_BAR_ROWS[getFillStitch(p)] ?? [])
          : [];
  return rows.filter((r) => rowShown(r, p, scope));
}

/** The satin block's other number rows, by key. */
export const SATIN_ROWS: Readonly<Record<string, NumberRowDef>> = {
  satinTatamiWidthMm: {
    k: "satinTatamiWidthMm",
    label: "inspector.tatamiPast",
    fallback: 10,
    min: 4,
    max: 40,
    step: 0.5,
    decimals: 1,
    rule: clampTo(4, 40),
  },
  shortStitchInset: {
    k: "shortStitchInset",
    label: "inspector.shortStitchInset",
    fallback: 0,
    min: 0,
    step: 0.05,
    rule: atLeast(0),
  },
  satinEStitchRuns: {
    k: "satinEStitchRuns",
    label: "inspector.spineRuns",
    fallback: 1,
    min: 1,
    step: 2,
    decimals: 0,
    rule: oddCount(1, Number.MAX_SAFE_INTEGER),
  },
  contourStitchLength: {
    k: "contourStitchLength",
    label: "inspector.stitchLength",
    fallback: 2.5,
    min: 0.5,
    max: 10,
    step: 0.1,
    rule: clampTo(0.5, 10),
  },
  contourOffsetPct: {
    k: "contourOffsetPct",
    label: "inspector.rowOffset",
    unit: "%",
    fallback: 0,
    min: 0,
    max: 100,
    step: 5,
    decimals: 0,
    rule: roundClamp(0, 100),
  },
  runStitchLength: {
    k: "runStitchLength",
    label: "inspector.runLength",
    unit: "mm",
    fallback: 2.5,
    min: 0.5,
    max: 10,
    step: 0.1,
    rule: clampTo(0.5, 10),
  },
  satinCount: {
    k: "satinCount",
    label: "inspector.satinCount",
    fallback: 1,
    min: 1,
    max: 10,
    step: 1,
    decimals: 0,
    rule: roundClamp(1, 10),
  },
  satinRaisedLayers: {
    k: "satinRaisedLayers",
    label: "inspector.raisedLayers",
    fallback: 1,
    min: 1,
    max: 6,
    step: 1,
    decimals: 0,
    rule: roundClamp(1, 6),
  },
  satinJaggedRoughness: {
    k: "satinJaggedRoughness",
    label: "inspector.roughness",
    fallback: 5,
    min: 1,
    max: 10,
    step: 1,
    decimals: 0,
    rule: roundClamp(1, 10),
  },
  satinJaggedRangeMm: {
    k: "satinJaggedRangeMm",
    label: "inspector.depth",
    unit: "mm",
    fallback: 1,
    min: 0.1,
    step: 0.1,
    rule: atLeast(0.1),
  },
  satinJaggedSeed: {
    k: "satinJaggedSeed",
    label: "inspector.seed",
    fallback: 0,
    min: 0,
    step: 1,
    decimals: 0,
    rule: (x) => Math.max(0, Math.round(x)),
  },
  satinMinStitchLength: {
    k: "satinMinStitchLength",
    label: "inspector.satinMinStitchLength",
    fallback: 0,
    min: 0,
    step: 0.05,
    rule: atLeast(0),
  },
  satinShortStitchDistance: {
    k: "satinShortStitchDistance",
    label: "inspector.shortStitchDistance",
    fallback: 0.25,
    min: 0,
    step: 0.05,
    rule: atLeast(0),
  },
  satinEntryExitStitchLength: {
    k: "satinEntryExitStitchLength",
    label: "inspector.leadInOut",
    fallback: 2.5,
    min: 0.1,
    step: 0.1,
    rule: atLeast(0.1),
  },
  satinSplitStaggers: {
    k: "satinSplitStaggers",
    label: "inspector.splitStaggers",
    fallback: 4,
    min: 1,
    step: 1,
    decimals: 0,
    rule: (x) => Math.max(1, Math.round(x)),
  },
  satinSeamOverlap: {
    k: "satinSeamOverlap",
    label: "inspector.seamOverlap",
    fallback: 0.1,
    min: 0,
    step: 0.05,
    rule: atLeast(0),
  },
  satinRandomSeed: {
    k: "satinRandomSeed",
    label: "inspector.randomSeed",
    fallback: 0,
    min: 0,
    step: 1,
    decimals: 0,
    rule: (x) => Math.max(0, Math.round(x)),
  },
  satinSplitJitter: {
    k: "satinSplitJitter",
    label: "inspector.splitJitter",
    fallback: 0,
    min: 0,
    step: 0.05,
    rule: atLeast(0),
  },
  pullCompensation: {
    k: "pullCompensation",
    label: "inspector.pullCompensationMm",
    fallback: 0,
    min: 0,
    step: 0.05,
    rule: atLeast(0),
  },
  satinMaxStitchLength: {
    k: "satinMaxStitchLength",
    label: "inspector.maxStitchLength",
    fallback: 10,
    min: 0.5,
    step: 0.5,
    decimals: 1,
    rule: atLeast(0.5),
  },
};

/** The running block's other number rows (run styles, hand stitch, clean-up), by key. */
export const RUNNING_BLOCK_ROWS: Readonly<Record<string, NumberRowDef>> = {
  runSculptureAMm: {
    k: "runSculptureAMm",
    label: "inspector.lengthA",
    unit: "mm",
    fallback: 2,
    min: 0.1,
    step: 0.1,
    rule: atLeast(0.1),
  },
  runSculptureACount: {
    k: "runSculptureACount",
    label: "inspector.countA",
    fallback: 1,
    min: 1,
    max: 9,
    step: 2,
    decimals: 0,
    rule: oddCount(1, 9),
  },
  runSculptureBMm: {
    k: "runSculptureBMm",
    label: "inspector.lengthB",
    unit: "mm",
    fallback: 2,
    min: 0.1,
    step: 0.1,
    rule: atLeast(0.1),
  },
  runSculptureBCount: {
    k: "runSculptureBCount",
    label: "inspector.countB",
    fallback: 3,
    min: 1,
    max: 9,
    step: 2,
    decimals: 0,
    rule: oddCount(1, 9),
  },
  runBackstitchThicknessMm: {
    k: "runBackstitchThicknessMm",
    label: "inspector.thickness",
    unit: "mm",
    fallback: 0.5,
    min: 0,
    max: 2,
    step: 0.05,
    rule: clampTo(0, 2),
  },
  runBackstitchOverlapPct: {
    k: "runBackstitchOverlapPct",
    label: "inspector.overlap",
    unit: "%",
    fallback: 0,
    min: 0,
    max: 90,
    step: 5,
    decimals: 0,
    rule: roundClamp(0, 90),
  },
  runStemThicknessMm: {
    k: "runStemThicknessMm",
    label: "inspector.thickness",
    unit: "mm",
    fallback: 1,
    min: 0.1,
    max: 10,
    step: 0.1,
    rule: clampTo(0.1, 10),
  },
  runStemSpacingMm: {
    k: "runStemSpacingMm",
    label: "inspector.spacing",
    unit: "mm",
    fallback: 1,
    min: 0.3,
    max: 10,
    step: 0.1,
    rule: clampTo(0.3, 10),
  },
  runHandLength: {
    k: "runHandLength",
    label: "inspector.handLength",
    fallback: 0,
    min: 0,
    max: 5,
    step: 1,
    decimals: 0,
    rule: roundClamp(0, 5),
  },
  runHandAngle: {
    k: "runHandAngle",
    label: "inspector.handAngle",
    fallback: 0,
    min: 0,
    max: 5,
    step: 1,
    decimals: 0,
    rule: roundClamp(0, 5),
  },
  runHandRandom: {
    k: "runHandRandom",
    label: "inspector.handRandom",
    fallback: 0,
    min: 0,
    max: 5,
    step: 1,
    decimals: 0,
    rule: roundClamp(0, 5),
  },
  runHandVariant: {
    k: "runHandVariant",
    label: "inspector.variant",
    fallback: 1,
    min: 1,
    max: 10,
    step: 1,
    decimals: 0,
    rule: roundClamp(1, 10),
  },
  runPasses: {
    k: "runPasses",
    label: "inspector.passes",
    fallback: 1,
    min: 1,
    max: 100,
    step: 1,
    decimals: 0,
    rule: roundClamp(1, 100),
  },
  runTolerance: {
    k: "runTolerance",
    label: "inspector.tolerance",
    unit: "mm",
    fallback: 0.2,
    min: 0,
    step: 0.01,
    decimals: 2,
    rule: atLeast(0),
  },
  runMinStitchLength: {
    k: "runMinStitchLength",
    label: "inspector.minStitchLength",
    unit: "mm",
    fallback: 0,
    min: 0,
    max: 5,
    step: 0.1,
    rule: clampTo(0, 5),
  },
  runMinCornerAngle: {
    k: "runMinCornerAngle",
    label: "inspector.minCornerAngle",
    unit: "°",
    fallback: 45,
    min: 0,
    step: 5,
    decimals: 0,
    rule: atLeast(0),
  },
  runRandomSeed: {
    k: "runRandomSeed",
    label: "inspector.randomSeed",
    fallback: 0,
    min: 0,
    step: 1,
    decimals: 0,
    rule: (x) => Math.max(0, Math.round(x)),
  },
  runRandomSigma: {
    k: "runRandomSigma",
    label: "inspector.randomSigma",
    fallback: 0.3,
    min: 0,
    step: 0.05,
    rule: atLeast(0),
  },
};

/** The tatami block's other number rows, by key. */
export const TATAMI_ROWS: Readonly<Record<string, NumberRowDef>> = {
  tatamiRandomSeed: {
    k: "tatamiRandomSeed",
    label: "inspector.randomSeed",
    fallback: 0,
    min: 0,
    step: 1,
    decimals: 0,
    rule: (x) => Math.max(0, Math.round(x)),
  },
  tatamiPartitionAngle: {
    k: "tatamiPartitionAngle",
    label: "inspector.angle",
    unit: "°",
    fallback: 0,
    min: -80,
    max: 80,
    step: 5,
    decimals: 0,
    rule: clampTo(-80, 80),
  },
  fillUnderlayEdgeRunStitchLength: {
    k: "fillUnderlayEdgeRunStitchLength",
    label: "inspector.stitchLength",
    unit: "mm",
    fallback: 2.5,
    min: 0.5,
    step: 0.1,
    rule: atLeast(0.5),
  },
  offsetInset: {
    k: "offsetInset",
    label: "inspector.inset",
    unit: "mm",
    fallback: 0,
    min: 0,
    max: 10,
    step: 0.1,
    rule: clampTo(0, 10),
  },
  stippleInset: {
    k: "stippleInset",
    label: "inspector.inset",
    unit: "mm",
    fallback: 0,
    min: 0,
    max: 10,
    step: 0.1,
    rule: clampTo(0, 10),
  },
  stippleJitterPct: {
    k: "stippleJitterPct",
    label: "inspector.randomness",
    unit: "%",
    fallback: 0,
    min: 0,
    max: 45,
    step: 5,
    decimals: 0,
    rule: roundClamp(0, 45),
  },
  stippleSeed: {
    k: "stippleSeed",
    label: "inspector.variant",
    fallback: 0,
    min: 0,
    step: 1,
    decimals: 0,
    rule: (x) => Math.max(0, Math.round(x)),
  },
};

/** The fill kinds' other number rows, by key. */
export const FILL_KIND_ROWS: Readonly<Record<string, NumberRowDef>> = {
  radialSplitLength: {
    k: "radialSplitLength",
    label: "inspector.splitLength",
    unit: "mm",
    fallback: 7,
    min: 0,
    max: 20,
    step: 0.5,
    decimals: 1,
    rule: clampTo(0, 20),
  },
  motifFillRowOffsetMm: {
    k: "motifFillRowOffsetMm",
    label: "inspector.rowOffset",
    unit: "mm",
    fallback: 0,
    min: -100,
    max: 100,
    step: 0.5,
    decimals: 1,
    rule: clampTo(-100, 100),
  },
};
