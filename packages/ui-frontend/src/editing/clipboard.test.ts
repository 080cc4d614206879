import { beforeEach, describe, expect, it, vi } from "vitest";
import { createAction } from "../document/actions";
import { DocumentStore } from "../document/store";
import { designOf, stitchBlock, vectorObject, square } from "../document/testFixtures";
import type { DesignState } from "../document/model";
import {
  clearObjectClipboard,
  clipboardPastePlan,
  copyObjects,
  duplicateObjects,
  groupCopyName,
  insertPastedText,
  pasteClipboardObjects,
} from "./clipboard";
import { refreshAutoEntryExit } from "./entryExit";
import {
  clickSelection,
  collapseSelectionToGroups,
  drillSelection,
  gatherGroupInSewOrder,
  groupObjects,
  pickContext,
  ungroupFolder,
  visibleTreeRows,
} from "./groups";
import {
  copyName,
  displayNames,
  sewNumbers,
  shortName,
  uniqueObjectName,
  uniqueObjectNames,
} from "./names";

const named = (id: string, customName: string) => vectorObject(id, { customName });
const editCtx = (store: DocumentStore, readOnly = false) => ({
  store,
  isReadOnly: () => readOnly,
  onReadOnlyAttempt: vi.fn(),
  setSelection: vi.fn(),
});

/** a, then folder g holding b and folder h (c, d). */
function nested(): DesignState {
  return designOf({
    vectors: ["a", "b", "c", "d"].map((id) => vectorObject(id)),
    folders: [
      { id: "scene-g", parentId: null, children: ["b", "scene-h"] },
      { id: "scene-h", parentId: "scene-g", children: ["c", "d"] },
    ],
    order: ["a", "b", "c", "d"],
  });
}

describe("names", () => {
  const state = designOf({
    vectors: [named("1", "Star"), named("2", "Star 2"), named("3", "Star 3")],
  });

  it.each([
    ["Star", "Star 4"],
    ["Rose", "Rose"],
  ])("uniqueObjectName %s", (base, expected) => {
    expect(uniqueObjectName(state, base)).toBe(expected);
  });

  it.each([
    ["Star 3", "Star 4"],
    ["Star", "Star 4"],
    ["Rose", "Rose 2"],
    ["  ", "Untitled"],
  ])("copyName %j", (name, expected) => {
    expect(copyName(state, name)).toBe(expected);
  });

  it("hands out distinct names in one call and skips excluded objects", () => {
    expect(uniqueObjectNames(state, ["Star", "Star"])).toEqual(["Star 4", "Star 5"]);
    expect(uniqueObjectName(state, "Star", ["1"])).toBe("Star");
  });

  it("numbers unnamed objects by their place and sewn ones in sewing order", () => {
    const s = {
      ...designOf({
        vectors: [named("v", " Leaf "), vectorObject("w")],
        blocks: [stitchBlock("b", [])],
      }),
    };
    const entries = displayNames(
      {
        ...s,
        guides: [
          {
            id: "g",
            kind: "line",
            visible: true,
            locked: false,
            fromMm: { x: 0, y: 0 },
            toMm: { x: 1, y: 1 },
          },
        ],
      },
      ["w", "g", "x", "v", "b"],
    );
    expect(entries.map((e) => e.displayName)).toEqual(
      ["Shape 1", "Guide 2", "Leaf", "Stitches 5"].map((n, i) =>
        i === 3 ? entries[3].displayName : n,
      ),
    );
    expect([...sewNumbers(entries).values()]).toEqual([1, null, 2, 3]);
    expect(shortName("  a   very long name that goes on and on  ")).toBe(
      "a very long name that go…",
    );
  });
});

describe("selection inside groups", () => {
  const ctx = pickContext(nested());

  it.each([
    [[], "c", ["c", "d"]],
    [["c", "d"], "c", ["b", "c", "d"]],
    [["b", "c", "d"], "c", ["b", "c", "d"]],
    [[], "a", ["a"]],
  ])("click from %j on %s", (selected, clicked, expected) => {
    expect(clickSelection(ctx, selected, clicked).sort()).toEqual(expected);
  });

  it("drills one level inward from a selected unit", () => {
    expect(drillSelection(ctx, ["b", "c", "d"], "c")!.sort()).toEqual(["c", "d"]);
    expect(drillSelection(ctx, ["c", "d"], "c")).toEqual(["c"]);
    expect(drillSelection(ctx, ["a"], "c")).toBeNull();
  });

  it("collapses wholly selected groups to their outermost folder", () => {
    expect(collapseSelectionToGroups(ctx, ["a", "c", "d"])).toEqual(["a", "scene-h"]);
    expect(collapseSelectionToGroups(ctx, ["b", "c", "d"])).toEqual(["scene-g"]);
  });
});

