import { describe, expect, it } from "vitest";
import { DocumentStore } from "../../document";
import { designOf, vectorAdd, vectorObject, act } from "../../document/testFixtures";
import { createLayerInsertSlot } from "./insertSlot";
import { layerDropKey, LAYERS_DROP_KEY } from "./layerDrop";

const G = "scene-g";
function setup() {
  const store = new DocumentStore({
    genesis: designOf({
      vectors: ["a", "b", "c"].map((id) => vectorObject(id)),
      folders: [{ id: G, parentId: null, children: ["b"] }],
      order: ["a", "b", "c"],
    }),
  });
  return { store, slot: createLayerInsertSlot(store) };
}
const flush = () => new Promise<void>((r) => queueMicrotask(r));

describe("layer insert slot", () => {
  it("moves a new object into the slot inside the same undo step", async () => {
    const { store, slot } = setup();
    const before = store.getSnapshot();
    slot.setSlot({ dropParentKey: LAYERS_DROP_KEY, dropBeforeId: "b" });
    store.pushUndo();
    store.dispatch(vectorAdd("n"));
    await flush();
    expect(store.getSnapshot().stitchOrder).toEqual(["a", "n", "b", "c"]);
    store.undo();
    expect(store.getSnapshot().stitchOrder).toEqual(before.stitchOrder);
    expect(store.getSnapshot().vectorObjects.map((v) => v.id)).toEqual(["a", "b", "c"]);
    expect(store.canUndo()).toBe(false);
  });

  it("lands new objects at a folder's end, in their order", async () => {
    const { store, slot } = setup();
    slot.setSlot({ dropParentKey: layerDropKey(G), dropBeforeId: null });
    store.pushUndo();
    store.dispatch(vectorAdd("n1"));
    store.dispatch(vectorAdd("n2"));
    await flush();
    await flush();
    expect(store.getSnapshot().stitchOrder).toEqual(["a", "b", "n1", "n2", "c"]);
    expect(store.getSnapshot().sceneTree.children[G]).toEqual(["b", "n1", "n2"]);
  });

  it.each([
    [
      "its target deleted: moves to the next survivor",
      { dropParentKey: LAYERS_DROP_KEY, dropBeforeId: "b" },
      act("vector.delete", { ids: ["b"] }),
      { dropParentKey: LAYERS_DROP_KEY, dropBeforeId: "c" },
    ],
    [
      "the last target deleted at the top: the order's end",
      { dropParentKey: LAYERS_DROP_KEY, dropBeforeId: "c" },
      act("vector.delete", { ids: ["c"] }),
      { dropParentKey: LAYERS_DROP_KEY, dropBeforeId: null },
    ],
  ])("survives deletions, %s", async (_n, start, deletion, expected) => {
    const { store, slot } = setup();
    slot.setSlot(start);
    store.pushUndo();
    store.dispatch(deletion);
    expect(slot.getSlot()).toEqual(expected);
    if (expected) {
      store.pushUndo();
      store.dispatch(vectorAdd("n"));
      await flush();
      const order = store.getSnapshot().stitchOrder;
      expect(order[order.indexOf("n") + 1] ?? null).toBe(expected.dropBeforeId);
    }
  });

  it("leaves what undo brings back where it was", async () => {
    const { store, slot } = setup();
    store.pushUndo();
    store.dispatch(act("vector.delete", { ids: ["c"] }));
    slot.setSlot({ dropParentKey: LAYERS_DROP_KEY, dropBeforeId: "a" });
    store.undo();
    await flush();
    expect(store.getSnapshot().stitchOrder).toEqual(["a", "b", "c"]);
  });
});
