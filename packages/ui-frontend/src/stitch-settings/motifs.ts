import type { FillParams, FillParamsPatch } from "./fillParams";
import {
  motifOutlines,
  outlineVisibility,
  runMotifPath,
  type Polyline,
  type Pt,
} from "./motifShapes";
import { clamp, finiteNumber } from "./values";

export type Pair = readonly [number, number];

/** How a motif behaves on a run line. */
export interface RunMotifData {
  /** Width along the line and height across it, in millimetres. */
  sizeMm: Pair;
  defaultSizeMm: number;
  gapMm: number;
  /** The motif sits on the line rather than straddling it. */
  standsOnLine: boolean;
  /** Size of the run preview in millimetres. */
  previewBox: Pair;
  /** Point index in `preview` where the first whole motif starts. */
  previewFirst: number;
  /** One polyline as flat x, y numbers, each divided by the preview box (0..1). */
  preview: readonly number[];
}

/** One catalog motif: the layout data the front end needs (the engine has its own stitch definitions). */
export interface MotifEntry {
  id: string;
  defaultSizeMm: number;
  /** [across, along]; negative gaps interlock neighbouring motifs. */
  defaultGapMm: Pair;
  heightRatio: number;
  defaultOrientationDeg: number;
  gapFree: readonly [boolean, boolean];
  phaseFree: readonly [boolean, boolean];
  hasInterior: boolean;
  minRowsAcross: number;
  /** Visibility under tatami rows at 0, 5, ..., 180 degrees to the pattern orientation. */
  visibility: readonly number[];
  /** Box as fractions of the pitch; a width of 0 means no width of its own. */
  motifBox: Pair;
  pitchRatio: number;
  offset: Pair;
  /** Outlines as flat x, y lists in a unit square (y up); closed outlines repeat their first point. */
  preview: readonly (readonly number[])[];
  run: RunMotifData | null;
}

export interface FillPattern extends MotifEntry {
  labelKey: string;
  defaultTilingAngleDeg: number;
}

export interface RunMotif {
  id: string;
  labelKey: string;
  ownSizeMm: Pair;
  defaultSizeMm: number;
  defaultGapMm: number;
  standsOnLine: boolean;
  previewBox: Pair;
  previewFirst: number;
  preview: readonly number[];
}

const HEART_VISIBILITY = [
  0.702, 0.699, 0.693, 0.688, 0.678, 0.662, 0.648, 0.631, 0.609, 0.598, 0.597, 0.598, 0.602, 0.606,
  0.615, 0.619, 0.621, 0.627, 0.629, 0.627, 0.621, 0.619, 0.615, 0.606, 0.602, 0.598, 0.597, 0.598,
  0.609, 0.631, 0.648, 0.662, 0.678, 0.688, 0.693, 0.699, 0.702,
];

const VISIBILITY_SAMPLES = 37;
const RUN_PREVIEW_MOTIFS = 3;

const round = (v: number, digits: number): number => {
  const f = 10 ** digits;
  const r = Math.round(v * f) / f;
  return r === 0 ? 0 : r;
};

function unitPreview(outlines: readonly Polyline[], heightRatio: number): number[][] {
  // Fit the motif box (1 x heightRatio), and any strokes reaching past it to
  // interlock with neighbours, into the unit square, centred, keeping proportions.
  let [x0, y0, x1, y1] = [0, 0, 1, heightRatio];
  for (const line of outlines) {
    for (const [x, y] of line) {
      x0 = Math.min(x0, x);
      x1 = Math.max(x1, x);
      y0 = Math.min(y0, y);
      y1 = Math.max(y1, y);
    }
  }
  const scale = 1 / Math.max(x1 - x0, y1 - y0);
  const dx = (1 - (x1 - x0) * scale) / 2 - x0 * scale;
  const dy = (1 - (y1 - y0) * scale) / 2 - y0 * scale;
  return outlines.map((line) =>
    line.flatMap(([x, y]) => [round(dx + x * scale, 4), round(dy + y * scale, 4)]),
  );
}

