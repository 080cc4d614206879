// Thread sub-rows of the layers panel: a line-art drawing's layers and a pixel-art object's
// colours, moving one of them within its object, and splitting a drawing's layer out (one undo
// step each).
import { createAction, decodePixelCells, EMPTY_CELL, newUuid, type ActionRecord, type Contour, type DesignState, type DocumentStore, type LineArtParams, type ObjectShape, type VectorObject } from "../document";
import { pasteClipboardObjects } from "../editing/clipboard";
import { refreshAutoEntryExit } from "../editing/entryExit";
import { applyGroupTransforms } from "../scene/resolve";
import { groupContoursByLayer, isLineArt } from "../lineArt/layers";
import { encodePixelGrid, isPixelGrid, orderedCellSlots, usedCellSlots } from "../scene/pixelGrid";
import { pixelGridToContours } from "../editor/transforms/pixelContours";
import type { DropResult, DropSlot } from "./sceneDrop";

export const THREAD_KEY_PREFIX = "thread:";
export const threadListKey = (objectId: string) => `threads:${objectId}`;
export const threadDragKey = (objectId: string, threadKey: string) => `${THREAD_KEY_PREFIX}${objectId}#${threadKey}`;

export interface ThreadList {
  kind: "layers" | "colors";
  reorderable: boolean;
  /** Thread keys in sewing order: layer ids, or "slot:" and the slot number. */
  keys: string[];
}

/** The order in which a mini-satin grid first sews each slot, when that covers every used slot. */
function miniSatinOrder(o: VectorObject, used: number[]): number[] | null {
  const seen: number[] = [];
  for (const r of o.stitchRuns ?? []) if (!seen.includes(r.slot)) seen.push(r.slot);
  return used.every((s) => seen.includes(s)) ? seen.filter((s) => used.includes(s)) : null;
}

export function threadList(o: VectorObject): ThreadList | null {
  const p = o.shape.parametric;
  if (isLineArt(p) && (p.layers?.length ?? 0) >= 2) return { kind: "layers", reorderable: true, keys: p.layers!.map((l) => l.id) };
  if (isPixelGrid(p)) {
    const used = usedCellSlots(p);
    if (used.length < 2) return null;
    const mini = p.method === "mini_satin";
    const order = (mini ? miniSatinOrder(o, used) : null) ?? orderedCellSlots(p);
    return { kind: "colors", reorderable: !mini, keys: order.map((s) => `slot:${s}`) };
  }
  return null;
}

/** The action that moves one thread before another (null: to the end), or null when nothing changes. */
export function threadMoveAction(o: VectorObject, dragged: string, before: string | null): ActionRecord | null {
  if (dragged === before) return null;
  const p = o.shape.parametric;
  const list = threadList(o);
  if (!list || !list.reorderable) return null;
  if (list.kind === "colors" && isPixelGrid(p)) {
    const slotOf = (k: string) => (/^slot:\d+$/.test(k) ? Number(k.slice(5)) : null);
    const from = slotOf(dragged);
    const to = before === null ? null : slotOf(before);
    if (from === null || (before !== null && to === null)) return null;
    const current = list.keys.map((k) => Number(k.slice(5)));
    if (!current.includes(from)) return null;
    const rest = current.filter((s) => s !== from);
    const at = to === null ? rest.length : rest.indexOf(to);
    if (at < 0) return null;
    const next = [...rest.slice(0, at), from, ...rest.slice(at)];
    if (next.every((s, i) => s === current[i])) return null;
    const b = o.bounding_box;
    return createAction("pixel.set_params", {
      id: o.id,
      slotOrder: next,
      contours: o.shape.contours.map((c) => ({ ...c, points: c.points.map((pt) => ({ ...pt })) })),
      regions: (p.regions ?? []).map((r) => ({ slot: r.slot, contourIndices: [...r.contourIndices] })),
      bounding_box: [b[0], b[1], b[2], b[3]],
    }) as ActionRecord;
  }
  if (list.kind === "layers" && isLineArt(p)) {
    const layers = p.layers!;
    const ids = layers.map((l) => l.id);
    if (!ids.includes(dragged) || (before !== null && !ids.includes(before))) return null;
    const rest = ids.filter((id) => id !== dragged);
    const at = before === null ? rest.length : rest.indexOf(before);
    const order = [...rest.slice(0, at), dragged, ...rest.slice(at)];
    if (order.length !== ids.length || new Set(order).size !== ids.length || order.every((id, i) => id === ids[i])) return null;
    // Each layer keeps its contours: they are written into the layer records before reordering.
    const groups = groupContoursByLayer(o.shape.contours, p);
    const filled = layers.map((l, i) => ({ ...l, contourIds: groups[i].contours.map((c) => c.id) }));
    const byId = new Map(filled.map((l) => [l.id, l]));
    const shape = { ...o.shape, contours: o.shape.contours.map((c) => ({ ...c })), parametric: { ...p, layers: order.map((id) => byId.get(id)!) } };
    return createAction("vector.update_shape", { id: o.id, shape }) as ActionRecord;
  }
  return null;
}

