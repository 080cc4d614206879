// Pictures for import: pixel-art cells, resampling and compositing, and the parameter records
// of the engine's tracer and photo-stitch planner.

export const MAX_PIXEL_GRID_SIZE = 128;
export const MAX_PIXEL_IMPORT_COLORS = 256;
const OPAQUE = 128;

export interface RgbaImage {
  rgba: Uint8Array | Uint8ClampedArray;
  width: number;
  height: number;
}

export type PixelCellsResult =
  | {
      kind: "ok";
      cols: number;
      rows: number;
      slots: { hex: string; count: number }[];
      cells: number[];
    }
  | { kind: "too-large"; cols: number; rows: number }
  | { kind: "empty" }
  | { kind: "too-many-colors"; count: number };

const hex2 = (v: number) => v.toString(16).padStart(2, "0");

/**
 * One cell per pixel: an opaque pixel takes its exact colour's slot (numbered by first
 * appearance), others are empty (-1). Oversized pictures are refused before anything is built.
 */
export function rgbaToPixelCells(
  rgba: ArrayLike<number>,
  cols: number,
  rows: number,
): PixelCellsResult {
  const c = Number.isFinite(cols) ? Math.max(0, Math.floor(cols)) : 0;
  const r = Number.isFinite(rows) ? Math.max(0, Math.floor(rows)) : 0;
  if (c > MAX_PIXEL_GRID_SIZE || r > MAX_PIXEL_GRID_SIZE)
    return { kind: "too-large", cols: c, rows: r };
  const n = c * r;
  const cells = new Array<number>(n).fill(-1);
  const slotOf = new Map<number, number>();
  const slots: { hex: string; count: number }[] = [];
  for (let i = 0; i < n; i++) {
    const at = i * 4;
    if (at + 3 >= rgba.length || !(rgba[at + 3] >= OPAQUE)) continue;
    const key = ((rgba[at] & 255) << 16) | ((rgba[at + 1] & 255) << 8) | (rgba[at + 2] & 255);
    let s = slotOf.get(key);
    if (s === undefined) {
      s = slots.length;
      slotOf.set(key, s);
      slots.push({
        hex: "#" + hex2(rgba[at] & 255) + hex2(rgba[at + 1] & 255) + hex2(rgba[at + 2] & 255),
        count: 0,
      });
    }
    slots[s].count++;
    cells[i] = s;
  }
  if (slots.length === 0) return { kind: "empty" };
  if (slots.length > MAX_PIXEL_IMPORT_COLORS)
    return { kind: "too-many-colors", count: slots.length };
  return { kind: "ok", cols: c, rows: r, slots, cells };
}

export function pixelImportRefusal(
  result: PixelCellsResult,
): Exclude<PixelCellsResult, { kind: "ok" }> | null {
  return result.kind === "ok" ? null : result;
}

/** Scale so the longer side is at most `max`, never enlarging; each side at least 1. */
export function fitSize(w: number, h: number, max: number): { width: number; height: number } {
  const s = Math.min(1, max / Math.max(w, h, 1));
  return { width: Math.max(1, Math.round(w * s)), height: Math.max(1, Math.round(h * s)) };
}

/** Each target pixel is the rounded average of its source box. */
export function resampleRgba(img: RgbaImage, w: number, h: number): RgbaImage {
  if (w === img.width && h === img.height) return img;
  const out = new Uint8ClampedArray(w * h * 4);
  const sx = img.width / w,
    sy = img.height / h;
  for (let j = 0; j < h; j++) {
    const y0 = Math.floor(j * sy),
      y1 = Math.max(y0 + 1, Math.floor((j + 1) * sy));
    for (let i = 0; i < w; i++) {
      const x0 = Math.floor(i * sx),
        x1 = Math.max(x0 + 1, Math.floor((i + 1) * sx));
      const acc = [0, 0, 0, 0];
      for (let y = y0; y < y1; y++)
        for (let x = x0; x < x1; x++) {
          const at = (y * img.width + x) * 4;
          for (let k = 0; k < 4; k++) acc[k] += img.rgba[at + k];
        }
      const n = (y1 - y0) * (x1 - x0);
      for (let k = 0; k < 4; k++) out[(j * w + i) * 4 + k] = Math.round(acc[k] / n);
    }
  }
  return { rgba: out, width: w, height: h };
}

export function downscaleRgba(img: RgbaImage, max: number): RgbaImage {
  const { width, height } = fitSize(img.width, img.height, max);
  return resampleRgba(img, width, height);
}

/** Transparent parts become white paper; alpha is then opaque everywhere. */
export function compositeOverWhite(img: RgbaImage): RgbaImage {
  const out = new Uint8ClampedArray(img.rgba.length);
  for (let i = 0; i < img.rgba.length; i += 4) {
    const a = img.rgba[i + 3] / 255;
    for (let k = 0; k < 3; k++) out[i + k] = Math.round(img.rgba[i + k] * a + 255 * (1 - a));
    out[i + 3] = 255;
  }
  return { rgba: out, width: img.width, height: img.height };
}

