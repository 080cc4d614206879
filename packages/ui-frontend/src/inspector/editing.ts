// The edit rule every inspector section follows: a read-only design only reports the attempt;
// otherwise one undo step of named actions.
import {
  createAction,
  normaliseTieParams,
  type ActionRecord,
  type DesignState,
  type DocumentStore,
  type TieParams,
  type TieSetting,
  type VectorObject,
} from "../document";
import { hasStitchSettings, isPlainVectorObject, stableJson } from "../editor/organize";
import type { FillParamsPatch } from "../stitch-settings/fillParams";

export type UsageEvent = "first_stitch_changed" | "first_style_changed";

export interface InspectorEditContext {
  store: Pick<DocumentStore, "getSnapshot" | "pushUndo" | "dispatch">;
  isReadOnly: boolean;
  onReadOnlyAttempt: () => void;
  /** Stores an object's resulting settings as the user's defaults for its fill type. */
  storeToolDefaults?: (object: VectorObject, state: DesignState) => void;
  /** Reports a usage event; the caller keeps it to once per session. */
  reportFirstUse?: (event: UsageEvent) => void;
}

/** Runs the actions as one undo step; false when read-only or nothing to do. */
export function runEdit(ctx: InspectorEditContext, actions: readonly ActionRecord[]): boolean {
  if (ctx.isReadOnly) {
    ctx.onReadOnlyAttempt();
    return false;
  }
  if (actions.length === 0) return false;
  ctx.store.pushUndo();
  for (const a of actions) ctx.store.dispatch(a);
  return true;
}

/**
 * One undo step patching the stitch settings of each object (null removes a key). A patch with
 * stitch settings also stores the defaults for new objects and reports the first change.
 */
export function updateFillParams(
  ctx: InspectorEditContext,
  ids: readonly string[],
  patch: FillParamsPatch,
): boolean {
  if (Object.keys(patch).length === 0) return false;
  const actions = ids.map(
    (id) => createAction("vector.update_fill_params", { id, params: { ...patch } }) as ActionRecord,
  );
  if (!runEdit(ctx, actions)) return false;
  if (hasStitchSettings(patch)) {
    const state = ctx.store.getSnapshot();
    const first = state.vectorObjects.find((v) => v.id === ids[0]);
    if (first && isPlainVectorObject(first)) ctx.storeToolDefaults?.(first, state);
    ctx.reportFirstUse?.("first_stitch_changed");
  }
  return true;
}

export type TieSide = "tieIn" | "tieOff";

/** Current tie settings of an object or block, normalised. */
export function tieParamsOf(state: DesignState, id: string): TieParams | null {
  const item =
    state.vectorObjects.find((v) => v.id === id) ?? state.blocks.find((b) => b.id === id);
  return item ? normaliseTieParams(item.tieParams) : null;
}

/**
 * The `tie.set_params` actions of one tie change: per item the changed side replaced, the other
 * kept; items with identical results share one action.
 */
export function tieChangeActions(
  state: DesignState,
  ids: readonly string[],
  side: TieSide,
  change: Partial<TieSetting>,
): ActionRecord[] {
  const groups = new Map<string, { ids: string[]; params: TieParams }>();
  for (const id of ids) {
    const cur = tieParamsOf(state, id);
    if (!cur) continue;
    const next = normaliseTieParams({ ...cur, [side]: { ...cur[side], ...change } });
    if (stableJson(next) === stableJson(cur)) continue;
    const key = stableJson(next);
    const g = groups.get(key);
    if (g) g.ids.push(id);
    else groups.set(key, { ids: [id], params: next });
  }
  return [...groups.values()].map(
    (g) => createAction("tie.set_params", { ids: g.ids, params: g.params }) as ActionRecord,
  );
}

/** The shared value of one side across items, or null when they differ. */
export function commonTieSetting(
  state: DesignState,
  ids: readonly string[],
  side: TieSide,
): TieSetting | null {
  let first: TieSetting | null = null;
  for (const id of ids) {
    const p = tieParamsOf(state, id);
    if (!p) continue;
    if (first === null) first = p[side];
    else if (stableJson(first) !== stableJson(p[side])) return null;
  }
  return first;
}

export function commonTieMode(state: DesignState, ids: readonly string[], side: TieSide) {
  let mode: TieSetting["mode"] | null | undefined;
  for (const id of ids) {
    const p = tieParamsOf(state, id);
    if (!p) continue;
    if (mode === undefined) mode = p[side].mode;
    else if (mode !== p[side].mode) return null;
  }
  return mode ?? null;
}