function runPreview(
  id: string,
  size: Pair,
  gap: number,
  standsOnLine: boolean,
): Pick<RunMotifData, "previewBox" | "previewFirst" | "preview"> {
  const [w, h] = size;
  const path = runMotifPath(id, w, h, standsOnLine);
  const pitch = Math.max(w + gap, 0.5);
  const lead = Math.max(1, gap);
  const boxW = lead * 2 + pitch * (RUN_PREVIEW_MOTIFS - 1) + w;
  const yMin = standsOnLine ? 0 : -h / 2;
  const pts: Pt[] = [[0, 0]];
  for (let i = 0; i < RUN_PREVIEW_MOTIFS; i += 1) {
    const x0 = lead + i * pitch;
    for (const [x, y] of path) {
      const q = pts[pts.length - 1];
      const p: Pt = [x0 + x, y];
      if (Math.hypot(p[0] - q[0], p[1] - q[1]) > 1e-9) pts.push(p);
    }
  }
  pts.push([boxW, 0]);
  const boxH = h > 0 ? h : 1;
  return {
    previewBox: [round(boxW, 4), round(h, 4)],
    previewFirst: 1,
    preview: pts.flatMap(([x, y]) => [round(x / boxW, 4), round((y - yMin) / boxH, 4)]),
  };
}

function row(
  id: string,
  defaultSizeMm: number,
  defaultGapMm: Pair,
  heightRatio: number,
  defaultOrientationDeg: number,
  gapFree: readonly [boolean, boolean],
  phaseFree: readonly [boolean, boolean],
  hasInterior: boolean,
  minRowsAcross: number,
  motifBox: Pair,
  pitchRatio: number,
  offset: Pair,
  runSize: Pair,
  runDefaultSize: number,
  runGap: number,
  standsOnLine: boolean,
): MotifEntry {
  const outlines = motifOutlines(id, heightRatio);
  const visibility =
    id === "heart"
      ? HEART_VISIBILITY
      : Array.from({ length: VISIBILITY_SAMPLES }, (_, i) =>
          round(outlineVisibility(outlines, i * 5), 3),
        );
  return {
    id,
    defaultSizeMm,
    defaultGapMm,
    heightRatio,
    defaultOrientationDeg,
    gapFree,
    phaseFree,
    hasInterior,
    minRowsAcross,
    visibility,
    motifBox,
    pitchRatio,
    offset,
    preview: unitPreview(outlines, heightRatio),
    run: {
      sizeMm: runSize,
      defaultSizeMm: runDefaultSize,
      gapMm: runGap,
      standsOnLine,
      ...runPreview(id, runSize, runGap, standsOnLine),
    },
  };
}