// ---- auto-trace ----

export interface TraceSettings {
  colorMode: "automatic" | "exact";
  mergeDelta: number;
  nColors: number;
  rdpEpsMm: number;
  smooth: boolean;
  removeSpeckles: boolean;
}

export const DEFAULT_TRACE_SETTINGS: Readonly<TraceSettings> = Object.freeze({
  colorMode: "automatic",
  mergeDelta: 0.006,
  nColors: 6,
  rdpEpsMm: 0.05,
  smooth: true,
  removeSpeckles: true,
});

export const TRACE_LIMITS = Object.freeze({
  nColors: { min: 2, max: 16 },
  rdpEpsMm: { min: 0.02, max: 1 },
  mergeDelta: { min: 0.002, max: 0.02 },
});

/** Clamps into [min, max]; a non-finite value gives min. */
export function clampToRange(value: unknown, r: { min: number; max: number }): number {
  return typeof value === "number" && Number.isFinite(value)
    ? Math.min(r.max, Math.max(r.min, value))
    : r.min;
}

export type TraceBackground = "keep" | "drop" | "cutOut";

export function traceParamsJson(
  s: TraceSettings,
  finalSize?: { width: number; height: number } | null,
  background?: TraceBackground,
): string {
  const auto = s.colorMode !== "exact";
  const o: Record<string, unknown> = { target_size_mm: 100 };
  if (finalSize && finalSize.width > 0 && finalSize.height > 0)
    o.final_size_mm = [finalSize.width, finalSize.height];
  if (background === "keep") o.drop_paper = false;
  if (background === "cutOut") o.cut_out = true;
  o.n_colors = auto ? 16 : Math.round(clampToRange(s.nColors, TRACE_LIMITS.nColors));
  o.auto_colors = auto;
  o.merge_delta_e2 = clampToRange(s.mergeDelta, TRACE_LIMITS.mergeDelta);
  o.bilateral_sigma_color = s.smooth ? 0.06 : 0;
  o.bilateral_sigma_space = s.smooth ? 2.5 : 0;
  o.min_region_mm2 = s.removeSpeckles ? 0.25 : 0;
  o.min_area_mm2 = s.removeSpeckles ? 1 : 0;
  o.min_feature_mm = s.removeSpeckles ? 0.5 : 0;
  o.rdp_eps_mm = clampToRange(s.rdpEpsMm, TRACE_LIMITS.rdpEpsMm);
  o.seed = 0;
  return JSON.stringify(o);
}

export function traceSettingsForColors(
  colors: readonly string[] | null | undefined,
): TraceSettings {
  if (!colors || colors.length === 0) return { ...DEFAULT_TRACE_SETTINGS };
  return {
    ...DEFAULT_TRACE_SETTINGS,
    colorMode: "exact",
    nColors: Math.max(2, colors.length),
    smooth: false,
  };
}

// ---- photo stitch ----

export type PhotoConnector = "Trim" | "Jump" | "Straight" | "Zigzag";

export interface PhotoDigitizeSettings {
  sizeMm: number;
  colors: number;
  budgetMode: "density" | "maxStitches";
  maxStitches: number;
  density: number;
  minStitchMm: number;
  maxStitchMm: number;
  gamma: number;
  fillFloor: number;
  iterations: number;
  connector: PhotoConnector;
  connectorOverMm: number;
  seed: number;
  renderPx: number;
  decomposeLayers: boolean;
}

export const DEFAULT_PHOTO_DIGITIZE: Readonly<PhotoDigitizeSettings> = Object.freeze({
  sizeMm: 90,
  colors: 5,
  budgetMode: "density",
  maxStitches: 10000,
  density: 6,
  minStitchMm: 0.2,
  maxStitchMm: 4,
  gamma: 3.5,
  fillFloor: 0.12,
  iterations: 16,
  connector: "Trim",
  connectorOverMm: 2.5,
  seed: 0,
  renderPx: 1024,
  decomposeLayers: true,
});

type Range = { min: number; max: number; step: number };
export const PHOTO_DIGITIZE_LIMITS: Readonly<Record<string, Range>> = Object.freeze({
  sizeMm: { min: 10, max: 300, step: 1 },
  colors: { min: 1, max: 16, step: 1 },
  maxStitches: { min: 500, max: 60000, step: 500 },
  density: { min: 0.5, max: 20, step: 0.5 },
  minStitchMm: { min: 0.1, max: 1, step: 0.05 },
  maxStitchMm: { min: 1, max: 10, step: 0.5 },
  gamma: { min: 1, max: 6, step: 0.5 },
  fillFloor: { min: 0, max: 0.5, step: 0.02 },
  iterations: { min: 2, max: 40, step: 1 },
  connectorOverMm: { min: 0.5, max: 20, step: 0.5 },
  seed: { min: 0, max: 1000000, step: 1 },
  renderPx: { min: 128, max: 2048, step: 64 },
});

