import type { FillParams } from "./fillParams";
import {
  beanPassCount,
  getAppliqueCover,
  getAppliqueTack,
  getFillStitch,
  getRunStitchLength,
  getSatinSpacingMm,
} from "./accessors";
import {
  getFillMotif,
  MIN_MOTIF_SPACING_MM,
  getMotifFillColumnSpacing,
  getMotifFillRowSpacing,
  motifFillScaledSize,
} from "./motifs";
import { formatInteger, formatNumber } from "./format";
import { positiveNumber } from "./values";

/** Generation is skipped for objects estimated above this many stitches. */
export const STITCH_ESTIMATE_CAP = 200_000;
/** Safety margin of fill estimates over the plain geometric count. */
export const STITCH_ESTIMATE_FACTOR = 1.5;

/** The parts of a shape the estimates read; node positions only, handles are ignored. */
export interface EstimateShape {
  contours: readonly { points: readonly { x: number; y: number }[]; closed: boolean }[];
}

const orDefault = (v: unknown, fallback: number): number => positiveNumber(v) ?? fallback;

function polygonArea(points: readonly { x: number; y: number }[]): number {
  let twice = 0;
  for (let i = 0; i < points.length; i += 1) {
    const a = points[i];
    const b = points[(i + 1) % points.length];
    twice += a.x * b.y - b.x * a.y;
  }
  const area = Math.abs(twice) / 2;
  return Number.isFinite(area) ? area : 0;
}

function contourLength(c: EstimateShape["contours"][number]): number {
  let len = 0;
  const n = c.points.length;
  const segments = c.closed ? n : n - 1;
  for (let i = 0; i < segments; i += 1) {
    const a = c.points[i];
    const b = c.points[(i + 1) % n];
    len += Math.hypot(b.x - a.x, b.y - a.y);
  }
  return Number.isFinite(len) ? len : 0;
}

function fillArea(shape: EstimateShape): number {
  const [outline, ...rest] = shape.contours;
  let area = polygonArea(outline.points);
  for (const hole of rest) if (hole.closed) area -= polygonArea(hole.points);
  return Math.max(0, area);
}

const totalLength = (shape: EstimateShape): number =>
  shape.contours.reduce((sum, c) => sum + contourLength(c), 0);

/** An upper estimate of how many stitches an object will make, to guard against runaway generation. */
export function estimateStitches(shape: EstimateShape, p: FillParams): number {
  const first = shape.contours[0];
  if (!first || first.points.length < 2) return 0;
  const k = STITCH_ESTIMATE_FACTOR;
  const passes = beanPassCount(p.beanRepeats);
  if (p.fillType === "tatami") {
    if (!first.closed) return 0;
    const area = fillArea(shape);
    switch (getFillStitch(p)) {
      case "spiral":
      case "offset":
      case "maze":
        return Math.ceil(
          (area / orDefault(p.curvedSpacing, 2) / orDefault(p.curvedRunLength, 2)) * passes * k,
        );
      case "applique": {
        const len = totalLength(shape);
        const tack =
          getAppliqueTack(p) !== "none" ? (2 * len) / orDefault(p.appliqueTackSpacingMm, 2) : 0;
        const cover =
          getAppliqueCover(p) !== "none" ? (2 * len) / orDefault(p.appliqueCoverSpacingMm, 0.4) : 0;
        return Math.ceil((len / 2.5 + tack + cover) * k);
      }
      case "motif": {
        const motif = getFillMotif(p);
        const scaled = motifFillScaledSize(p);
        if (!motif || !scaled) return 0;
        const c = Math.max(
          MIN_MOTIF_SPACING_MM,
          getMotifFillColumnSpacing(p) ?? MIN_MOTIF_SPACING_MM,
        );
        const r = Math.max(MIN_MOTIF_SPACING_MM, getMotifFillRowSpacing(p) ?? MIN_MOTIF_SPACING_MM);
        const s = orDefault(p.runStitchLength, 2.5);
        const [w, h] = scaled;
        return Math.ceil((area / (c * r)) * ((2 * (w + h)) / 1.5 + c / s) * k);
      }
      case "radial":
        return Math.ceil(((2 * contourLength(first)) / orDefault(p.radialSpacing, 0.4)) * k);
      case "stipple":
        return Math.ceil(
          (area / orDefault(p.stippleLoopSpacing, 2) / orDefault(p.stippleRunLength, 1.5)) *
            passes *
            k,
        );
      default:
        return Math.ceil(
          (area / (orDefault(p.rowSpacing, 0.25) * orDefault(p.stitchLength, 4))) * k,
        );
    }
  }
  if (p.fillType === "satin") {
    return Math.ceil(((2 * contourLength(first)) / getSatinSpacingMm(p)) * k);
  }
  return Math.ceil((totalLength(shape) / getRunStitchLength(p)) * passes);
}

/** The parts of a pixel grid the estimate reads. */
export interface EstimatePixelGrid {
  /** Run-length pairs: count, slot, count, slot...; slot -1 is an empty cell. */
  cells: readonly number[];
  cellMm: number;
  method: "cross_stitch" | "mini_satin" | "tatami" | "running";
  satinDensityMm?: number | null;
}

export const DEFAULT_PIXEL_SATIN_DENSITY_MM = 0.4;
const MIN_PIXEL_SATIN_DENSITY_MM = 0.1;
const MAX_PIXEL_SATIN_DENSITY_MM = 2;

function filledCells(cells: readonly number[]): number {
  let n = 0;
  for (let i = 0; i + 1 < cells.length; i += 2) {
    const count = cells[i];
    if (cells[i + 1] !== -1 && Number.isFinite(count) && count > 0) n += Math.floor(count);
  }
  return n;
}

export function estimatePixelStitches(grid: EstimatePixelGrid, p: FillParams): number {
  const n = filledCells(grid.cells);
  const cell = positiveNumber(grid.cellMm) ?? 0;
  switch (grid.method) {
    case "cross_stitch":
      return 6 * n;
    case "mini_satin": {
      const d = Math.min(
        MAX_PIXEL_SATIN_DENSITY_MM,
        Math.max(
          MIN_PIXEL_SATIN_DENSITY_MM,
          positiveNumber(grid.satinDensityMm) ?? DEFAULT_PIXEL_SATIN_DENSITY_MM,
        ),
      );
      return Math.ceil(n * (cell / (d / 2) + 1));
    }
    case "tatami":
      return Math.ceil(
        ((n * cell * cell) / (orDefault(p.rowSpacing, 0.25) * orDefault(p.stitchLength, 4))) * 1.5,
      );
    default:
      return Math.ceil((n * 4 * cell) / getRunStitchLength(p));
  }
}

/** A compact stitch count for messages: 1.2M, 35k, 812. */
export function formatStitchCount(n: number, locale?: string): string {
  if (n >= 1_000_000) return `${formatNumber(n / 1_000_000, 1, { locale })}M`;
  if (n >= 1_000) return `${formatInteger(Math.round(n / 1_000), { locale })}k`;
  return formatInteger(n, { locale });
}
