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
    const { store, ctx } = setup({ spacing: 9, madeUp: 3, entryPoint: { x: 1, y: 2 } });
    expect(resetToDefaults(ctx, "a")).toBe(true);
    const p = store.getSnapshot().vectorObjects[0].fillParams;
    expect(p.spacing).toBe(base.spacing);
    expect("madeUp" in p).toBe(false);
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

  it("stores only the differences from the base as defaults for new objects", () => {
    const { store } = setup({ spacing: 9, entryPoint: { x: 1, y: 2 } });
    expect(
      storeToolDefaultsFromObject(store.getSnapshot().vectorObjects[0], store.getSnapshot(), {}),
    ).toEqual({
      fillType: "tatami",
      params: { spacing: 9 },
    });
  });
});
