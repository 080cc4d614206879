import { z } from "zod";
import type { FillParams, FillParamsPatch } from "../stitch-settings/fillParams";
import {
  CONNECTION_TYPES,
  newUuid,
  type BulkOverrides,
  type ConnectionType,
  type Contour,
  type Guide,
  type ObjectShape,
  type ParametricShape,
  type PathNode,
  type Point,
  type ThreadMapping,
  type TieParams,
  type Transform2D,
  type BoundingBox,
} from "./model";

// Nested records keep their unknown fields (passthrough) so that data written
// by newer versions survives a round trip; only top-level payload fields that
// a type does not know are dropped.

const num = z.number();
const int = z.number().int();
const str = z.string();
const bool = z.boolean();
const ids = z.array(str);
const transform = z.array(num).length(6) as unknown as z.ZodType<Transform2D>;
const bbox = z.array(num).length(4) as unknown as z.ZodType<BoundingBox>;
const vertices = z.array(num);
const point = z.object({ x: num, y: num }).passthrough() as unknown as z.ZodType<Point>;
const connectionType = z.enum(CONNECTION_TYPES as [ConnectionType, ...ConnectionType[]]);

const pathNode = z
  .object({
    x: num,
    y: num,
    handleIn: point.optional(),
    handleOut: point.optional(),
    nodeType: z.enum(["corner", "smooth", "symmetric"]).optional(),
    handleInStash: point.optional(),
    handleOutStash: point.optional(),
  })
  .passthrough() as unknown as z.ZodType<PathNode>;

const contour = z
  .object({
    id: str,
    points: z.array(pathNode),
    closed: bool,
    stitchAnchors: z.array(int).optional(),
  })
  .passthrough() as unknown as z.ZodType<Contour>;

const rung = z.tuple([point, point]);
const kindOf = <K extends string, S extends z.ZodRawShape>(kind: K, shape: S) =>
  z.object({ kind: z.literal(kind), ...shape }).passthrough();

const parametric = z.discriminatedUnion("kind", [
  kindOf("rectangle", { x: num, y: num, width: num, height: num, cornerRadius: num.optional() }),
  kindOf("ellipse", { cx: num, cy: num, rx: num, ry: num }),
  kindOf("polygon", { cx: num, cy: num, r: num, sides: num, rotation: num }),
  kindOf("star", { cx: num, cy: num, rOuter: num, rInner: num, points: num, rotation: num }),
  kindOf("heart", { cx: num, cy: num, size: num }),
  kindOf("cross", { cx: num, cy: num, size: num, armRatio: num }),
  kindOf("arrow", { cx: num, cy: num, size: num, headRatio: num, shaftRatio: num }),
  kindOf("diamond", { cx: num, cy: num, size: num, aspectRatio: num }),
  kindOf("text", { text: str, fontFamily: str, fontSize: num }),
  kindOf("pixel_grid", {
    cols: int,
    rows: int,
    cellMm: num,
    slots: z.array(z.object({ paletteColorId: str.nullable() }).passthrough()),
    cells: z.array(num),
    method: z.enum(["cross_stitch", "mini_satin", "tatami", "running"]),
  }),
  kindOf("line_art", { passes: z.enum(["double", "single"]), bridgeMm: num, minDetailMm: num }),
  kindOf("satin_column", {
    leftRailContourId: str,
    rightRailContourId: str,
    rungs: z.array(rung),
    closed: bool,
  }),
]) as unknown as z.ZodType<ParametricShape>;

const shape = z
  .object({ contours: z.array(contour), parametric: parametric.optional() })
  .passthrough() as unknown as z.ZodType<ObjectShape>;

const fillParams = z
  .object({ fillType: z.enum(["tatami", "satin", "running"]) })
  .passthrough() as unknown as z.ZodType<FillParams>;
const paramsPatch = z.record(z.unknown()) as unknown as z.ZodType<FillParamsPatch>;
const tieParams = z
  .object({ tieIn: z.unknown(), tieOff: z.unknown() })
  .passthrough() as unknown as z.ZodType<TieParams>;

const guideCommon = { id: str, visible: bool, locked: bool, customName: str.optional() };
const guide = z.discriminatedUnion("kind", [
  z.object({ kind: z.literal("line"), ...guideCommon, fromMm: point, toMm: point }),
  z.object({
    kind: z.literal("rect"),
    ...guideCommon,
    minMm: point,
    maxMm: point,
    rotationDeg: num.optional(),
  }),
  z.object({
    kind: z.literal("ellipse"),
    ...guideCommon,
    minMm: point,
    maxMm: point,
    rotationDeg: num.optional(),
  }),
]) as unknown as z.ZodType<Guide>;

