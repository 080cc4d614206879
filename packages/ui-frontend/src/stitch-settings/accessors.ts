import type { FillParams, FillParamsPatch, SettingPoint } from "./fillParams";
import { getMotif } from "./motifs";
import { clamp, finiteNumber, positiveNumber } from "./values";

// Defaults in millimetres unless the name says otherwise.
export const DEFAULT_TATAMI_ANGLE_DEG = 15;
export const DEFAULT_RUN_STITCH_LENGTH_MM = 2.5;
export const DEFAULT_SATIN_SPACING_MM = 0.4;
export const DEFAULT_SATIN_WIDTH_MM = 3;
export const DEFAULT_SHORT_STITCH_INSET_MM = 0.25;
export const DEFAULT_TATAMI_ROW_SPACING_MM = 0.25;
export const DEFAULT_TATAMI_MIN_STITCH_MM = 0.4;
export const DEFAULT_FILL_UNDERLAY_ROW_SPACING_MM = 2.5;
export const DEFAULT_FILL_UNDERLAY_INSET_MM = 0.5;
export const COMPENSATED_FILL_UNDERLAY_INSET_MM = 0.8;
export const DEFAULT_SATIN_CONTOUR_UNDERLAY_INSET_MM = 0.4;
export const MAX_PARTITION_DIGITS = 8;
export const MAX_PARTITION_ANGLE_DEG = 80;
export const DEFAULT_SATIN_PART_OVERLAP_MM = 0.3;
export const MAX_SATIN_PART_OVERLAP_MM = 2;
export const MAX_STIPPLE_JITTER_PCT = 45;
export const DEFAULT_CONTOUR_SPACING_MM = 2;
export const RUN_CLEANUP_DEFAULTS = Object.freeze({ runTolerance: 0.07, runMinStitchLength: 0.8 });
export const DEFAULT_STAGGERS = 4;
export const MIN_SATIN_TATAMI_WIDTH_MM = 4;
export const MAX_SATIN_TATAMI_WIDTH_MM = 40;
export const DEFAULT_SATIN_TATAMI_WIDTH_MM = 10;
export const DEFAULT_APPLIQUE_FABRIC_COLOR = "#d9cfbd";

// ---- running stitch ----

export type RunStyle = "run" | "triple" | "sculpture" | "backstitch" | "stemstitch" | "motif";
export const RUN_STYLES: readonly RunStyle[] = [
  "run",
  "triple",
  "sculpture",
  "backstitch",
  "stemstitch",
];
export const STIPPLE_RUN_STYLES: readonly RunStyle[] = [
  "run",
  "triple",
  "backstitch",
  "stemstitch",
];
export const CURVED_FILL_RUN_STYLES: readonly RunStyle[] = [
  "run",
  "triple",
  "sculpture",
  "backstitch",
  "stemstitch",
];

export function getRunStitchLength(p: FillParams): number {
  return (
    positiveNumber(p.runStitchLength) ??
    positiveNumber(p.stitchLength) ??
    DEFAULT_RUN_STITCH_LENGTH_MM
  );
}

export function explicitRunStitchLength(p: FillParams): number | undefined {
  return positiveNumber(p.runStitchLength);
}

const STYLED_RUNS = new Set<RunStyle>(["sculpture", "backstitch", "stemstitch", "motif"]);

export function isStyledRun(style: RunStyle): boolean {
  return STYLED_RUNS.has(style);
}

export function getRunStyle(p: FillParams): RunStyle {
  const style = p.runStyle;
  if (typeof style === "string" && STYLED_RUNS.has(style as RunStyle)) return style as RunStyle;
  const repeats = finiteNumber(p.beanRepeats);
  return repeats !== undefined && repeats >= 2 ? "triple" : "run";
}

export function runStyleAmong(p: FillParams, allowed: readonly RunStyle[]): RunStyle {
  const style = getRunStyle(p);
  return allowed.includes(style) ? style : "run";
}

