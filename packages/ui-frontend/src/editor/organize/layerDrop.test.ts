import { describe, expect, it } from "vitest";
import { DocumentStore } from "../../document";
import { designOf, vectorObject } from "../../document/testFixtures";
import { rotateAboutPoint, transformPoint } from "../../geometry/transforms";
import { applyGroupTransforms } from "../../scene/resolve";
import {
  dropLayerItem,
  applyLayerDrop,
  itemBeforeSlot,
  layerDropTargets,
  type LayerDropRow,
  layerDropKey,
  planLayerDrop,
  slotAfter,
  LAYERS_DROP_KEY,
  type LayerSlot,
} from "./layerDrop";

// a, b at the top; g (rotated 30° about (5,5)) holds c, d; order a c d b.
const G = "scene-g";
const rotation = rotateAboutPoint(Math.PI / 6, 5, 5);
function design() {
  return designOf({
    vectors: ["a", "b", "c", "d"].map((id) => vectorObject(id, { transform: [2, 0, 0, 1, 3, 4] })),
    folders: [{ id: G, parentId: null, children: ["c", "d"], groupTransform: rotation }],
    order: ["a", "c", "d", "b"],
  });
}
const top = (before: string | null): LayerSlot => ({
  dropParentKey: LAYERS_DROP_KEY,
  dropBeforeId: before,
});
const inG = (before: string | null): LayerSlot => ({
  dropParentKey: layerDropKey(G),
  dropBeforeId: before,
});

function worldCorners(state: ReturnType<typeof design>, id: string) {
  const o = state.vectorObjects.find((v) => v.id === id)!;
  const m = applyGroupTransforms(state.sceneTree, id, o.transform);
  return [
    [0, 0],
    [10, 0],
    [10, 10],
    [0, 10],
  ].map(([x, y]) => transformPoint(m, x, y));
}

describe("planLayerDrop", () => {
  it.each([
    ["its own place (before itself)", "c", inG("c")],
    ["its own lower half (before the next id)", "c", inG("d")],
    ["the end of its folder while last there", "d", inG(null)],
    ["a vanished target id", "a", top("gone")],
    ["a vanished folder", "a", { dropParentKey: layerDropKey("scene-gone"), dropBeforeId: null }],
    ["the top level's end while last", "b", top(null)],
    ["a key that is no drop key", "a", { dropParentKey: "elsewhere", dropBeforeId: "b" }],
    ["a vanished item", "zz", top("b")],
  ])("is null for %s", (_name, id, slot) => {
    expect(planLayerDrop(design(), id, slot as LayerSlot)).toBeNull();
  });

  it("reorders within the top level without a regroup", () => {
    expect(planLayerDrop(design(), "b", top("a"))).toEqual({
      regroup: null,
      reorder: { beforeId: "a" },
    });
  });

  it("sews an item last when dropped on the top level's end", () => {
    expect(planLayerDrop(design(), "a", top(null))).toEqual({ regroup: null, reorder: { beforeId: null } });
    const fromGroup = planLayerDrop(design(), "c", top(null))!;
    expect(fromGroup.regroup?.groupId).toBeNull();
    expect(fromGroup.reorder).toEqual({ beforeId: null });
  });

  it("joins a folder's end in the sewing order when dropped at its end", () => {
    const plan = planLayerDrop(design(), "a", inG(null))!;
    expect(plan.regroup?.groupId).toBe(G);
    expect(plan.reorder).toEqual({ beforeId: "b" });
  });
});

describe("applyLayerDrop", () => {
  it.each([
    ["into the rotated group", "a", inG("d")],
    ["out of the rotated group", "c", top("b")],
    ["into the group's end", "b", inG(null)],
  ])("keeps the object where it is on the fabric: %s", (_name, id, slot) => {
    const store = new DocumentStore({ genesis: design() });
    const before = worldCorners(store.getSnapshot(), id);
    expect(applyLayerDrop(store, id, slot)).toBe(true);
    const after = worldCorners(store.getSnapshot(), id);
    after.forEach((p, i) => {
      expect(p.x).toBeCloseTo(before[i].x, 9);
      expect(p.y).toBeCloseTo(before[i].y, 9);
    });
  });

  it("round-trips into and out of a group: order, folder and transform restored", () => {
    const store = new DocumentStore({ genesis: design() });
    const start = store.getSnapshot();
    applyLayerDrop(store, "a", inG("d"));
    expect(store.getSnapshot().stitchOrder).toEqual(["c", "a", "d", "b"]);
    expect(store.getSnapshot().sceneTree.children[G]).toContain("a");
    applyLayerDrop(store, "a", top("c"));
    const end = store.getSnapshot();
    expect(end.stitchOrder).toEqual(start.stitchOrder);
    const t = end.vectorObjects.find((v) => v.id === "a")!.transform;
    t.forEach((v, i) => expect(v).toBeCloseTo(start.vectorObjects[0].transform[i], 9));
  });

  it("dispatches nothing for a drop on its own place", () => {
    const store = new DocumentStore({ genesis: design() });
    const snap = store.getSnapshot();
    expect(applyLayerDrop(store, "c", inG("d"))).toBe(false);
    expect(store.getSnapshot()).toBe(snap);
  });
});

