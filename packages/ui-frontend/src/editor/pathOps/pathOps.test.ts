import { describe, expect, it, vi } from "vitest";
import { DocumentStore, type ObjectShape, type TextParams } from "../../document";
import { act, square, vectorAdd } from "../../document/testFixtures";
import { transformPoint } from "../../geometry";
import { i18n } from "../../i18n";
import { shapeArea } from "../nodes/geometry";
import { pathOpActions } from "./appActions";
import { booleanOpSelection, executeFolderBooleanOp } from "./booleans";
import { textPieceName, worldShapeOf, type GeometryPlatform } from "./common";
import { cleanCut, extendKnife, splitObjectsByPaths } from "./cut";
import { divideByDrawing } from "./divide";
import { normalizeNewlines, splitSatinByLine, splitTextByLine, utf8OffsetMap } from "./splitKinds";

const sq = (x: number, y: number, s: number) => square(`c${x}_${y}_${s}`, x, y, s);
/** A platform whose answers the test gives; every call is recorded. */
function stubPlatform(
  over: Partial<Record<keyof GeometryPlatform, (...a: never[]) => unknown>> = {},
) {
  const calls: { fn: string; args: unknown[] }[] = [];
  const rec =
    (fn: string, f: (...a: never[]) => unknown) =>
    async (...args: unknown[]) => {
      calls.push({ fn, args });
      return f(...(args as never[]));
    };
  const platform: GeometryPlatform = {
    booleanOp: rec(
      "booleanOp",
      over.booleanOp ?? (() => ({ resultShapes: [sq(0, 0, 5)] })),
    ) as GeometryPlatform["booleanOp"],
    booleanOpMany: rec(
      "booleanOpMany",
      over.booleanOpMany ?? (() => [sq(0, 0, 5)]),
    ) as GeometryPlatform["booleanOpMany"],
    sliceShape: rec(
      "sliceShape",
      over.sliceShape ?? (() => [sq(0, 0, 5), sq(5, 0, 5)]),
    ) as GeometryPlatform["sliceShape"],
    sliceShapeByPaths: rec(
      "sliceShapeByPaths",
      over.sliceShapeByPaths ?? (() => []),
    ) as GeometryPlatform["sliceShapeByPaths"],
  };
  return { platform, calls };
}
function design(...shapes: [string, ObjectShape][]) {
  const store = new DocumentStore();
  for (const [id, s] of shapes) store.dispatch(vectorAdd(id, "#303231", s));
  return store;
}
const ids = (store: DocumentStore) => store.getSnapshot().vectorObjects.map((v) => v.id);

