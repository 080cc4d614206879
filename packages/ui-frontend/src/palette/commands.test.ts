import { describe, expect, it, vi } from "vitest";
import type { DesignState, VectorObject } from "../document/model";
import { DocumentStore } from "../document/store";
import { designOf, stitchBlock, vectorObject } from "../document/testFixtures";
import {
  addPaletteColor,
  type PaletteEditContext,
  removePaletteColor,
  renamePaletteColor,
  reorderPalette,
  setCurrentPaletteColor,
  setPaletteColorWeight,
  updatePaletteColor,
} from "./commands";
import {
  applyObjectColorFix,
  farthestPaletteColor,
  gradientAxis,
  gradientColorStops,
  gradientCss,
  gradientPairOf,
  objectSwatchCss,
  setGradientSide,
  swapGradientColors,
} from "./gradientPair";

const PALETTE = [
  { id: "a", hex: "#303231", name: "Charcoal" },
  { id: "b", hex: "#ae1725", name: "Cherry" },
  { id: "c", hex: "#e8d7b3", name: "Muslin" },
];

function context(state: Partial<Parameters<typeof designOf>[0]> = {}, readOnly = false) {
  const genesis: DesignState = {
    ...designOf({ palette: PALETTE, ...state }),
    activePaletteColorId: "a",
    currentColor: "#303231",
    currentColorName: "Charcoal",
  };
  const store = new DocumentStore({ genesis });
  const onReadOnlyAttempt = vi.fn();
  let selection: string[] = [];
  const ctx: PaletteEditContext = {
    store,
    isReadOnly: () => readOnly,
    onReadOnlyAttempt,
    getSelection: () => selection,
  };
  return {
    ctx,
    store,
    onReadOnlyAttempt,
    select: (ids: string[]) => (selection = ids),
    snap: () => store.getSnapshot(),
  };
}

const gradient = (id: string, over: Partial<VectorObject["fillParams"]> = {}, color = "#303231") =>
  vectorObject(id, {
    color,
    color_name: "Charcoal",
    fillParams: { fillType: "tatami", tatamiGradient: true, ...over },
  });