// The 23 motifs in catalog order, one row each: id, default size, default gap [across, along], height
// ratio, default orientation, gap free, phase free, interior, fewest rows
// across, motif box, pitch ratio, offset, then the run: size [w, h], default
// size, gap, stands on the line.
// prettier-ignore
export const MOTIF_CATALOG: readonly MotifEntry[] = [
  row("heart", 7, [1, 1.2], 0.9, 0, [true, true], [true, true], true, 10, [0.875, 0.7875], 0.9375, [0.5, 0], [7, 6.3], 7, 1, true),
  row("diamond", 5.4, [0.6, 0.6], 1, 0, [true, true], [true, true], true, 10, [0.9, 0.9], 1, [0, 0], [5.4, 5.4], 5.4, 0.6, true),
  row("triangle", 4.4, [0.8, 1.2], 0.9091, 39, [true, true], [true, true], true, 10, [0.8462, 0.7692], 1, [0.5, 0], [4.4, 4], 4.4, 0.8, true),
  row("circle", 4.2, [0.8, 0.8], 1, 0, [true, true], [true, true], true, 10, [0.84, 0.84], 1, [0.5, 0], [4.2, 4.2], 4.2, 0.8, true),
  row("chevron", 6, [0, 3], 0.5, 0, [false, true], [false, true], false, 7, [1, 0.5], 1, [0, 0], [6, 3], 6, 0, false),
  row("zigzag", 8, [0, 1.2], 0.35, 0, [false, true], [false, true], false, 7, [1, 0.35], 0.5, [0, 0], [8, 2.8], 8, 0, false),
  row("wave", 4.2, [1.8, 0], 3.5714, 0, [true, false], [true, false], false, 10, [0.7, 2.5], 2.5, [0, 0], [15, 4.2], 15, 0, false),
  row("columns", 4, [4, 0], 1, 0, [true, false], [true, false], false, 4, [0, 1], 1, [0, 0], [0, 4], 4, 4, true),
  row("staircase", 11, [0, 0], 1, 0, [true, true], [true, true], false, 7, [1, 1], 1, [0, 0], [11, 11], 11, 0, false),
  row("heartbeat", 14, [0, 2], 0.5714, 0, [false, true], [false, true], false, 7, [1, 0.5714], 0.7143, [0, 0], [14, 8], 14, 0, false),
  row("spiral", 11.8, [2.2, 3.4], 0.8983, 0, [true, true], [true, true], false, 25, [0.8429, 0.7571], 1, [0, 0], [11.8, 10.6], 11.8, 2.2, false),
  row("rainfall", 8, [2, 0.8], 1.15, 0, [true, true], [true, true], false, 7, [0.8, 0.92], 1, [0, 0], [8, 9.2], 8, 2, true),
  row("hexweave", 9, [0, -2.6], 1.1556, 0, [false, false], [true, true], true, 10, [1, 1.1556], 0.8667, [0.5, 0], [9, 10.4], 9, 0, true),
  row("clamshell", 6, [0, 0], 0.5, 0, [false, false], [true, true], false, 7, [1, 0.5], 0.5, [0.5, 0], [6, 3], 6, 0, false),
  row("brick", 8, [0, 0], 0.5, 30, [true, true], [true, true], true, 10, [1, 0.5], 0.5, [0.5, 0], [8, 4], 8, 0, true),
  row("basket", 8, [0, 0], 1, 30, [true, true], [true, true], false, 13, [1, 1], 1, [0, 0], [8, 8], 8, 0, true),
  row("chain", 4, [3, -3], 2.5, 0, [false, false], [true, true], true, 10, [0.5714, 1.4286], 1, [0, 0], [4, 10], 4, 3, true),
  row("lattice", 5.4, [0, 0], 1, 0, [false, false], [true, true], true, 10, [1, 1], 1, [0, 0], [5.4, 5.4], 5.4, 0, true),
  row("seigaiha", 13, [0, 0], 0.5, 0, [false, false], [true, true], false, 16, [1, 0.5], 0.5, [0.5, 0], [13, 6.5], 13, 0, true),
  row("herringbone", 8, [0, -2], 1.25, 0, [false, false], [true, true], false, 16, [1, 1.25], 1, [0, 0], [8, 10], 8, 0, true),
  row("star", 7, [1, 1.2], 0.9429, 0, [true, true], [true, true], true, 16, [0.875, 0.825], 0.975, [0.5, 0], [7, 6.6], 7, 1, true),
  row("bobbin", 5.9, [3.1, 3], 1.6949, -20, [true, true], [true, true], false, 19, [0.6556, 1.1111], 1.4444, [0.5, 0], [5.9, 10], 5.9, 3.1, true),
  row("ogee", 8, [0, -6.4], 1.6, 0, [false, false], [true, true], true, 16, [1, 1.6], 0.8, [0.5, 0], [8, 12.8], 8, 0, true),
];

export const MOTIF_IDS: readonly string[] = MOTIF_CATALOG.map((m) => m.id);

/** Motifs offered for patterned tatami: all but "bobbin". */
export const FILL_PATTERNS: readonly FillPattern[] = MOTIF_CATALOG.filter(
  (m) => m.id !== "bobbin",
).map((m) => ({
  ...m,
  labelKey: `fillPattern.${m.id}`,
  defaultTilingAngleDeg: m.defaultOrientationDeg,
}));

