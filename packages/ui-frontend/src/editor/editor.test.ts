import { describe, expect, it } from "vitest";
import { DocumentStore, type ActionRecord } from "../document";
import { act, square, vectorAdd } from "../document/testFixtures";
import { nextLayerSelection } from "./organize/nextLayerSelection";
import {
  dragStarted,
  hitTestGuidesAndObjects,
  hitTransformHandle,
  itemsInRect,
  lockedItemAt,
  selectionBounds,
  smartGuides,
  snapPoint,
  startHandleGesture,
  updateTransformGesture,
  type Box,
} from "./selection";
import { dragRect } from "./tools/dragRect";
import { commitTransform } from "./transforms";

describe("snapPoint", () => {
  // Zoom 2: grid 50 mm → minor step 10 mm (20 px on screen); tolerance min(8, 5) px = 2.5 mm.
  const base = { zoom: 2, snapEnabled: true, snapGrid: true };
  it.each([
    [{ x: 9.0, y: 21.1 }, base, { x: 10, y: 20 }],
    [{ x: 7.0, y: 21.1 }, base, { x: 7.0, y: 20 }],
    [{ x: 9.0, y: 21.1 }, { ...base, modKey: true }, { x: 9.0, y: 21.1 }],
    [{ x: 9.0, y: 21.1 }, { ...base, snapEnabled: false, modKey: true }, { x: 10, y: 20 }],
    [{ x: 9.0, y: 21.1 }, { ...base, snapGrid: false }, { x: 9.0, y: 21.1 }],
  ])("%o with %o → %o", (p, o, out) => {
    const r = snapPoint(p, o);
    expect(r.x).toBeCloseTo(out.x);
    expect(r.y).toBeCloseTo(out.y);
  });
  it("prefers tutorial points within 18 px, then the placement callback", () => {
    expect(snapPoint({ x: 0, y: 0 }, { ...base, tutorialPoints: [{ x: 8, y: 0 }] })).toEqual({ x: 8, y: 0 });
    expect(snapPoint({ x: 0, y: 0 }, { ...base, tutorialPoints: [{ x: 10, y: 0 }], placementSnap: () => ({ x: 1, y: 1 }) })).toEqual({ x: 1, y: 1 });
  });
  it("takes the nearest tutorial point, not the first listed", () => {
    const tutorialPoints = [{ x: 8, y: 0 }, { x: 0, y: 3 }, { x: 1, y: 1 }];
    expect(snapPoint({ x: 0, y: 0 }, { ...base, tutorialPoints })).toEqual({ x: 1, y: 1 });
  });
});

describe("smartGuides", () => {
  const other: Box = [20, 0, 30, 10];
  it("snaps the nearest edge within 8 px and reports the aligned line", () => {
    // zoom 4: 8 px = 2 mm; the moving box's left edge at 28.5 lands on the other's right edge.
    const r = smartGuides([28.5, 40, 38.5, 50], [other], { zoom: 4, snapGrid: false });
    expect(r.dx).toBeCloseTo(1.5);
    expect(r.dy).toBe(0);
    expect(r.lines).toEqual([expect.objectContaining({ axis: "x", at: 30, from: 0, to: 50 })]);
  });
  it("lets the smaller offset win between objects and the grid, and ignores far candidates", () => {
    const far = smartGuides([100, 100, 110, 110], [other], { zoom: 4, snapGrid: false });
    expect(far).toEqual({ dx: 0, dy: 0, lines: [] });
    // zoom 4: grid 20 mm, minor 4 mm (16 px) → tolerance 4 px = 1 mm. Box min 40.3 → grid 40 (0.3) beats object at 41.5 (1.2).
    const r = smartGuides([40.3, 60, 50.3, 70], [[41.5, 0, 48, 5]], { zoom: 4, snapGrid: true });
    expect(r.dx).toBeCloseTo(-0.3);
    expect(r.lines).toEqual([]);
  });
  it("aligns to the hoop's centre line", () => {
    const r = smartGuides([-4.6, 10, 5.4, 20], [], { zoom: 4, snapGrid: false, hoopBox: [-50, -50, 50, 50] });
    expect(r.dx).toBeCloseTo(-0.4);
  });
});