describe("booleans on the selection", () => {
  it.each([
    ["a sewn first", ["a", "b"], "a"],
    ["b sewn first", ["b", "a"], "b"],
  ])(
    "subtract removes the later-sewn object from the earlier one (%s)",
    async (_, order, keeper) => {
      const store = design(["a", sq(0, 0, 10)], ["b", sq(5, 5, 10)]);
      store.dispatch(act("stitch.reorder", { id: order[1], beforeId: null }));
      const { platform, calls } = stubPlatform();
      await booleanOpSelection({ store, platform }, ["a", "b"], "difference");
      const sent = calls[0].args as ObjectShape[];
      const firstX = sent[0].contours[0].points[0].x;
      expect(firstX).toBe(keeper === "a" ? 0 : 5);
      expect(ids(store)).toEqual([keeper]);
    },
  );

  it("deletes both on an empty intersection and one undo restores them", async () => {
    const store = design(["a", sq(0, 0, 10)], ["b", sq(50, 50, 10)]);
    const onEmpty = vi.fn();
    const { platform } = stubPlatform({ booleanOpMany: () => [] });
    expect(await booleanOpSelection({ store, platform, onEmpty }, ["a", "b"], "intersection")).toBe(
      true,
    );
    expect(ids(store)).toEqual([]);
    expect(onEmpty).toHaveBeenCalledWith("intersection");
    store.undo();
    expect(ids(store)).toEqual(["a", "b"]);
  });

  it.each([
    [
      "an engine refusal",
      () => Promise.reject("shape is too complex for a boolean operation"),
      "Boolean union failed: shape is too complex for a boolean operation",
    ],
    ["a malformed answer", () => [{ contours: 5 }], "Boolean union failed: invalid engine result"],
  ])("%s reaches the user as the exact toast and changes nothing", async (_, answer, text) => {
    const store = design(["a", sq(0, 0, 10)], ["b", sq(5, 5, 10)]);
    const toast = vi.fn();
    const { platform } = stubPlatform({ booleanOpMany: answer as never });
    const ops = pathOpActions({
      store,
      platform,
      isReadOnly: () => false,
      onReadOnlyAttempt: () => {},
      selection: () => ["a", "b"],
      setSelection: () => {},
      weldMm: () => 0.1,
      toast,
      notice: () => {},
      t: (k, p) => i18n.t(k, p),
    });
    const cursor = store.getCursor();
    await ops.executeBooleanOp("union");
    expect(toast).toHaveBeenCalledWith(text, "error");
    expect(store.getCursor()).toBe(cursor);
  });

  it("the scene footer: a folder enables union and intersection only, two objects every operation; consumed ids leave the selection", async () => {
    const store = design(["a", sq(0, 0, 10)], ["b", sq(5, 5, 10)]);
    store.dispatch(act("scene.create", { id: "f", name: "G", parentId: null, insertIndex: 0 }));
    store.dispatch(act("scene.reparent", { ids: ["a", "b"], newParentId: "f", newIndex: 0 }));
    let selection = ["f"];
    const { platform } = stubPlatform({ booleanOpMany: (shapes: ObjectShape[]) => [shapes[0]] });
    const ops = pathOpActions({
      store,
      platform,
      isReadOnly: () => false,
      onReadOnlyAttempt: () => {},
      selection: () => selection,
      setSelection: (next) => (selection = next),
      weldMm: () => 0.1,
      toast: () => {},
      notice: () => {},
      t: (k, p) => i18n.t(k, p),
    });
    const footer = () => {
      const f = ops.sceneFooter();
      return [f.booleanMultiOpEnabled, f.booleanOpEnabled];
    };
    expect(footer()).toEqual([true, false]);
    selection = ["a"];
    expect(footer()).toEqual([false, false]);
    selection = ["a", "b"];
    expect(footer()).toEqual([true, true]);
    ops.sceneFooter().onBooleanOp("union");
    await vi.waitFor(() => expect(selection).toEqual(["a"]));
    expect(ids(store)).toEqual(["a"]);
  });

  it("combines an object in a rotated group in world coordinates and keeps the result in its folder's frame", async () => {
    const store = design(["a", sq(0, 0, 10)], ["b", sq(5, 5, 10)]);
    store.dispatch(act("scene.create", { id: "f", name: "G", parentId: null, insertIndex: 0 }));
    store.dispatch(act("scene.reparent", { ids: ["a"], newParentId: "f", newIndex: 0 }));
    const rot = [0, 1, -1, 0, 3, 4];
    store.dispatch(act("scene.set_transform", { id: "f", transform: rot }));
    const worldA = worldShapeOf(store.getSnapshot(), store.getSnapshot().vectorObjects[0]);
    // The engine answers with its first input, so the stored result must sit on A's world outline.
    const { platform, calls } = stubPlatform({
      booleanOp: (a: ObjectShape) => ({ resultShapes: [a] }),
    });
    await booleanOpSelection({ store, platform }, ["a", "b"], "difference");
    expect((calls[0].args[0] as ObjectShape).contours[0].points).toEqual(worldA.contours[0].points);
    const s = store.getSnapshot();
    const out = s.vectorObjects.find((v) => v.id === "a")!;
    expect(out.transform).toEqual([1, 0, 0, 1, 0, 0]);
    const back = worldShapeOf(s, out).contours[0].points;
    back.forEach((p, i) => {
      expect(p.x).toBeCloseTo(worldA.contours[0].points[i].x);
      expect(p.y).toBeCloseTo(worldA.contours[0].points[i].y);
    });
    expect(transformPoint(rot, 10, 0)).toEqual(worldA.contours[0].points[1]);
  });
});

