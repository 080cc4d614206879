import {
  EMPTY_CELL,
  decodePixelCells,
  encodePixelCells,
  type ObjectShape,
  type PaletteEntry,
  type ParametricShape,
  type PixelGridParams,
  type PixelMethod,
  type SatinDirection,
  type StitchRun,
} from "../document/model";
import { summarizeStitchVertices } from "../engine/generateStitches";
import type { Platform } from "../platform/types";
import type { FillParams } from "../stitch-settings/fillParams";

export { EMPTY_CELL };

export const MIN_PIXEL_CELL_MM = 0.5;
export const MAX_PIXEL_CELL_MM = 20;
export const DEFAULT_CELL_MM: Readonly<Record<PixelMethod, number>> = Object.freeze({
  cross_stitch: 1.5,
  mini_satin: 2,
  tatami: 2,
  running: 2,
});
export const ADVISED_CELL_MM: Readonly<Partial<Record<PixelMethod, number>>> = Object.freeze({
  cross_stitch: 1,
  mini_satin: 1.5,
});

export type PixelGridShape = Extract<ParametricShape, { kind: "pixel_grid" }>;

export function isPixelGrid(p: ParametricShape | null | undefined): p is PixelGridShape {
  return p?.kind === "pixel_grid";
}

export function cellCount(grid: Pick<PixelGridParams, "cols" | "rows">): number {
  return Math.max(0, grid.cols) * Math.max(0, grid.rows);
}

/** One slot per cell from (count, slot) runs; null when the runs do not describe exactly cols × rows cells. */
export function decodeCellRuns(
  runs: readonly number[],
  cols: number,
  rows: number,
): number[] | null {
  const cells = decodePixelCells(cols, rows, runs);
  return cells ? Array.from(cells) : null;
}

export const encodeCellRuns = (cells: ArrayLike<number>): number[] => encodePixelCells(cells);

export function encodePixelGrid(g: {
  cols: number;
  rows: number;
  cellMm: number;
  slots?: PixelGridParams["slots"];
  flatCells?: ArrayLike<number>;
  method: PixelMethod;
}): PixelGridShape | null {
  const total = cellCount(g);
  let cells: number[];
  if (g.flatCells === undefined) cells = total > 0 ? [total, EMPTY_CELL] : [];
  else if (g.flatCells.length !== total) return null;
  else cells = encodeCellRuns(g.flatCells);
  return {
    kind: "pixel_grid",
    cols: g.cols,
    rows: g.rows,
    cellMm: g.cellMm,
    slots: g.slots ?? [],
    cells,
    method: g.method,
  };
}

/** Paints (col, row, slot) triples; the same grid when nothing changed, null for unusable input. */
export function paintCells<G extends PixelGridParams>(
  grid: G,
  triples: readonly number[],
): G | null {
  if (triples.length % 3 !== 0) return null;
  const cells = decodePixelCells(grid.cols, grid.rows, grid.cells);
  if (!cells) return null;
  let changed = false;
  for (let i = 0; i < triples.length; i += 3) {
    const [col, row, slot] = [triples[i], triples[i + 1], triples[i + 2]];
    if (!Number.isInteger(col) || !Number.isInteger(row) || !Number.isInteger(slot)) continue;
    if (col < 0 || col >= grid.cols || row < 0 || row >= grid.rows) continue;
    const k = row * grid.cols + col;
    if (cells[k] !== slot) {
      cells[k] = slot;
      changed = true;
    }
  }
  return changed ? { ...grid, cells: encodeCellRuns(cells) } : grid;
}

export function cellPaletteColorId(grid: PixelGridParams, slot: number): string | null {
  if (slot === EMPTY_CELL) return null;
  return grid.slots[slot]?.paletteColorId ?? null;
}

/** A slot's first position in `slotOrder`; unlisted slots follow the listed ones in slot order. */
export function slotOrderRank(grid: PixelGridParams): (slot: number) => number {
  const order = Array.isArray(grid.slotOrder) ? grid.slotOrder : [];
  const first = new Map<number, number>();
  order.forEach((s, i) => {
    if (!first.has(s)) first.set(s, i);
  });
  return (slot) => first.get(slot) ?? order.length + slot;
}

