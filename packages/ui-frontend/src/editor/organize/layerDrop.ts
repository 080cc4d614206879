// Moving an item to a slot of the sewing order, into or out of a group,
// without moving it on the fabric.
import {
  createAction,
  isFolderId,
  type DesignState,
  type DocumentStore,
  type Transform2D,
} from "../../document";
import {
  invertTransform,
  isIdentityTransform,
  multiplyTransforms,
} from "../../geometry/transforms";
import { buildParentMap, folderWorldTransform } from "../../scene/resolve";
import { refreshAutoEntryExit } from "../../editing/entryExit";

export const LAYERS_DROP_KEY = "layers";
const FOLDER_KEY_PREFIX = "layers@";

export function layerDropKey(folderId: string | null): string {
  return folderId === null ? LAYERS_DROP_KEY : FOLDER_KEY_PREFIX + folderId;
}

export function isLayerDropKey(key: string): boolean {
  return (
    key === LAYERS_DROP_KEY ||
    (key.startsWith(FOLDER_KEY_PREFIX) && key.length > FOLDER_KEY_PREFIX.length)
  );
}

/** The folder a drop key names; null for the top level. */
export function folderOfDropKey(key: string): string | null {
  return key.startsWith(FOLDER_KEY_PREFIX) ? key.slice(FOLDER_KEY_PREFIX.length) : null;
}

export interface LayerSlot {
  dropParentKey: string;
  /** The id to land before; null = the end of the folder, or of the sewing order at the top level. */
  dropBeforeId: string | null;
}

export interface LayerDropPlan {
  regroup: { groupId: string | null; index: number; transform?: Transform2D } | null;
  reorder: { beforeId: string | null } | null;
}

type ItemKind = "vector" | "block" | "ref_image";

function itemOf(state: DesignState, id: string): { kind: ItemKind; transform: Transform2D } | null {
  const v = state.vectorObjects.find((o) => o.id === id);
  if (v) return { kind: "vector", transform: v.transform };
  const b = state.blocks.find((o) => o.id === id);
  if (b) return { kind: "block", transform: b.transform };
  const r = state.refImages.find((o) => o.id === id);
  if (r) return { kind: "ref_image", transform: r.transform };
  return null;
}

/** The slot's folder when the slot is valid: undefined when it is not. */
export function slotFolder(state: DesignState, slot: LayerSlot): string | null | undefined {
  if (!slot || typeof slot.dropParentKey !== "string" || !isLayerDropKey(slot.dropParentKey))
    return undefined;
  const folder = folderOfDropKey(slot.dropParentKey);
  if (folder !== null && !Object.prototype.hasOwnProperty.call(state.sceneTree.folders, folder))
    return undefined;
  // The top level's end is the end of the sewing order: the panel's end slot, and the slot after
  // the last item, which the insertion marker needs.
  if (slot.dropBeforeId === null) return folder;
  if (typeof slot.dropBeforeId !== "string" || !state.stitchOrder.includes(slot.dropBeforeId))
    return undefined;
  return folder;
}

/** Every item under a folder, at any depth. */
function folderMembers(state: DesignState, folderId: string): Set<string> {
  const out = new Set<string>();
  const seen = new Set<string>();
  const stack = [folderId];
  while (stack.length > 0) {
    const key = stack.pop()!;
    if (seen.has(key)) continue;
    seen.add(key);
    for (const c of state.sceneTree.children[key] ?? []) {
      if (isFolderId(c)) stack.push(c);
      else out.add(c);
    }
  }
  return out;
}

/** The leaves of a folder, in sewing order. */
function folderLeavesInOrder(state: DesignState, folderId: string): string[] {
  const members = folderMembers(state, folderId);
  return state.stitchOrder.filter((id) => members.has(id));
}

/** Where a drop into a folder's end lands in the sewing order: before the id after its last leaf. */
function beforeIdAtFolderEnd(
  state: DesignState,
  folderId: string,
  movingId: string,
): string | null {
  const leaves = folderLeavesInOrder(state, folderId).filter((id) => id !== movingId);
  if (leaves.length === 0) return null;
  const order = state.stitchOrder.filter((id) => id !== movingId);
  return order[order.indexOf(leaves[leaves.length - 1]) + 1] ?? null;
}

export function planLayerDrop(
  state: DesignState,
  id: string,
  slot: LayerSlot,
): LayerDropPlan | null {
  const folder = slotFolder(state, slot);
  if (folder === undefined) return null;
  const item = itemOf(state, id);
  if (!item || isFolderId(id)) return null;
  const order = state.stitchOrder;
  const at = order.indexOf(id);

  const parents = buildParentMap(state.sceneTree);
  const current = parents.get(id) ?? null;
  let regroup: LayerDropPlan["regroup"] = null;
  if (current !== folder) {
    const tree = state.sceneTree;
    const C = folderWorldTransform(tree, id, parents);
    let S: Transform2D = [1, 0, 0, 1, 0, 0];
    if (folder !== null) {
      const own = tree.folders[folder].groupTransform;
      S = folderWorldTransform(tree, folder, parents);
      if (own) S = multiplyTransforms(S, own);
    }
    const index = (tree.children[folder ?? ""] ?? []).filter((c) => c !== id).length;
    regroup = { groupId: folder, index };
    if (!(isIdentityTransform(C) && isIdentityTransform(S))) {
      regroup.transform = multiplyTransforms(
        invertTransform(S),
        multiplyTransforms(C, item.transform),
      );
    }
  }

  // Same place: it would land before itself or before the id that already follows it.
  // A folder's end is where the folder's last member is followed, not the order's end.
  let reorder: LayerDropPlan["reorder"] = null;
  if (at >= 0) {
    const beforeId =
      slot.dropBeforeId ?? (folder !== null ? beforeIdAtFolderEnd(state, folder, id) : null);
    if (beforeId !== id && (order[at + 1] ?? null) !== beforeId) reorder = { beforeId };
  }
  if (!regroup && !reorder) return null;
  return { regroup, reorder };
}