export const FILL_PATTERN_IDS: readonly string[] = FILL_PATTERNS.map((p) => p.id);

const ALL_RUN_MOTIFS: readonly RunMotif[] = MOTIF_CATALOG.flatMap((m) =>
  m.run
    ? [
        {
          id: m.id,
          labelKey: `fillPattern.${m.id}`,
          ownSizeMm: m.run.sizeMm,
          defaultSizeMm: m.run.defaultSizeMm,
          defaultGapMm: m.run.gapMm,
          standsOnLine: m.run.standsOnLine,
          previewBox: m.run.previewBox,
          previewFirst: m.run.previewFirst,
          preview: m.run.preview,
        },
      ]
    : [],
);

const NOT_OFFERED_ON_RUNS = new Set(["brick", "basket", "herringbone", "rainfall"]);

/** Run motifs offered to the user (motif fills and columns use the same records). */
export const RUN_MOTIFS: readonly RunMotif[] = ALL_RUN_MOTIFS.filter(
  (m) => !NOT_OFFERED_ON_RUNS.has(m.id),
);

export interface RunMotifGroup {
  labelKey: "runMotif.groupStands" | "runMotif.groupThrough";
  motifs: RunMotif[];
}

export function runMotifGroups(motifs: readonly RunMotif[] = RUN_MOTIFS): RunMotifGroup[] {
  const groups: RunMotifGroup[] = [
    { labelKey: "runMotif.groupStands", motifs: motifs.filter((m) => m.standsOnLine) },
    { labelKey: "runMotif.groupThrough", motifs: motifs.filter((m) => !m.standsOnLine) },
  ];
  return groups.filter((g) => g.motifs.length > 0);
}

const PATTERN_BY_ID = new Map(FILL_PATTERNS.map((p) => [p.id, p]));
const RUN_MOTIF_BY_ID = new Map(ALL_RUN_MOTIFS.map((m) => [m.id, m]));

export function getMotif(id: string | null | undefined): FillPattern | null {
  return typeof id === "string" ? (PATTERN_BY_ID.get(id) ?? null) : null;
}

export function getRunMotifById(id: string | null | undefined): RunMotif | null {
  return typeof id === "string" ? (RUN_MOTIF_BY_ID.get(id) ?? null) : null;
}

export function defaultTilingAngle(id: string | null | undefined): number {
  return getMotif(id)?.defaultTilingAngleDeg ?? 0;
}

// ---- families, gap fields, warnings ----

export type PatternFamily = "line" | "motif" | "tessellation";

const FAMILY_LABELS: Record<PatternFamily, string> = {
  line: "fillPattern.familyLines",
  motif: "fillPattern.familyMotifs",
  tessellation: "fillPattern.familyTessellations",
};

export function patternFamily(pattern: MotifEntry): PatternFamily {
  const free = (pattern.gapFree[0] ? 1 : 0) + (pattern.gapFree[1] ? 1 : 0);
  return free === 2 ? "motif" : free === 1 ? "line" : "tessellation";
}

export function patternFamilies<T extends MotifEntry = FillPattern>(
  patterns: readonly T[] = FILL_PATTERNS as unknown as readonly T[],
): { family: PatternFamily; labelKey: string; patterns: T[] }[] {
  return (["line", "motif", "tessellation"] as const)
    .map((family) => ({
      family,
      labelKey: FAMILY_LABELS[family],
      patterns: patterns.filter((p) => patternFamily(p) === family),
    }))
    .filter((f) => f.patterns.length > 0);
}

export interface PatternGapField {
  key: "tatamiPatternGapXMm" | "tatamiPatternGapYMm";
  labelKey: string;
  index: 0 | 1;
}

export function patternGapFields(pattern: MotifEntry): PatternGapField[] {
  const both = pattern.gapFree[0] && pattern.gapFree[1];
  const fields: PatternGapField[] = [];
  if (pattern.gapFree[0])
    fields.push({
      key: "tatamiPatternGapXMm",
      labelKey: both ? "fillPattern.gapX" : "fillPattern.gap",
      index: 0,
    });
  if (pattern.gapFree[1])
    fields.push({
      key: "tatamiPatternGapYMm",
      labelKey: both ? "fillPattern.gapY" : "fillPattern.gap",
      index: 1,
    });
  return fields;
}

