import { afterEach, describe, expect, it, vi } from "vitest";
import { designOf, stitchBlock, vectorObject } from "../document/testFixtures";
import type { PixelGridParams, VectorObject } from "../document/model";
import { transformPoint } from "../geometry/transforms";
import { splitObjectByColor } from "./colorParts";
import {
  clampCellMm,
  decodeCellRuns,
  defaultCellMm,
  encodeCellRuns,
  encodePixelGrid,
  generatePixelGridStitches,
  getSatinGridMinCellMm,
  loadSatinGridMinCellMm,
  minPixelCellMm,
  orderedCellSlots,
  paintCells,
  resetSatinGridMinForTesting,
  subscribeSatinGridMin,
} from "./pixelGrid";
import {
  applyGroupTransforms,
  buildParentMap,
  childBelowAncestorIn,
  resolveBulkOverrides,
  resolveSceneVisibility,
  toFolderFrame,
} from "./resolve";

afterEach(() => resetSatinGridMinForTesting());

const grid = (over: Partial<PixelGridParams> = {}): PixelGridParams => ({
  cols: 2,
  rows: 2,
  cellMm: 2,
  slots: [
    { paletteColorId: "p0" },
    { paletteColorId: "p1" },
    { paletteColorId: "p2" },
    { paletteColorId: "p3" },
  ],
  cells: [1, 0, 1, 1, 1, 2, 1, 3],
  method: "cross_stitch",
  ...over,
});

describe("cell runs", () => {
  it.each([
    [
      [2, 0, 2, -1],
      [0, 0, -1, -1],
    ],
    [[3, 0], null],
    [[2, 0, 3, 1], null],
    [[2, 0, 2], null],
    [[0, 1, 4, 0], null],
    [[4, 0.5], null],
  ])("decodeCellRuns(%j) on 2×2 is %j", (runs, cells) => {
    expect(decodeCellRuns(runs, 2, 2)).toEqual(cells);
  });

  it("encodes maximal runs and round-trips", () => {
    expect(encodeCellRuns([1, 1, -1, -1, -1])).toEqual([2, 1, 3, -1]);
    expect(encodePixelGrid({ cols: 2, rows: 1, cellMm: 1, method: "tatami" })?.cells).toEqual([
      2, -1,
    ]);
    expect(
      encodePixelGrid({ cols: 2, rows: 1, cellMm: 1, method: "tatami", flatCells: [1] }),
    ).toBeNull();
  });

  it("paints cells, keeps the grid when nothing changes and skips bad triples", () => {
    const g = grid();
    expect(paintCells(g, [0, 0, 0])).toBe(g);
    expect(paintCells(g, [5, 0, 1, 0, 0, 1.5, -1, 0, 1])).toBe(g);
    expect(paintCells(g, [0, 0])).toBeNull();
    expect(paintCells(g, [1, 1, 0])?.cells).toEqual([1, 0, 1, 1, 1, 2, 1, 0]);
  });

  it("sews listed slots first, then the rest in slot order", () => {
    expect(orderedCellSlots(grid({ slotOrder: [3, 1] }))).toEqual([3, 1, 0, 2]);
    expect(
      orderedCellSlots(
        grid({ slots: [{ paletteColorId: "p0" }, { paletteColorId: null }], cells: [2, 0, 2, 1] }),
      ),
    ).toEqual([0]);
  });
});

