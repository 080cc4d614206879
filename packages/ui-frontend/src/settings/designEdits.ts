// Design-wide edits shared by agents and the header: title, hoop and fabric, each one undo step.
import { createAction, type ActionRecord, type DesignState } from "../document";
import { fabricParamsWithCalibration, type FabricCalibration } from "./fabricPresets";

export interface EditStore {
  getSnapshot(): DesignState;
  dispatch(action: ActionRecord): void;
  pushUndo(): void;
}
export interface DesignEditContext {
  store: EditStore;
  /** The person's pull-compensation calibrations (none: the presets' values). */
  fabricCalibrations?: Readonly<Record<string, FabricCalibration>>;
}
export interface DesignEditResult {
  added: string[];
  updated: string[];
  removed: string[];
  warnings: string[];
  applied: boolean;
}
export interface FabricEditResult extends DesignEditResult {
  overridden: string[];
}

const result = (applied: boolean, updated: string[] = []): DesignEditResult => ({
  added: [],
  updated,
  removed: [],
  warnings: [],
  applied,
});

export function setDesignTitleEdit(ctx: DesignEditContext, p: { title: string }): DesignEditResult {
  if (ctx.store.getSnapshot().title === p.title) return result(false);
  ctx.store.pushUndo();
  ctx.store.dispatch(createAction("design.set_title", { title: p.title }) as ActionRecord);
  return result(true);
}

export function setHoopEdit(ctx: DesignEditContext, p: { name: string | null }): DesignEditResult {
  if (ctx.store.getSnapshot().activeHoopName === p.name) return result(false);
  ctx.store.pushUndo();
  ctx.store.dispatch(createAction("design.set_hoop", { name: p.name }) as ActionRecord);
  return result(true);
}

/** Changes the design fabric: objects with their own fabric are left alone and listed. */
export function setFabricEdit(
  ctx: DesignEditContext,
  p: { fabricPresetId: string },
): FabricEditResult {
  const state = ctx.store.getSnapshot();
  const overridden = state.vectorObjects.filter((o) => o.fabricPresetId != null).map((o) => o.id);
  if (state.fabricPresetId === p.fabricPresetId) return { ...result(false), overridden };
  ctx.store.pushUndo();
  ctx.store.dispatch(
    createAction("design.set_fabric_preset", { fabricPresetId: p.fabricPresetId }) as ActionRecord,
  );
  const updated: string[] = [];
  for (const o of state.vectorObjects) {
    if (o.fabricPresetId != null) continue;
    const params = fabricParamsWithCalibration(
      p.fabricPresetId,
      o.fillParams.fillType,
      ctx.fabricCalibrations,
    );
    if (!params || Object.keys(params).length === 0) continue;
    ctx.store.dispatch(
      createAction("vector.update_fill_params", { id: o.id, params }) as ActionRecord,
    );
    updated.push(o.id);
  }
  return { ...result(true, updated), overridden };
}

/** Lets objects that carry their own fabric follow a new one, as one undo step. */
export function overrideObjectFabrics(
  ctx: DesignEditContext,
  ids: readonly string[],
  fabricPresetId: string,
): string[] {
  const state = ctx.store.getSnapshot();
  const targets = state.vectorObjects.filter((o) => ids.includes(o.id));
  if (targets.length === 0) return [];
  ctx.store.pushUndo();
  for (const o of targets) {
    const params =
      fabricParamsWithCalibration(fabricPresetId, o.fillParams.fillType, ctx.fabricCalibrations) ??
      {};
    ctx.store.dispatch(
      createAction("vector.set_fabric_preset", {
        id: o.id,
        fabricPresetId: null,
        params,
      }) as ActionRecord,
    );
  }
  return targets.map((o) => o.id);
}