const bulkOverrides = z.object({
  color: str.optional(),
  color_name: str.optional(),
  fillOpacity: num.optional(),
}) as z.ZodType<BulkOverrides>;
const threadMapping = z.object({
  brand: str,
  chart: str,
  code: str,
  name: str,
  hex: str,
}) as z.ZodType<ThreadMapping>;
const paletteColor = z.object({ id: str, hex: str, name: str, weight: num.optional() });

const vectorAddFields = {
  id: str,
  shape,
  color: str,
  color_name: str,
  fillParams,
  transform,
  bounding_box: bbox,
  visible: bool,
  locked: bool,
  fillOpacity: num.optional(),
};

const resultLists = {
  resultPaths: z.array(shape),
  resultIds: ids,
  resultColors: z.array(str),
  resultColorNames: z.array(str),
  resultFillParamsArray: z.array(fillParams),
};

type ResultLists = {
  resultPaths: unknown[];
  resultIds: unknown[];
  resultColors: unknown[];
  resultColorNames: unknown[];
  resultFillParamsArray: unknown[];
};
const listsMatch = (p: ResultLists) => {
  const n = p.resultPaths.length;
  return (
    p.resultIds.length === n &&
    p.resultColors.length === n &&
    p.resultColorNames.length === n &&
    p.resultFillParamsArray.length === n
  );
};

const objectDelta = z.object({
  id: str,
  priorTransform: transform,
  nextTransform: transform,
  priorColor: str.optional(),
  priorColorName: str.optional(),
  nextColor: str.optional(),
  nextColorName: str.optional(),
  priorFillOpacity: num.optional(),
  nextFillOpacity: num.optional(),
  fillParamsPatch: z.record(z.object({ prior: num, next: num })).optional(),
});
const childFolderDelta = z.object({
  id: str,
  priorGroupTransform: transform.nullable().optional(),
  nextGroupTransform: transform.nullable().optional(),
  priorBulkOverrides: bulkOverrides.nullable().optional(),
  nextBulkOverrides: bulkOverrides.nullable().optional(),
});

const pixelExtras = {
  contours: z.array(contour).optional(),
  regions: z.array(z.object({ slot: int, contourIndices: z.array(int) })).optional(),
  bounding_box: bbox.optional(),
};