export function allowsHandStitch(style: RunStyle): boolean {
  return style !== "stemstitch" && style !== "motif";
}

/** How many times a bean run passes over each stitch. */
export function beanPassCount(repeats: unknown): number {
  const r = finiteNumber(repeats);
  if (r === undefined || r <= 1) return 1;
  return 2 * Math.floor(r) - 1;
}

export function beanRepeatsFromPasses(passes: number): number {
  if (!Number.isFinite(passes)) return 1;
  let t = Math.max(1, Math.round(passes));
  if (t % 2 === 0) t += 1;
  return (t + 1) / 2;
}

// ---- fill kinds ----

export type FillStitch =
  "tatami" | "stipple" | "spiral" | "offset" | "maze" | "radial" | "applique" | "motif";
const FILL_STITCHES = new Set<string>([
  "stipple",
  "spiral",
  "offset",
  "maze",
  "radial",
  "applique",
  "motif",
]);

export function getFillStitch(p: FillParams): FillStitch {
  if (p.fillType !== "tatami") return "tatami";
  return typeof p.fillStitch === "string" && FILL_STITCHES.has(p.fillStitch)
    ? (p.fillStitch as FillStitch)
    : "tatami";
}

export function usesFillCentre(fill: FillStitch): boolean {
  return fill === "spiral" || fill === "radial";
}

export function getMazeSmoothing(p: FillParams): number {
  const v = finiteNumber(p.mazeSmoothing);
  return v === undefined ? 0 : clamp(v, 0, 1);
}

export function getMazeDirection(p: FillParams): "counterclockwise" | "clockwise" | undefined {
  return p.mazeDirection === "counterclockwise" || p.mazeDirection === "clockwise"
    ? p.mazeDirection
    : undefined;
}

export type SatinColumnStitch = "satin" | "contour" | "motif";

export function getSatinColumnStitch(p: FillParams): SatinColumnStitch {
  if (p.fillType !== "satin") return "satin";
  return p.satinColumnStitch === "contour" || p.satinColumnStitch === "motif"
    ? p.satinColumnStitch
    : "satin";
}

// ---- tatami texture ----

/** Explicit stagger offsets, or undefined when neither is set; a missing one is 1/staggers. */
export function getStaggerOffsets(p: FillParams): [number, number] | undefined {
  const a = finiteNumber(p.tatamiOffsetA);
  const b = finiteNumber(p.tatamiOffsetB);
  if (a === undefined && b === undefined) return undefined;
  const staggers = finiteNumber(p.staggers) ?? DEFAULT_STAGGERS;
  const fallback = 1 / Math.max(1, Math.round(staggers));
  return [a ?? fallback, b ?? fallback];
}

export function parsePartitionSequence(text: unknown): string | undefined {
  if (typeof text !== "string") return undefined;
  const digits = text.replace(/\s+/g, "");
  return /^[0-7]{1,8}$/.test(digits) ? digits : undefined;
}

export function getTatamiPartition(
  p: FillParams,
): { sequence: string; angleDeg: number } | undefined {
  const sequence = parsePartitionSequence(p.tatamiPartition);
  if (sequence === undefined) return undefined;
  const angle = finiteNumber(p.tatamiPartitionAngle) ?? 0;
  return { sequence, angleDeg: clamp(angle, -MAX_PARTITION_ANGLE_DEG, MAX_PARTITION_ANGLE_DEG) };
}

export function getTatamiRandomPct(p: FillParams): number {
  const v = finiteNumber(p.tatamiRandomFactorPct);
  if (v !== undefined) return v;
  const patterned = typeof p.tatamiPattern === "string" && getMotif(p.tatamiPattern) !== null;
  return patterned && getStaggerOffsets(p) === undefined && getTatamiPartition(p) === undefined
    ? 50
    : 0;
}

// ---- tatami amounts ----

