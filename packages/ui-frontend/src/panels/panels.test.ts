import { afterEach, describe, expect, it, vi } from "vitest";
import { DocumentStore, type ActionRecord, type SceneTree } from "../document";
import { act, designOf, vectorAdd, vectorObject } from "../document/testFixtures";
import { buildDisplayItems, dropGroupBlock, type DisplayItem } from "./layerItems";
import { buildRowRecords } from "./LayersPanel";
import { planSceneDrop, sceneDrop } from "./sceneDrop";
import { throttleSubscription } from "./throttle";
import { CHAT_SEEDED_KEY, LayoutPersister, parseStoredLayout, takeChatSeed } from "./dock/registry";

function tree(children: Record<string, string[]>, folders: string[] = [], collapsed: string[] = []): SceneTree {
  return {
    children,
    folders: Object.fromEntries(folders.map((id) => [id, { id, name: id, parentId: null, collapsed: collapsed.includes(id), visible: true, locked: false }])),
  };
}

describe("scene drop plan", () => {
  // scene-a holds x and scene-b; scene-b holds y.
  const t = tree({ "": ["scene-a", "z"], "scene-a": ["x", "scene-b"], "scene-b": ["y"] }, ["scene-a", "scene-b"]);
  it.each([
    ["x", { dropParentKey: "scene-a", dropBeforeId: "x" }, "no-op"],
    ["scene-a", { dropParentKey: "scene-b", dropBeforeId: null }, "invalid"],
    ["scene-a", { dropParentKey: "scene-a", dropBeforeId: null }, "invalid"],
    ["z", { dropParentKey: "scene-missing", dropBeforeId: null }, "invalid"],
    ["x", { dropParentKey: "scene-a", dropBeforeId: "scene-b" }, "no-op"],
    ["scene-b", { dropParentKey: "scene-a", dropBeforeId: "x" }, { newParentId: "scene-a", newIndex: 0 }],
    ["z", { dropParentKey: "scene-b", dropBeforeId: "y" }, { newParentId: "scene-b", newIndex: 0 }],
    ["y", { dropParentKey: "", dropBeforeId: null }, { newParentId: null, newIndex: 2 }],
    ["y", { dropParentKey: "", dropBeforeId: "not-there" }, { newParentId: null, newIndex: 2 }],
  ] as const)("%s onto %o → %o", (id, slot, out) => {
    expect(planSceneDrop(t, id, slot)).toEqual(out);
  });

  it("stops walking a parent cycle", () => {
    const cyclic = tree({ "": [], "scene-a": ["scene-b"], "scene-b": ["scene-a"] }, ["scene-a", "scene-b"]);
    expect(planSceneDrop(cyclic, "x", { dropParentKey: "scene-a", dropBeforeId: null })).toEqual({ newParentId: "scene-a", newIndex: 1 });
  });

  it("carries out a drop as one undo step and refuses while read-only", () => {
    const store = new DocumentStore();
    store.dispatch(vectorAdd("a"));
    store.dispatch(act("scene.create", { id: "scene-f", name: "F", parentId: null, insertIndex: 0 }));
    const ctx = { tree: () => store.getSnapshot().sceneTree, pushUndo: () => store.pushUndo(), dispatch: (a: ActionRecord) => store.dispatch(a) };
    const refused = vi.fn();
    expect(sceneDrop({ ...ctx, isReadOnly: true, onReadOnlyAttempt: refused }, "a", { dropParentKey: "scene-f", dropBeforeId: null })).toBe("read-only");
    expect(refused).toHaveBeenCalledOnce();
    const steps = store.getUndoCursors().length;
    expect(sceneDrop(ctx, "a", { dropParentKey: "scene-f", dropBeforeId: null })).toBe("ok");
    expect(store.getUndoCursors().length).toBe(steps + 1);
    expect(store.getSnapshot().sceneTree.children["scene-f"]).toEqual(["a"]);
    expect(store.getSnapshot().stitchOrder).toEqual(["a"]);
  });
});