export function tooFewRowsAcross(
  pattern: MotifEntry,
  sizeMm: number,
  rowSpacingMm: number,
): boolean {
  if (!(rowSpacingMm > 0)) return false;
  return (sizeMm * pattern.heightRatio) / rowSpacingMm < pattern.minRowsAcross;
}

export const HIDDEN_VISIBILITY = 0.15;

export function patternVisibility(
  pattern: MotifEntry,
  rowAngleDeg: number,
  orientationDeg: number,
): number {
  const samples = pattern.visibility;
  if (samples.length < 2) return 1;
  const diff = rowAngleDeg - orientationDeg;
  const a = Number.isFinite(diff) ? ((diff % 180) + 180) % 180 : 0;
  const pos = a / (180 / (samples.length - 1));
  const i0 = Math.min(Math.floor(pos), samples.length - 1);
  const i1 = Math.min(i0 + 1, samples.length - 1);
  const f = pos - i0;
  return samples[i0] + (samples[i1] - samples[i0]) * f;
}

export function patternHiddenAtAngle(
  pattern: MotifEntry,
  rowAngleDeg: number,
  orientationDeg: number,
): boolean {
  return patternVisibility(pattern, rowAngleDeg, orientationDeg) < HIDDEN_VISIBILITY;
}

// ---- patterned tatami settings ----

export const DEFAULT_PATTERN_INTERIOR_MM = 7;
export const MIN_PATTERN_SIZE_MM = 0.5;
const INTERIORLESS_STITCH_LENGTH_MM = 7;
const PLAIN_STITCH_LENGTH_MM = 4;

export function getTatamiPatternSize(p: FillParams, pattern: MotifEntry | null): number | null {
  if (!pattern) return null;
  const size = finiteNumber(p.tatamiPatternSizeMm);
  if (size !== undefined) return size;
  const pitch = finiteNumber(p.tatamiPatternPitchMm);
  if (pitch !== undefined) return pitch * (finiteNumber(p.tatamiPatternScale) ?? 1);
  return pattern.defaultSizeMm;
}

export function getTatamiPatternGap(
  p: FillParams,
  pattern: MotifEntry | null,
): [number, number] | null {
  let base: [number, number] | null = pattern
    ? [pattern.defaultGapMm[0], pattern.defaultGapMm[1]]
    : null;
  let legacy = finiteNumber(p.tatamiPatternGapMm);
  const pitch = finiteNumber(p.tatamiPatternPitchMm);
  if (legacy === undefined && pitch !== undefined) {
    legacy = Math.max(0, pitch - pitch * (finiteNumber(p.tatamiPatternScale) ?? 1));
  }
  if (legacy !== undefined) {
    if (!base) base = [legacy, legacy];
    else if (base[0] !== 0) base = [legacy, (base[1] * legacy) / base[0]];
    else if (base[1] !== 0) base = [(base[0] * legacy) / base[1], legacy];
    else base = [legacy, legacy];
  }
  const x = finiteNumber(p.tatamiPatternGapXMm);
  const y = finiteNumber(p.tatamiPatternGapYMm);
  if (!base) return x === undefined && y === undefined ? null : [x ?? 0, y ?? 0];
  return [x ?? base[0], y ?? base[1]];
}

const PATTERN_KEYS = [
  "tatamiPattern",
  "tatamiPatternSizeMm",
  "tatamiPatternGapXMm",
  "tatamiPatternGapYMm",
  "tatamiPatternPhaseX",
  "tatamiPatternPhaseY",
  "tatamiPatternInteriorMm",
  "tatamiPatternOrientationDeg",
  "tatamiPatternPitchMm",
  "tatamiPatternScale",
  "tatamiPatternGapMm",
] as const;

