// Defaults of new objects: what an object's settings change from the base
// settings of its fill type, and putting an object back on those defaults.
import {
  createAction,
  type DesignState,
  type DocumentStore,
  type VectorObject,
} from "../../document";
import type { FillParamsPatch } from "../../stitch-settings/fillParams";
import {
  fabricParamsWithCalibration,
  type FabricCalibration,
  type PartialParams,
} from "../../settings/fabricPresets";
import { REMEMBERED_KEYS } from "../../settings/rememberedParams";
import { stableJson } from "./settings";

const NOT_STITCH_SETTINGS = new Set(["fillType", "entryPoint", "exitPoint", "fillCentre"]);

/** Base settings of a fill type: the preset of the object's fabric (else the design's) with its calibration. */
export function baseDefaultsFor(
  object: VectorObject,
  state: Pick<DesignState, "fabricPresetId">,
  calibrations: Readonly<Record<string, FabricCalibration>>,
): PartialParams {
  const fabric = object.fabricPresetId ?? state.fabricPresetId;
  return fabricParamsWithCalibration(fabric, object.fillParams.fillType, calibrations) ?? {};
}

/**
 * The stitch settings that belong to a fill type: leftovers of another type (kept when the
 * type was switched) are not compared. Null for a type without its own list: all keys count.
 */
function ownKeysOf(fillType: string): ReadonlySet<string> | null {
  const rules = (REMEMBERED_KEYS as Record<string, (typeof REMEMBERED_KEYS)["tatami"]>)[fillType];
  if (!rules) return null;
  return new Set([...rules.numbers, ...rules.booleans, ...Object.keys(rules.enums)]);
}

/** Each differing stitch setting of the object, with its own and the base value (null when absent). */
function differingSettings(
  object: VectorObject,
  base: PartialParams,
): { key: string; mine: unknown; theirs: unknown }[] {
  const own = object.fillParams as Record<string, unknown>;
  const theirsOf = base as Record<string, unknown>;
  const belongs = ownKeysOf(object.fillParams.fillType);
  const out: { key: string; mine: unknown; theirs: unknown }[] = [];
  for (const key of new Set([...Object.keys(own), ...Object.keys(base)])) {
    if (NOT_STITCH_SETTINGS.has(key) || (belongs && !belongs.has(key))) continue;
    const mine = own[key] ?? null;
    const theirs = theirsOf[key] ?? null;
    if (stableJson(mine) !== stableJson(theirs)) out.push({ key, mine, theirs });
  }
  return out;
}

/** The object's stitch settings that differ from the base defaults; keys it lacks become null. */
export function differencesFromDefaults(
  object: VectorObject,
  base: PartialParams,
): FillParamsPatch {
  const out: FillParamsPatch = {};
  for (const d of differingSettings(object, base)) out[d.key] = d.mine as FillParamsPatch[string];
  return out;
}

/** What "Use for new objects" stores for the object's fill type. */
export function storeToolDefaultsFromObject(
  object: VectorObject,
  state: Pick<DesignState, "fabricPresetId">,
  calibrations: Readonly<Record<string, FabricCalibration>>,
): { fillType: string; params: PartialParams } {
  const diff = differencesFromDefaults(object, baseDefaultsFor(object, state, calibrations));
  const params: PartialParams = {};
  for (const [k, v] of Object.entries(diff)) if (v !== null && v !== undefined) params[k] = v;
  return { fillType: object.fillParams.fillType, params };
}

export interface ResetContext {
  store: DocumentStore;
  calibrations: Readonly<Record<string, FabricCalibration>>;
  /** Forgets the user's stored defaults of a fill type. */
  clearStoredDefaults: (fillType: string) => void;
}

/**
 * Puts the object's settings back on the base defaults in one undo step (none
 * when it is already there); the stored defaults of its fill type are cleared
 * either way.
 */
export function resetToDefaults(ctx: ResetContext, id: string): boolean {
  const state = ctx.store.getSnapshot();
  const object = state.vectorObjects.find((v) => v.id === id);
  if (!object) return false;
  const base = baseDefaultsFor(object, state, ctx.calibrations);
  const patch: FillParamsPatch = {};
  for (const d of differingSettings(object, base)) patch[d.key] = d.theirs as FillParamsPatch[string];
  ctx.clearStoredDefaults(object.fillParams.fillType);
  if (Object.keys(patch).length === 0) return false;
  ctx.store.pushUndo();
  ctx.store.dispatch(createAction("vector.update_fill_params", { id, params: patch }));
  return true;
}
