// Commits a transform gesture's preview matrix to the selection as one undo step.
import type { ActionRecord, DesignState, Transform2D } from "../../document";
import { isIdentityTransform } from "../../geometry/transforms";
import { worldChangeActions } from "./move";

export { chainLocal, moveSelection, setFolderTransformAction, worldChangeActions, type MoveSelectionArgs } from "./move";
export { flipMenuItems, type FlipAxis } from "./flipMenu";

export interface EditingContext {
  pushUndo: () => void;
  dispatch: (a: ActionRecord) => void;
  isReadOnly?: () => boolean;
  onReadOnlyAttempt?: () => void;
}

/** The actions that apply a world-space change to the selection (see `worldChangeActions`). */
export function moveCommitActions(
  state: DesignState,
  selection: ReadonlySet<string>,
  preview: Transform2D,
): ActionRecord[] {
  return isIdentityTransform(preview) ? [] : worldChangeActions(state, selection, preview);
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
