import { describe, expect, it } from "vitest";
import { createEmptyDesign } from "../document/model";
import { DocumentStore } from "../document/store";
import { vectorAdd, vectorObject } from "../document/testFixtures";
import {
  addMissingPaletteColors,
  addStitchBlocks,
  gradientBlendRecolorActions,
  importDecodedPattern,
  objectColors,
  pruneUnusedPaletteColors,
  summarizeDecodedBlocks,
  type DecodedBlock,
} from "./importPattern";

const block = (color: string, bbox: number[], n = 2): DecodedBlock => ({
  color,
  vertices: Array.from({ length: n }, (_, i) => [bbox[0] + i, bbox[1], 1]).flat(),
  bbox,
  stitch_count: n,
});
const fresh = () => new DocumentStore({ genesis: createEmptyDesign() });
const hexes = (s: DocumentStore) => s.getSnapshot().palette.map((p) => p.hex);

describe("addStitchBlocks", () => {
  it("adds sewn blocks in one undo step, grouped, with their colours in the palette", () => {
    const store = fresh();
    const r = addStitchBlocks(
      store,
      [
        block("#AABBCC", [0, 0, 1, 1]),
        { ...block("#000000", [0, 0, 0, 0]), stitch_count: 0 },
        block("red", [2, 2, 3, 3]),
      ],
      { groupFolderName: "  Rose  " },
    );
    const s = store.getSnapshot();
    expect(r.blockIds).toHaveLength(2);
    expect([r.colorCount, r.totalStitches]).toEqual([2, 4]);
    expect(s.blocks.map((b) => [b.color, b.color_name, b.patternIndex])).toEqual([
      ["#aabbcc", "#AABBCC", 0],
      ["#000000", "red", 1],
    ]);
    expect(s.sceneTree.folders[r.groupFolderId!].name).toBe("Rose");
    expect(s.sceneTree.children[r.groupFolderId!]).toEqual(r.blockIds);
    expect(hexes(store)).toEqual(["#303231", "#ae1725", "#e8d7b3", "#aabbcc", "#000000"]);
    store.undo();
    expect(store.getSnapshot().blocks).toHaveLength(0);
    expect(hexes(store)).toHaveLength(3);
  });

  it("dispatches nothing without stitches", () => {
    const store = fresh();
    expect(
      addStitchBlocks(store, [{ ...block("#111111", [0, 0, 1, 1]), stitch_count: 0 }])
        .groupFolderId,
    ).toBeNull();
    expect(store.getFullLog()).toHaveLength(0);
  });

  it("adds no colour already in the palette and prunes unused ones", () => {
    const store = fresh();
    addStitchBlocks(store, [block("#303231", [0, 0, 1, 1]), block("#AE1725", [0, 0, 1, 1])], {
      discardUnusedColors: true,
    });
    expect(hexes(store)).toEqual(["#303231", "#ae1725"]);
  });
});

describe("palette helpers", () => {
  it("adds each missing colour once, skipping what is not a colour", () => {
    const store = fresh();
    const n = addMissingPaletteColors(store, [
      { hex: "#ABCDEF", name: " Sky " },
      { hex: "#abcdef" },
      { hex: "teal" },
      { hex: "#123456" },
    ]);
    expect(n).toBe(2);
    const added = store.getSnapshot().palette.slice(3);
    expect(added.map((p) => [p.hex, p.name, p.id.startsWith("import-")])).toEqual([
      ["#abcdef", "Sky", true],
      ["#123456", "#123456", true],
    ]);
  });

  it("keeps the first entry when nothing is used", () => {
    const store = fresh();
    expect(pruneUnusedPaletteColors(store)).toBe(2);
    expect(hexes(store)).toEqual(["#303231"]);
  });

  it("counts blend colours and line-art layers as used", () => {
    const store = fresh();
    store.dispatch(vectorAdd("v", "#e8d7b3"));
    const palette = store.getSnapshot().palette;
    const blended = vectorObject("b", {
      color: "#111111",
      fillParams: { fillType: "tatami", tatamiGradient: true, tatamiBlendColor: "#AE1725" },
    });
    const lineArt = vectorObject("l", {
      color: "#222222",
      shape: {
        contours: [],
        parametric: {
          kind: "line_art",
          passes: "single",
          bridgeMm: 1,
          minDetailMm: 1,
          layers: [
            { id: "a", colorId: "default-cherry", contourIds: [] },
            { id: "b", contourIds: [] },
            { id: "c", colorId: "gone", contourIds: [] },
          ],
        },
      },
    });
    expect(objectColors(blended, palette)).toEqual(["#111111", "#AE1725"]);
    expect(objectColors(lineArt, palette)).toEqual(["#ae1725", "#222222"]);
    expect(
      gradientBlendRecolorActions([blended, lineArt], "#ae1725", {
        hex: "#000001",
        name: "Ink",
      }).map((a) => a.payload),
    ).toEqual([{ id: "b", params: { tatamiBlendColor: "#000001", tatamiBlendColorName: "Ink" } }]);
  });
});

describe("decoded patterns", () => {
  const blocks = [
    block("#FF0000", [-10, 0, 10, 4]),
    block("#ff0000", [20, 6, 30, 8]),
    { ...block("#00ff00", [99, 99, 100, 100]), stitch_count: 0 },
  ];

  it("summarises the sewn blocks", () => {
    expect(summarizeDecodedBlocks(blocks)).toEqual({
      stitchCount: 4,
      blockCount: 2,
      colors: ["#FF0000"],
      isMonochrome: true,
      widthMm: 40,
      heightMm: 8,
    });
  });

  it("centres on the hoop and recolours distinctly", () => {
    const store = fresh();
    importDecodedPattern(store, blocks, { centerInHoop: true, distinctColors: true });
    const s = store.getSnapshot();
    expect(s.blocks.map((b) => b.color)).toEqual(["#e53935", "#1e88e5"]);
    expect(s.blocks.map((b) => b.bounding_box)).toEqual([
      [-20, -4, 0, 0],
      [10, 2, 20, 4],
    ]);
    expect(Array.from(s.blocks[0].vertices).slice(0, 3)).toEqual([-20, -4, 1]);
  });
});
