// Selection transforms: moves, resizes, rotations, flips and the bake decision.
import type { ActionRecord, DesignState, Transform2D } from "../../document";
import { isLinearIdentity } from "./bake";
import { commitSelectionGesture, type TransformContext } from "./ops";

export {
  chainLocal,
  moveSelection,
  setFolderTransformAction,
  worldChangeActions,
  type MoveSelectionArgs,
} from "./move";
export { flipMenuItems, type FlipAxis } from "./flipMenu";
export {
  bakeObjectTransform,
  isLinearIdentity,
  isPixelArt,
  needsBake,
  transformFillParams,
  transformShape,
  vectorTransformAction,
} from "./bake";
export {
  applyObjectTransform,
  commitSelectionGesture,
  commitTransformGesture,
  flipSelection,
  flipTargets,
  mirrorAbout,
  moveSelectionX,
  moveSelectionY,
  normalizeDeg,
  planWorldChange,
  resizeSelection,
  rotateItems,
  rotateSelectionTo,
  rotationOfDeg,
  storeContext,
  translateItems,
  type TransformContext,
  type TransformStore,
} from "./ops";
export { flipPixelCells, pixelGridToContours, type PixelContours } from "./pixelContours";
export {
  collectSelectionItems,
  collectTransformTargets,
  type TransformTarget,
} from "../selection/targets";

export interface EditingContext {
  pushUndo: () => void;
  dispatch: (a: ActionRecord) => void;
  isReadOnly?: () => boolean;
  onReadOnlyAttempt?: () => void;
  flushVectorRegens?: TransformContext["flushVectorRegens"];
}

/**
 * Commits a canvas gesture's preview to the selection as one undo step; nothing for an
 * identity preview. Without a mode, a preview with no linear part counts as a move.
 */
export function commitTransform(
  ctx: EditingContext,
  state: DesignState,
  selection: ReadonlySet<string>,
  preview: Transform2D,
  mode?: "translate" | "rotate" | "scale",
): boolean {
  const m = mode ?? (isLinearIdentity(preview) ? "translate" : "scale");
  return (
    commitSelectionGesture({ ...ctx, getSnapshot: () => state }, selection, preview, m) !== null
  );
}
