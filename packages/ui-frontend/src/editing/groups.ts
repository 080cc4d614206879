// Selection inside groups, and grouping, ungrouping and gathering a group in the sewing order.
import { createAction } from "../document/actions";
import { newUuid, SCENE_ID_PREFIX, type DesignState, type SceneTree } from "../document/model";
import type { DocumentStore } from "../document/store";
import { i18n } from "../i18n";
import { buildParentMap, resolveSceneVisibility } from "../scene/resolve";
import { refreshAutoEntryExit } from "./entryExit";

export interface PickContext {
  tree: SceneTree;
  parentMap: Map<string, string | null>;
  pickable: (id: string) => boolean;
}

export function pickContext(state: DesignState): PickContext {
  const r = resolveSceneVisibility(state);
  return {
    tree: state.sceneTree,
    parentMap: r.parentMap,
    pickable: (id) => !r.hiddenIds.has(id) && !r.lockedIds.has(id),
  };
}

const isFolder = (tree: SceneTree, id: string) =>
  Object.prototype.hasOwnProperty.call(tree.folders, id);

/** Every leaf below a folder, depth first in list order (a cycle is walked once). */
export function folderDescendantIds(tree: SceneTree, folderId: string): string[] {
  const out: string[] = [];
  const seen = new Set<string>();
  const walk = (id: string) => {
    if (seen.has(id)) return;
    seen.add(id);
    for (const child of tree.children[id] ?? []) {
      if (isFolder(tree, child)) walk(child);
      else out.push(child);
    }
  };
  walk(folderId);
  return out;
}

function descendantFolders(tree: SceneTree, folderId: string): string[] {
  const out: string[] = [];
  const walk = (id: string) => {
    for (const child of tree.children[id] ?? [])
      if (isFolder(tree, child) && !out.includes(child)) {
        out.push(child);
        walk(child);
      }
  };
  walk(folderId);
  return out;
}

export function visibleTreeRows(tree: SceneTree): string[] {
  const out: string[] = [];
  const seen = new Set<string>();
  const walk = (key: string) => {
    for (const id of tree.children[key] ?? []) {
      if (seen.has(id)) continue;
      seen.add(id);
      out.push(id);
      if (isFolder(tree, id) && !tree.folders[id].collapsed) walk(id);
    }
  };
  walk("");
  return out;
}

export function pickableIdsUnder(ctx: PickContext, id: string): string[] {
  if (!isFolder(ctx.tree, id)) return ctx.pickable(id) ? [id] : [];
  return folderDescendantIds(ctx.tree, id).filter(ctx.pickable);
}

/** The item's ancestor folders, innermost first. */
function ancestorsOf(ctx: PickContext, id: string): string[] {
  const out: string[] = [];
  let cur = ctx.parentMap.get(id) ?? null;
  while (cur !== null && isFolder(ctx.tree, cur) && !out.includes(cur)) {
    out.push(cur);
    cur = ctx.parentMap.get(cur) ?? null;
  }
  return out;
}

function whollySelected(ctx: PickContext, folder: string, selected: ReadonlySet<string>): boolean {
  const leaves = pickableIdsUnder(ctx, folder);
  return leaves.length > 0 && leaves.every((l) => selected.has(l));
}

export function collapseSelectionToGroups(ctx: PickContext, ids: readonly string[]): string[] {
  const selected = new Set(ids);
  const out: string[] = [];
  for (const id of ids) {
    const chain = ancestorsOf(ctx, id);
    let outer: string | null = null;
    for (const f of chain) if (whollySelected(ctx, f, selected)) outer = f;
    const item = outer ?? id;
    if (!out.includes(item)) out.push(item);
  }
  return out;
}

export function selectionAsGroup(ctx: PickContext, ids: readonly string[]): string | null {
  if (ids.length === 1 && isFolder(ctx.tree, ids[0])) return ids[0];
  const collapsed = collapseSelectionToGroups(ctx, ids);
  return collapsed.length === 1 && isFolder(ctx.tree, collapsed[0]) ? collapsed[0] : null;
}

export function clickSelection(
  ctx: PickContext,
  ids: readonly string[],
  clicked: string,
): string[] {
  const chain = ancestorsOf(ctx, clicked);
  if (chain.length === 0) return [clicked];
  const selected = new Set(ids);
  for (const f of chain) if (!whollySelected(ctx, f, selected)) return pickableIdsUnder(ctx, f);
  return pickableIdsUnder(ctx, chain[chain.length - 1]);
}