export function totalPullCompensation(p: FillParams): number {
  return (finiteNumber(p.pullCompensation) ?? 0) + (finiteNumber(p.tatamiPullCompensation) ?? 0);
}

/** Folds both compensation keys into `pullCompensation`. */
export function setTotalPullCompensation(p: FillParams, mm: number): FillParamsPatch {
  const patch: FillParamsPatch = { pullCompensation: Number.isFinite(mm) ? Math.max(0, mm) : 0 };
  if (p.tatamiPullCompensation !== undefined && p.tatamiPullCompensation !== null)
    patch.tatamiPullCompensation = null;
  return patch;
}

export function anyPullCompensation(p: FillParams): boolean {
  return [p.pullCompensation, p.tatamiPullCompensation, p.tatamiPullCompensationPct].some((v) => {
    const n = finiteNumber(v);
    return n !== undefined && n !== 0;
  });
}

export function getFillUnderlayInset(p: FillParams): number {
  return (
    finiteNumber(p.fillUnderlayInset) ??
    (anyPullCompensation(p) ? COMPENSATED_FILL_UNDERLAY_INSET_MM : DEFAULT_FILL_UNDERLAY_INSET_MM)
  );
}

export function getFillUnderlayRowSpacing(p: FillParams): number {
  return finiteNumber(p.fillUnderlayRowSpacing) ?? DEFAULT_FILL_UNDERLAY_ROW_SPACING_MM;
}

export function getTatamiMinStitchLength(p: FillParams): number {
  return finiteNumber(p.tatamiMinStitchLength) ?? DEFAULT_TATAMI_MIN_STITCH_MM;
}

// ---- satin ----

export function getSatinSpacingMode(p: FillParams): "auto" | "fixed" {
  if (p.satinSpacingMode === "auto" || p.satinSpacingMode === "fixed") return p.satinSpacingMode;
  return finiteNumber(p.satinSpacing) !== undefined ? "fixed" : "auto";
}

export function getSatinUnderlayMode(p: FillParams): "auto" | "manual" {
  if (p.satinUnderlayMode === "auto" || p.satinUnderlayMode === "manual")
    return p.satinUnderlayMode;
  return p.centerUnderlay === true || p.contourUnderlay === true || p.zigzagUnderlay === true
    ? "manual"
    : "auto";
}

export function hasSatinUnderlay(p: FillParams): boolean {
  return (
    getSatinUnderlayMode(p) === "auto" ||
    p.centerUnderlay === true ||
    p.contourUnderlay === true ||
    p.zigzagUnderlay === true
  );
}

export type SatinBorder = "satin" | "zigzag" | "estitch" | "square";

export function getSatinBorder(p: FillParams): SatinBorder {
  const b = p.satinBorder;
  if (b === "satin" || b === "zigzag" || b === "estitch" || b === "square") return b;
  return p.satinZigzag === true ? "zigzag" : "satin";
}

export function getSatinSpacingMm(p: FillParams): number {
  if (getSatinSpacingMode(p) === "fixed")
    return positiveNumber(p.satinSpacing) ?? DEFAULT_SATIN_SPACING_MM;
  return (DEFAULT_SATIN_SPACING_MM * (positiveNumber(p.satinAutoSpacingPct) ?? 100)) / 100;
}

export function getSatinPartOverlap(p: FillParams): number {
  return clamp(
    finiteNumber(p.satinPartOverlap) ?? DEFAULT_SATIN_PART_OVERLAP_MM,
    0,
    MAX_SATIN_PART_OVERLAP_MM,
  );
}

/** Parts of an inner satin wider than this become tatami; Infinity when switched off. */
export function getWideTatamiWidth(p: FillParams): number {
  if (p.satinWideTatami === false) return Infinity;
  return clamp(
    finiteNumber(p.satinTatamiWidthMm) ?? DEFAULT_SATIN_TATAMI_WIDTH_MM,
    MIN_SATIN_TATAMI_WIDTH_MM,
    MAX_SATIN_TATAMI_WIDTH_MM,
  );
}