describe("folder booleans", () => {
  it("the folded exclude keeps the pairs before a failure in one undo step", async () => {
    const store = design(["a", sq(0, 0, 10)], ["b", sq(5, 0, 10)], ["c", sq(10, 0, 10)]);
    store.dispatch(act("scene.create", { id: "f", name: "G", parentId: null, insertIndex: 0 }));
    store.dispatch(act("scene.reparent", { ids: ["a", "b", "c"], newParentId: "f", newIndex: 0 }));
    store.dispatch(act("scene.set_transform", { id: "f", transform: [1, 0, 0, 1, 7, 0] }));
    const before = store.getSnapshot();
    let n = 0;
    const { platform } = stubPlatform({
      booleanOp: () => {
        if (++n === 2) throw "invalid input";
        return {
          resultShapes: [sq(0, 0, 5), sq(20, 0, 5)],
          resultAShapes: [sq(0, 0, 5)],
          resultBShapes: [sq(20, 0, 5)],
        };
      },
    });
    const onError = vi.fn();
    expect(
      await executeFolderBooleanOp({ store, platform, onError }, "f", "symmetricDifference"),
    ).toBe(true);
    expect(onError).toHaveBeenCalledWith("symmetricDifference", "invalid input");
    expect(ids(store).sort()).toEqual(["a", "b", "c"]);
    expect(store.getSnapshot().sceneTree.folders.f.groupTransform ?? [1, 0, 0, 1, 0, 0]).toEqual([
      1, 0, 0, 1, 0, 0,
    ]);
    store.undo();
    expect(store.getSnapshot()).toEqual(before);
    expect(store.canRedo()).toBe(true);
  });
});