/** The object and thread a thread drag key names. */
export function parseThreadDragKey(dragKey: string): { objectId: string; key: string } | null {
  if (!dragKey.startsWith(THREAD_KEY_PREFIX)) return null;
  const rest = dragKey.slice(THREAD_KEY_PREFIX.length);
  const hash = rest.indexOf("#");
  return hash < 0 ? null : { objectId: rest.slice(0, hash), key: rest.slice(hash + 1) };
}

export interface ThreadDropContext {
  state: () => DesignState;
  pushUndo: () => void;
  dispatch: (a: ActionRecord) => void;
  isReadOnly?: boolean;
  onReadOnlyAttempt?: () => void;
}

/** A thread dropped in its own object's list moves there; anything else here does nothing. */
export function dropThreadInList(ctx: ThreadDropContext, dragKey: string, slot: DropSlot): DropResult {
  const parsed = parseThreadDragKey(dragKey);
  if (!parsed) return "no-op";
  const { objectId, key } = parsed;
  if (slot.dropParentKey !== threadListKey(objectId)) return "no-op";
  const o = ctx.state().vectorObjects.find((v) => v.id === objectId);
  const action = o ? threadMoveAction(o, key, slot.dropBeforeId) : null;
  if (!action) return "no-op";
  if (ctx.isReadOnly) {
    ctx.onReadOnlyAttempt?.();
    return "read-only";
  }
  ctx.pushUndo();
  ctx.dispatch(action);
  return "ok";
}

/** The box of a shape's nodes and their handles, as [minX, minY, maxX, maxY]. */
function boxWithHandles(contours: readonly Contour[]): [number, number, number, number] | null {
  let x0 = Infinity,
    y0 = Infinity,
    x1 = -Infinity,
    y1 = -Infinity;
  const take = (p: { x: number; y: number } | null | undefined) => {
    if (!p || !Number.isFinite(p.x) || !Number.isFinite(p.y)) return;
    x0 = Math.min(x0, p.x);
    y0 = Math.min(y0, p.y);
    x1 = Math.max(x1, p.x);
    y1 = Math.max(y1, p.y);
  };
  for (const c of contours)
    for (const p of c.points) {
      take(p);
      take(p.handleIn);
      take(p.handleOut);
    }
  return Number.isFinite(x0) ? [x0, y0, x1, y1] : null;
}

/** A line-art drawing split in two: the shape without one layer, and that layer alone. */
export function splitLineArtLayer(o: VectorObject, layerId: string): { kept: ObjectShape; taken: ObjectShape; name?: string } | null {
  const p = o.shape.parametric;
  if (!isLineArt(p) || !p.layers || p.layers.length < 2) return null;
  const index = p.layers.findIndex((l) => l.id === layerId);
  if (index < 0) return null;
  const groups = groupContoursByLayer(o.shape.contours, p);
  const layers = p.layers.map((l, i) => ({ ...l, contourIds: groups[i].contours.map((c) => c.id) }));
  const takenIds = new Set(layers[index].contourIds);
  if (takenIds.size === 0) return null;
  const copy = (c: Contour): Contour => ({ ...c, points: c.points.map((pt) => ({ ...pt })) });
  const limit = <T extends { contourId: string }>(list: T[] | undefined, keep: (id: string) => boolean) => (list ? list.filter((e) => keep(e.contourId)).map((e) => ({ ...e })) : undefined);
  const part = (keep: (id: string) => boolean, layerList: typeof layers): ObjectShape => {
    const params: LineArtParams = { ...p, layers: layerList };
    const satin = limit(p.satin, keep);
    const runs = limit(p.runs, keep);
    if (satin) params.satin = satin;
    else delete params.satin;
    if (runs) params.runs = runs;
    else delete params.runs;
    return { ...o.shape, contours: o.shape.contours.filter((c) => keep(c.id)).map(copy), parametric: params as ObjectShape["parametric"] };
  };
  return {
    kept: part((id) => !takenIds.has(id), layers.filter((_, i) => i !== index)),
    taken: part((id) => takenIds.has(id), [layers[index]]),
    name: p.layers[index].name || undefined,
  };
}