describe("handles and gestures", () => {
  const box = [0, 0, 20, 10];
  it("prefers the rotate handle for a mouse and the nearest handle for touch", () => {
    // zoom 4: rotate sits 5 mm above the top centre, within 8 px of "n" as well.
    expect(hitTransformHandle(box, 10, 13, 4)).toBe("rotate");
    expect(hitTransformHandle(box, 20.5, 0.2, 4)).toBe("se");
    // At zoom 1 "e" comes before "se" in the mouse order.
    expect(hitTransformHandle(box, 20.5, 0.2, 1)).toBe("e");
    expect(hitTransformHandle(box, 10, 12, 4, "touch")).toBe("n");
    expect(hitTransformHandle(box, 50, 50, 4)).toBeNull();
  });
  it("starts a drag at 4 px", () => {
    expect(dragStarted({ x: 0, y: 0 }, { x: 3.9, y: 0 })).toBe(false);
    expect(dragStarted({ x: 0, y: 0 }, { x: 0, y: 4 })).toBe(true);
  });
  it("scales from the opposite corner, about the centre with Alt, uniformly with Shift", () => {
    const g = startHandleGesture("se", 20, 0, [0, 0, 20, 10]);
    expect(updateTransformGesture(g, 40, 0).preview).toEqual([2, 0, 0, 1, 0, 0]);
    const alt = updateTransformGesture(g, 30, -5, { alt: true }).preview;
    expect(alt[0]).toBeCloseTo(2);
    expect(alt[3]).toBeCloseTo(2);
    expect(alt[4]).toBeCloseTo(-10);
    const both = updateTransformGesture(g, 40, 5, { shift: true }).preview;
    expect([both[0], both[3]]).toEqual([2, 2]);
  });
  it("snaps rotation to 15° with Shift", () => {
    const g = startHandleGesture("rotate", 10, 20, [0, 0, 20, 10]);
    const p = updateTransformGesture(g, 10 - 15 * Math.sin(0.3), 5 + 15 * Math.cos(0.3), { shift: true }).preview;
    expect(Math.atan2(p[1], p[0])).toBeCloseTo(Math.PI / 12);
  });
});

describe("hit testing, marquee and move commits", () => {
  function design() {
    const store = new DocumentStore();
    store.dispatch(vectorAdd("a", "#303231", square("ca", 0, 0, 10)));
    store.dispatch(vectorAdd("b", "#303231", square("cb", 5, 0, 10)));
    return store;
  }
  it("hits the top item, skips locked ones but reports them", () => {
    const store = design();
    const s = store.getSnapshot();
    expect(hitTestGuidesAndObjects(s, s.stitchOrder, 7, 5, 4)?.id).toBe("b");
    store.dispatch(act("object.set_locked", { id: "b", locked: true }));
    const l = store.getSnapshot();
    expect(hitTestGuidesAndObjects(l, l.stitchOrder, 7, 5, 4)?.id).toBe("a");
    expect(lockedItemAt(l, l.stitchOrder, 9, 5, 4)).toBe("b");
    expect(itemsInRect(l, [-1, -1, 100, 100])).toEqual(["a"]);
  });
  it("moves a selected folder through its group transform in one undo step", () => {
    const store = design();
    store.dispatch(act("scene.create", { id: "scene-g", name: "G", parentId: null, insertIndex: 0 }));
    store.dispatch(act("scene.reparent", { ids: ["a"], newParentId: "scene-g", newIndex: 0 }));
    const before = store.getUndoCursors().length;
    const ctx = { pushUndo: () => store.pushUndo(), dispatch: (a: ActionRecord) => store.dispatch(a) };
    expect(commitTransform(ctx, store.getSnapshot(), new Set(["scene-g", "b"]), [1, 0, 0, 1, 5, 0])).toBe(true);
    expect(store.getUndoCursors().length).toBe(before + 1);
    const s = store.getSnapshot();
    expect(s.sceneTree.folders["scene-g"].groupTransform).toEqual([1, 0, 0, 1, 5, 0]);
    expect(s.vectorObjects.find((v) => v.id === "a")!.transform).toEqual([1, 0, 0, 1, 0, 0]);
    expect(s.vectorObjects.find((v) => v.id === "b")!.transform).toEqual([1, 0, 0, 1, 5, 0]);
    expect(selectionBounds(s, new Set(["a"]))).toEqual([5, 0, 15, 10]);
    expect(commitTransform(ctx, s, new Set(["b"]), [1, 0, 0, 1, 0, 0])).toBe(false);
  });
});

describe("nextLayerSelection and dragRect", () => {
  const ids = ["a", "b", "c", "d"];
  it.each([
    [{ current: ["a"], anchorId: "a", clickedId: "c", additive: false, range: true }, ["a", "b", "c"], "a"],
    [{ current: ["d"], anchorId: "a", clickedId: "b", additive: true, range: true }, ["d", "a", "b"], "a"],
    [{ current: ["a", "b"], anchorId: "a", clickedId: "b", additive: true, range: false }, ["a"], "b"],
    [{ current: ["a"], anchorId: null, clickedId: "c", additive: false, range: true }, ["c"], "c"],
    [{ current: ["a"], anchorId: "x", clickedId: "c", additive: false, range: true }, ["c"], "x"],
  ])("%o → %o", (click, selection, anchor) => {
    expect(nextLayerSelection({ orderedIds: ids, ...click })).toEqual({ selection, anchorId: anchor });
  });
  it.each([
    [false, false, { x: 0, y: -5, width: 10, height: 5 }],
    [true, false, { x: 0, y: -10, width: 10, height: 10 }],
    [false, true, { x: -10, y: -5, width: 20, height: 10 }],
  ])("square %s, from centre %s", (sq, fc, out) => {
    expect(dragRect({ x: 0, y: 0 }, { x: 10, y: -5 }, sq, fc)).toEqual(out);
  });
});