export function drillSelection(
  ctx: PickContext,
  ids: readonly string[],
  clicked: string,
): string[] | null {
  const chain = ancestorsOf(ctx, clicked); // innermost first
  const selected = new Set(ids);
  const unitAt = chain.findIndex(
    (f) => whollySelected(ctx, f, selected) && pickableIdsUnder(ctx, f).length === ids.length,
  );
  if (unitAt < 0) return null;
  return unitAt > 0 ? pickableIdsUnder(ctx, chain[unitAt - 1]) : [clicked];
}

// ---------------------------------------------------------------------------------------------
// Group operations

export interface EditContext {
  store: DocumentStore;
  isReadOnly: () => boolean;
  onReadOnlyAttempt: () => void;
  setSelection: (ids: string[]) => void;
}

function usedFolderNames(tree: SceneTree): Set<string> {
  return new Set(Object.values(tree.folders).map((f) => f.name));
}

export function defaultGroupName(tree: SceneTree): string {
  const used = usedFolderNames(tree);
  for (let n = 1; ; n++) {
    const name = i18n.t("layers.groupDefaultName", { n });
    if (!used.has(name)) return name;
  }
}

export function groupObjects(
  ctx: EditContext,
  ids: readonly string[],
  o: { folderId?: string; name?: string; insertIndex?: number } = {},
): string | null {
  if (ctx.isReadOnly()) {
    ctx.onReadOnlyAttempt();
    return null;
  }
  if (ids.length === 0) return null;
  const state = ctx.store.getSnapshot();
  const parents = buildParentMap(state.sceneTree);
  const parentOf = (id: string) => parents.get(id) ?? null;
  const first = parentOf(ids[0]);
  const same = ids.every((id) => parentOf(id) === first);
  const parentId = same ? first : null;
  const list = state.sceneTree.children[parentId ?? ""] ?? [];
  const index =
    o.insertIndex ??
    (same ? Math.min(...ids.map((id) => list.indexOf(id)).filter((i) => i >= 0)) : 0);
  const folderId = o.folderId ?? SCENE_ID_PREFIX + newUuid();
  ctx.store.pushUndo();
  ctx.store.dispatch(
    createAction("scene.create", {
      id: folderId,
      name: o.name ?? defaultGroupName(state.sceneTree),
      parentId,
      insertIndex: Number.isFinite(index) ? index : 0,
    }),
  );
  ctx.store.dispatch(
    createAction("scene.reparent", { ids: ids.slice(), newParentId: folderId, newIndex: 0 }),
  );
  ctx.setSelection(ids.slice());
  return folderId;
}

export function ungroupFolder(ctx: EditContext, folderId: string): void {
  if (ctx.isReadOnly()) {
    ctx.onReadOnlyAttempt();
    return;
  }
  const tree = ctx.store.getSnapshot().sceneTree;
  if (!isFolder(tree, folderId)) return;
  const parentId = tree.folders[folderId].parentId ?? null;
  const index = (tree.children[parentId ?? ""] ?? []).indexOf(folderId);
  ctx.store.pushUndo();
  ctx.store.dispatch(
    createAction("scene.delete", {
      id: folderId,
      descendantObjectIds: folderDescendantIds(tree, folderId),
      descendantFolderIds: descendantFolders(tree, folderId),
      rejoinParentId: parentId,
      rejoinIndex: index < 0 ? 0 : index,
    }),
  );
}

export function gatherGroupInSewOrder(ctx: EditContext, folderId: string): void {
  if (ctx.isReadOnly()) {
    ctx.onReadOnlyAttempt();
    return;
  }
  const before = ctx.store.getSnapshot();
  const members = new Set(folderDescendantIds(before.sceneTree, folderId));
  const order = before.stitchOrder;
  const inOrder = order.filter((id) => members.has(id));
  if (inOrder.length < 2) return;
  const firstAt = order.indexOf(inOrder[0]);
  const run = order.slice(firstAt, firstAt + inOrder.length);
  if (run.every((id) => members.has(id))) return;
  const beforeId = order.slice(firstAt + 1).find((id) => !members.has(id)) ?? null;
  ctx.store.pushUndo();
  ctx.store.dispatch(createAction("stitch.reorder_many", { ids: inOrder, beforeId }));
  refreshAutoEntryExit(ctx.store, before, inOrder);
}