export function usedCellSlots(grid: PixelGridParams): number[] {
  const cells = grid.cells;
  const used = new Set<number>();
  for (let i = 1; i < cells.length; i += 2) {
    const slot = cells[i];
    if (slot !== EMPTY_CELL && cellPaletteColorId(grid, slot) !== null) used.add(slot);
  }
  return [...used].sort((a, b) => a - b);
}

export function orderedCellSlots(grid: PixelGridParams): number[] {
  const rank = slotOrderRank(grid);
  return usedCellSlots(grid).sort((a, b) => rank(a) - rank(b) || a - b);
}

// ---------------------------------------------------------------- cell sizes

export function minPixelCellMm(
  method: PixelMethod,
  satinGridMin: number | null = satinGridMinMm,
): number {
  if (method === "mini_satin" && satinGridMin !== null)
    return Math.max(MIN_PIXEL_CELL_MM, satinGridMin);
  return MIN_PIXEL_CELL_MM;
}

export function defaultCellMm(method: PixelMethod): number {
  return Math.max(minPixelCellMm(method), DEFAULT_CELL_MM[method] ?? DEFAULT_CELL_MM.cross_stitch);
}

export function isDefaultCellSize(value: number): boolean {
  return Object.values(DEFAULT_CELL_MM).some((d) => Math.abs(d - value) <= 1e-9);
}

export function clampCellMm(value: number, method: PixelMethod): number {
  if (!Number.isFinite(value)) return defaultCellMm(method);
  return Math.min(MAX_PIXEL_CELL_MM, Math.max(minPixelCellMm(method), value));
}

// The engine's smallest mini-satin cell, asked once per page.
let satinGridMinMm: number | null = null;
let satinGridMinPending: Promise<number | null> | null = null;
const satinGridMinSubscribers = new Set<() => void>();

export function getSatinGridMinCellMm(): number | null {
  return satinGridMinMm;
}

export function loadSatinGridMinCellMm(
  platform: Pick<Platform, "satinGridMinCellMm">,
): Promise<number | null> {
  satinGridMinPending ??= platform.satinGridMinCellMm().then(
    (mm) => {
      if (Number.isFinite(mm) && mm > 0 && mm !== satinGridMinMm) {
        satinGridMinMm = mm;
        for (const cb of [...satinGridMinSubscribers]) cb();
      }
      return satinGridMinMm;
    },
    () => {
      // Forgotten, so that a later call asks again.
      satinGridMinPending = null;
      return satinGridMinMm;
    },
  );
  return satinGridMinPending;
}

export function subscribeSatinGridMin(cb: () => void): () => void {
  satinGridMinSubscribers.add(cb);
  return () => satinGridMinSubscribers.delete(cb);
}

/** Forgets the engine's answer (tests start from a page that has not asked yet). */
export function resetSatinGridMinForTesting(): void {
  satinGridMinMm = null;
  satinGridMinPending = null;
}

// ---------------------------------------------------------------- mini satin settings

export interface SatinGridSettings {
  direction: SatinDirection;
  densityMm: number;
  bleedMm: number;
}

const SATIN_DIRECTIONS: readonly SatinDirection[] = [
  "checkerboard",
  "checkerboardInverted",
  "bySlot",
  "horizontal",
  "vertical",
];

const clampOr = (v: unknown, lo: number, hi: number, dflt: number) =>
  typeof v === "number" && Number.isFinite(v) ? Math.min(hi, Math.max(lo, v)) : dflt;

/** The mini-satin settings of a grid with their defaults (basketweave, 0.4 mm, 0.25 mm). */
export function getSatinGridSettings(grid: Partial<PixelGridParams>): SatinGridSettings {
  return {
    direction: SATIN_DIRECTIONS.includes(grid.satinDirection as SatinDirection)
      ? (grid.satinDirection as SatinDirection)
      : "checkerboard",
    densityMm: clampOr(grid.satinDensityMm, 0.1, 2, 0.4),
    bleedMm: clampOr(grid.satinBleedMm, 0, 0.5, 0.25),
  };
}