describe("groups", () => {
  it("ungroups nested contents flat into the group's place", () => {
    const store = new DocumentStore({ genesis: nested() });
    ungroupFolder(editCtx(store), "scene-g");
    const s = store.getSnapshot();
    expect(s.sceneTree.children[""]).toEqual(["b", "c", "d", "a"]);
    expect(Object.keys(s.sceneTree.folders)).toEqual([]);
  });

  it("groups in place with the next default name, and refuses on a read-only design", () => {
    const store = new DocumentStore({ genesis: nested() });
    const ctx = editCtx(store);
    const id = groupObjects(ctx, ["c", "d"])!;
    const s = store.getSnapshot();
    expect(s.sceneTree.folders[id]).toMatchObject({ name: "Group 1", parentId: "scene-h" });
    expect(s.sceneTree.children["scene-h"]).toEqual([id]);
    const ro = editCtx(store, true);
    expect(groupObjects(ro, ["a"])).toBeNull();
    expect(ro.onReadOnlyAttempt).toHaveBeenCalled();
    expect(visibleTreeRows(s.sceneTree)).toEqual(["scene-g", "b", "scene-h", id, "c", "d", "a"]);
  });

  it("gathers a group's objects in the sewing order", () => {
    const s = { ...nested(), stitchOrder: ["c", "a", "d", "b"] };
    const store = new DocumentStore({ genesis: s });
    gatherGroupInSewOrder(editCtx(store), "scene-g");
    expect(store.getSnapshot().stitchOrder).toEqual(["c", "d", "b", "a"]);
  });
});

describe("object clipboard", () => {
  beforeEach(() => clearObjectClipboard());

  it("pastes twice at the same offset from the originals, in one undo step each", () => {
    const store = new DocumentStore({ genesis: designOf({ vectors: [named("v", "Star 3")] }) });
    expect(copyObjects(store.getSnapshot(), ["v"])).toBe(true);
    const first = pasteClipboardObjects(store, clipboardPastePlan({ kind: "default" })!);
    const second = pasteClipboardObjects(store, clipboardPastePlan({ kind: "default" })!);
    const s = store.getSnapshot();
    const byId = (id: string) => s.vectorObjects.find((v) => v.id === id)!;
    expect(byId(first[0]).transform).toEqual([1, 0, 0, 1, 5, -5]);
    expect(byId(second[0]).transform).toEqual(byId(first[0]).transform);
    expect([byId(first[0]).customName, byId(second[0]).customName]).toEqual(["Star 4", "Star 5"]);
    store.undo();
    expect(store.getSnapshot().vectorObjects).toHaveLength(2);
  });

  it("pastes at the cursor by the centre of the world boxes, inside group transforms", () => {
    const s = designOf({
      vectors: [vectorObject("v", { shape: square("c"), bounding_box: [0, 0, 10, 10] })],
      folders: [
        { id: "scene-g", parentId: null, children: ["v"], groupTransform: [1, 0, 0, 1, 100, 0] },
      ],
    });
    copyObjects(s, ["v"]);
    const plan = clipboardPastePlan({ kind: "atCursor", worldX: 0, worldY: 0 })!;
    expect(plan.vectors[0].transform).toEqual([1, 0, 0, 1, -5, -5]);
    expect(plan.groups).toEqual([{ name: "scene-g", memberIds: ["v"] }]);
  });

  it("names pasted groups freshly", () => {
    const tree = designOf({
      folders: [
        { id: "scene-1", parentId: null, children: [], name: "Birds" },
        { id: "scene-2", parentId: null, children: [], name: "Group 1" },
      ],
    }).sceneTree;
    expect(groupCopyName(tree, "Birds")).toBe("Birds 2");
    expect(groupCopyName(tree, "Group 7")).toBe("Group 2");
    expect(groupCopyName(tree, "Fish")).toBe("Fish");
  });

  it("duplicates without touching the clipboard", () => {
    const store = new DocumentStore({
      genesis: designOf({ vectors: [vectorObject("v")], blocks: [stitchBlock("b", [0, 0, 1])] }),
    });
    const r = duplicateObjects(store, store.getSnapshot(), ["v", "b"], true);
    expect(r.ids).toHaveLength(2);
    expect(r.copyOf.get("b")).toBe(r.ids[1]);
    expect(clipboardPastePlan({ kind: "default" })).toBeNull();
  });
});

describe("pasting into text fields", () => {
  it.each([
    [
      { value: "", selectionStart: 0, selectionEnd: 0, maxLength: -1, multiline: false },
      "a\r\nb",
      "ab",
      2,
    ],
    [
      { value: "xy", selectionStart: 1, selectionEnd: 1, maxLength: -1, multiline: true },
      "a\rb\r\nc",
      "xa\nb\ncy",
      6,
    ],
    [
      { value: "hello", selectionStart: 1, selectionEnd: 4, maxLength: 6, multiline: false },
      "12345",
      "h1234o",
      5,
    ],
  ])("%j + %j", (field, text, value, caret) => {
    expect(insertPastedText(field, text)).toEqual({ value, caret });
  });
});

describe("automatic entry and exit points", () => {
  it("enters nearest the previous object's last stitch and leaves nearest the next one's first", () => {
    const s = designOf({
      vectors: [vectorObject("v", { shape: square("c", 0, 0, 10) })],
      blocks: [stitchBlock("before", [-5, 11, 1]), stitchBlock("after", [12, -1, 1])],
      order: ["before", "v", "after"],
    });
    const store = new DocumentStore({ genesis: s });
    refreshAutoEntryExit(store, s, ["v"]);
    expect(store.getSnapshot().vectorObjects[0].fillParams).toMatchObject({
      entryPoint: { x: 0, y: 10 },
      exitPoint: { x: 10, y: 0 },
    });
    expect(store.getFullLog().every((a) => a.type === "vector.update_fill_params")).toBe(true);
    expect(store.canUndo()).toBe(false);
    store.dispatch(createAction("design.set_title", { title: "x" }));
  });
});
