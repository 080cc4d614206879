import type { FillParams, FillParamsPatch } from "./fillParams";
import { getSatinColumnStitch } from "./accessors";
import {
  FILL_PATTERNS,
  getMotif,
  HIDDEN_VISIBILITY,
  patternFamilies,
  patternVisibility,
  type FillPattern,
  type MotifEntry,
} from "./motifs";
import { finiteNumber } from "./values";

export type FlexiSplitLayout = "singleLine" | "singleLineScaled" | "rows" | "rowsScaled";
export const MAX_FLEXI_SPLIT_SIZE_MM = 100;
const MIN_FLEXI_STEP_MM = 0.2;

export const FLEXI_SPLIT_KEYS = [
  "flexiSplitPattern",
  "flexiSplitLayout",
  "flexiSplitSizeXMm",
  "flexiSplitSizeYMm",
  "flexiSplitIndentMm",
  "flexiSplitColumnSpacingMm",
  "flexiSplitColumnOffsetPct",
  "flexiSplitRowSpacingMm",
  "flexiSplitRowOffsetPct",
] as const;

export function flexiSplitApplies(p: FillParams): boolean {
  return (
    typeof p.flexiSplitPattern === "string" &&
    p.flexiSplitPattern !== "" &&
    p.fillType === "satin" &&
    getSatinColumnStitch(p) === "satin"
  );
}

export function getFlexiSplitPattern(p: FillParams): FillPattern | null {
  return getMotif(typeof p.flexiSplitPattern === "string" ? p.flexiSplitPattern : null);
}

export function flexiSplitEnabled(p: FillParams): boolean {
  return flexiSplitApplies(p) && getFlexiSplitPattern(p) !== null;
}

export function getFlexiSplitLayout(p: FillParams): FlexiSplitLayout {
  const l = p.flexiSplitLayout;
  return l === "singleLineScaled" || l === "rows" || l === "rowsScaled" ? l : "singleLine";
}

export function isRowsLayout(layout: FlexiSplitLayout): boolean {
  return layout === "rows" || layout === "rowsScaled";
}

export interface MotifLayoutFreedom {
  sizeX: boolean;
  columnSpacing: boolean;
  columnOffset: boolean;
  rowSpacing: boolean;
  rowOffset: boolean;
}

export function motifLayoutFreedom(pattern: MotifEntry): MotifLayoutFreedom {
  return {
    sizeX: pattern.motifBox[0] > 0,
    columnSpacing: pattern.gapFree[0],
    columnOffset: pattern.phaseFree[0],
    rowSpacing: pattern.gapFree[1],
    rowOffset: pattern.gapFree[0],
  };
}

export interface FlexiSplitDimensions {
  sizeXMm: number;
  sizeYMm: number;
  indentMm: number;
  columnSpacingMm: number;
  columnOffsetPct: number;
  rowSpacingMm: number;
  rowOffsetPct: number;
}

/** The flexi split distances with the pattern's defaults filled in. */
export function getFlexiSplitDimensions(p: FillParams, pattern: MotifEntry): FlexiSplitDimensions {
  const free = motifLayoutFreedom(pattern);
  const sizeX = finiteNumber(p.flexiSplitSizeXMm) ?? (free.sizeX ? pattern.defaultSizeMm : 0);
  const columnSpacing = free.columnSpacing ? finiteNumber(p.flexiSplitColumnSpacingMm) : undefined;
  const rowSpacing = free.rowSpacing ? finiteNumber(p.flexiSplitRowSpacingMm) : undefined;
  const rowOffset = free.rowOffset ? finiteNumber(p.flexiSplitRowOffsetPct) : undefined;
  return {
    sizeXMm: sizeX,
    sizeYMm: finiteNumber(p.flexiSplitSizeYMm) ?? pattern.defaultSizeMm * pattern.heightRatio,
    indentMm: finiteNumber(p.flexiSplitIndentMm) ?? 0,
    columnSpacingMm: columnSpacing ?? pattern.defaultGapMm[0],
    columnOffsetPct: finiteNumber(p.flexiSplitColumnOffsetPct) ?? 0,
    rowSpacingMm: rowSpacing ?? pattern.defaultGapMm[1],
    rowOffsetPct: rowOffset ?? pattern.offset[0] * 100,
  };
}

