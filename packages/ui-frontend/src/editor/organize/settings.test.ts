import { describe, expect, it, vi } from "vitest";
import { DocumentStore, type RefImage } from "../../document";
import { act, designOf, vectorObject } from "../../document/testFixtures";
import {
  addToGroup,
  applySettingsToAll,
  commonSettings,
  groupSewRanges,
  hasStitchSettings,
  hideNonSelectedIds,
  refImageChanges,
  textPartSummary,
} from "./settings";

const tatami = (id: string, params: Record<string, unknown> = {}) =>
  vectorObject(id, { fillParams: { fillType: "tatami", ...params } as never });

describe("commonSettings", () => {
  const state = designOf({
    vectors: [
      tatami("a", {
        spacing: 0.4,
        angle: 45,
        entryPoint: { x: 1, y: 1 },
        gradient: { a: 1, b: 2 },
      }),
      tatami("b", {
        spacing: 0.4,
        angle: 30,
        entryPoint: { x: 9, y: 9 },
        gradient: { b: 2, a: 1 },
      }),
      tatami("c", { spacing: 0.5 }),
      vectorObject("s", { fillParams: { fillType: "satin" } }),
    ],
  });
  it.each([
    [["a", "b"], ["angle"]],
    [
      ["a", "b", "c"],
      ["angle", "gradient", "spacing"],
    ],
  ])("%j differ in %j (points ignored, key order ignored)", (sel, keys) => {
    expect(commonSettings(state, sel)?.differingKeys).toEqual(keys);
  });
  it.each([[["a"]], [["a", "s"]], [["a", "missing"]]])("is not offered for %j", (sel) => {
    expect(commonSettings(state, sel)).toBeNull();
  });
});

describe("applySettingsToAll", () => {
  it("writes one undo step without the points, nothing for an empty patch, reports read-only", () => {
    const store = new DocumentStore({ genesis: designOf({ vectors: [tatami("a"), tatami("b")] }) });
    const vectors = store.getSnapshot().vectorObjects;
    const ctx = { store, isReadOnly: () => false, onReadOnlyAttempt: vi.fn() };
    expect(applySettingsToAll(ctx, vectors, { entryPoint: null })).toBe(false);
    expect(store.canUndo()).toBe(false);
    applySettingsToAll(ctx, vectors, { spacing: 0.3, exitPoint: null });
    expect(store.getSnapshot().vectorObjects.map((v) => v.fillParams.spacing)).toEqual([0.3, 0.3]);
    store.undo();
    expect(store.canUndo()).toBe(false);
    const readOnly = { ...ctx, isReadOnly: () => true };
    expect(applySettingsToAll(readOnly, vectors, { spacing: 1 })).toBe(false);
    expect(ctx.onReadOnlyAttempt).toHaveBeenCalledTimes(1);
  });

  it.each([
    [{ entryPoint: 1, exitPoint: 2, fillCentre: 3 }, false],
    [{ entryPoint: 1, spacing: 2 }, true],
  ])("hasStitchSettings(%j) is %s", (patch, expected) =>
    expect(hasStitchSettings(patch)).toBe(expected),
  );
});

