import { describe, expect, it } from "vitest";
import { BUILT_IN_THEMES, resolveTheme, themeAfterDeleting } from "./builtInThemes";
import { BUILT_IN_THEME_IDS, THEME_TOKENS, isLightTheme, type CustomTheme } from "./themes";
import { relativeLuminance } from "../runtime/theme";

const contrast = (a: string, b: string) => {
  const [hi, lo] = [relativeLuminance(a), relativeLuminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
};

describe("built-in themes", () => {
  it("are the sixteen ids in picker order, each with every token as a colour", () => {
    expect(BUILT_IN_THEMES.map((t) => t.id)).toEqual([...BUILT_IN_THEME_IDS]);
    for (const t of BUILT_IN_THEMES) {
      expect(Object.keys(t.tokens).sort()).toEqual([...THEME_TOKENS].sort());
      for (const v of Object.values(t.tokens)) expect(v).toMatch(/^#[0-9a-f]{6}$/i);
      expect(t.light).toBe(isLightTheme(t.id));
      expect(t.nameKey).toBe(`theme.${t.id}`);
    }
  });

  it.each(BUILT_IN_THEMES.map((t) => [t.id, t] as const))("%s is readable", (_, t) => {
    const c = t.tokens;
    expect(contrast(c.textPrimary, c.panelBg)).toBeGreaterThanOrEqual(4.5);
    expect(contrast(c.textPrimary, c.canvasBg)).toBeGreaterThanOrEqual(4.5);
    expect(contrast(c.textSecondary, c.panelBg)).toBeGreaterThanOrEqual(3);
    expect(contrast(c.buttonFg, c.buttonBg)).toBeGreaterThanOrEqual(4.5);
    if (t.light) {
      expect([c.warningBg, c.warningFg, c.warningBorder]).toEqual(["#fff8e1", "#5b4500", "#f0c36d"]);
    } else {
      expect(c.warningBg).toBe("#3a2f15");
    }
  });

  it("keep the key colours of their table row", () => {
    const ocean = BUILT_IN_THEMES.find((t) => t.id === "ocean")!.tokens;
    expect([ocean.canvasBg, ocean.panelBg, ocean.textPrimary, ocean.accentBg, ocean.selectionBox]).toEqual([
      "#0d1520", "#111c28", "#c0d0e0", "#1565c0", "#4da8da",
    ]);
  });
});

describe("resolveTheme", () => {
  const custom: CustomTheme = { id: "mine", name: "Mine", base: "ocean", overrides: { panelBg: "#000000" } };
  const settings = { customThemes: [custom] };

  it.each([
    ["a built-in id", "sand", "sand", "#f8f6f0"],
    ["a custom id lays overrides over its base", "mine", "mine", "#000000"],
    ["an unknown id gives the default", "neon", "fennorbeck", "#F0F0EE"],
  ])("%s", (_, id, resolvedId, panelBg) => {
    const r = resolveTheme(id, settings);
    expect(r.id).toBe(resolvedId);
    expect(r.tokens.panelBg).toBe(panelBg);
  });

  it("a custom theme keeps its base's other tokens and name", () => {
    const r = resolveTheme("mine", settings);
    expect(r.name).toBe("Mine");
    expect(r.tokens.canvasBg).toBe("#0d1520");
  });

  it("deleting the active custom theme falls back to its base, other deletions keep the active one", () => {
    expect(themeAfterDeleting("mine", "mine", [custom])).toBe("ocean");
    expect(themeAfterDeleting("sky", "mine", [custom])).toBe("sky");
    expect(themeAfterDeleting("gone", "gone", [])).toBe("fennorbeck");
  });
});