/** The settings patch for choosing another pattern (or none), carrying sizes over proportionally. */
export function switchTatamiPattern(p: FillParams, next: string | null): FillParamsPatch {
  const patch: FillParamsPatch = {};
  for (const key of PATTERN_KEYS) patch[key] = null;
  const old = getMotif(typeof p.tatamiPattern === "string" ? p.tatamiPattern : null);
  const pattern = getMotif(next);
  if (pattern) {
    patch.tatamiPattern = pattern.id;
    if (old) {
      const oldSize = getTatamiPatternSize(p, old);
      const ratio = oldSize !== null ? oldSize / old.defaultSizeMm : 1;
      if (Number.isFinite(ratio) && ratio !== 1) {
        patch.tatamiPatternSizeMm = Math.max(
          MIN_PATTERN_SIZE_MM,
          round(ratio * pattern.defaultSizeMm, 2),
        );
      }
      const oldGap = getTatamiPatternGap(p, old);
      (["tatamiPatternGapXMm", "tatamiPatternGapYMm"] as const).forEach((key, i) => {
        if (!pattern.gapFree[i] || !oldGap) return;
        const g = oldGap[i] / old.defaultGapMm[i];
        if (Number.isFinite(g) && g !== 1)
          patch[key] = Math.max(0, round(g * pattern.defaultGapMm[i], 2));
      });
    }
    if (pattern.hasInterior)
      patch.tatamiPatternInteriorMm =
        finiteNumber(p.tatamiPatternInteriorMm) ?? DEFAULT_PATTERN_INTERIOR_MM;
    const orientation = finiteNumber(p.tatamiPatternOrientationDeg);
    if (orientation !== undefined) patch.tatamiPatternOrientationDeg = orientation;
    (["tatamiPatternPhaseX", "tatamiPatternPhaseY"] as const).forEach((key, i) => {
      const phase = finiteNumber(p[key]);
      if (pattern.phaseFree[i] && phase !== undefined) patch[key] = phase;
    });
  }
  // Patterns without an interior read best with long stitches; leaving them restores the usual length.
  if (pattern && !pattern.hasInterior) {
    if (
      p.stitchLength === undefined ||
      p.stitchLength === null ||
      p.stitchLength === PLAIN_STITCH_LENGTH_MM
    ) {
      patch.stitchLength = INTERIORLESS_STITCH_LENGTH_MM;
    }
  } else if (old && !old.hasInterior && p.stitchLength === INTERIORLESS_STITCH_LENGTH_MM) {
    patch.stitchLength = PLAIN_STITCH_LENGTH_MM;
  }
  return patch;
}

// ---- run motifs, motif fills, motif columns ----

export const DEFAULT_MOTIF_ID = "heart";
export const MIN_RUN_MOTIF_SIZE_MM = 0.5;
export const MIN_MOTIF_SPACING_MM = 0.1;
export const MAX_MOTIF_COLUMN_LENGTH_PCT = 1000;
export const MAX_MOTIF_COLUMN_MM = 100;

const motifOf = (value: unknown): RunMotif | null =>
  getRunMotifById(typeof value === "string" ? value : DEFAULT_MOTIF_ID);

/** The record of `runMotif` ("heart" when absent); null for an id the catalog does not know. */
export function getRunMotif(p: FillParams): RunMotif | null {
  return motifOf(p.runMotif);
}

export function getRunMotifSize(p: FillParams): number | null {
  const m = getRunMotif(p);
  const v = finiteNumber(p.runMotifSizeMm);
  if (v !== undefined) return Math.max(MIN_RUN_MOTIF_SIZE_MM, v);
  return m ? m.defaultSizeMm : null;
}

export function getRunMotifGap(p: FillParams): number | null {
  const v = finiteNumber(p.runMotifGapMm);
  if (v !== undefined) return Math.max(0, v);
  return getRunMotif(p)?.defaultGapMm ?? null;
}

export function getRunMotifFit(p: FillParams, fallback = false): boolean {
  return typeof p.runMotifFit === "boolean" ? p.runMotifFit : fallback;
}