describe("palette commands", () => {
  it("each command on a read-only design reports and changes nothing", () => {
    const calls: ((ctx: PaletteEditContext) => unknown)[] = [
      (c) => setCurrentPaletteColor(c, "b"),
      (c) => addPaletteColor(c, { hex: "#123456" }),
      (c) => updatePaletteColor(c, "a", { hex: "#000000", name: "X" }),
      (c) => removePaletteColor(c, "a"),
      (c) => renamePaletteColor(c, "a", "X"),
      (c) => reorderPalette(c, 0, 2),
      (c) => setPaletteColorWeight(c, "a", 60),
    ];
    for (const call of calls) {
      const { ctx, store, onReadOnlyAttempt } = context({}, true);
      call(ctx);
      expect(onReadOnlyAttempt).toHaveBeenCalledTimes(1);
      expect(store.getFullLog()).toHaveLength(0);
    }
  });

  it("setting the current colour recolours the selection except gradients, in one step", () => {
    const t = context({
      vectors: [vectorObject("v1"), gradient("g1")],
      blocks: [stitchBlock("k1", [0, 0, 1])],
    });
    t.select(["v1", "g1", "k1"]);
    expect(setCurrentPaletteColor(t.ctx, "b")).toBe(true);
    const s = t.snap();
    expect(s.currentColor).toBe("#ae1725");
    expect(s.vectorObjects.find((o) => o.id === "v1")!.color).toBe("#ae1725");
    expect(s.vectorObjects.find((o) => o.id === "g1")!.color).toBe("#303231");
    expect(s.blocks[0]!.color).toBe("#ae1725");
    t.store.undo();
    expect(t.snap().vectorObjects.find((o) => o.id === "v1")!.color).toBe("#303231");
    expect(t.snap().currentColor).toBe("#303231");
  });

  it("the active colour without a selection does nothing", () => {
    const t = context();
    expect(setCurrentPaletteColor(t.ctx, "a")).toBe(false);
    expect(setCurrentPaletteColor(t.ctx, "zz")).toBe(false);
    expect(t.store.getFullLog()).toHaveLength(0);
  });

  it.each([
    [{}, "#888888", "Color 4", undefined],
    [{ hex: "#ABCDEF", name: "Sky", weight: 60 }, "#abcdef", "Sky", 60],
    [{ weight: 40 }, "#888888", "Color 4", undefined],
  ])("adds %j as the current colour", (input, hex, name, weight) => {
    const t = context();
    const id = addPaletteColor(t.ctx, input)!;
    const added = t.snap().palette.at(-1)!;
    expect(added).toEqual({ id, hex, name, ...(weight ? { weight } : {}) });
    expect(t.snap().currentColor).toBe(hex);
    expect(t.store.getUndoCursors()).toHaveLength(1);
  });

  it("a new hex recolours users and gradients that blend with the old hex", () => {
    const t = context({
      vectors: [
        vectorObject("v1", { color: "#ae1725" }),
        gradient("g1", { tatamiBlendColor: "#ae1725" }),
      ],
    });
    expect(updatePaletteColor(t.ctx, "b", { hex: "#FF0000", name: "Cherry" })).toBe(true);
    const s = t.snap();
    expect(s.palette[1]!.hex).toBe("#ff0000");
    expect(s.vectorObjects[0]!.color).toBe("#ff0000");
    expect(s.vectorObjects[1]!.fillParams.tatamiBlendColor).toBe("#ff0000");
    t.store.undo();
    expect(t.snap().vectorObjects[1]!.fillParams.tatamiBlendColor).toBe("#ae1725");
  });

  it("updates the active colour's name, weight and thread and keeps the current colour in step", () => {
    const t = context();
    const thread = { brand: "B", chart: "C", code: "1", name: "Coal", hex: "#303231" };
    expect(
      updatePaletteColor(t.ctx, "a", { hex: "#303231", name: " Coal ", weight: 60, thread }),
    ).toBe(false);
    const s = t.snap();
    expect(s.palette[0]).toMatchObject({ name: "Coal", weight: 60 });
    expect(s.catalogMappings.get("a")).toEqual(thread);
    expect(s.currentColorName).toBe("Coal");
    expect(t.store.getUndoCursors()).toHaveLength(1);
    // The same mapping with another hex case is no change.
    expect(
      updatePaletteColor(t.ctx, "a", {
        hex: "#303231",
        name: "Coal",
        thread: { ...thread, hex: "#303231".toUpperCase() },
      }),
    ).toBe(false);
    expect(t.store.getUndoCursors()).toHaveLength(1);
  });

  it("removing the only colour does nothing; a unique colour's users go to the fallback", () => {
    const solo = context({ palette: [PALETTE[0]!] });
    removePaletteColor(solo.ctx, "a");
    expect(solo.snap().palette).toHaveLength(1);

    const t = context({
      vectors: [
        vectorObject("v1", { color: "#ae1725" }),
        gradient("g1", { tatamiBlendColor: "#ae1725" }),
      ],
      blocks: [stitchBlock("k1", [0, 0, 1], { color: "#ae1725" })],
    });
    removePaletteColor(t.ctx, "b");
    const s = t.snap();
    expect(s.palette.map((p) => p.id)).toEqual(["a", "c"]);
    expect(s.vectorObjects[0]!.color).toBe("#303231");
    expect(s.blocks[0]!.color).toBe("#303231");
    expect(s.vectorObjects[1]!.fillParams).toMatchObject({
      tatamiBlendColor: "#303231",
      tatamiBlendColorName: "Charcoal",
    });
    expect(t.store.getUndoCursors()).toHaveLength(1);
  });

  it("removing a colour with a same-hex twin keeps objects and moves its line-art layers to the twin", () => {
    const lineArt = vectorObject("la", {
      color: "#ae1725",
      shape: {
        contours: [],
        parametric: {
          kind: "line_art",
          passes: "single",
          bridgeMm: 1,
          minDetailMm: 0.5,
          layers: [
            { id: "L1", colorId: "b", contourIds: [] },
            { id: "L2", colorId: "c", contourIds: [] },
          ],
        },
      },
    });
    const t = context({
      palette: [...PALETTE, { id: "b2", hex: "#AE1725", name: "Cherry too" }],
      vectors: [lineArt],
    });
    removePaletteColor(t.ctx, "b");
    const o = t.snap().vectorObjects[0]!;
    expect(o.color).toBe("#ae1725");
    const p = o.shape.parametric as { layers: { colorId: string }[] };
    expect(p.layers.map((l) => l.colorId)).toEqual(["b2", "c"]);
  });

  it.each([
    ["stores a weight", undefined, 60, 60],
    ["40 on a colour without a weight changes nothing", undefined, 40, undefined],
    ["null clears a stored weight", 60, null, undefined],
    ["an invalid weight is ignored", 60, 2, 60],
  ])("weight: %s", (_label, stored, weight, expected) => {
    const t = context({
      palette: [{ ...PALETTE[0]!, ...(stored ? { weight: stored } : {}) }, PALETTE[1]!],
    });
    setPaletteColorWeight(t.ctx, "a", weight);
    expect(t.snap().palette[0]!.weight).toBe(expected);
    expect(t.store.getFullLog().length).toBe(stored === expected ? 0 : 1);
  });

  it("renames trimmed and reorders; blank or same-position edits do nothing", () => {
    const t = context();
    renamePaletteColor(t.ctx, "a", "   ");
    reorderPalette(t.ctx, 1, 1);
    expect(t.store.getFullLog()).toHaveLength(0);
    renamePaletteColor(t.ctx, "a", " Coal ");
    reorderPalette(t.ctx, 0, 2);
    expect(t.snap().palette.map((p) => `${p.id}:${p.name}`)).toEqual([
      "b:Cherry",
      "c:Muslin",
      "a:Coal",
    ]);
  });
});