/** Payload schema of every action type. */
export const ACTION_SCHEMAS = {
  "block.add": z.object({
    id: str,
    color: str,
    color_name: str,
    vertices,
    transform,
    bounding_box: bbox,
    stitch_count: num,
    visible: bool,
    locked: bool,
    patternIndex: num,
    tieParams: tieParams.optional(),
  }),
  "block.delete": z.object({ ids }),
  "block.move": z.object({ ids, dx: num, dy: num }),
  "block.update_transform": z.object({ id: str, transform }),
  "block.update_vertices": z.object({ id: str, vertices, bounding_box: bbox }),
  "block.update_vertex_type": z.object({ id: str, index: int, type: int.min(0).max(2) }),
  "block.split": z.object({ id: str, pointIndex: int.min(0), newId: str }),

  "vector.add": z.object({
    ...vectorAddFields,
    tieParams: tieParams.optional(),
    customName: str.optional(),
  }),
  "import.svg": z.object({
    objects: z.array(z.object(vectorAddFields)),
    newPaletteColors: z.array(paletteColor.omit({ weight: true })).optional(),
  }),
  "vector.delete": z.object({ ids }),
  "vector.update_transform": z.object({ id: str, transform }),
  "vector.update_shape": z.object({
    id: str,
    shape,
    transform: transform.optional(),
    stitchVertices: vertices.optional(),
    stitchCount: num.optional(),
    bounding_box: bbox.optional(),
    fillParams: fillParams.optional(),
    rotationDeg: num.optional(),
  }),
  "vector.boolean_op": z
    .object({
      ids: ids.min(2),
      operation: z.enum(["union", "difference", "intersection", "symmetricDifference"]),
      ...resultLists,
    })
    .refine(listsMatch, {
      message:
        "resultIds / resultColors / resultColorNames / resultFillParamsArray must all match resultPaths length",
    }),
  "vector.split": z
    .object({ id: str, ...resultLists, resultCustomNames: z.array(str).optional() })
    .refine(
      (p) =>
        listsMatch(p) &&
        (p.resultCustomNames === undefined || p.resultCustomNames.length === p.resultPaths.length),
      {
        message:
          "resultIds / resultColors / resultColorNames / resultFillParamsArray (and resultCustomNames when present) must all match resultPaths length",
      },
    ),
  "vector.update_node_type": z.object({
    id: str,
    contour: int,
    index: int,
    nodeType: z.enum(["corner", "smooth", "symmetric"]),
  }),
  "satin.regenerate_rungs": z.object({ id: str }),
  "vector.update_fill_params": z.object({ id: str, params: paramsPatch }),
  "vector.set_fabric_preset": z.object({
    id: str,
    fabricPresetId: str.nullable(),
    params: paramsPatch,
  }),
  "vector.update_fill_opacity": z.object({ id: str, opacity: num }),
  "vector.update_stitch_cache": z.object({
    id: str,
    stitchVertices: vertices,
    stitchCount: num,
    bounding_box: bbox,
  }),

  "pixel.set_cells": z.object({
    id: str,
    cols: int,
    rows: int,
    cells: z.array(num),
    slots: z.array(z.object({ paletteColorId: str.nullable() })).optional(),
    cellMm: num.optional(),
    ...pixelExtras,
  }),
  "pixel.paint_cells": z.object({
    id: str,
    cells: z.array(num),
    slots: z.array(z.object({ paletteColorId: str.nullable() })).optional(),
    ...pixelExtras,
  }),
  "pixel.set_params": z.object({
    id: str,
    method: z.enum(["cross_stitch", "mini_satin", "tatami", "running"]).optional(),
    cellMm: num.optional(),
    satinDirection: z
      .enum(["checkerboard", "checkerboardInverted", "bySlot", "horizontal", "vertical"])
      .nullable()
      .optional(),
    satinDensityMm: num.nullable().optional(),
    satinBleedMm: num.nullable().optional(),
    slotOrder: z.array(int).nullable().optional(),
    ...pixelExtras,
  }),

  "ref_image.add": z.object({
    id: str,
    name: str,
    assetPath: str,
    baseWidth: num,
    baseHeight: num,
    opacity: num,
    visible: bool,
    locked: bool,
    transform,
  }),
  "ref_image.delete": z.object({ ids }),
  "ref_image.update_transform": z.object({ id: str, transform }),
  "ref_image.update_opacity": z.object({ id: str, opacity: num }),

  "object.rename": z.object({ id: str, customName: str }),
  "object.set_color": z.object({ id: str, color: str, colorName: str }),
  "object.set_visibility": z.object({ id: str, visible: bool }),
  "object.set_locked": z.object({ id: str, locked: bool }),
  "object.toggle_visibility": z.object({ id: str }),
  "object.toggle_lock": z.object({ id: str }),

  "scene.create": z.object({
    id: str,
    name: str,
    parentId: str.nullable(),
    insertIndex: int.min(0),
  }),
  "scene.delete": z.object({
    id: str,
    descendantObjectIds: ids,
    descendantFolderIds: ids,
    rejoinParentId: str.nullable(),
    rejoinIndex: int,
  }),
  "scene.rename": z.object({ id: str, name: str }),
  "scene.move": z.object({ id: str, newParentId: str.nullable(), newIndex: int }),
  "scene.reparent": z.object({ ids, newParentId: str.nullable(), newIndex: int }),
  "scene.reorder_child": z.object({ parentId: str.nullable(), fromIndex: int, toIndex: int }),
  "scene.toggle_collapse": z.object({ id: str }),
  "scene.toggle_visible": z.object({ id: str }),
  "scene.toggle_locked": z.object({ id: str }),
  "scene.set_visibility": z.object({ id: str, visible: bool }),
  "scene.set_locked": z.object({ id: str, locked: bool }),
  "scene.set_transform": z.object({ id: str, transform }),
  "scene.set_bulk_overrides": z.object({ id: str, overrides: bulkOverrides.nullable() }),
  "scene.bake": z.object({
    id: str,
    priorGroupTransform: transform.nullable().optional(),
    priorBulkOverrides: bulkOverrides.nullable(),
    objectDeltas: z.array(objectDelta),
    childFolderDeltas: z.array(childFolderDelta),
  }),

  "palette.add": z.object({ color: paletteColor }),
  "palette.remove": z.object({ colorId: str }),
  "palette.rename": z.object({ colorId: str, name: str }),
  "palette.update_color": z.object({ colorId: str, newHex: str, oldHex: str }),
  "palette.set_current_color": z.object({ hex: str, name: str, newId: str.optional() }),
  "palette.reorder": z.object({ fromIndex: int, toIndex: int }),
  "palette.set_weight": z.object({ colorId: str, weight: num.nullable() }),
  "thread.set_catalog_mapping": z.object({
    paletteColorId: str,
    mapping: threadMapping.nullable(),
  }),

  "connection.toggle": z.object({ key: str, inferred: connectionType.optional() }),
  "connection.clear_override": z.object({ key: str }),
  "connection.set_override": z.object({
    key: str,
    type: connectionType,
    inferred: connectionType.optional(),
  }),
  "tie.set_params": z.object({ ids, params: tieParams }),

  "design.set_title": z.object({ title: str }),
  "design.set_hoop": z.object({ name: str.nullable() }),
  "design.set_fabric_preset": z.object({ fabricPresetId: str }),
  "stitch.reorder": z.object({ id: str, beforeId: str.nullable() }),
  "stitch.reorder_many": z.object({ ids, beforeId: str.nullable() }),
  "guide.add": guide,
  "guide.update": guide,
  "guide.delete": z.object({ id: str }),
} as const;