describe("cell sizes", () => {
  it("raises the mini-satin minimum once the engine reports it, once per page", async () => {
    expect(minPixelCellMm("mini_satin")).toBe(0.5);
    const ask = vi.fn().mockRejectedValueOnce(new Error("worker down")).mockResolvedValue(0.8);
    const seen = vi.fn();
    const stop = subscribeSatinGridMin(seen);
    expect(await loadSatinGridMinCellMm({ satinGridMinCellMm: ask })).toBeNull();
    await Promise.all([
      loadSatinGridMinCellMm({ satinGridMinCellMm: ask }),
      loadSatinGridMinCellMm({ satinGridMinCellMm: ask }),
    ]);
    await loadSatinGridMinCellMm({ satinGridMinCellMm: ask });
    stop();
    expect(ask).toHaveBeenCalledTimes(2);
    expect(seen).toHaveBeenCalledTimes(1);
    expect(getSatinGridMinCellMm()).toBe(0.8);
    expect(minPixelCellMm("mini_satin")).toBe(0.8);
    expect(minPixelCellMm("cross_stitch")).toBe(0.5);
    expect(clampCellMm(0.6, "mini_satin")).toBe(0.8);
    expect(clampCellMm(Number.NaN, "tatami")).toBe(2);
    expect(clampCellMm(50, "tatami")).toBe(20);
    expect(defaultCellMm("cross_stitch")).toBe(1.5);
  });
});

describe("scene resolution", () => {
  const nested = () =>
    designOf({
      vectors: [
        vectorObject("a"),
        vectorObject("b", { fillOpacity: 0.5 }),
        vectorObject("c", { visible: false }),
      ],
      folders: [
        {
          id: "outer",
          parentId: null,
          children: ["inner", "b"],
          bulkOverrides: { color: "#111111", color_name: "Outer" },
        },
        {
          id: "inner",
          parentId: "outer",
          children: ["a"],
          visible: false,
          bulkOverrides: { color: "#222222" },
          locked: true,
        },
      ],
    });

  it("hides and locks through ancestors; the nearest colour override wins", () => {
    const r = resolveSceneVisibility(nested());
    expect([...r.hiddenIds].sort()).toEqual(["a", "c"]);
    expect([...r.lockedIds]).toEqual(["a"]);
    expect(r.overridesByObject.get("a")).toEqual({
      color: "#222222",
      color_name: "Thread",
      fillOpacity: 1,
      colorMaskedByAncestor: true,
      maskedBy: { color: "inner", fillOpacity: null },
    });
    expect(r.overridesByObject.get("b")).toMatchObject({
      color: "#111111",
      color_name: "Outer",
      fillOpacity: 0.5,
    });
    expect(r.overridesByObject.get("c")).toMatchObject({
      color: "#303231",
      colorMaskedByAncestor: false,
    });
    const s = nested();
    expect(
      resolveBulkOverrides(s.sceneTree, "a", { color: "#000", color_name: "x" }).maskedBy.color,
    ).toBe("inner");
  });

  it("survives a cycle in folder parents", () => {
    const s = designOf({
      vectors: [vectorObject("a")],
      folders: [
        { id: "f", parentId: "g", children: ["a", "g"] },
        { id: "g", parentId: "f", children: ["f"], visible: false },
      ],
    });
    expect(resolveSceneVisibility(s).hiddenIds.has("a")).toBe(true);
  });

  it("composes group transforms outermost first", () => {
    const s = designOf({
      vectors: [vectorObject("a")],
      folders: [
        { id: "moved", parentId: null, children: ["scaled"], groupTransform: [1, 0, 0, 1, 10, 0] },
        { id: "scaled", parentId: "moved", children: ["a"], groupTransform: [2, 0, 0, 2, 0, 0] },
      ],
    });
    const world = applyGroupTransforms(s.sceneTree, "a", [1, 0, 0, 1, 0, 0]);
    expect(transformPoint(world, 0, 0)).toEqual({ x: 10, y: 0 });
    expect(transformPoint(world, 1, 0).x - transformPoint(world, 0, 0).x).toBe(2);
    // A world move of 4 mm becomes a 2 mm move in the scaled folder's frame.
    expect(toFolderFrame(s.sceneTree, "a", [1, 0, 0, 1, 4, 0])).toEqual([1, 0, 0, 1, 2, 0]);
  });

  it("finds the child below a selected ancestor", () => {
    const s = nested();
    const parents = buildParentMap(s.sceneTree);
    expect(childBelowAncestorIn(new Set(["outer"]), "a", parents)).toBe("inner");
    expect(childBelowAncestorIn(new Set(["inner"]), "a", parents)).toBe("a");
    expect(childBelowAncestorIn(new Set(["a"]), "a", parents)).toBeNull();
    expect(childBelowAncestorIn(new Set(["zzz"]), "a", parents)).toBeNull();
  });
});