describe("gradient colour pairs", () => {
  it.each([
    [
      "blend colour",
      { tatamiBlendColor: "#ffffff", tatamiBlendColorName: "White" },
      "#303231",
      "#ffffff",
    ],
    ["blend without a name shows its hex", { tatamiBlendColor: "#ffffff" }, "#303231", "#ffffff"],
    ["reversed to fabric", { tatamiGradientReverse: true }, null, "#303231"],
    ["plain", {}, "#303231", null],
  ])("reads the pair of a %s", (_l, params, first, second) => {
    const pair = gradientPairOf(gradient("g", params));
    expect(pair.first?.hex ?? null).toBe(first);
    expect(pair.second?.hex ?? null).toBe(second);
    if (second === "#ffffff")
      expect(pair.second!.name).toBe("tatamiBlendColorName" in params ? "White" : "#ffffff");
  });

  it("refuses two fabrics or one hex on both sides; an unchanged pair is an empty edit", () => {
    const g = gradient("g");
    expect(setGradientSide(g, "first", null)).toBeNull();
    expect(setGradientSide(g, "second", { hex: "#303231", name: "x" })).toBeNull();
    expect(setGradientSide(g, "first", { hex: "#303231", name: "Charcoal" })).toEqual({
      params: {},
    });
  });

  it("swapping a colour-to-fabric gradient reverses it; setting a second side blends", () => {
    const g = gradient("g");
    expect(swapGradientColors(g)).toEqual({ params: { tatamiGradientReverse: true } });
    const edit = setGradientSide(g, "second", { hex: "#FFFFFF", name: "White" })!;
    expect(edit).toEqual({
      params: { tatamiBlendColor: "#FFFFFF", tatamiBlendColorName: "White" },
    });
    const blended = gradient("g", { tatamiBlendColor: "#ffffff", tatamiBlendColorName: "White" });
    expect(swapGradientColors(blended)).toEqual({
      color: { hex: "#ffffff", name: "White" },
      params: { tatamiBlendColor: "#303231", tatamiBlendColorName: "Charcoal" },
    });
  });

  it("applies an edit as one undo step and skips an empty one", () => {
    const t = context({ vectors: [gradient("g")] });
    applyObjectColorFix(t.store, "g", { params: {} });
    expect(t.store.getFullLog()).toHaveLength(0);
    applyObjectColorFix(t.store, "g", swapGradientColors(t.snap().vectorObjects[0]!)!);
    expect(t.snap().vectorObjects[0]!.fillParams.tatamiGradientReverse).toBe(true);
    t.store.undo();
    expect(t.snap().vectorObjects[0]!.fillParams.tatamiGradientReverse).toBeUndefined();
  });

  it("colour to fabric at 0.2 / 2 mm: opaque at 0 %, opacity 0.1 at 100 %", () => {
    const stops = gradientColorStops({ first: { hex: "#ff0000", name: "" }, second: null }, 0.2, 2);
    expect(stops).toEqual([
      { offset: 0, color: "rgba(255, 0, 0, 1)" },
      { offset: 1, color: "rgba(255, 0, 0, 0.1)" },
    ]);
    expect(gradientCss(stops)).toBe(
      "linear-gradient(to right, rgba(255, 0, 0, 1) 0%, rgba(255, 0, 0, 0.1) 100%)",
    );
  });

  it.each([
    [
      "fabric to colour",
      { first: null, second: { hex: "#0000ff", name: "" } },
      { kind: "linear" } as const,
      ["rgba(0, 0, 255, 0.1)", "rgba(0, 0, 255, 1)"],
    ],
    [
      "two colours mix by density",
      { first: { hex: "#ffffff", name: "" }, second: { hex: "#000000", name: "" } },
      { kind: "linear" } as const,
      ["rgba(232, 232, 232, 1)", "rgba(23, 23, 23, 1)"],
    ],
  ])("stops of %s", (_l, pair, profile, colors) => {
    expect(gradientColorStops(pair, 0.2, 2, profile).map((s) => s.color)).toEqual(colors);
  });

  it.each([
    [{ kind: "wave", cycles: 3 } as const, 25],
    [{ kind: "wave", cycles: 1 } as const, 17],
    [{ kind: "convex" } as const, 17],
  ])("profile %j gives %i stops", (profile, n) => {
    expect(
      gradientColorStops({ first: { hex: "#000000", name: "" }, second: null }, 0.4, 2, profile),
    ).toHaveLength(n);
  });

  it("swatch CSS is the colour for plain objects and a gradient otherwise", () => {
    expect(objectSwatchCss(vectorObject("v", { color: "#123456" }))).toBe("#123456");
    expect(objectSwatchCss(gradient("g"))).toMatch(
      /^linear-gradient\(to right, rgba\(48, 50, 49, 1\) 0%/,
    );
  });

  it("farthest palette colour by redmean, skipping the same hex", () => {
    expect(farthestPaletteColor(PALETTE, "#303231")!.id).toBe("c");
    expect(farthestPaletteColor(PALETTE, "#E8D7B3")!.id).toBe("a");
    expect(farthestPaletteColor([PALETTE[0]!], "#303231")).toBeNull();
  });

  it("gradient axis spans the projected points, null when flat", () => {
    const axis = gradientAxis(
      [
        { x: 0, y: 0 },
        { x: 0, y: 10 },
      ],
      0,
    )!;
    expect(axis.from.y).toBeCloseTo(0);
    expect(axis.to.y).toBeCloseTo(10);
    expect(
      gradientAxis(
        [
          { x: 5, y: 0 },
          { x: -5, y: 0 },
        ],
        0,
      ),
    ).toBeNull();
  });
});
