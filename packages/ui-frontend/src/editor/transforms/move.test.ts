import { describe, expect, it } from "vitest";
import { DocumentStore, type DesignState, type RefImage } from "../../document";
import { designOf, vectorObject } from "../../document/testFixtures";
import { followingRefImageIds } from "../selection";
import { flipMenuItems, moveSelection, setFolderTransformAction } from ".";

const image = (id: string, over: Partial<RefImage> = {}): RefImage => ({
  id,
  name: id,
  assetPath: `${id}.png`,
  baseWidth: 10,
  baseHeight: 10,
  opacity: 1,
  visible: true,
  locked: false,
  transform: [1, 0, 0, 1, 0, 0],
  ...over,
});

/** Folder g holds a, b and picture p; folder outer holds g and picture q; picture r sits at the root. */
function nested(gTransform?: number[]): DesignState {
  const s = designOf({
    vectors: [vectorObject("a"), vectorObject("b"), vectorObject("c")],
    folders: [
      { id: "outer", parentId: null, children: ["g", "q"] },
      { id: "g", parentId: "outer", children: ["a", "b", "p"], groupTransform: gTransform },
    ],
  });
  return {
    ...s,
    refImages: [image("p"), image("q"), image("r")],
    sceneTree: {
      ...s.sceneTree,
      children: { ...s.sceneTree.children, "": [...s.sceneTree.children[""], "r"] },
    },
  };
}

const storeOf = (s: DesignState) => new DocumentStore({ genesis: s });

describe("followingRefImageIds", () => {
  it.each([
    ["all of the group's drawn items", ["a", "b"], ["p", "q"]],
    ["the group itself (its own picture moves with it already)", ["g"], ["q"]],
    ["one item left out", ["a"], []],
    ["an item outside the group", ["c"], []],
    ["the picture itself (never its own follower)", ["p"], []],
    ["unknown ids only", ["zz"], []],
  ])("%s", (_name, sel, want) => {
    expect(followingRefImageIds(nested(), new Set(sel)).sort()).toEqual(want);
  });

  it("stays bounded on a folder cycle", () => {
    const s = nested();
    const cyclic = {
      ...s,
      sceneTree: {
        ...s.sceneTree,
        children: { ...s.sceneTree.children, g: [...s.sceneTree.children.g, "outer"] },
      },
    };
    expect(() => followingRefImageIds(cyclic, new Set(["a"]))).not.toThrow();
  });
});

describe("moveSelection", () => {
  it("moves an item inside a rotated folder by the world offset", () => {
    // The folder turns 90°: a world move of +x is a local move of −y.
    const store = storeOf(nested([0, 1, -1, 0, 0, 0]));
    expect(moveSelection({ store, selection: new Set(["a"]), dx: 3, dy: 0 })).toBe(1);
    const a = store.getSnapshot().vectorObjects.find((v) => v.id === "a")!;
    expect(a.transform.map((v) => Math.round(v * 1e9) / 1e9)).toEqual([1, 0, 0, 1, 0, -3]);
  });

  it("moves only the outer of two nested selected groups, with its pictures", () => {
    const store = storeOf(nested([2, 0, 0, 2, 0, 0]));
    expect(moveSelection({ store, selection: new Set(["outer", "g", "a"]), dx: 1, dy: 2 })).toBe(1);
    const s = store.getSnapshot();
    expect(s.sceneTree.folders.outer.groupTransform).toEqual([1, 0, 0, 1, 1, 2]);
    expect(s.sceneTree.folders.g.groupTransform).toEqual([2, 0, 0, 2, 0, 0]);
    expect(s.vectorObjects.find((v) => v.id === "a")!.transform).toEqual([1, 0, 0, 1, 0, 0]);
  });

  it("carries the following pictures and makes one undo step", () => {
    const store = storeOf(nested());
    expect(moveSelection({ store, selection: new Set(["a", "b"]), dx: 5, dy: 0 })).toBe(4);
    expect(store.getSnapshot().refImages.map((r) => r.transform[4])).toEqual([5, 5, 0]);
    store.undo();
    expect(store.getSnapshot().refImages.map((r) => r.transform[4])).toEqual([0, 0, 0]);
  });

  it.each([
    ["a zero offset", ["a"], 0, 0],
    ["an empty selection", [], 1, 1],
    ["unknown ids", ["nope"], 1, 1],
    ["a non-finite offset", ["a"], Number.NaN, 1],
  ])("changes nothing and pushes no undo step for %s", (_n, sel, dx, dy) => {
    const store = storeOf(nested());
    expect(moveSelection({ store, selection: new Set(sel), dx, dy })).toBe(0);
    expect(store.canUndo()).toBe(false);
  });

  it("keeps an object's linear transform when nudged repeatedly", () => {
    const skew = [0.8, 0.6, -0.6, 0.8, 1, 1];
    const store = storeOf(designOf({ vectors: [vectorObject("a", { transform: skew })] }));
    const shape = store.getSnapshot().vectorObjects[0].shape;
    for (let i = 0; i < 5; i++) moveSelection({ store, selection: new Set(["a"]), dx: 1, dy: 0 });
    const a = store.getSnapshot().vectorObjects[0];
    expect(a.shape).toBe(shape);
    expect(a.transform.slice(0, 4)).toEqual(skew.slice(0, 4));
    expect(a.transform[4]).toBeCloseTo(6, 12);
  });
});

describe("setFolderTransformAction", () => {
  it("conjugates by the outer folders and composes in front of the old group transform", () => {
    const s = nested([1, 0, 0, 1, 4, 0]);
    s.sceneTree.folders.outer.groupTransform = [2, 0, 0, 2, 0, 0];
    const a = setFolderTransformAction(s, "g", [1, 0, 0, 1, 2, 0]);
    expect(a?.payload).toEqual({ id: "g", transform: [1, 0, 0, 1, 5, 0] });
    expect(setFolderTransformAction(s, "missing", [1, 0, 0, 1, 2, 0])).toBeNull();
  });
});

describe("flipMenuItems", () => {
  it("gives the two mirror entries, enabled, calling back with their axis", () => {
    const got: string[] = [];
    const items = flipMenuItems({ horizontal: "H", vertical: "V" }, (a) => got.push(a));
    expect(items.map((i) => [i.id, i.label, !!i.disabled])).toEqual([
      ["vector.flip_horizontal", "H", false],
      ["vector.flip_vertical", "V", false],
    ]);
    items.forEach((i) => i.onSelect!());
    expect(got).toEqual(["horizontal", "vertical"]);
  });
});
