// Moving the selection by a world offset: folders through their group transforms, items
// through their own, each conjugated by the group transforms of the folders around it.
import type { ActionRecord, DesignState, Transform2D } from "../../document";
import { createAction, type DocumentStore } from "../../document";
import { multiplyTransforms } from "../../geometry/transforms";
import {
  buildParentMap,
  conjugateTransform,
  folderWorldTransform,
  type ParentMap,
} from "../../scene/resolve";
import { selectedOrUnderSelected, selectionWithFollowers } from "../selection/followers";

const IDENTITY: Transform2D = [1, 0, 0, 1, 0, 0];

/** The local change that moves an item as `world` moves it, given the folders around it. */
export function chainLocal(
  state: DesignState,
  id: string,
  world: Transform2D,
  parents?: ParentMap,
): Transform2D {
  return conjugateTransform(
    folderWorldTransform(state.sceneTree, id, parents ?? buildParentMap(state.sceneTree)),
    world,
  );
}

/** The action that applies a world-space change to a folder's group transform; null for an unknown folder. */
export function setFolderTransformAction(
  state: DesignState,
  folderId: string,
  world: Transform2D,
  parents?: ParentMap,
): ActionRecord | null {
  const folder = state.sceneTree.folders[folderId];
  if (!folder) return null;
  const transform = multiplyTransforms(
    chainLocal(state, folderId, world, parents),
    folder.groupTransform ?? IDENTITY,
  );
  return createAction("scene.set_transform", { id: folderId, transform }) as ActionRecord;
}

/**
 * The actions that apply a world change to a set of ids: folders not inside another listed
 * folder take it in their group transform, items not inside a listed folder in their own.
 * Linear parts are composed, never baked; callers that must bake filter vector objects out.
 */
export function worldChangeActions(
  state: DesignState,
  ids: ReadonlySet<string>,
  world: Transform2D,
): ActionRecord[] {
  const parents = buildParentMap(state.sceneTree);
  const insideListedFolder = (id: string) => {
    const p = parents.get(id);
    return p != null && selectedOrUnderSelected(p, ids, parents);
  };
  const out: ActionRecord[] = [];
  for (const id of ids) {
    if (!state.sceneTree.folders[id] || insideListedFolder(id)) continue;
    const a = setFolderTransformAction(state, id, world, parents);
    if (a) out.push(a);
  }
  const local = (id: string, own: Transform2D) =>
    multiplyTransforms(chainLocal(state, id, world, parents), own);
  for (const v of state.vectorObjects)
    if (ids.has(v.id) && !insideListedFolder(v.id))
      out.push(
        createAction("vector.update_transform", {
          id: v.id,
          transform: local(v.id, v.transform),
        }) as ActionRecord,
      );
  for (const r of state.refImages)
    if (ids.has(r.id) && !insideListedFolder(r.id))
      out.push(
        createAction("ref_image.update_transform", {
          id: r.id,
          transform: local(r.id, r.transform),
        }) as ActionRecord,
      );
  for (const b of state.blocks)
    if (ids.has(b.id) && !insideListedFolder(b.id))
      out.push(
        createAction("block.update_transform", {
          id: b.id,
          transform: local(b.id, b.transform),
        }) as ActionRecord,
      );
  return out;
}

export interface MoveSelectionArgs {
  store: Pick<DocumentStore, "getSnapshot" | "dispatch" | "pushUndo">;
  selection: ReadonlySet<string>;
  dx: number;
  dy: number;
  /** False when the caller already opened the undo step. */
  pushUndo?: boolean;
}

/** Moves the selection and the pictures that follow it; returns how many items changed. */
export function moveSelection({
  store,
  selection,
  dx,
  dy,
  pushUndo = true,
}: MoveSelectionArgs): number {
  if (
    selection.size === 0 ||
    !Number.isFinite(dx) ||
    !Number.isFinite(dy) ||
    (dx === 0 && dy === 0)
  )
    return 0;
  const state = store.getSnapshot();
  const actions = worldChangeActions(state, selectionWithFollowers(state, selection), [
    1,
    0,
    0,
    1,
    dx,
    dy,
  ]);
  if (actions.length === 0) return 0;
  if (pushUndo) store.pushUndo();
  for (const a of actions) store.dispatch(a);
  return actions.length;
}
