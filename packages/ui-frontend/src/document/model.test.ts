import { describe, expect, it } from "vitest";
import {
  MAX_PIXEL_CELLS,
  canonicalHex,
  cloneGuide,
  createEmptyDesign,
  decodePixelCells,
  encodePixelCells,
  getDocumentIndex,
  isHiddenInTree,
  isLockedInTree,
  normaliseTieParams,
} from "./model";
import { act, blockAdd, build, vectorAdd } from "./testFixtures";

describe("design model", () => {
  it("a new design has the default palette, Charcoal active and an empty root", () => {
    const d = createEmptyDesign();
    expect(d.palette.map((p) => [p.id, p.hex, p.name])).toEqual([
      ["default-charcoal", "#303231", "Charcoal"],
      ["default-cherry", "#ae1725", "Cherry"],
      ["default-muslin", "#e8d7b3", "Muslin"],
    ]);
    expect(d).toMatchObject({
      title: "Untitled Design",
      activePaletteColorId: "default-charcoal",
      currentColor: "#303231",
      currentColorName: "Charcoal",
      fabricPresetId: "cotton",
      activeHoopName: null,
      sceneTree: { folders: {}, children: { "": [] } },
    });
    expect(d.designUuid).toMatch(/^[0-9a-f-]{36}$/);
    expect(createEmptyDesign("given").designUuid).toBe("given");
    // Palettes of two designs never share records.
    expect(createEmptyDesign().palette[0]).not.toBe(d.palette[0]);
  });

  it.each([
    ["#AE1725", "#ae1725"],
    ["#ae1725", "#ae1725"],
    ["#abc", "#abc"],
    ["red", "red"],
  ])("canonical colour of %s is %s", (input, out) => {
    expect(canonicalHex(input)).toBe(out);
  });

  it.each([
    ["counts one too many", 2, 2, [5, 0], null],
    ["a zero count", 2, 2, [0, 1, 4, 0], null],
    ["a fractional count", 2, 2, [1.5, 0, 2.5, 1], null],
    ["an odd length", 2, 2, [4, 0, 1], null],
    ["a grid too large to hold", MAX_PIXEL_CELLS, 2, [MAX_PIXEL_CELLS * 2, 0], null],
    ["valid runs", 2, 2, [1, -1, 3, 2], [-1, 2, 2, 2]],
  ])("pixel cells with %s", (_, cols, rows, cells, expected) => {
    const out = decodePixelCells(cols, rows, cells);
    expect(out === null ? null : Array.from(out)).toEqual(expected);
  });

  it("run-length encoding merges equal neighbours", () => {
    expect(encodePixelCells([1, 1, -1, -1, -1, 2])).toEqual([2, 1, 3, -1, 1, 2]);
    expect(encodePixelCells([])).toEqual([]);
  });

  it("copies guides and drops only a zero rotation", () => {
    const rect = {
      id: "gde_1",
      kind: "rect" as const,
      visible: true,
      locked: false,
      minMm: { x: 0, y: 0 },
      maxMm: { x: 1, y: 2 },
    };
    expect(cloneGuide({ ...rect, rotationDeg: 0 })).not.toHaveProperty("rotationDeg");
    expect(cloneGuide({ ...rect, rotationDeg: 30 })).toMatchObject({ rotationDeg: 30 });
    const line = {
      id: "gde_2",
      kind: "line" as const,
      visible: true,
      locked: false,
      fromMm: { x: 0, y: 0 },
      toMm: { x: 3, y: 4 },
      stray: 1,
    };
    const copy = cloneGuide(line);
    expect(copy).not.toHaveProperty("stray");
    expect(copy).toEqual({
      id: "gde_2",
      kind: "line",
      visible: true,
      locked: false,
      fromMm: { x: 0, y: 0 },
      toMm: { x: 3, y: 4 },
    });
  });

  it("normalises tie parameters", () => {
    expect(normaliseTieParams(undefined).tieIn).toEqual({
      mode: "after_break",
      lengthMm: 1.5,
      count: 2,
      connectorMm: 3,
    });
    expect(
      normaliseTieParams({
        tieOff: { mode: "always", lengthMm: 0.1, count: 5.6, connectorMm: Infinity },
      }).tieOff,
    ).toEqual({
      mode: "always",
      lengthMm: 0.3,
      count: 6,
      connectorMm: 3,
    });
  });

  it("indexes a snapshot once, first record wins", () => {
    const s = build([vectorAdd("a"), blockAdd("k")]);
    const twin = {
      ...s,
      vectorObjects: [...s.vectorObjects, { ...s.vectorObjects[0], color: "#ffffff" }],
    };
    const idx = getDocumentIndex(twin);
    expect(getDocumentIndex(twin)).toBe(idx);
    expect(idx.vectorsById.get("a")).toBe(s.vectorObjects[0]);
    expect(idx.blocksById.get("k")).toBe(s.blocks[0]);
    expect(getDocumentIndex(s)).not.toBe(idx);
  });

  it("hidden and locked follow ancestor folders", () => {
    const s = build([
      vectorAdd("a"),
      act("scene.create", { id: "scene-1", name: "G", parentId: null, insertIndex: 0 }),
      act("scene.create", { id: "scene-2", name: "H", parentId: "scene-1", insertIndex: 0 }),
      act("scene.reparent", { ids: ["a"], newParentId: "scene-2", newIndex: 0 }),
      act("scene.set_visibility", { id: "scene-1", visible: false }),
    ]);
    expect(isHiddenInTree(s, "a", true)).toBe(true);
    expect(isLockedInTree(s, "a", false)).toBe(false);
    expect(isLockedInTree(s, "a", true)).toBe(true);
    // A parent id that names no folder ends the walk, even one named like an object member.
    const stray = {
      ...s,
      sceneTree: {
        ...s.sceneTree,
        folders: {
          ...s.sceneTree.folders,
          "scene-1": { ...s.sceneTree.folders["scene-1"], visible: true, parentId: "toString" },
        },
      },
    };
    expect(isHiddenInTree(stray, "a", true)).toBe(false);
  });
});