// ---------------------------------------------------------------- stitch generation

/** Red, green, blue of "#rgb" or "#rrggbb" (with or without "#"), or null. */
export function hexToRgb(hex: string): [number, number, number] | null {
  const h = hex.trim().replace(/^#/, "");
  const full = /^[0-9a-f]{3}$/i.test(h) ? h.replace(/./g, (c) => c + c) : h;
  if (!/^[0-9a-f]{6}$/i.test(full)) return null;
  const n = parseInt(full, 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

export interface PixelGridStitches {
  result: { vertices: number[]; stitchCount: number; boundingBox: number[] };
  runs: StitchRun[];
}

type GridPlatform = Pick<
  Platform,
  "crossStitchFromGrid" | "satinGridFromGrid" | "generateStitches"
>;

export async function generatePixelGridStitches(
  platform: GridPlatform,
  shape: ObjectShape,
  grid: PixelGridParams,
  params: FillParams,
  color: string,
  palette: readonly PaletteEntry[],
): Promise<PixelGridStitches | null> {
  const vertices: number[] = [];
  const runs: StitchRun[] = [];
  const append = (slot: number, v: ArrayLike<number>) => {
    if (v.length === 0) return;
    runs.push({ slot, start: vertices.length, length: v.length });
    for (let i = 0; i < v.length; i++) vertices.push(v[i]);
  };

  if (grid.method === "cross_stitch" || grid.method === "mini_satin") {
    const decoded = decodePixelCells(grid.cols, grid.rows, grid.cells);
    if (!decoded) return null;
    const byId = new Map(palette.map((e) => [e.id, e]));
    const usable = (slot: number) => {
      const id = cellPaletteColorId(grid, slot);
      return id !== null && byId.has(id);
    };
    let any = false;
    const cells = new Int32Array(decoded.length);
    for (let i = 0; i < decoded.length; i++) {
      const ok = decoded[i] !== EMPTY_CELL && usable(decoded[i]);
      cells[i] = ok ? decoded[i] : EMPTY_CELL;
      any ||= ok;
    }
    if (!any) return null;
    const rgb = new Uint8Array(grid.slots.length * 3);
    grid.slots.forEach((s, i) => {
      const entry = s.paletteColorId !== null ? byId.get(s.paletteColorId) : undefined;
      const c = entry ? hexToRgb(entry.hex) : null;
      if (c) rgb.set(c, i * 3);
    });
    const base = {
      cells,
      cols: grid.cols,
      rows: grid.rows,
      paletteRgb: rgb,
      cellSizeMm: grid.cellMm,
    };
    let blocks;
    if (grid.method === "cross_stitch") {
      blocks = await platform.crossStitchFromGrid(base);
      if (Array.isArray(grid.slotOrder)) {
        const rank = slotOrderRank(grid);
        // Array.prototype.sort is stable: blocks of equal rank keep their order.
        blocks = [...blocks].sort((a, b) => rank(a.slot) - rank(b.slot));
      }
    } else {
      const s = getSatinGridSettings(grid);
      blocks = await platform.satinGridFromGrid({
        ...base,
        direction: s.direction,
        zigzagSpacingMm: s.densityMm,
        bleedMm: s.bleedMm,
      });
    }
    for (const b of blocks) append(b.slot, b.vertices);
  } else {
    if (!grid.regions) return null;
    // Each slot sews in the object's colour alone: no blend colour.
    const fillParams: FillParams = { ...params, fillType: grid.method };
    delete fillParams.tatamiBlendColor;
    for (const slot of orderedCellSlots(grid)) {
      const contours = grid.regions
        .filter((r) => r.slot === slot)
        .flatMap((r) => r.contourIndices)
        .map((i) => shape.contours[i])
        .filter((c) => c !== undefined);
      if (contours.length === 0) continue;
      const answer = await platform.generateStitches({
        shape: { contours },
        fillParams,
        color,
      });
      append(slot, answer.vertices);
    }
  }
  return runs.length === 0 ? null : { result: summarizeStitchVertices(vertices), runs };
}