describe("layers display items", () => {
  it("splits a folder sewn in two runs into numbered blocks", () => {
    const t = tree({ "": ["scene-g", "b"], "scene-g": ["a", "c"] }, ["scene-g"]);
    const items = buildDisplayItems(t, ["c", "b", "a"]);
    expect(items.map((i) => (i.kind === "group" ? `${i.blockKey} ${i.part}/${i.parts} [${i.memberIds}]` : `${i.id}@${i.depth}`))).toEqual([
      "scene-g#0 1/2 [c]",
      "c@1",
      "b@0",
      "scene-g#1 2/2 [a]",
      "a@1",
    ]);
  });

  it("collapsing an outer folder hides the inner headers and rows", () => {
    const t = tree({ "": ["scene-o"], "scene-o": ["scene-i", "x"], "scene-i": ["y"] }, ["scene-o", "scene-i"], ["scene-o"]);
    const items = buildDisplayItems(t, ["y", "x"]);
    expect(items.map((i) => (i.kind === "group" ? i.blockKey : i.id))).toEqual(["scene-o#0"]);
  });

  function groupedStore() {
    const store = new DocumentStore();
    for (const id of ["a", "b", "c"]) store.dispatch(vectorAdd(id));
    store.dispatch(act("scene.create", { id: "scene-g", name: "G", parentId: null, insertIndex: 0 }));
    store.dispatch(act("scene.reparent", { ids: ["a", "c"], newParentId: "scene-g", newIndex: 0 }));
    return store;
  }
  const ctxOf = (store: DocumentStore, items: () => readonly DisplayItem[]) => ({
    state: () => store.getSnapshot(),
    pushUndo: () => store.pushUndo(),
    dispatch: (a: ActionRecord) => store.dispatch(a),
    items,
  });

  it("moves a group block in sewing order as one undo step, and not before its own members", () => {
    const store = groupedStore();
    const items = () => buildDisplayItems(store.getSnapshot().sceneTree, [...store.getSnapshot().stitchOrder].reverse());
    const ctx = ctxOf(store, items);
    const block = items().find((i) => i.kind === "group" && i.memberIds.includes("a")) as Extract<DisplayItem, { kind: "group" }>;
    expect(dropGroupBlock(ctx, block.blockKey, { dropParentKey: "layers", dropBeforeId: "a" })).toBe("no-op");
    const steps = store.getUndoCursors().length;
    expect(dropGroupBlock(ctx, block.blockKey, { dropParentKey: "layers", dropBeforeId: null })).toBe("ok");
    expect(store.getUndoCursors().length).toBe(steps + 1);
    expect(store.getSnapshot().stitchOrder).toEqual(["b", "c", "a"]);
  });

  it("reuses unchanged row records and the list itself", () => {
    const store = new DocumentStore();
    for (const id of ["a", "b"]) store.dispatch(vectorAdd(id));
    const first = buildRowRecords(store.getSnapshot(), []);
    expect(buildRowRecords(store.getSnapshot(), first)).toBe(first);
    store.dispatch(act("object.rename", { id: "b", customName: "Bee" }));
    const next = buildRowRecords(store.getSnapshot(), first);
    expect(next[0]).toBe(first[0]);
    expect(next[1]).not.toBe(first[1]);
    expect(next[1].entry.displayName).toBe("Bee");
  });
});

describe("throttleSubscription", () => {
  afterEach(() => vi.useRealTimers());
  it("runs at once, then folds changes into one run at the end of the interval, and clears on unsubscribe", () => {
    vi.useFakeTimers();
    let emit = () => {};
    const unsub = vi.fn();
    const sub = throttleSubscription((l) => {
      emit = l;
      return unsub;
    }, 100);
    const listener = vi.fn();
    const stop = sub(listener);
    emit();
    expect(listener).toHaveBeenCalledTimes(1);
    emit();
    emit();
    vi.advanceTimersByTime(99);
    expect(listener).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    expect(listener).toHaveBeenCalledTimes(2);
    emit();
    stop();
    vi.advanceTimersByTime(200);
    expect(listener).toHaveBeenCalledTimes(2);
    expect(unsub).toHaveBeenCalledOnce();
  });
});

