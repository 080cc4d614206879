// Stitch settings a new ready-made shape gets, and the one-step edit that adds it to the design.
import {
  createAction,
  type ActionRecord,
  type DocumentStore,
  type ObjectShape,
} from "../../document";
import { uniqueObjectName } from "../../editing/names";
import type { FabricCalibration } from "../../settings/fabricPresets";
import { mergeStitchDefaults, type ToolDefaults } from "../../settings/userSettings";
import type { FillParams, FillType } from "../../stitch-settings/fillParams";
import { cloneShape, shapeBounds, translateShape, type BuiltinShapeKind } from "./geometry";

export const DEFAULT_TATAMI_PARAMS: Readonly<FillParams> = Object.freeze({
  fillType: "tatami",
  angle: 15,
  rowSpacing: 0.25,
  stitchLength: 4,
  staggers: 4,
  fillUnderlay: true,
});

const TYPE_PRESETS: Readonly<Record<FillType, FillParams>> = {
  running: { fillType: "running", runStitchLength: 2.5 },
  satin: { fillType: "satin", satinWidth: 2, satinCornerMethod: "miter" },
  tatami: DEFAULT_TATAMI_PARAMS,
};

/** Satin settings some kinds need to sew well: a heart's cusps lap, a crescent's tips are thin. */
const KIND_SATIN_PRESETS: Partial<Record<BuiltinShapeKind, Partial<FillParams>>> = {
  heart: { satinCornerMethod: "lap" },
  crescent: { satinWidth: 1 },
};

/** A quarter of the smaller side of the shape's node box; null when it has no area to measure. */
export function satinWidthLimit(shape: ObjectShape): number | null {
  const b = shapeBounds(shape, false);
  if (!b) return null;
  const side = Math.min(b.maxX - b.minX, b.maxY - b.minY);
  return Number.isFinite(side) && side > 0 ? side * 0.25 : null;
}

export function createShapeObject(
  fillType: FillType,
  base: Partial<FillParams>,
  shape: ObjectShape,
  kind?: BuiltinShapeKind | null,
): FillParams {
  const params: FillParams = { ...TYPE_PRESETS[fillType], ...base, fillType };
  if (fillType !== "satin") return params;
  const own = kind ?? (shape.parametric?.kind === "heart" ? "heart" : null);
  if (own) Object.assign(params, KIND_SATIN_PRESETS[own]);
  return limitSatinWidth(params, shape);
}

/** Lowers a satin width the shape cannot hold to its limit. */
export function limitSatinWidth(params: FillParams, shape: ObjectShape): FillParams {
  const limit = satinWidthLimit(shape);
  const w = params.satinWidth;
  if (params.fillType !== "satin" || limit === null || typeof w !== "number" || w <= limit)
    return params;
  return { ...params, satinWidth: limit };
}

export interface ShapeToolSettings {
  toolDefaults: ToolDefaults;
  fabricCalibrations: Readonly<Record<string, FabricCalibration>>;
}

export function createRectangleObject(
  fillType: FillType,
  fabricPresetId: string,
  shape: ObjectShape,
  kind?: BuiltinShapeKind | null,
  settings: ShapeToolSettings = { toolDefaults: {}, fabricCalibrations: {} },
): FillParams {
  const base = mergeStitchDefaults(
    fabricPresetId,
    settings.toolDefaults,
    fillType,
    settings.fabricCalibrations,
  ) as Partial<FillParams>;
  return createShapeObject(fillType, base, shape, kind);
}

export interface AddShapeRequest {
  shape: ObjectShape;
  center: { x: number; y: number };
  color: { hex: string; name: string };
  fillParams: FillParams;
  baseName: string;
}

/** Adds the shape at the centre in the colour, as one undo step; returns the new object's id. */
export function addShapeObject(
  env: { store: DocumentStore; newId: () => string },
  req: AddShapeRequest,
): { added: string[] } {
  const { store, newId } = env;
  const shape = cloneShape(translateShape(req.shape, req.center.x, req.center.y));
  const b = shapeBounds(shape);
  const state = store.getSnapshot();
  const name = uniqueObjectName(state, req.baseName);
  const hex = req.color.hex.toLowerCase();
  const actions: ActionRecord[] = [];
  if (!state.palette.some((p) => p.hex.toLowerCase() === hex))
    actions.push(
      createAction("palette.add", { color: { id: newId(), hex, name: req.color.name } }) as ActionRecord,
    );
  if (state.currentColor.toLowerCase() !== hex || state.currentColorName !== req.color.name)
    actions.push(createAction("palette.set_current_color", { hex, name: req.color.name }) as ActionRecord);
  const id = newId();
  actions.push(
    createAction("vector.add", {
      id,
      shape,
      color: hex,
      color_name: req.color.name,
      fillParams: req.fillParams,
      transform: [1, 0, 0, 1, 0, 0],
      bounding_box: b ? [b.minX, b.minY, b.maxX, b.maxY] : [0, 0, 0, 0],
      visible: true,
      locked: false,
      customName: name,
    }) as ActionRecord,
  );
  store.pushUndo();
  for (const a of actions) store.dispatch(a);
  return { added: [id] };
}
