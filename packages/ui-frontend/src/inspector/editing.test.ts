import { describe, expect, it, vi } from "vitest";
import { DocumentStore, normaliseTieParams, type DesignState } from "../document";
import { build, blockAdd, vectorAdd } from "../document/testFixtures";
import {
  commonTieMode,
  tieChangeActions,
  updateFillParams,
  type InspectorEditContext,
} from "./editing";

function setup(readOnly = false) {
  const store = new DocumentStore({
    genesis: build([vectorAdd("a"), vectorAdd("b"), blockAdd("k")]),
  });
  const storeToolDefaults = vi.fn();
  const reportFirstUse = vi.fn();
  const onReadOnlyAttempt = vi.fn();
  const dispatch = vi.spyOn(store, "dispatch");
  const ctx: InspectorEditContext = {
    store,
    isReadOnly: readOnly,
    onReadOnlyAttempt,
    storeToolDefaults,
    reportFirstUse,
  };
  return { store, ctx, storeToolDefaults, reportFirstUse, onReadOnlyAttempt, dispatch };
}

const params = (s: DesignState, id: string) => s.vectorObjects.find((v) => v.id === id)!.fillParams;

describe("edit rule", () => {
  it("a read-only design reports the attempt and dispatches nothing", () => {
    const t = setup(true);
    expect(updateFillParams(t.ctx, ["a"], { rowSpacing: 0.35 })).toBe(false);
    expect(t.onReadOnlyAttempt).toHaveBeenCalledTimes(1);
    expect(t.dispatch).not.toHaveBeenCalled();
    expect(t.store.canUndo()).toBe(false);
  });

  it("null removes a key; one patch over two objects is one undo step", () => {
    const t = setup();
    updateFillParams(t.ctx, ["a", "b"], { rowSpacing: 0.35, angle: 30 });
    updateFillParams(t.ctx, ["a", "b"], { angle: null });
    expect(params(t.store.getSnapshot(), "a")).toEqual({ fillType: "tatami", rowSpacing: 0.35 });
    t.store.undo();
    expect(params(t.store.getSnapshot(), "b").angle).toBe(30);
    t.store.undo();
    expect(params(t.store.getSnapshot(), "a")).toEqual({ fillType: "tatami" });
    expect(params(t.store.getSnapshot(), "b")).toEqual({ fillType: "tatami" });
  });

  it.each([
    [{ rowSpacing: 0.35 }, true],
    [{ entryPoint: { x: 1, y: 1 } }, false],
    [{ entryPoint: { x: 1, y: 1 }, exitPoint: null, fillCentre: null }, false],
    [{ entryPoint: { x: 1, y: 1 }, angle: 10 }, true],
  ])("patch %j stores defaults for new objects: %s", (patch, stores) => {
    const t = setup();
    updateFillParams(t.ctx, ["a"], patch);
    expect(t.storeToolDefaults).toHaveBeenCalledTimes(stores ? 1 : 0);
    expect(t.reportFirstUse).toHaveBeenCalledTimes(stores ? 1 : 0);
    if (stores) expect(t.storeToolDefaults.mock.calls[0][0].fillParams).toMatchObject(patch);
  });
});

describe("ties", () => {
  it("a change groups items with identical results into one action each, all one undo step", () => {
    const t = setup();
    const s0 = t.store.getSnapshot();
    // "b" starts with a different tie-off, so its result differs from "a" and "k".
    t.store.pushUndo();
    t.store.dispatch(tieChangeActions(s0, ["b"], "tieOff", { mode: "always" })[0]);
    const s1 = t.store.getSnapshot();
    const actions = tieChangeActions(s1, ["a", "b", "k"], "tieIn", { mode: "off" });
    expect(actions.map((a) => (a.payload as { ids: string[] }).ids)).toEqual([["a", "k"], ["b"]]);
    const undoDepth = t.store.getUndoCursors().length;
    t.store.pushUndo();
    for (const a of actions) t.store.dispatch(a);
    const after = t.store.getSnapshot();
    for (const id of ["a", "b", "k"]) {
      const item =
        after.vectorObjects.find((v) => v.id === id) ?? after.blocks.find((b) => b.id === id)!;
      expect(normaliseTieParams(item.tieParams).tieIn.mode).toBe("off");
    }
    expect(
      normaliseTieParams(after.vectorObjects.find((v) => v.id === "b")!.tieParams).tieOff.mode,
    ).toBe("always");
    expect(t.store.getUndoCursors().length).toBe(undoDepth + 1);
    t.store.undo();
    expect(commonTieMode(t.store.getSnapshot(), ["a", "b", "k"], "tieIn")).toBe("after_break");
  });

  it("an unchanged value gives nothing to dispatch; differing modes read as mixed", () => {
    const t = setup();
    const s = t.store.getSnapshot();
    expect(tieChangeActions(s, ["a", "k"], "tieIn", { mode: "after_break" })).toEqual([]);
    const changed = build([...tieChangeActions(s, ["a"], "tieIn", { mode: "always" })], s);
    expect(commonTieMode(changed, ["a", "k"], "tieIn")).toBeNull();
    expect(commonTieMode(changed, ["a", "k"], "tieOff")).toBe("after_break");
  });

  it("values are normalised: an unknown stored mode reads at a cut, reach is clamped", () => {
    const s = build([vectorAdd("a")]);
    const odd = {
      ...s,
      vectorObjects: s.vectorObjects.map((v) => ({
        ...v,
        tieParams: {
          tieIn: { mode: "sometimes", lengthMm: 99, count: 2, connectorMm: 3 },
        } as never,
      })),
    };
    expect(commonTieMode(odd, ["a"], "tieIn")).toBe("after_break");
    const [a] = tieChangeActions(odd, ["a"], "tieIn", { count: 3 });
    expect((a.payload as { params: { tieIn: { lengthMm: number } } }).params.tieIn.lengthMm).toBe(
      5,
    );
  });
});