export function chooseRunMotif(id: string): FillParamsPatch {
  return { runMotif: id, runMotifSizeMm: null, runMotifGapMm: null };
}

export function getFillMotif(p: FillParams): RunMotif | null {
  return motifOf(p.motifFillMotif);
}

export function getMotifFillSize(p: FillParams): number | null {
  const v = finiteNumber(p.motifFillSizeMm);
  if (v !== undefined) return Math.max(MIN_RUN_MOTIF_SIZE_MM, v);
  return getFillMotif(p)?.defaultSizeMm ?? null;
}

/** The fill motif's own size scaled to the chosen size, [w, h] in millimetres. */
export function motifFillScaledSize(p: FillParams): [number, number] | null {
  const m = getFillMotif(p);
  const size = getMotifFillSize(p);
  if (!m || size === null) return null;
  const k = size / m.defaultSizeMm;
  return [m.ownSizeMm[0] * k, m.ownSizeMm[1] * k];
}

export function getMotifFillColumnSpacing(p: FillParams): number | null {
  const v = finiteNumber(p.motifFillColumnSpacingMm);
  if (v !== undefined) return Math.max(MIN_MOTIF_SPACING_MM, v);
  const m = getFillMotif(p);
  const s = motifFillScaledSize(p);
  return m && s ? Math.max(MIN_MOTIF_SPACING_MM, s[0] + m.defaultGapMm) : null;
}

export function getMotifFillRowSpacing(p: FillParams): number | null {
  const v = finiteNumber(p.motifFillRowSpacingMm);
  if (v !== undefined) return Math.max(MIN_MOTIF_SPACING_MM, v);
  const m = getFillMotif(p);
  const s = motifFillScaledSize(p);
  return m && s ? Math.max(MIN_MOTIF_SPACING_MM, s[1] + m.defaultGapMm) : null;
}

export function getMotifFillAtEdge(p: FillParams): "whole" | "omit" | "clip" {
  return p.motifFillAtEdge === "whole" || p.motifFillAtEdge === "omit" ? p.motifFillAtEdge : "clip";
}

export function chooseFillMotif(id: string): FillParamsPatch {
  return {
    motifFillMotif: id,
    motifFillSizeMm: null,
    motifFillColumnSpacingMm: null,
    motifFillRowSpacingMm: null,
  };
}

export function getColumnMotif(p: FillParams): RunMotif | null {
  return motifOf(p.motifColumnMotif);
}

export function getMotifColumnSizing(p: FillParams): "fixed" | "proportional" {
  return p.motifColumnSizing === "fixed" ? "fixed" : "proportional";
}

export function getMotifColumnSizeXPct(p: FillParams): number {
  return clamp(finiteNumber(p.motifColumnSizeXPct) ?? 100, 1, MAX_MOTIF_COLUMN_LENGTH_PCT);
}

export function getMotifColumnSpacingPct(p: FillParams): number {
  return clamp(finiteNumber(p.motifColumnSpacingPct) ?? 100, 0, MAX_MOTIF_COLUMN_LENGTH_PCT);
}

export function getMotifColumnSizeXMm(p: FillParams): number | null {
  const v = finiteNumber(p.motifColumnSizeXMm);
  if (v !== undefined) return clamp(v, 0, MAX_MOTIF_COLUMN_MM);
  return getColumnMotif(p)?.ownSizeMm[0] ?? null;
}

export function getMotifColumnSpacingMm(p: FillParams): number | null {
  const v = finiteNumber(p.motifColumnSpacingMm);
  if (v !== undefined) return clamp(v, 0, MAX_MOTIF_COLUMN_MM);
  return getColumnMotif(p)?.defaultGapMm ?? null;
}

export function getMotifColumnFit(p: FillParams, fallback = false): boolean {
  return typeof p.motifColumnFit === "boolean" ? p.motifColumnFit : fallback;
}

export function chooseColumnMotif(id: string): FillParamsPatch {
  return { motifColumnMotif: id, motifColumnSizeXMm: null, motifColumnSpacingMm: null };
}