describe("pixel-grid stitches and colour parts", () => {
  const palette = [
    { id: "p0", hex: "#ff0000", name: "Red" },
    { id: "p1", hex: "#0f0", name: "Green" },
    { id: "p3", hex: "#0000ff", name: "Blue" },
  ];

  it("sends usable cells and slot colours to the engine and orders cross-stitch blocks", async () => {
    const crossStitchFromGrid = vi.fn(async () => [
      { slot: 0, vertices: [0, 0, 1], stitchCount: 1 },
      { slot: 1, vertices: [1, 1, 1, 2, 2, 1], stitchCount: 2 },
      { slot: 3, vertices: [3, 3, 1], stitchCount: 1 },
    ]);
    const platform = { crossStitchFromGrid, satinGridFromGrid: vi.fn(), generateStitches: vi.fn() };
    const g = grid({ slotOrder: [3, 1] });
    const out = await generatePixelGridStitches(
      platform,
      { contours: [] },
      g,
      { fillType: "tatami" },
      "#000000",
      palette,
    );
    const sent = (crossStitchFromGrid.mock.calls[0] as unknown[])[0] as {
      cells: Int32Array;
      paletteRgb: Uint8Array;
    };
    // Slot 2's colour is not in the palette: its cell is sent empty.
    expect(Array.from(sent.cells)).toEqual([0, 1, -1, 3]);
    expect(Array.from(sent.paletteRgb)).toEqual([255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255]);
    expect(out?.runs).toEqual([
      { slot: 3, start: 0, length: 3 },
      { slot: 1, start: 3, length: 6 },
      { slot: 0, start: 9, length: 3 },
    ]);
    expect(out?.result.stitchCount).toBe(4);
    const obj = vectorObject("px", {
      shape: { contours: [], parametric: { kind: "pixel_grid", ...g } },
      stitchVertices: out!.result.vertices,
      stitchRuns: [...out!.runs, { slot: 2, start: 0, length: 3 }],
    });
    expect(splitObjectByColor(obj, palette)?.map((p) => [p.slot, p.color])).toEqual([
      [3, "#0000ff"],
      [1, "#0f0"],
      [0, "#ff0000"],
    ]);
  });

  it("sews nothing when no cell has a usable colour", async () => {
    const platform = {
      crossStitchFromGrid: vi.fn(),
      satinGridFromGrid: vi.fn(),
      generateStitches: vi.fn(),
    };
    const g = grid({ cells: [4, 2] });
    expect(
      await generatePixelGridStitches(
        platform,
        { contours: [] },
        g,
        { fillType: "tatami" },
        "#000",
        palette,
      ),
    ).toBeNull();
    expect(platform.crossStitchFromGrid).not.toHaveBeenCalled();
  });

  it("splits blends by slot and refuses runs outside the vertices", () => {
    const blend: VectorObject = vectorObject("g", {
      fillParams: { fillType: "tatami", tatamiGradient: true, tatamiBlendColor: "#00ff00" },
      stitchVertices: [0, 0, 1, 1, 1, 1],
      stitchRuns: [
        { slot: 0, start: 0, length: 3 },
        { slot: 1, start: 3, length: 3 },
      ],
    });
    expect(splitObjectByColor(blend, [])?.map((p) => p.color)).toEqual(["#303231", "#00ff00"]);
    expect(
      splitObjectByColor({ ...blend, stitchRuns: [{ slot: 0, start: 3, length: 6 }] }, []),
    ).toBeNull();
    expect(splitObjectByColor(vectorObject("plain", { stitchVertices: [0, 0, 1] }), [])).toBeNull();
  });

  it("blocks in a scene are resolved like objects", () => {
    const s = designOf({ blocks: [stitchBlock("b", [0, 0, 1], { locked: true })] });
    expect(resolveSceneVisibility(s).lockedIds.has("b")).toBe(true);
  });
});