describe("dock layout storage", () => {
  afterEach(() => vi.useRealTimers());
  it.each([
    [JSON.stringify({ v: 1, layout: { grid: { root: {} } } }), true],
    [JSON.stringify({ v: 2, layout: { grid: {} } }), false],
    [JSON.stringify({ v: 1, layout: {} }), false],
    [JSON.stringify({ v: 1, layout: { grid: [] } }), false],
    [JSON.stringify({ v: 1, layout: [] }), false],
    [JSON.stringify([1]), false],
    ["{not json", false],
    ["", false],
    [null, false],
  ])("%s accepted: %s", (text, ok) => {
    expect(parseStoredLayout(text) !== null).toBe(ok);
  });

  it("seeds the chat once and survives a failing storage", () => {
    const map = new Map<string, string>();
    const storage = { getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v) };
    expect(takeChatSeed(storage)).toBe(true);
    expect(map.get(CHAT_SEEDED_KEY)).toBe("1");
    expect(takeChatSeed(storage)).toBe(false);
    const broken = { getItem: () => { throw new Error("denied"); }, setItem: () => { throw new Error("denied"); } };
    expect(takeChatSeed(broken)).toBe(true);
  });

  it("persists 300 ms after the last change and only when the text changed", () => {
    vi.useFakeTimers();
    let text = "a";
    const persist = vi.fn();
    const p = new LayoutPersister(() => text, persist, "a");
    p.changed();
    vi.advanceTimersByTime(300);
    expect(persist).not.toHaveBeenCalled();
    text = "b";
    p.changed();
    vi.advanceTimersByTime(200);
    p.changed();
    vi.advanceTimersByTime(299);
    expect(persist).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(persist).toHaveBeenCalledExactlyOnceWith("b");
    text = "c";
    p.changed();
    p.dispose();
    vi.advanceTimersByTime(1000);
    expect(persist).toHaveBeenCalledOnce();
  });
});

describe("dock repair", () => {
  /** A docking API stand-in holding panels by id in one group. */
  function fakeDock(ids: string[]) {
    const group = { locked: false as boolean | string };
    const panels = new Map<string, { id: string; title?: string; group: typeof group; api: { close(): void; setTitle(t: string): void; setActive(): void } }>();
    const addPanel = (o: { id: string; title?: string }) => {
      const p = { id: o.id, title: o.title, group, api: { close: () => void panels.delete(o.id), setTitle: (t: string) => void (p.title = t), setActive: () => {} } };
      panels.set(o.id, p);
      return p;
    };
    for (const id of ids) addPanel({ id });
    return { api: { get panels() { return [...panels.values()]; }, getPanel: (id: string) => panels.get(id), addPanel }, group };
  }

  it("drops unknown and scene panels, restores the viewport and locks its group", async () => {
    const { repairLayout } = await import("./dock/operations");
    const { api, group } = fakeDock(["layers", "scene", "mystery"]);
    repairLayout(api as never, (k) => k);
    expect(api.panels.map((p) => p.id).sort()).toEqual(["layers", "viewport"]);
    expect(group.locked).toBe("no-drop-target");
  });
});