export type ActionType = keyof typeof ACTION_SCHEMAS;
export type ActionPayloads = { [K in ActionType]: z.infer<(typeof ACTION_SCHEMAS)[K]> };
export const ACTION_TYPES = Object.keys(ACTION_SCHEMAS) as ActionType[];

export interface ActionAuthor {
  kind: "agent";
  surface: string;
  conversationId: string;
  turnId: string;
}

export interface ActionRecordOf<K extends ActionType> {
  id: string;
  type: K;
  schemaVersion: number;
  timestamp: number;
  payload: ActionPayloads[K];
  author?: ActionAuthor;
}

/** One serialisable edit; discriminated by `type`. */
export type ActionRecord = { [K in ActionType]: ActionRecordOf<K> }[ActionType];

const authorSchema = z
  .object({
    kind: z.literal("agent"),
    surface: str.min(1).max(16),
    conversationId: str.min(1).max(64),
    turnId: str.min(1).max(64),
  })
  .strict();

/** Older names of the scene-tree types. */
const RENAMED_PREFIX = "folder.";
const RENAMED_SUFFIXES = new Set([
  "create",
  "delete",
  "rename",
  "move",
  "reparent",
  "reorder_child",
  "toggle_collapse",
  "toggle_visible",
  "toggle_locked",
  "set_visibility",
  "set_locked",
  "set_transform",
  "set_bulk_overrides",
  "bake",
]);

function monotonicNow(): number {
  const perf = (globalThis as { performance?: { now(): number } }).performance;
  return perf && typeof perf.now === "function" ? perf.now() : 0;
}

export interface CreateActionOptions {
  id?: string;
  schemaVersion?: number;
  timestamp?: number;
  author?: ActionAuthor;
}

export function createAction<K extends ActionType>(
  type: K,
  payload: ActionPayloads[K],
  options: CreateActionOptions = {},
): ActionRecordOf<K> {
  const record: ActionRecordOf<K> = {
    id: options.id ?? newUuid(),
    type,
    schemaVersion: options.schemaVersion ?? 1,
    timestamp: options.timestamp ?? monotonicNow(),
    payload,
  };
  if (options.author) record.author = options.author;
  return record;
}

export function isActionType(type: unknown): type is ActionType {
  return typeof type === "string" && Object.prototype.hasOwnProperty.call(ACTION_SCHEMAS, type);
}

function describeZodError(error: z.ZodError): string {
  const issue = error.issues[0];
  if (!issue) return "invalid payload";
  return issue.path.length === 0 ? issue.message : `${issue.path.join(".")}: ${issue.message}`;
}

/**
 * Checks a record read from a file and returns a typed copy; throws an Error
 * whose message says what is wrong.
 */
export function validateActionRecord(raw: unknown): ActionRecord {
  if (raw === null || typeof raw !== "object" || Array.isArray(raw))
    throw new Error("action must be an object");
  const rec = raw as Record<string, unknown>;
  let type = rec.type;
  if (
    typeof type === "string" &&
    type.startsWith(RENAMED_PREFIX) &&
    RENAMED_SUFFIXES.has(type.slice(RENAMED_PREFIX.length))
  ) {
    type = "scene." + type.slice(RENAMED_PREFIX.length);
  }
  if (!isActionType(type)) throw new Error("unknown action kind: " + String(type));
  if (typeof rec.id !== "string") throw new Error("action id must be a string");
  if (typeof rec.schemaVersion !== "number")
    throw new Error("action schemaVersion must be a number");
  if (typeof rec.timestamp !== "number") throw new Error("action timestamp must be a number");
  const parsed = (ACTION_SCHEMAS[type] as z.ZodTypeAny).safeParse(rec.payload);
  if (!parsed.success) throw new Error(describeZodError(parsed.error));
  const out = {
    id: rec.id,
    type,
    schemaVersion: rec.schemaVersion,
    timestamp: rec.timestamp,
    payload: parsed.data,
  } as ActionRecord;
  const author = authorSchema.safeParse(rec.author);
  if (author.success) out.author = author.data;
  return out;
}