describe("add to group", () => {
  const G = "scene-g";
  const setup = () =>
    new DocumentStore({
      genesis: designOf({
        vectors: ["a", "b", "c", "d", "e"].map((id) => vectorObject(id)),
        folders: [{ id: G, parentId: null, children: ["c"] }],
        order: ["a", "b", "c", "d", "e"],
      }),
    });

  it("moves three objects in keeping their sewing order, in one undo step", () => {
    const store = setup();
    store.pushUndo();
    store.dispatch(act("vector.update_fill_params", { id: "e", params: { spacing: 0.7 } }));
    const ctx = { store, isReadOnly: () => false, onReadOnlyAttempt: () => {} };
    expect(addToGroup(ctx, G, ["d", "a", "b"])).toBe(3);
    const s = store.getSnapshot();
    expect(s.stitchOrder).toEqual(["a", "b", "c", "d", "e"]);
    expect([...s.sceneTree.children[G]].sort()).toEqual(["a", "b", "c", "d"]);
    store.undo();
    expect(store.getSnapshot().sceneTree.children[G]).toEqual(["c"]);
    expect(store.getSnapshot().vectorObjects.find((v) => v.id === "e")!.fillParams.spacing).toBe(
      0.7,
    );
  });

  it("adds no empty undo step for members already there", () => {
    const store = setup();
    store.pushUndo();
    store.dispatch(act("vector.update_fill_params", { id: "e", params: { spacing: 0.7 } }));
    const ctx = { store, isReadOnly: () => false, onReadOnlyAttempt: () => {} };
    expect(addToGroup(ctx, G, ["c"])).toBe(0);
    store.undo();
    expect(
      store.getSnapshot().vectorObjects.find((v) => v.id === "e")!.fillParams.spacing,
    ).toBeUndefined();
  });

  it("lists groups latest-sewn first with their paths", () => {
    const state = designOf({
      vectors: ["a", "b", "c"].map((id) => vectorObject(id)),
      folders: [
        { id: "scene-outer", name: "Outer", parentId: null, children: ["a", "scene-inner"] },
        { id: "scene-inner", name: "Inner", parentId: "scene-outer", children: ["b"] },
        { id: "scene-late", name: "Late", parentId: null, children: ["c"] },
      ],
      order: ["a", "b", "c"],
    });
    const entries = groupSewRanges(state, ["b"]);
    expect(entries.map((e) => [e.name, e.path, e.holdsAll])).toEqual([
      ["Late", [], false],
      ["Outer", [], false],
      ["Inner", ["Outer"], true],
    ]);
  });
});

describe("visibility and text parts", () => {
  it("hides nothing of non-selected for an empty selection", () => {
    const items = [
      { id: "a", ownVisible: true },
      { id: "b", ownVisible: false },
      { id: "c", ownVisible: true },
    ];
    expect(hideNonSelectedIds(items, [])).toEqual([]);
    expect(hideNonSelectedIds(items, ["a"])).toEqual(["c"]);
  });

  it("summarises a text's parts", () => {
    const shape = {
      contours: [],
      parametric: {
        kind: "text" as const,
        text: "Hi",
        fontFamily: "F",
        fontSize: 10,
        fnzInstanceId: "i1",
        parts: [
          { fillType: "tatami" as const, contourIndices: [0, 1] },
          { fillType: "satin" as const, contourIndices: [2, 3] },
          { fillType: "satin" as const, contourIndices: [4] },
        ],
      },
    };
    expect(textPartSummary(shape)).toEqual({
      fillTypes: ["satin", "tatami"],
      countByFillType: { tatami: 1, satin: 2 },
      instanceId: "i1",
      satinWidthApplies: true,
    });
    expect(textPartSummary({ contours: [] })).toBeNull();
  });
});

describe("refImageChanges", () => {
  const img = (id: string, tx = 0): RefImage => ({
    id,
    name: id,
    assetPath: `${id}.png`,
    baseWidth: 10,
    baseHeight: 10,
    opacity: 0.5,
    visible: true,
    locked: true,
    transform: [1, 0, 0, 1, tx, 0],
  });
  it("removes, moves and adds in that order; tiny drift is no move", () => {
    const r = refImageChanges(
      [img("keep"), img("drift"), img("gone"), img("move")],
      [img("keep"), img("drift", 1e-12), img("move", 5), img("new")],
    );
    expect(r.removed).toEqual(["gone"]);
    expect(r.moved.map((m) => m.id)).toEqual(["move"]);
    expect(r.added.map((m) => m.id)).toEqual(["new"]);
    expect(r.actions.map((a) => a.type)).toEqual([
      "ref_image.delete",
      "ref_image.update_transform",
      "ref_image.add",
    ]);
    expect((r.actions[2].payload as { locked: boolean }).locked).toBe(false);
    expect(refImageChanges([img("a")], [img("a")]).actions).toEqual([]);
  });
});
