// Commits a transform gesture's preview matrix to the selection as one undo step.
import type { ActionRecord, DesignState, Transform2D } from "../../document";
import { createAction } from "../../document";
import { isIdentityTransform, multiplyTransforms } from "../../geometry/transforms";
import { buildParentMap, conjugateTransform, folderWorldTransform } from "../../scene/resolve";
import { inSelection } from "../selection";

export interface EditingContext {
  pushUndo: () => void;
  dispatch: (a: ActionRecord) => void;
  isReadOnly?: () => boolean;
  onReadOnlyAttempt?: () => void;
}

/**
 * The actions that apply a world-space change to the selection. Selected folders take it in
 * their group transform; items inside a selected folder move with it and are left alone.
 */
export function moveCommitActions(
  state: DesignState,
  selection: ReadonlySet<string>,
  preview: Transform2D,
): ActionRecord[] {
  if (isIdentityTransform(preview)) return [];
  const tree = state.sceneTree;
  const parents = buildParentMap(tree);
  const underSelectedFolder = (id: string) => {
    const p = parents.get(id);
    return p ? inSelection(p, selection, parents) : false;
  };
  const local = (id: string, own: Transform2D): Transform2D =>
    multiplyTransforms(conjugateTransform(folderWorldTransform(tree, id, parents), preview), own);
  const out: ActionRecord[] = [];
  for (const id of selection) {
    const f = tree.folders[id];
    if (!f || underSelectedFolder(id)) continue;
    out.push(createAction("scene.set_transform", { id, transform: local(id, f.groupTransform ?? [1, 0, 0, 1, 0, 0]) }) as ActionRecord);
  }
  for (const v of state.vectorObjects)
    if (selection.has(v.id) && !underSelectedFolder(v.id))
      out.push(createAction("vector.update_transform", { id: v.id, transform: local(v.id, v.transform) }) as ActionRecord);
  for (const r of state.refImages)
    if (selection.has(r.id) && !underSelectedFolder(r.id))
      out.push(createAction("ref_image.update_transform", { id: r.id, transform: local(r.id, r.transform) }) as ActionRecord);
  for (const b of state.blocks)
    if (selection.has(b.id) && !underSelectedFolder(b.id))
      out.push(createAction("block.update_transform", { id: b.id, transform: local(b.id, b.transform) }) as ActionRecord);
  return out;
}

/** One undo step for the whole gesture; nothing for an identity preview. */
export function commitTransform(
  ctx: EditingContext,
  state: DesignState,
  selection: ReadonlySet<string>,
  preview: Transform2D,
): boolean {
  const actions = moveCommitActions(state, selection, preview);
  if (actions.length === 0) return false;
  if (ctx.isReadOnly?.()) {
    ctx.onReadOnlyAttempt?.();
    return false;
  }
  ctx.pushUndo();
  for (const a of actions) ctx.dispatch(a);
  return true;
}