function budget(s: PhotoDigitizeSettings) {
  return s.budgetMode === "maxStitches"
    ? { MaxStitches: Math.max(1, Math.round(Number.isFinite(s.maxStitches) ? s.maxStitches : 1)) }
    : { Density: Math.max(0.01, Number.isFinite(s.density) ? s.density : 0.01) };
}

export function photoPlanParamsJson(s: PhotoDigitizeSettings): string {
  const round = (v: number, min: number) => Math.max(min, Math.round(Number.isFinite(v) ? v : min));
  return JSON.stringify({
    size_mm: s.sizeMm,
    colors: round(s.colors, 1),
    min_stitch_mm: s.minStitchMm,
    max_stitch_mm: s.maxStitchMm,
    budget: budget(s),
    gamma: s.gamma,
    fill_floor: s.fillFloor,
    iterations: round(s.iterations, 1),
    connector: s.connector,
    connector_over_mm: s.connectorOverMm,
    seed: round(s.seed, 0),
  });
}

export function photoReconnectParamsJson(s: PhotoDigitizeSettings): string {
  return JSON.stringify({
    connector: s.connector,
    connector_over_mm: s.connectorOverMm,
    min_stitch_mm: s.minStitchMm,
    max_stitch_mm: s.maxStitchMm,
  });
}

/** The settings that change the plan (connector choices only reconnect it). */
export function photoPlanCacheKey(s: PhotoDigitizeSettings): string {
  const {
    sizeMm,
    colors,
    budgetMode,
    maxStitches,
    density,
    gamma,
    fillFloor,
    iterations,
    seed,
    renderPx,
  } = s;
  return JSON.stringify({
    sizeMm,
    colors,
    budgetMode,
    maxStitches,
    density,
    gamma,
    fillFloor,
    iterations,
    seed,
    renderPx,
  });
}

export interface PhotoBlock {
  color: string;
  vertices: number[];
  bbox: [number, number, number, number];
  stitch_count: number;
}

const STITCH = 1;

/** Splits every block into its runs of consecutive stitch vertices, each its own block. */
export function decomposePhotoBlocks(blocks: readonly PhotoBlock[]): PhotoBlock[] {
  const out: PhotoBlock[] = [];
  for (const b of blocks) {
    const v = b.vertices;
    let run: number[] = [];
    const flush = () => {
      if (run.length >= 3) {
        let x0 = Infinity,
          y0 = Infinity,
          x1 = -Infinity,
          y1 = -Infinity;
        for (let i = 0; i < run.length; i += 3) {
          x0 = Math.min(x0, run[i]);
          x1 = Math.max(x1, run[i]);
          y0 = Math.min(y0, run[i + 1]);
          y1 = Math.max(y1, run[i + 1]);
        }
        out.push({
          color: b.color,
          vertices: run,
          bbox: [x0, y0, x1, y1],
          stitch_count: run.length / 3,
        });
      }
      run = [];
    };
    for (let i = 0; i + 2 < v.length; i += 3) {
      if (v[i + 2] === STITCH) run.push(v[i], v[i + 1], v[i + 2]);
      else flush();
    }
    flush();
  }
  return out;
}

// ---- pixel-art satin grid ----

export const SATIN_GRID_DIRECTIONS = [
  "checkerboard",
  "checkerboardInverted",
  "bySlot",
  "horizontal",
  "vertical",
] as const;
export type SatinGridDirection = (typeof SATIN_GRID_DIRECTIONS)[number];
export const MIN_SATIN_GRID_DENSITY_MM = 0.1;
export const MAX_SATIN_GRID_DENSITY_MM = 2;
export const MIN_SATIN_GRID_BLEED_MM = 0;
export const MAX_SATIN_GRID_BLEED_MM = 0.5;
const DEFAULT_SATIN_GRID = {
  direction: "checkerboard" as SatinGridDirection,
  densityMm: 0.4,
  bleedMm: 0.25,
};

export function isMiniSatin(method: unknown): boolean {
  return method === "mini_satin";
}

/** The grid's satin settings, each missing or invalid one replaced by its default. */
export function getSatinGridSettings(p: {
  satinDirection?: unknown;
  satinDensityMm?: unknown;
  satinBleedMm?: unknown;
}): { direction: SatinGridDirection; densityMm: number; bleedMm: number } {
  const ok = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
  return {
    direction: SATIN_GRID_DIRECTIONS.includes(p.satinDirection as SatinGridDirection)
      ? (p.satinDirection as SatinGridDirection)
      : DEFAULT_SATIN_GRID.direction,
    densityMm: ok(p.satinDensityMm)
      ? clampToRange(p.satinDensityMm, {
          min: MIN_SATIN_GRID_DENSITY_MM,
          max: MAX_SATIN_GRID_DENSITY_MM,
        })
      : DEFAULT_SATIN_GRID.densityMm,
    bleedMm: ok(p.satinBleedMm)
      ? clampToRange(p.satinBleedMm, { min: MIN_SATIN_GRID_BLEED_MM, max: MAX_SATIN_GRID_BLEED_MM })
      : DEFAULT_SATIN_GRID.bleedMm,
  };
}