describe("knife and lasso", () => {
  it.each([
    [{ points: [{ x: 0, y: 0 }], closed: false }, null],
    [
      {
        points: [
          { x: 0, y: 0 },
          { x: 1, y: 1 },
        ],
        closed: true,
      },
      null,
    ],
    [
      {
        points: [
          { x: 0, y: 0 },
          { x: 5e-7, y: 0 },
        ],
        closed: false,
      },
      null,
    ],
    [
      {
        points: [
          { x: 0, y: 0 },
          { x: NaN, y: 0 },
          { x: 1, y: 0 },
        ],
        closed: false,
      },
      2,
    ],
    [
      {
        points: Array.from({ length: 10000 }, (_, i) => ({ x: i / 100, y: Math.sin(i / 50) })),
        closed: false,
      },
      "thinned",
    ],
  ])("cleans the cut %#", (cut, want) => {
    const r = cleanCut(cut);
    if (want === null) expect(r).toBeNull();
    else if (want === "thinned") expect(r!.points.length).toBeLessThanOrEqual(2000);
    else expect(r!.points).toHaveLength(want as number);
  });

  it("extends a knife line that ends inside a shape through its far edge", () => {
    const line = extendKnife(sq(0, 0, 20), [
      { x: 5, y: -5 },
      { x: 5, y: 10 },
    ]);
    expect(line.at(-1)!.y).toBeCloseTo(21);
    expect(line[0]).toEqual({ x: 5, y: -5 });
  });

  it("a lasso around half of an open running line removes the inside part unless it keeps the inside", async () => {
    const run: ObjectShape = {
      contours: [
        {
          id: "r",
          closed: false,
          points: [
            { x: 0, y: 0 },
            { x: 20, y: 0 },
          ],
        },
      ],
    };
    const lasso = {
      points: [
        { x: 10, y: -5 },
        { x: 30, y: -5 },
        { x: 30, y: 5 },
        { x: 10, y: 5 },
      ],
      closed: true,
    };
    for (const keepInside of [false, true]) {
      const store = design(["r", run]);
      const { platform, calls } = stubPlatform();
      const out = await splitObjectsByPaths({ store, platform }, ["r"], lasso, { keepInside });
      expect(calls).toHaveLength(0);
      expect(out).toHaveLength(keepInside ? 2 : 1);
      const xs = store.getSnapshot().vectorObjects[0].shape.contours[0].points.map((p) => p.x);
      expect(Math.max(...xs)).toBeCloseTo(10);
    }
  });

  it.each([
    ["locked", true, false],
    ["read-only", false, true],
  ])("cuts nothing in a %s object", async (_, locked, ro) => {
    const store = design(["a", sq(0, 0, 10)]);
    if (locked) store.dispatch(act("object.set_locked", { id: "a", locked: true }));
    const onNoCut = vi.fn();
    const { platform, calls } = stubPlatform();
    const cursor = store.getCursor();
    await splitObjectsByPaths({ store, platform, onNoCut, isReadOnly: () => ro }, ["a"], {
      points: [
        { x: 5, y: -5 },
        { x: 5, y: 15 },
      ],
      closed: false,
    });
    expect(calls).toHaveLength(0);
    expect(store.getCursor()).toBe(cursor);
  });

  it("shows the select-first notice when nothing selected can be cut", async () => {
    const store = design(["a", sq(0, 0, 10)]);
    const notice = vi.fn();
    const ops = pathOpActions({
      store,
      platform: stubPlatform().platform,
      isReadOnly: () => false,
      onReadOnlyAttempt: () => {},
      selection: () => [],
      setSelection: () => {},
      weldMm: () => undefined,
      toast: () => {},
      notice,
      t: (k, p) => i18n.t(k, p),
    });
    await ops.cut(
      {
        points: [
          { x: 5, y: -5 },
          { x: 5, y: 15 },
        ],
        closed: false,
      },
      false,
    );
    expect(notice).toHaveBeenCalledWith(
      "First select the shape you want to cut.",
      "Click a shape in Layers to cut it, or switch to Select and click one on the canvas.",
    );
  });

  it("splits a satin column across both rails into two columns of equal rail counts", () => {
    const column: ObjectShape = {
      contours: [
        { id: "L", closed: false, points: [0, 10, 20].map((y) => ({ x: 0, y })) },
        { id: "R", closed: false, points: [0, 10, 20].map((y) => ({ x: 4, y })) },
      ],
      parametric: {
        kind: "satin_column",
        leftRailContourId: "L",
        rightRailContourId: "R",
        rungs: [],
        closed: false,
      },
    };
    const pieces = splitSatinByLine(
      column,
      [
        { x: -5, y: 15 },
        { x: 9, y: 15 },
      ],
      false,
    )!;
    expect(pieces).toHaveLength(2);
    for (const p of pieces) expect(p.contours[0].points.length).toBe(p.contours[1].points.length);
    expect(pieces[0].contours[0].points.at(-1)).toMatchObject({ x: 0, y: 15 });
    expect(pieces[1].contours[1].points[0]).toMatchObject({ x: 4, y: 15 });
  });
});

