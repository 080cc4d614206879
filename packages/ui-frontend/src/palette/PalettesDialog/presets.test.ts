import i18next from "i18next";
import { describe, expect, it, vi } from "vitest";
import { configureTranslations } from "../../i18n/i18n";
import { DocumentStore } from "../../document/store";
import { designOf, stitchBlock, vectorObject } from "../../document/testFixtures";
import {
  applyPalettePreset,
  BUILTIN_PALETTES,
  loadOwnedThreads,
  parsePalettePreset,
  presetFileContent,
  presetFileName,
  presetProblemText,
  SUGGESTED_COLORS,
} from "./presets";

describe("palette presets", () => {
  it("built-in palettes and suggested colours are whole", () => {
    expect(BUILTIN_PALETTES.map((p) => p.colors.length)).toEqual([3, 5, 5, 5, 5, 6, 5]);
    expect(SUGGESTED_COLORS).toHaveLength(43);
    for (const c of [...SUGGESTED_COLORS, ...BUILTIN_PALETTES.flatMap((p) => p.colors)]) {
      expect(c.hex).toMatch(/^#[0-9a-f]{6}$/);
      expect(c.name).not.toBe("");
    }
    expect(BUILTIN_PALETTES[2]).toMatchObject({ name: "Earth & Autumn" });
  });

  it.each([
    ["{", "file is not valid JSON"],
    ["[1]", "expected a palette object"],
    ['{"name":"  ","colors":[]}', "missing a palette name"],
    ['{"name":"P","colors":[]}', "missing a non-empty colors list"],
    ['{"name":"P","colors":[{"hex":"#aabbcc"},7]}', "color 2 is not an object"],
    [
      '{"name":"P","colors":[{"hex":"#aabbcc"},{"hex":"#aabbcc"},{"hex":"#12345"}]}',
      "color 3 has an invalid hex",
    ],
  ])("refuses %s with %j, worded in the interface language", async (text, error) => {
    expect(parsePalettePreset(text)).toEqual({ ok: false, error });
    const tr = configureTranslations(i18next.createInstance());
    const say = (key: string, params?: Record<string, unknown>) => tr.t(key, params) as string;
    expect(presetProblemText(error, say)).toBe(error);
    await tr.changeLanguage("de");
    const german = presetProblemText(error, say);
    expect(german).not.toBe(error);
    expect(german).toContain(error.match(/\d+/)?.[0] ?? "");
  });

  it("passes a text that is no refusal through unchanged", () => {
    expect(presetProblemText("disk full", () => "translated")).toBe("disk full");
  });

  it("reads a preset, trimming hexes and naming unnamed colours by their hex", () => {
    expect(
      parsePalettePreset(
        '{"name":" Mine ","colors":[{"hex":" #AABBCC ","name":" "},{"hex":"#000000","name":"Ink"}]}',
      ),
    ).toEqual({
      ok: true,
      name: "Mine",
      colors: [
        { hex: "#aabbcc", name: "#aabbcc" },
        { hex: "#000000", name: "Ink" },
      ],
    });
  });

  it.each([
    ["My / Palette!", "My-Palette.json"],
    ["!!!", "palette.json"],
    ["  Ocean_2 - blue ", "Ocean_2---blue.json"],
    ["Été", "t.json"],
  ])("exports %j as %j", (name, file) => {
    expect(presetFileName(name)).toBe(file);
  });

  it("export content is the name and colours, indented by two", () => {
    expect(presetFileContent({ name: "P", colors: [{ hex: "#000000", name: "Ink" }] })).toBe(
      '{\n  "name": "P",\n  "colors": [\n    {\n      "name": "Ink",\n      "hex": "#000000"\n    }\n  ]\n}',
    );
  });
});

describe("applying a preset", () => {
  function setup(readOnly = false) {
    const genesis = designOf({
      palette: [
        { id: "a", hex: "#303231", name: "Charcoal" },
        { id: "b", hex: "#ae1725", name: "Cherry" },
        { id: "c", hex: "#e8d7b3", name: "Muslin" },
        { id: "d", hex: "#123456", name: "Blend" },
      ],
      vectors: [
        vectorObject("v", {
          color: "#303231",
          fillParams: { fillType: "tatami", tatamiGradient: true, tatamiBlendColor: "#123456" },
        }),
      ],
      blocks: [stitchBlock("k", [0, 0, 1], { color: "#AE1725" })],
    });
    const store = new DocumentStore({ genesis });
    const onReadOnlyAttempt = vi.fn();
    return {
      store,
      onReadOnlyAttempt,
      ctx: { store, isReadOnly: () => readOnly, onReadOnlyAttempt },
    };
  }

  it("keeps colours in use, adds only new hexes, makes the first current, in one undo step", () => {
    const { store, ctx } = setup();
    applyPalettePreset(ctx, BUILTIN_PALETTES[0]!);
    const s = store.getSnapshot();
    expect(s.palette.map((p) => `${p.hex} ${p.name}`)).toEqual([
      "#303231 Charcoal",
      "#ae1725 Cherry",
      "#123456 Blend",
      "#e8d7b3 Muslin",
    ]);
    expect(s.currentColor).toBe("#303231");
    expect(store.getUndoCursors()).toHaveLength(1);
    store.undo();
    expect(store.getSnapshot().palette.map((p) => p.id)).toEqual(["a", "b", "c", "d"]);
  });

  it("a read-only design shows the notice and keeps its palette", () => {
    const { store, ctx, onReadOnlyAttempt } = setup(true);
    applyPalettePreset(ctx, BUILTIN_PALETTES[1]!);
    expect(onReadOnlyAttempt).toHaveBeenCalledTimes(1);
    expect(store.getFullLog()).toHaveLength(0);
  });

  it("owned threads list every colour of every chart that loads, in chart order", async () => {
    const threads = await loadOwnedThreads(["a.json", "bad.json", "b.json"], async (file) => {
      if (file === "bad.json") throw new Error("404");
      return {
        brand: file,
        chart: "C",
        color_count: 1,
        weight: 40,
        colors: [
          { code: "1", name: "One", hex: "#000000", ...(file === "b.json" ? { weight: 30 } : {}) },
        ],
      };
    });
    expect(threads.map((t) => [t.brand, t.weight])).toEqual([
      ["a.json", 40],
      ["b.json", 30],
    ]);
    expect(await loadOwnedThreads([])).toEqual([]);
  });
});