/** Carries out a drop inside the caller's undo step; whether anything changed. */
export function applyLayerDrop(store: DocumentStore, id: string, slot: LayerSlot): boolean {
  const before = store.getSnapshot();
  const plan = planLayerDrop(before, id, slot);
  if (!plan) return false;
  const item = itemOf(before, id)!;
  if (plan.regroup) {
    store.dispatch(
      createAction("scene.reparent", {
        ids: [id],
        newParentId: plan.regroup.groupId,
        newIndex: plan.regroup.index,
      }),
    );
    const transform = plan.regroup.transform;
    if (transform) {
      if (item.kind === "vector")
        store.dispatch(createAction("vector.update_transform", { id, transform }));
      else if (item.kind === "block")
        store.dispatch(createAction("block.update_transform", { id, transform }));
      else store.dispatch(createAction("ref_image.update_transform", { id, transform }));
    }
  }
  if (plan.reorder) {
    store.dispatch(createAction("stitch.reorder", { id, beforeId: plan.reorder.beforeId }));
    refreshAutoEntryExit(store, before, [id]);
  }
  return true;
}

/** The slot right after an item, in its own folder. */
export function slotAfter(state: DesignState, id: string): LayerSlot {
  const parents = buildParentMap(state.sceneTree);
  const folder = parents.get(id) ?? null;
  const order = state.stitchOrder;
  const next = order[order.indexOf(id) + 1] ?? null;
  if (folder === null) return { dropParentKey: LAYERS_DROP_KEY, dropBeforeId: next };
  const nextInFolder = next !== null && folderMembers(state, folder).has(next);
  return { dropParentKey: layerDropKey(folder), dropBeforeId: nextInFolder ? next : null };
}

/** The id just before a slot, when it lies in the slot's folder. */
export function itemBeforeSlot(state: DesignState, slot: LayerSlot): string | null {
  const folder = slotFolder(state, slot);
  if (folder === undefined) return null;
  const order = state.stitchOrder;
  let prev: string | undefined;
  if (slot.dropBeforeId === null) {
    const leaves = folder === null ? order : folderLeavesInOrder(state, folder);
    prev = leaves[leaves.length - 1];
  } else prev = order[order.indexOf(slot.dropBeforeId) - 1];
  if (prev === undefined) return null;
  if (folder === null) return prev;
  return folderMembers(state, folder).has(prev) ? prev : null;
}

/** A drop as its own undo step; no step at all when the drop changes nothing. */
export function dropLayerItem(store: DocumentStore, id: string, slot: LayerSlot): boolean {
  if (!planLayerDrop(store.getSnapshot(), id, slot)) return false;
  store.pushUndo();
  return applyLayerDrop(store, id, slot);
}

/** A layers panel row as far as drops are concerned. */
export type LayerDropRow =
  | { kind: "row"; id: string; groupId: string | null }
  | { kind: "group"; groupId: string; memberIds: readonly string[] };

export interface LayerDropTarget {
  upper: LayerSlot | null;
  lower: LayerSlot | null;
}

/**
 * The slots of each row's upper and lower half. Rows list the order top to bottom, or
 * latest first when `reversed`; a header of a vanished or empty folder gets null halves.
 */
export function layerDropTargets(
  tree: DesignState["sceneTree"],
  rows: readonly LayerDropRow[],
  order: readonly string[],
  reversed: boolean,
): LayerDropTarget[] {
  const index = new Map<string, number>();
  order.forEach((id, i) => index.set(id, i));
  const after = (id: string): string | null => {
    const i = index.get(id);
    return i === undefined ? null : (order[i + 1] ?? null);
  };
  const slot = (folder: string | null, beforeId: string | null): LayerSlot => ({
    dropParentKey: layerDropKey(folder),
    dropBeforeId: beforeId,
  });
  const isFolder = (id: string | null | undefined): id is string =>
    typeof id === "string" && Object.prototype.hasOwnProperty.call(tree.folders, id);

  return rows.map((row) => {
    if (row.kind === "row") {
      const folder = isFolder(row.groupId) ? row.groupId : null;
      const next = after(row.id);
      return reversed
        ? { upper: slot(folder, next), lower: slot(folder, row.id) }
        : { upper: slot(folder, row.id), lower: slot(folder, next) };
    }
    if (!isFolder(row.groupId) || row.memberIds.length === 0) return { upper: null, lower: null };
    // The member shown right under the header: the earliest one, or the latest when reversed.
    const first = row.memberIds[0];
    const beforeId = reversed ? after(first) : first;
    const parentId = tree.folders[row.groupId].parentId;
    const parent = isFolder(parentId) ? parentId : null;
    return { upper: slot(parent, beforeId), lower: slot(row.groupId, beforeId) };
  });
}