/** A pixel grid split in two: the grid without one colour's cells, and that colour alone, both traced. */
export function splitPixelColor(o: VectorObject, threadKey: string) {
  const p = o.shape.parametric;
  if (!isPixelGrid(p) || !/^slot:\d+$/.test(threadKey)) return null;
  const slot = Number(threadKey.slice(5));
  const used = usedCellSlots(p);
  if (used.length < 2 || !used.includes(slot)) return null;
  const cells = decodePixelCells(p.cols, p.rows, p.cells);
  if (!cells) return null;
  const keptCells = Array.from(cells, (c) => (c === slot ? EMPTY_CELL : c));
  const takenCells = Array.from(cells, (c) => (c === slot ? c : EMPTY_CELL));
  const encode = (flat: number[]) => encodePixelGrid({ cols: p.cols, rows: p.rows, cellMm: p.cellMm, slots: p.slots, flatCells: flat, method: p.method });
  const keptGrid = encode(keptCells);
  const takenGrid = encode(takenCells);
  if (!keptGrid || !takenGrid) return null;
  const kept = pixelGridToContours(keptGrid);
  const taken = pixelGridToContours(takenGrid);
  if (!kept.contours.length || !taken.contours.length) return null;
  const { regions: _r, ...keptRest } = p;
  const { regions: _t, generation: _g, slotOrder: _o, ...takenRest } = p;
  return {
    kept: { grid: { ...keptRest, cells: keptGrid.cells }, traced: kept },
    taken: { shape: { ...o.shape, contours: taken.contours, parametric: { ...takenRest, cells: takenGrid.cells, regions: taken.regions } } as ObjectShape, traced: taken },
  };
}

/**
 * A drawing's layer or a pixel-art colour dropped on a layers slot becomes an object of its own, in
 * place on the fabric, sewn at the slot; one undo step. Returns the new object's id.
 */
export function splitThreadOut(store: DocumentStore, objectId: string, threadKey: string, slot: DropSlot): string | null {
  const before = store.getSnapshot();
  const o = before.vectorObjects.find((v) => v.id === objectId);
  if (!o) return null;
  // What the new object gets, and how the source is updated once it exists.
  let plan: { shape: ObjectShape; box: [number, number, number, number]; name?: string; update: ActionRecord } | null = null;
  const line = splitLineArtLayer(o, threadKey);
  if (line) {
    const takenBox = boxWithHandles(line.taken.contours);
    const keptBox = boxWithHandles(line.kept.contours);
    if (takenBox && keptBox)
      plan = { shape: line.taken, box: takenBox, name: line.name, update: createAction("vector.update_shape", { id: o.id, shape: line.kept, bounding_box: keptBox }) as ActionRecord };
  } else {
    const px = splitPixelColor(o, threadKey);
    if (px) {
      const k = px.kept;
      plan = {
        shape: px.taken.shape,
        box: px.taken.traced.bounding_box,
        update: createAction("pixel.set_cells", { id: o.id, cols: k.grid.cols, rows: k.grid.rows, cells: k.grid.cells, contours: k.traced.contours, regions: k.traced.regions, bounding_box: k.traced.bounding_box }) as ActionRecord,
      };
    }
  }
  if (!plan) return null;
  const id = newUuid();
  const original: VectorObject = { ...o, shape: plan.shape, bounding_box: plan.box, stitchVertices: undefined, stitchRuns: undefined, customName: undefined };
  // Pasting opens the undo step; the copy keeps the full transform so it stays where it sewed.
  pasteClipboardObjects(store, { vectors: [{ original, id, transform: applyGroupTransforms(before.sceneTree, o.id, o.transform) }], blocks: [], groups: [] });
  if (plan.name) store.dispatch(createAction("object.rename", { id, customName: plan.name }) as ActionRecord);
  store.dispatch(plan.update);
  if (slot.dropBeforeId !== null && slot.dropBeforeId !== id) store.dispatch(createAction("stitch.reorder", { id, beforeId: slot.dropBeforeId }) as ActionRecord);
  refreshAutoEntryExit(store, before, [id, o.id]);
  return id;
}