/** Smallest flexi split size the rows offer, whatever the pattern. */
const MIN_FLEXI_SPLIT_SIZE_MM = 0.5;
const MAX_FLEXI_SPLIT_SPACING_MM = 50;

/** The lowest and highest value of each distance row. */
export type FlexiSplitLimits = Record<keyof FlexiSplitDimensions, readonly [number, number]>;

/** Up to the next hundredth, so a shown minimum never falls below the exact one. */
const ceilHundredth = (x: number) => Math.ceil(x * 100 - 1e-6) / 100;

/**
 * The ranges of the distance rows for this pattern and record. A size and the spacing beside it
 * make one repeat, which the engine cannot lay below 0.2 mm, so each one's minimum follows from
 * the other: interlocking patterns (negative gaps along) need a taller tile in the row layouts,
 * and a pattern without a width of its own needs a positive column spacing.
 */
export function flexiSplitLimits(p: FillParams, pattern: MotifEntry): FlexiSplitLimits {
  const d = getFlexiSplitDimensions(p, pattern);
  const rows = isRowsLayout(getFlexiSplitLayout(p));
  // A size beside no spacing (a single line's height) only keeps the general floor.
  const size = (spacing: number | null): readonly [number, number] => [
    Math.min(
      MAX_FLEXI_SPLIT_SIZE_MM,
      Math.max(
        MIN_FLEXI_SPLIT_SIZE_MM,
        spacing === null ? 0 : ceilHundredth(MIN_FLEXI_STEP_MM - spacing),
      ),
    ),
    MAX_FLEXI_SPLIT_SIZE_MM,
  ];
  const spacing = (size: number): readonly [number, number] => [
    Math.min(MAX_FLEXI_SPLIT_SPACING_MM, ceilHundredth(MIN_FLEXI_STEP_MM - size)),
    MAX_FLEXI_SPLIT_SPACING_MM,
  ];
  return {
    sizeXMm: size(d.columnSpacingMm),
    sizeYMm: size(rows ? d.rowSpacingMm : null),
    indentMm: [0, MAX_FLEXI_SPLIT_SIZE_MM],
    columnSpacingMm: spacing(d.sizeXMm),
    columnOffsetPct: [0, 100],
    rowSpacingMm: spacing(d.sizeYMm),
    rowOffsetPct: [0, 100],
  };
}

/** True when the distances cannot lay out any split lines. */
export function flexiSplitCannotLay(p: FillParams, pattern: MotifEntry): boolean {
  const d = getFlexiSplitDimensions(p, pattern);
  const layout = getFlexiSplitLayout(p);
  if (d.sizeXMm < 0 || d.sizeYMm < 0) return true;
  if (d.sizeXMm + d.columnSpacingMm < MIN_FLEXI_STEP_MM - 1e-9) return true;
  if (isRowsLayout(layout) && d.sizeYMm + d.rowSpacingMm < MIN_FLEXI_STEP_MM - 1e-9) return true;
  return layout === "singleLineScaled" && d.sizeYMm <= 0;
}

/** Satin stitches cross the column, so a motif lost under rows at 90 degrees would not show. */
export function flexiSplitHidden(pattern: MotifEntry): boolean {
  return patternVisibility(pattern, 90, 0) < HIDDEN_VISIBILITY;
}

export function flexiSplitPatternFamilies(patterns: readonly FillPattern[] = FILL_PATTERNS) {
  return patternFamilies(patterns.filter((p) => !flexiSplitHidden(p)));
}

/** Choosing a pattern clears the distances that belonged to the previous one. */
export function chooseFlexiSplitPattern(id: string): FillParamsPatch {
  return {
    flexiSplitPattern: id,
    flexiSplitSizeXMm: null,
    flexiSplitSizeYMm: null,
    flexiSplitColumnSpacingMm: null,
    flexiSplitRowSpacingMm: null,
    flexiSplitRowOffsetPct: null,
  };
}

export function turnOffFlexiSplit(): FillParamsPatch {
  return Object.fromEntries(FLEXI_SPLIT_KEYS.map((k) => [k, null]));
}
