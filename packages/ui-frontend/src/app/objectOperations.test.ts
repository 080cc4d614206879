import { describe, expect, it } from "vitest";
import { DocumentStore, createAction, type ActionRecord } from "../document";
import { act, blockAdd, square, vectorAdd } from "../document/testFixtures";
import { readProjectFile, writeStoreProject } from "../files";
import { selectionBounds } from "../editor/selection";
import { mergeProjectInto } from "./mergeDesign";
import * as ops from "./objectOperations";

function setUp(selection: string[] = [], over: Partial<ops.OperationContext> = {}) {
  const store = new DocumentStore();
  const log: string[] = [];
  let selected = selection;
  const ctx = (): ops.OperationContext => ({
    store,
    selection: selected,
    isReadOnly: false,
    onReadOnlyAttempt: () => log.push("readOnly"),
    setSelection: (ids) => {
      selected = ids;
      log.push(`select:${ids.join(",")}`);
    },
    toast: (text) => log.push(`toast:${text}`),
    t: (k, p) => (p ? `${k} ${JSON.stringify(p)}` : k),
    ...over,
  });
  const select = (ids: string[]) => (selected = ids);
  return { store, log, ctx, select };
}

describe("object operations", () => {
  it("centre on hoop moves the selection's box centre to the origin in one step, and toasts only a move", () => {
    const h = setUp(["a", "b"]);
    h.store.dispatch(vectorAdd("a", "#111111", square("a-c", 10, 10, 10)));
    h.store.dispatch(vectorAdd("b", "#111111", square("b-c", 30, 10, 10)));
    h.store.dispatch(act("vector.update_transform", { id: "b", transform: [1, 0, 0, 1, 30, 0] }));
    const cursor = h.store.getCursor();
    expect(ops.runCenterOnHoop(h.ctx())).toBe(true);
    const box = selectionBounds(h.store.getSnapshot(), new Set(["a", "b"]))!;
    expect((box[0] + box[2]) / 2).toBeCloseTo(0, 9);
    expect((box[1] + box[3]) / 2).toBeCloseTo(0, 9);
    expect(h.log).toEqual(["toast:app.centeredOnHoop"]);
    // Already centred: nothing moves, no step, no toast.
    expect(ops.runCenterOnHoop(h.ctx())).toBe(false);
    expect(h.log).toHaveLength(1);
    h.store.undo();
    expect(h.store.getCursor()).toBe(cursor);
  });

  it("reverse direction turns every contour of one plain path around, handles swapped", () => {
    const h = setUp(["p"]);
    const shape = {
      contours: [
        {
          id: "c",
          closed: false,
          points: [
            { x: 0, y: 0, handleOut: { x: 1, y: 1 } },
            { x: 5, y: 0 },
            { x: 9, y: 3, handleIn: { x: 8, y: 1 } },
          ],
        },
      ],
    };
    h.store.dispatch(vectorAdd("p", "#111111", shape));
    expect(ops.runReverseDirection(h.ctx())).toBe(true);
    const pts = h.store.getSnapshot().vectorObjects[0].shape.contours[0].points;
    expect(pts.map((p) => [p.x, p.y])).toEqual([
      [9, 3],
      [5, 0],
      [0, 0],
    ]);
    expect(pts[0].handleOut).toEqual({ x: 8, y: 1 });
    expect(pts[0].handleIn).toBeUndefined();
    expect(pts[2].handleIn).toEqual({ x: 1, y: 1 });
    expect(h.log).toEqual(["toast:app.reversedDirection"]);
    h.store.undo();
    expect(h.store.getSnapshot().vectorObjects[0].shape.contours[0].points[0].x).toBe(0);
  });

  it("reverse direction runs a satin column the other way: rails, rungs and their overrides", () => {
    const h = setUp(["s"]);
    const rail = (id: string, y: number) => ({
      id,
      closed: false,
      points: [0, 5, 10].map((x) => ({ x, y })),
    });
    h.store.dispatch(
      vectorAdd("s", "#111111", {
        contours: [rail("L", 0), rail("R", 4)],
        parametric: {
          kind: "satin_column",
          leftRailContourId: "L",
          rightRailContourId: "R",
          rungs: [
            [
              { x: 0, y: 0 },
              { x: 0, y: 4 },
            ],
            [
              { x: 10, y: 0 },
              { x: 10, y: 4 },
            ],
          ],
          closed: false,
          insetOverrides: [0.1, 0.2],
        },
      }),
    );
    expect(ops.runReverseDirection(h.ctx())).toBe(true);
    const shape = h.store.getSnapshot().vectorObjects[0].shape;
    expect(shape.contours.map((c) => c.points[0].x)).toEqual([10, 10]);
    const p = shape.parametric as {
      rungs: { x: number; y: number }[][];
      insetOverrides: number[];
      leftRailContourId: string;
    };
    expect(p.rungs.map((r) => r.map((q) => [q.x, q.y]))).toEqual([
      [
        [10, 0],
        [10, 4],
      ],
      [
        [0, 0],
        [0, 4],
      ],
    ]);
    expect(p.insetOverrides).toEqual([0.2, 0.1]);
    expect(p.leftRailContourId).toBe("L");
  });

  it.each([
    ["two objects selected", ["p", "q"], undefined],
    ["a parametric rectangle", ["r"], undefined],
    ["read-only", ["p"], true],
  ])("reverse direction does nothing for %s", (_, selection, readOnly) => {
    const h = setUp(selection, readOnly ? { isReadOnly: true } : {});
    h.store.dispatch(vectorAdd("p"));
    h.store.dispatch(vectorAdd("q"));
    h.store.dispatch(
      vectorAdd("r", "#111111", {
        ...square("r-c"),
        parametric: { kind: "rectangle", x: 0, y: 0, width: 10, height: 10 },
      }),
    );
    const cursor = h.store.getCursor();
    expect(ops.runReverseDirection(h.ctx())).toBe(false);
    expect(h.store.getCursor()).toBe(cursor);
    expect(h.log).toEqual([]);
  });

  it("join keeps the first block in sewing order: near gaps sew on, mid gaps jump, far gaps trim", () => {
    const h = setUp(["c", "a", "b"]);
    h.store.dispatch(blockAdd("a", [0, 0, 1, 1, 0, 1]));
    h.store.dispatch(blockAdd("b", [3, 0, 1, 4, 0, 1])); // 2 mm on: sewn on
    h.store.dispatch(blockAdd("c", [10, 0, 1, 11, 0, 1])); // 6 mm on: a jump
    h.store.dispatch(blockAdd("d", [40, 0, 1]));
    h.store.dispatch(act("block.update_transform", { id: "c", transform: [1, 0, 0, 1, 0, 0] }));
    expect(ops.runJoinBlocks(h.ctx(), { connectMm: 3, trimMm: 10 })).toBe(true);
    const s = h.store.getSnapshot();
    expect(s.blocks.map((b) => b.id)).toEqual(["a", "d"]);
    expect(Array.from(s.blocks[0].vertices)).toEqual([
      0, 0, 1, 1, 0, 1, 3, 0, 1, 4, 0, 1, 10, 0, 0, 11, 0, 1,
    ]);
    expect(h.log).toEqual(["select:a", "toast:app.joinedBlocks"]);

    const far = setUp(["a", "d"]);
    far.store.dispatch(blockAdd("a", [0, 0, 1, 1, 0, 1]));
    far.store.dispatch(blockAdd("d", [40, 0, 1]));
    ops.runJoinBlocks(far.ctx(), { connectMm: 3, trimMm: 10 });
    expect(Array.from(far.store.getSnapshot().blocks[0].vertices)).toEqual([
      0, 0, 1, 1, 0, 1, 1, 0, 2, 40, 0, 0,
    ]);
    far.store.undo();
    expect(far.store.getSnapshot().blocks).toHaveLength(2);
  });

  it("join keeps a moved first block in place: the others come into its frame", () => {
    const h = setUp(["a", "b"]);
    h.store.dispatch(blockAdd("a", [0, 0, 1]));
    h.store.dispatch(blockAdd("b", [0, 0, 1]));
    h.store.dispatch(act("block.update_transform", { id: "a", transform: [1, 0, 0, 1, 5, 0] }));
    h.store.dispatch(act("block.update_transform", { id: "b", transform: [1, 0, 0, 1, 7, 0] }));
    ops.runJoinBlocks(h.ctx(), { connectMm: 3, trimMm: 10 });
    expect(Array.from(h.store.getSnapshot().blocks[0].vertices)).toEqual([0, 0, 1, 2, 0, 1]);
  });

  it("palette pick applies entry n to the selection; a missing entry or read-only changes nothing", () => {
    const h = setUp(["a"]);
    h.store.dispatch(vectorAdd("a"));
    h.store.dispatch(act("palette.add", { color: { id: "red", hex: "#cc0000", name: "Red" } }));
    const n = h.store.getSnapshot().palette.findIndex((p) => p.id === "red");
    const cursor = h.store.getCursor();
    expect(ops.pickPaletteColor(h.ctx(), 99)).toBe(false);
    const ro = setUp(["a"], { isReadOnly: true, store: h.store });
    expect(ops.pickPaletteColor(ro.ctx(), n)).toBe(false);
    expect(ro.log).toEqual(["readOnly"]);
    expect(h.store.getCursor()).toBe(cursor);
    expect(ops.pickPaletteColor(h.ctx(), n)).toBe(true);
    expect(h.store.getSnapshot().vectorObjects[0].color).toBe("#cc0000");
  });

  it("add to group moves the selection into the picked group in one step and names it", () => {
    const h = setUp(["b"]);
    h.store.dispatch(vectorAdd("a"));
    h.store.dispatch(vectorAdd("b"));
    h.store.dispatch(
      act("scene.create", { id: "scene:g", name: "Petals", parentId: null, insertIndex: 0 }),
    );
    h.store.dispatch(act("scene.reparent", { ids: ["a"], newParentId: "scene:g", newIndex: 0 }));
    expect(ops.runAddToGroup(h.ctx(), "scene:g")).toBe(true);
    expect(h.store.getSnapshot().sceneTree.children["scene:g"]).toContain("b");
    expect(h.log).toEqual(['toast:app.addedToGroup {"name":"Petals"}']);
    // The group already holds all of it: no step, no toast.
    const cursor = h.store.getCursor();
    expect(ops.runAddToGroup(h.ctx(), "scene:g")).toBe(false);
    expect(h.store.getCursor()).toBe(cursor);
  });
});

