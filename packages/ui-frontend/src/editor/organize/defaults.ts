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

/** The object's stitch settings that differ from the base defaults; keys it lacks become null. */
export function differencesFromDefaults(
  object: VectorObject,
  base: PartialParams,
): FillParamsPatch {
  const own = object.fillParams as Record<string, unknown>;
  const out: FillParamsPatch = {};
  const keys = new Set([...Object.keys(own), ...Object.keys(base)]);
  for (const k of keys) {
    if (NOT_STITCH_SETTINGS.has(k)) continue;
    const mine = own[k];
    const theirs = (base as Record<string, unknown>)[k];
    if (stableJson(mine ?? null) !== stableJson(theirs ?? null))
      out[k] = (mine ?? null) as FillParamsPatch[string];
  }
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
  const own = object.fillParams as Record<string, unknown>;
  const patch: FillParamsPatch = {};
  for (const k of new Set([...Object.keys(own), ...Object.keys(base)])) {
    if (NOT_STITCH_SETTINGS.has(k)) continue;
    const target = (base as Record<string, unknown>)[k];
    if (stableJson(own[k] ?? null) !== stableJson(target ?? null))
      patch[k] = (target ?? null) as FillParamsPatch[string];
  }
  ctx.clearStoredDefaults(object.fillParams.fillType);
  if (Object.keys(patch).length === 0) return false;
  ctx.store.pushUndo();
  ctx.store.dispatch(createAction("vector.update_fill_params", { id, params: patch }));
  return true;
}
