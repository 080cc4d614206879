// Thread sub-rows of the layers panel: a line-art drawing's layers and a pixel-art object's
// colours, and moving one of them within its object (one undo step).
import { createAction, type ActionRecord, type DesignState, type VectorObject } from "../document";
import { groupContoursByLayer, isLineArt } from "../lineArt/layers";
import { isPixelGrid, orderedCellSlots, usedCellSlots } from "../scene/pixelGrid";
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

export interface ThreadDropContext {
  state: () => DesignState;
  pushUndo: () => void;
  dispatch: (a: ActionRecord) => void;
  isReadOnly?: boolean;
  onReadOnlyAttempt?: () => void;
}

/** A thread dropped in its own object's list moves there; anything else here does nothing. */
export function dropThreadInList(ctx: ThreadDropContext, dragKey: string, slot: DropSlot): DropResult {
  if (!dragKey.startsWith(THREAD_KEY_PREFIX)) return "no-op";
  const rest = dragKey.slice(THREAD_KEY_PREFIX.length);
  const hash = rest.indexOf("#");
  if (hash < 0) return "no-op";
  const objectId = rest.slice(0, hash);
  const key = rest.slice(hash + 1);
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
