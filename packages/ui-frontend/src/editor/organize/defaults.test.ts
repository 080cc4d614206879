import { describe, expect, it, vi } from "vitest";
import { DocumentStore } from "../../document";
import { act, designOf, vectorObject } from "../../document/testFixtures";
import { fabricParamsFor } from "../../settings/fabricPresets";
import { resetToDefaults, storeToolDefaultsFromObject } from "./defaults";

const base = fabricParamsFor("cotton", "tatami")!;

function setup(params: Record<string, unknown>) {
  const store = new DocumentStore({
    genesis: designOf({
      vectors: [
        vectorObject("a", { fillParams: { ...base, fillType: "tatami", ...params } as never }),
        vectorObject("b", { fillParams: { fillType: "tatami" } }),
      ],
    }),
  });
  const clearStoredDefaults = vi.fn();
  return { store, ctx: { store, calibrations: {}, clearStoredDefaults } };
}

describe("resetToDefaults", () => {
  it("puts changed and extra keys back in one undo step, keeping the entry point", () => {
    const { store, ctx } = setup({ rowSpacing: 9, tatamiRandomSeed: 3, entryPoint: { x: 1, y: 2 } });
    expect("tatamiRandomSeed" in base).toBe(false);
    expect(resetToDefaults(ctx, "a")).toBe(true);
    const p = store.getSnapshot().vectorObjects[0].fillParams;
    expect(p.rowSpacing).toBe(base.rowSpacing);
    expect("tatamiRandomSeed" in p).toBe(false);
    expect(p.entryPoint).toEqual({ x: 1, y: 2 });
    expect(ctx.clearStoredDefaults).toHaveBeenCalledWith("tatami");
  });

  it("dispatches nothing at the defaults but still clears the stored ones; undo reaches the earlier edit", () => {
    const { store, ctx } = setup({});
    store.pushUndo();
    store.dispatch(act("vector.update_fill_params", { id: "b", params: { spacing: 0.9 } }));
    expect(resetToDefaults(ctx, "a")).toBe(false);
    expect(ctx.clearStoredDefaults).toHaveBeenCalledWith("tatami");
    store.undo();
    expect(store.getSnapshot().vectorObjects[1].fillParams.spacing).toBeUndefined();
  });

  it("compares only the settings of the object's own fill type", () => {
    // Satin settings left over from before a switch to tatami are no difference.
    const { store, ctx } = setup({ satinWidth: 4, satinSpacing: 0.3 });
    expect(resetToDefaults(ctx, "a")).toBe(false);
    expect(store.getSnapshot().vectorObjects[0].fillParams.satinWidth).toBe(4);
    expect(ctx.clearStoredDefaults).toHaveBeenCalledWith("tatami");
  });

  it("stores only the differences from the base as defaults for new objects", () => {
    const { store } = setup({ rowSpacing: 9, satinWidth: 4, entryPoint: { x: 1, y: 2 } });
    expect(
      storeToolDefaultsFromObject(store.getSnapshot().vectorObjects[0], store.getSnapshot(), {}),
    ).toEqual({
      fillType: "tatami",
      params: { rowSpacing: 9 },
    });
  });
});