describe("merging a project", () => {
  async function projectWith(build: (s: DocumentStore) => void) {
    const s = new DocumentStore();
    build(s);
    return readProjectFile(await writeStoreProject(s));
  }

  it("adds the file's objects, blocks and groups under one new folder in one undo step", async () => {
    const read = await projectWith((s) => {
      s.dispatch(vectorAdd("v1", "#0000ff"));
      s.dispatch(vectorAdd("v2"));
      s.dispatch(blockAdd("k1"));
      s.dispatch(
        act("scene.create", { id: "scene:inner", name: "Leaves", parentId: null, insertIndex: 0 }),
      );
      s.dispatch(act("scene.reparent", { ids: ["v2"], newParentId: "scene:inner", newIndex: 0 }));
    });
    const store = new DocumentStore();
    store.dispatch(vectorAdd("mine"));
    const cursor = store.getCursor();
    const r = mergeProjectInto(store, read, "Garden.vemb");
    expect(r).toMatchObject({ name: "Garden", count: 3 });
    const s = store.getSnapshot();
    expect(s.sceneTree.folders[r.folderId!].name).toBe("Garden");
    expect(s.vectorObjects).toHaveLength(3);
    expect(s.blocks).toHaveLength(1);
    // Fresh ids: nothing of the file's collides with the open design.
    expect(s.vectorObjects.map((v) => v.id)).not.toContain("v1");
    // The file's own group survives inside the new folder.
    const inside = s.sceneTree.children[r.folderId!];
    const inner = inside.find((id) => s.sceneTree.folders[id]?.name === "Leaves");
    expect(inner).toBeDefined();
    expect(inside).toHaveLength(3);
    expect(s.palette.some((p) => p.hex.toLowerCase() === "#0000ff")).toBe(true);
    expect(s.sceneTree.children[""]).toContain("mine");
    store.undo();
    expect(store.getCursor()).toBe(cursor);
    expect(store.getSnapshot().vectorObjects.map((v) => v.id)).toEqual(["mine"]);
  });

  it("an empty file adds nothing and takes its stored title when the name gives none", async () => {
    const read = await projectWith((s) =>
      s.dispatch(createAction("design.set_title", { title: "Roses" }) as ActionRecord),
    );
    const store = new DocumentStore();
    const cursor = store.getCursor();
    expect(mergeProjectInto(store, read, ".vemb")).toEqual({
      folderId: null,
      name: "Roses",
      count: 0,
    });
    expect(store.getCursor()).toBe(cursor);
  });
});