describe("text pieces", () => {
  it.each([
    ["a\r\nb\rc", "a\nb\nc"],
    ["plain", "plain"],
  ])("normalizes line ends of %j", (s, want) => expect(normalizeNewlines(s)).toBe(want));

  it("maps characters to UTF-8 offsets", () => {
    expect(utf8OffsetMap("aé€😀b")).toEqual([0, 1, 3, 6, 10]);
  });

  it("names pieces by their text, collapsed and cut to 24 characters", () => {
    expect(textPieceName("  Hello \n  world  ")).toBe("Hello world");
    expect(textPieceName("x".repeat(30))).toBe("x".repeat(24) + "…");
  });

  it("splits text by the side of each glyph, giving contourless glyphs their neighbour's side", () => {
    const glyph = (x: number) => square(`g${x}`, x, 0, 4).contours[0];
    // "é\r\nb" normalises to "é\nb": bytes é 0–1, \n 2, b 3.
    const par: TextParams & { kind: "text" } = {
      kind: "text",
      text: "é\r\nb",
      fontFamily: "f",
      fontSize: 10,
      glyphs: [
        { cluster: 0, glyphId: 1, contourIndices: [0], penXMm: 0, advanceMm: 5 },
        { cluster: 2, glyphId: 2, contourIndices: [], penXMm: 5, advanceMm: 5 },
        { cluster: 3, glyphId: 3, contourIndices: [1], penXMm: 10, advanceMm: 5 },
      ],
    };
    const pieces = splitTextByLine({ contours: [glyph(0), glyph(10)], parametric: par }, [
      { x: 7, y: -5 },
      { x: 7, y: 10 },
    ])!;
    const texts = pieces.map((p) => (p.parametric as TextParams).text);
    expect(texts).toEqual(["é\n", "b"]);
    expect(pieces.map((p) => p.contours.length)).toEqual([1, 1]);
    expect((pieces[1].parametric as TextParams).glyphs![0]).toMatchObject({
      cluster: 0,
      contourIndices: [0],
    });
  });
});

describe("divide by drawing", () => {
  const lineArt: ObjectShape = {
    contours: [
      {
        id: "d",
        closed: false,
        points: [
          { x: 10, y: -5 },
          { x: 10, y: 25 },
        ],
      },
    ],
    parametric: { kind: "line_art", passes: "single", bridgeMm: 1, minDetailMm: 1 },
  };
  it("drops pieces under 2 mm² and reports a shape left whole", async () => {
    const store = design(["fill", sq(0, 0, 20)], ["line", lineArt]);
    const onNoDivide = vi.fn();
    const { platform } = stubPlatform({ sliceShapeByPaths: () => [sq(0, 0, 20), sq(30, 0, 1)] });
    expect(await divideByDrawing({ store, platform, onNoDivide }, ["fill", "line"])).toEqual([]);
    expect(onNoDivide).toHaveBeenCalled();
  });

  it("applies only shapes unchanged while the engine worked", async () => {
    const store = design(["fill", sq(0, 0, 20)], ["line", lineArt]);
    let answer!: (v: unknown) => void;
    const { platform } = stubPlatform({
      sliceShapeByPaths: () => new Promise((r) => (answer = r)),
    });
    const onNoDivide = vi.fn();
    const run = divideByDrawing({ store, platform, onNoDivide }, ["fill", "line"]);
    await Promise.resolve();
    store.dispatch(act("vector.update_transform", { id: "fill", transform: [1, 0, 0, 1, 3, 0] }));
    answer([sq(0, 0, 10), sq(10, 0, 10)]);
    expect(await run).toEqual([]);
    expect(onNoDivide).toHaveBeenCalled();
    expect(ids(store)).toEqual(["fill", "line"]);
  });

  it("divides a fill and sews the pieces before the drawing, in one undo step", async () => {
    const store = design(["line", lineArt], ["fill", sq(0, 0, 20)]);
    const { platform } = stubPlatform({ sliceShapeByPaths: () => [sq(0, 0, 10), sq(10, 0, 10)] });
    const pieces = await divideByDrawing({ store, platform }, ["fill", "line"]);
    expect(pieces).toHaveLength(2);
    const s = store.getSnapshot();
    expect(s.stitchOrder.indexOf("line")).toBe(2);
    expect(pieces.map((id) => shapeArea(s.vectorObjects.find((v) => v.id === id)!.shape))).toEqual([
      100, 100,
    ]);
    store.undo();
    expect(ids(store)).toEqual(["line", "fill"]);
  });
});
