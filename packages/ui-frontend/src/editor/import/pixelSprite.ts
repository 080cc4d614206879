// Pictures and generated sprites placed as pixel-art objects: one cell per opaque pixel, each
// colour matched to the palette by hex or added, the grid traced into outlines and centred.
import { createAction } from "../../document/actions";
import type {
  DesignState,
  PaletteEntry,
  PixelGridParams,
  PixelMethod,
  SatinDirection,
} from "../../document/model";
import { newUuid } from "../../document/model";
import type { DocumentStore } from "../../document/store";
import { uniqueObjectName } from "../../editing/names";
import { clampCellMm, defaultCellMm, encodeCellRuns } from "../../scene/pixelGrid";
import type { FillParams } from "../../stitch-settings/fillParams";
import { DEFAULT_TATAMI_PARAMS } from "../shapes/presets";
import { defaultParamsForFillType } from "../tools/newObject";
import { pixelGridToContours } from "../transforms/pixelContours";
import {
  clampToRange,
  MAX_SATIN_GRID_BLEED_MM,
  MAX_SATIN_GRID_DENSITY_MM,
  MIN_SATIN_GRID_BLEED_MM,
  MIN_SATIN_GRID_DENSITY_MM,
  pixelImportRefusal,
  rgbaToPixelCells,
  SATIN_GRID_DIRECTIONS,
  type PixelCellsResult,
  type RgbaImage,
} from "./pictures";

const METHODS: readonly PixelMethod[] = ["cross_stitch", "mini_satin", "tatami", "running"];

export interface PixelKnobs {
  method?: unknown;
  cellMm?: unknown;
  satinDirection?: unknown;
  satinDensityMm?: unknown;
  satinBleedMm?: unknown;
}

type PixelCells = Extract<PixelCellsResult, { kind: "ok" }>;

/** The grid parameters of a picture's cells, every knob checked against its list or range. */
export function pixelGridFromImport(
  image: PixelCells,
  knobs: PixelKnobs,
  paletteIdFor: (hex: string, index: number) => string,
): Omit<PixelGridParams, "regions"> {
  const method = METHODS.includes(knobs.method as PixelMethod)
    ? (knobs.method as PixelMethod)
    : "cross_stitch";
  const cellMm =
    typeof knobs.cellMm === "number" && Number.isFinite(knobs.cellMm)
      ? clampCellMm(knobs.cellMm, method)
      : defaultCellMm(method);
  const grid: Omit<PixelGridParams, "regions"> = {
    cols: image.cols,
    rows: image.rows,
    cellMm,
    method,
    slots: image.slots.map((s, i) => ({ paletteColorId: paletteIdFor(s.hex, i) })),
    cells: encodeCellRuns(image.cells),
  };
  if (knobs.satinDirection !== undefined)
    grid.satinDirection = SATIN_GRID_DIRECTIONS.includes(knobs.satinDirection as SatinDirection)
      ? (knobs.satinDirection as SatinDirection)
      : null;
  if (knobs.satinDensityMm !== undefined)
    grid.satinDensityMm = clampToRange(knobs.satinDensityMm, {
      min: MIN_SATIN_GRID_DENSITY_MM,
      max: MAX_SATIN_GRID_DENSITY_MM,
    });
  if (knobs.satinBleedMm !== undefined)
    grid.satinBleedMm = clampToRange(knobs.satinBleedMm, {
      min: MIN_SATIN_GRID_BLEED_MM,
      max: MAX_SATIN_GRID_BLEED_MM,
    });
  return grid;
}

export interface PixelPlaceContext {
  store: DocumentStore;
  t: (key: string, params?: Record<string, unknown>) => string;
  newId?: () => string;
}

export type PixelPlaceResult =
  | { kind: "refused"; refusal: NonNullable<ReturnType<typeof pixelImportRefusal>> }
  | { kind: "noSprite" }
  | { kind: "added"; id: string; result: PixelCells };

interface SpriteSource {
  image: RgbaImage;
  knobs?: PixelKnobs;
  fallbackColor: string;
  name?: string;
  jobId?: string;
}

function placeSprite(ctx: PixelPlaceContext, src: SpriteSource): PixelPlaceResult {
  const cells = rgbaToPixelCells(src.image.rgba, src.image.width, src.image.height);
  const refusal = pixelImportRefusal(cells);
  if (refusal) return { kind: "refused", refusal };
  const ok = cells as PixelCells;
  const newId = ctx.newId ?? newUuid;
  const state: DesignState = ctx.store.getSnapshot();
  const byHex = new Map<string, PaletteEntry>();
  for (const e of state.palette)
    if (!byHex.has(e.hex.toLowerCase())) byHex.set(e.hex.toLowerCase(), e);
  const adds: PaletteEntry[] = [];
  const grid = pixelGridFromImport(ok, src.knobs ?? {}, (hex) => {
    const known = byHex.get(hex);
    if (known) return known.id;
    const entry: PaletteEntry = {
      id: newId(),
      hex,
      name: ctx.t("pixel.importedColor", { index: state.palette.length + adds.length + 1 }),
    };
    byHex.set(hex, entry);
    adds.push(entry);
    return entry.id;
  });
  const traced = pixelGridToContours(grid);
  if (traced.contours.length === 0) return { kind: "noSprite" };
  const parametric: PixelGridParams & { kind: "pixel_grid" } = {
    kind: "pixel_grid",
    ...grid,
    regions: traced.regions,
  };
  if (src.jobId !== undefined)
    parametric.generation = {
      jobId: src.jobId,
      cols: grid.cols,
      rows: grid.rows,
      cells: grid.cells,
    };
  const w = grid.cols * grid.cellMm,
    h = grid.rows * grid.cellMm;
  const hex = ok.slots[0]?.hex ?? src.fallbackColor;
  const fillParams: FillParams = {
    ...DEFAULT_TATAMI_PARAMS,
    ...defaultParamsForFillType("tatami", "pixel", state.fabricPresetId),
  };
  const id = "vec-" + newId();
  const base = src.name?.trim() || ctx.t("pixel.layerName");
  ctx.store.pushUndo();
  for (const color of adds) ctx.store.dispatch(createAction("palette.add", { color }));
  ctx.store.dispatch(
    createAction("vector.add", {
      id,
      shape: { contours: traced.contours, parametric },
      color: hex,
      color_name: hex,
      fillParams,
      transform: [1, 0, 0, 1, -w / 2, -h / 2],
      bounding_box: traced.bounding_box,
      visible: true,
      locked: false,
      customName: uniqueObjectName(ctx.store.getSnapshot(), base),
    }),
  );
  return { kind: "added", id, result: ok };
}

/** A generated sprite (pixels as RGBA) placed as one undo step, remembering its job. */
export function placePixelSprite(
  ctx: PixelPlaceContext,
  o: { image: RgbaImage; jobId: string; knobs?: PixelKnobs; fallbackColor: string },
): PixelPlaceResult {
  return placeSprite(ctx, o);
}

/** A decoded picture placed as a pixel-art object named as given, one undo step. */
export function importPixelArtPicture(
  ctx: PixelPlaceContext,
  o: { picture: RgbaImage; knobs: PixelKnobs; name: string; fallbackColor: string },
): PixelPlaceResult {
  return placeSprite(ctx, {
    image: o.picture,
    knobs: o.knobs,
    name: o.name,
    fallbackColor: o.fallbackColor,
  });
}