describe("dropLayerItem", () => {
  it("adds no undo step for a drop on its own place: one undo reaches the previous edit", () => {
    const store = new DocumentStore({ genesis: design() });
    store.pushUndo();
    applyLayerDrop(store, "b", top("a"));
    expect(dropLayerItem(store, "c", inG("d"))).toBe(false);
    store.undo();
    expect(store.getSnapshot().stitchOrder).toEqual(["a", "c", "d", "b"]);
    expect(store.canUndo()).toBe(false);
  });

  it("makes a real drop one undo step", () => {
    const store = new DocumentStore({ genesis: design() });
    expect(dropLayerItem(store, "a", inG("d"))).toBe(true);
    store.undo();
    expect(store.getSnapshot()).toEqual(design());
  });
});

describe("slots", () => {
  it.each([
    ["after a top-level item", "a", top("c")],
    ["after a group member", "c", inG("d")],
    ["after a group's last member", "d", inG(null)],
    ["after the last item", "b", top(null)],
  ])("slotAfter %s", (_n, id, slot) => expect(slotAfter(design(), id)).toEqual(slot));

  it.each([
    [inG("d"), "c"],
    [inG(null), "d"],
    [inG("c"), null],
    [top("b"), "d"],
    [top("gone"), null],
    [top(null), "b"],
  ])("itemBeforeSlot %j is %j", (slot, expected) =>
    expect(itemBeforeSlot(design(), slot)).toBe(expected),
  );

  it("a drop into slotAfter lands right after that item", () => {
    const store = new DocumentStore({ genesis: design() });
    applyLayerDrop(store, "b", slotAfter(store.getSnapshot(), "c"));
    expect(store.getSnapshot().stitchOrder).toEqual(["a", "c", "b", "d"]);
  });
});

describe("layerDropTargets", () => {
  // Rows as the panel lists them; a nested folder n inside g holds e (order a c e d b).
  const N = "scene-n";
  const tree = {
    folders: {
      [G]: { id: G, parentId: null, collapsed: false },
      [N]: { id: N, parentId: G, collapsed: false },
    },
    children: { "": ["a", G, "b"], [G]: ["c", N, "d"], [N]: ["e"] },
  } as never;
  const order = ["a", "c", "e", "d", "b"];
  const row = (id: string, groupId: string | null): LayerDropRow => ({ kind: "row", id, groupId });
  const head = (groupId: string, memberIds: string[]): LayerDropRow => ({ kind: "group", groupId, memberIds });
  const s = (folder: string | null, before: string | null) =>
    ({ dropParentKey: layerDropKey(folder), dropBeforeId: before }) as LayerSlot;

  it.each([
    ["a top-level item", row("a", null), false, s(null, "a"), s(null, "c")],
    ["the last top-level item (the order's end)", row("b", null), false, s(null, "b"), s(null, null)],
    ["an item in a folder", row("c", G), false, s(G, "c"), s(G, "e")],
    ["the last item, reversed", row("b", null), true, s(null, null), s(null, "b")],
    ["an item in a folder, reversed", row("d", G), true, s(G, "b"), s(G, "d")],
    ["a top-level folder's header", head(G, ["c", "e", "d"]), false, s(null, "c"), s(G, "c")],
    ["a nested folder's header", head(N, ["e"]), false, s(G, "e"), s(N, "e")],
    ["a header, reversed (latest member first)", head(G, ["d", "e", "c"]), true, s(null, "b"), s(G, "b")],
    ["a header of a vanished folder", head("scene-gone", ["a"]), false, null, null],
  ])("gives %s its halves", (_n, r, reversed, upper, lower) => {
    expect(layerDropTargets(tree, [r], order, reversed)).toEqual([{ upper, lower }]);
  });

  it("gives slots that planLayerDrop accepts or sees as the same place", () => {
    const state = design();
    const rows: LayerDropRow[] = [row("a", null), head(G, ["c", "d"]), row("c", G), row("d", G), row("b", null)];
    const targets = layerDropTargets(state.sceneTree, rows, state.stitchOrder, false);
    // Dropping d on c's upper half moves it before c in g; b onto g's lower half joins g first.
    expect(planLayerDrop(state, "d", targets[2].upper!)?.reorder).toEqual({ beforeId: "c" });
    expect(planLayerDrop(state, "b", targets[1].lower!)?.regroup?.groupId).toBe(G);
    expect(planLayerDrop(state, "c", targets[2].lower!)).toBeNull();
  });
});