describe("thread drops", () => {
  async function load() {
    return import("./threads");
  }
  function pixelStore(method: "tatami" | "mini_satin") {
    const store = new DocumentStore();
    const grid = {
      kind: "pixel_grid" as const,
      cols: 3,
      rows: 1,
      cellMm: 2,
      method,
      slots: [{ paletteColorId: "default-charcoal" }, { paletteColorId: "default-cherry" }, { paletteColorId: "default-muslin" }],
      cells: [1, 0, 1, 1, 1, 2],
    };
    store.dispatch(act("vector.add", { id: "px", shape: { contours: [], parametric: grid }, color: "#303231", color_name: "T", fillParams: { fillType: "tatami" }, transform: [1, 0, 0, 1, 0, 0], bounding_box: [0, 0, 6, 2], visible: true, locked: false }));
    return store;
  }
  const ctxOf = (store: DocumentStore) => ({ state: () => store.getSnapshot(), pushUndo: () => store.pushUndo(), dispatch: (a: ActionRecord) => store.dispatch(a) });

  it("moves a pixel-art colour within its list in one undo step", async () => {
    const { dropThreadInList, threadList } = await load();
    const store = pixelStore("tatami");
    const steps = store.getUndoCursors().length;
    expect(dropThreadInList(ctxOf(store), "thread:px#slot:2", { dropParentKey: "threads:px", dropBeforeId: "slot:0" })).toBe("ok");
    expect(store.getUndoCursors().length).toBe(steps + 1);
    expect(threadList(store.getSnapshot().vectorObjects[0])!.keys).toEqual(["slot:2", "slot:0", "slot:1"]);
    // Before itself, into another object's list, a bad key: nothing.
    expect(dropThreadInList(ctxOf(store), "thread:px#slot:2", { dropParentKey: "threads:px", dropBeforeId: "slot:2" })).toBe("no-op");
    expect(dropThreadInList(ctxOf(store), "thread:px#slot:2", { dropParentKey: "threads:other", dropBeforeId: null })).toBe("no-op");
    expect(dropThreadInList(ctxOf(store), "thread:px#bogus", { dropParentKey: "threads:px", dropBeforeId: null })).toBe("no-op");
  });

  it("keeps a mini-satin grid's own colour order", async () => {
    const { dropThreadInList, threadList } = await load();
    const store = pixelStore("mini_satin");
    expect(threadList(store.getSnapshot().vectorObjects[0])!.reorderable).toBe(false);
    expect(dropThreadInList(ctxOf(store), "thread:px#slot:2", { dropParentKey: "threads:px", dropBeforeId: "slot:0" })).toBe("no-op");
  });

  it("reorders a drawing's layers keeping each contour in its layer", async () => {
    const { dropThreadInList } = await load();
    const store = new DocumentStore();
    const contours = ["c1", "c2", "c3"].map((id, i) => ({ id, closed: false, points: [{ x: i, y: 0 }, { x: i, y: 5 }] }));
    const parametric = { kind: "line_art" as const, passes: "single" as const, bridgeMm: 1, minDetailMm: 0.5, layers: [{ id: "L1", contourIds: ["c1"] }, { id: "L2", contourIds: ["c2"] }, { id: "L3", contourIds: [] }] };
    store.dispatch(act("vector.add", { id: "la", shape: { contours, parametric }, color: "#303231", color_name: "T", fillParams: { fillType: "running" }, transform: [1, 0, 0, 1, 0, 0], bounding_box: [0, 0, 2, 5], visible: true, locked: false }));
    const steps = store.getUndoCursors().length;
    expect(dropThreadInList(ctxOf(store), "thread:la#L2", { dropParentKey: "threads:la", dropBeforeId: "L1" })).toBe("ok");
    expect(store.getUndoCursors().length).toBe(steps + 1);
    const p = store.getSnapshot().vectorObjects[0].shape.parametric as typeof parametric;
    // c3 was listed nowhere, so it belonged to the first layer and stays with it.
    expect(p.layers.map((l) => [l.id, l.contourIds])).toEqual([["L2", ["c2"]], ["L1", ["c1", "c3"]], ["L3", []]]);
  });

  it("splits a drawing's layer out in place, sewn at the slot, as one undo step", async () => {
    const { splitThreadOut, threadList } = await load();
    const contours = ["c1", "c2", "c3"].map((id, i) => ({ id, closed: false, points: [{ x: i * 10, y: 0 }, { x: i * 10, y: 5 }] }));
    const parametric = {
      kind: "line_art" as const, passes: "single" as const, bridgeMm: 1, minDetailMm: 0.5,
      layers: [{ id: "L1", contourIds: ["c1"] }, { id: "L2", name: "Leaves", contourIds: ["c2", "c3"] }],
      runs: [{ contourId: "c1", fill: {} }, { contourId: "c3", fill: {} }],
    };
    const store = new DocumentStore({
      genesis: designOf({ vectors: [vectorObject("x"), vectorObject("la", { shape: { contours, parametric } as never, transform: [1, 0, 0, 1, 0, 0] })], folders: [{ id: "scene-g", parentId: null, children: ["la"], groupTransform: [1, 0, 0, 1, 7, 0] }], order: ["la", "x"] }),
    });
    const before = store.getSnapshot();
    const id = splitThreadOut(store, "la", "L2", { dropParentKey: "layers", dropBeforeId: "la" })!;
    const s = store.getSnapshot();
    const made = s.vectorObjects.find((v) => v.id === id)!;
    const kept = s.vectorObjects.find((v) => v.id === "la")!;
    expect(s.stitchOrder).toEqual([id, "la", "x"]);
    expect(made.customName).toBe("Leaves");
    expect(made.shape.contours.map((c) => c.id)).toEqual(["c2", "c3"]);
    expect(made.transform).toEqual([1, 0, 0, 1, 7, 0]);
    expect(made.bounding_box).toEqual([10, 0, 20, 5]);
    expect((made.shape.parametric as typeof parametric).runs).toEqual([{ contourId: "c3", fill: {} }]);
    expect(kept.shape.contours.map((c) => c.id)).toEqual(["c1"]);
    expect((kept.shape.parametric as typeof parametric).layers.map((l) => l.id)).toEqual(["L1"]);
    expect(threadList(kept)).toBeNull();
    store.undo();
    expect(store.getSnapshot().vectorObjects).toEqual(before.vectorObjects);
    expect(store.getSnapshot().stitchOrder).toEqual(before.stitchOrder);
  });

  it.each([
    ["a drawing with one layer left", "L1", [{ id: "L1", contourIds: ["c1"] }]],
    ["a layer without contours", "L2", [{ id: "L1", contourIds: ["c1"] }, { id: "L2", contourIds: [] }]],
    ["an unknown layer", "L9", [{ id: "L1", contourIds: ["c1"] }, { id: "L2", contourIds: [] }]],
  ])("does not split %s", async (_n, key, layers) => {
    const { splitThreadOut } = await load();
    const parametric = { kind: "line_art" as const, passes: "single" as const, bridgeMm: 1, minDetailMm: 0.5, layers };
    const store = new DocumentStore({ genesis: designOf({ vectors: [vectorObject("la", { shape: { contours: [{ id: "c1", closed: false, points: [{ x: 0, y: 0 }, { x: 1, y: 1 }] }], parametric } as never })] }) });
    const log = store.getFullLog().length;
    expect(splitThreadOut(store, "la", key, { dropParentKey: "layers", dropBeforeId: null })).toBeNull();
    expect(store.getFullLog().length).toBe(log);
    expect(store.canUndo()).toBe(false);
  });

  it("splits a pixel-art colour out: its cells leave the grid and form their own, traced, in one undo step", async () => {
    const { splitThreadOut, threadList } = await load();
    const { decodePixelCells } = await import("../document");
    const store = pixelStore("tatami");
    store.pushUndo();
    const before = store.getSnapshot();
    const id = splitThreadOut(store, "px", "slot:1", { dropParentKey: "layers", dropBeforeId: "px" })!;
    const s = store.getSnapshot();
    const grid = (o: { shape: { parametric?: unknown } }) => o.shape.parametric as { cols: number; rows: number; cells: number[]; regions?: unknown[] };
    const made = s.vectorObjects.find((v) => v.id === id)!;
    const kept = s.vectorObjects.find((v) => v.id === "px")!;
    expect(s.stitchOrder).toEqual([id, "px"]);
    expect(Array.from(decodePixelCells(3, 1, grid(made).cells)!)).toEqual([-1, 1, -1]);
    expect(Array.from(decodePixelCells(3, 1, grid(kept).cells)!)).toEqual([0, -1, 2]);
    expect(made.shape.contours.length).toBeGreaterThan(0);
    expect(grid(made).regions?.length).toBe(1);
    expect(threadList(kept)!.keys).toEqual(["slot:0", "slot:2"]);
    store.undo();
    expect(store.getSnapshot().vectorObjects).toEqual(before.vectorObjects);
  });
});