export type SatinGuide = [SettingPoint, SettingPoint];

const isPoint = (v: unknown): v is SettingPoint =>
  typeof v === "object" &&
  v !== null &&
  Number.isFinite((v as SettingPoint).x) &&
  Number.isFinite((v as SettingPoint).y);

/** The satin direction guides, or an empty list; malformed entries from stored files are skipped. */
export function getSatinGuides(p: FillParams): SatinGuide[] {
  const list = p.satinGuides;
  if (!Array.isArray(list)) return [];
  return list.filter(
    (g): g is SatinGuide => Array.isArray(g) && g.length === 2 && isPoint(g[0]) && isPoint(g[1]),
  );
}

// ---- applique ----

export type AppliqueTack = "run" | "zigzag" | "estitch" | "none";
export type AppliqueCover = "satin" | "zigzag" | "estitch" | "none";
export type CornerMethod = "none" | "miter" | "cap" | "lap" | "round";
export type AppliqueStop = "layFabric" | "layPatch" | "trim";

export const APPLIQUE_STOP_MESSAGE_KEYS: Readonly<Record<AppliqueStop, string>> = Object.freeze({
  layFabric: "applique.stopLayFabric",
  layPatch: "applique.stopLayPatch",
  trim: "applique.stopTrim",
});

export function isApplique(p: FillParams): boolean {
  return getFillStitch(p) === "applique";
}

function oneOf<T extends string>(v: unknown, values: readonly T[], fallback: T): T {
  return typeof v === "string" && (values as readonly string[]).includes(v) ? (v as T) : fallback;
}

export function getAppliqueTack(p: FillParams): AppliqueTack {
  return oneOf(p.appliqueTack, ["run", "zigzag", "estitch", "none"] as const, "zigzag");
}

export function getAppliqueCover(p: FillParams): AppliqueCover {
  return oneOf(p.appliqueCover, ["satin", "zigzag", "estitch", "none"] as const, "satin");
}

export function getAppliqueCornerMethod(p: FillParams): CornerMethod {
  return oneOf(p.appliqueCornerMethod, ["none", "miter", "cap", "lap", "round"] as const, "miter");
}

export function getAppliqueFabricColor(p: FillParams): string {
  const c = p.appliqueFabricColor;
  // Colours are kept and compared in lower case.
  return typeof c === "string" && /^#[0-9a-f]{6}$/i.test(c)
    ? c.toLowerCase()
    : DEFAULT_APPLIQUE_FABRIC_COLOR;
}

export interface AppliqueGeometry {
  guideOffsetMm: number;
  tackWidthMm: number;
  tackSpacingMm: number;
  coverWidthMm: number;
  coverSpacingMm: number;
  coverOffsetMm: number;
}

export function getAppliqueGeometry(p: FillParams): AppliqueGeometry {
  return {
    guideOffsetMm: finiteNumber(p.appliqueGuideOffsetMm) ?? 0,
    tackWidthMm: finiteNumber(p.appliqueTackWidthMm) ?? 2,
    tackSpacingMm: finiteNumber(p.appliqueTackSpacingMm) ?? 2,
    coverWidthMm: finiteNumber(p.appliqueCoverWidthMm) ?? 3,
    coverSpacingMm: finiteNumber(p.appliqueCoverSpacingMm) ?? 0.4,
    coverOffsetMm: finiteNumber(p.appliqueCoverOffsetMm) ?? 0,
  };
}

/** The machine stops an applique needs, in sewing order. */
export function appliqueStops(p: FillParams): AppliqueStop[] {
  const tack = getAppliqueTack(p) !== "none";
  const cover = getAppliqueCover(p) !== "none";
  const preCut = p.appliqueCutting === "preCut";
  const stops: AppliqueStop[] = [];
  if (tack || cover) stops.push(preCut ? "layPatch" : "layFabric");
  if (!preCut && tack && cover) stops.push("trim");
  return stops;
}
