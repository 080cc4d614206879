import type { ActionRecord } from "./actions";
import type { DesignState } from "./model";
import { reduceBlocks, isBlockAction } from "./reducers/blocks";
import { unhandled, type ReduceResult } from "./reducers/common";
import { reduceConnections, isConnectionAction } from "./reducers/connections";
import { reducePalette, isPaletteAction } from "./reducers/palette";
import { reducePixels, isPixelAction } from "./reducers/pixels";
import { reduceScene, isSceneAction } from "./reducers/scene";
import { reduceVectors, isVectorAction } from "./reducers/vectors";

export type { ReduceResult } from "./reducers/common";

/**
 * The only way a design changes: the next snapshot and the ids of the
 * objects that changed. Unchanged records keep their identity; an action
 * that changes nothing returns the very same snapshot.
 *
 * Each section reducer owns a fixed list of action types; after the guards
 * the action's type is `never`, so a new type without a section fails to compile.
 */
export function applyAction(state: DesignState, action: ActionRecord): ReduceResult {
  if (isVectorAction(action)) return reduceVectors(state, action);
  if (isSceneAction(action)) return reduceScene(state, action);
  if (isBlockAction(action)) return reduceBlocks(state, action);
  if (isPixelAction(action)) return reducePixels(state, action);
  if (isPaletteAction(action)) return reducePalette(state, action);
  if (isConnectionAction(action)) return reduceConnections(state, action);
  return unhandled(action);
}

/** Applies the actions in order; the touched ids of all of them together. */
export function replayActions(
  actions: readonly ActionRecord[],
  start: DesignState,
): { state: DesignState; touchedIds: Set<string> } {
  let state = start;
  const touchedIds = new Set<string>();
  for (const a of actions) {
    const r = applyAction(state, a);
    state = r.state;
    for (const id of r.touchedIds) touchedIds.add(id);
  }
  return { state, touchedIds };
}
