// Rules of the stylesheet that can be read off its text.
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { filesUnder } from "../../scripts/styleLint";
import { isPlainColor, withColorOverrides, type ColorCheck } from "./themeColors";

const here = path.dirname(fileURLToPath(import.meta.url));
const src = path.resolve(here, "..");

const stripComments = (css: string) => css.replace(/\/\*[\s\S]*?\*\//g, "");

/** The sheet as the entry loads it: index.css with its local imports inlined in order. */
function loadSheet(file = path.join(here, "index.css")): string {
  const text = readFileSync(file, "utf8");
  return text.replace(/@import\s+"(\.[^"]+)";/g, (_, rel: string) => loadSheet(path.resolve(path.dirname(file), rel)));
}

const sheet = stripComments(loadSheet());
const tokens = stripComments(readFileSync(path.join(here, "tokens.css"), "utf8"));
const componentSources = filesUnder(src, /\.tsx?$/).map((f) => readFileSync(f, "utf8"));

// Tokens only the run-time theme writes: every use needs a fallback.
const THEME_ONLY = [
  "--button-bg",
  "--button-fg",
  "--canvas-bg",
  "--danger-bg",
  "--danger-fg",
  "--success-bg",
  "--success-fg",
  "--warning-bg",
  "--warning-fg",
  "--warning-border",
];

interface VarUse {
  name: string;
  fallback: boolean;
}

function varUses(text: string): VarUse[] {
  return [...text.matchAll(/var\(\s*(--[\w-]+)\s*([,)])/g)].map((m) => ({ name: m[1], fallback: m[2] === "," }));
}

const defined = new Set([...sheet.matchAll(/(--[\w-]+)\s*:/g)].map((m) => m[1]));

/** The body of the first block that follows `head`, braces balanced. */
function blockAfter(text: string, head: string): string {
  const at = text.indexOf(head);
  expect(at, `${head} is missing`).toBeGreaterThanOrEqual(0);
  const open = text.indexOf("{", at);
  let depth = 0;
  for (let i = open; i < text.length; i++) {
    if (text[i] === "{") depth++;
    else if (text[i] === "}" && --depth === 0) return text.slice(open + 1, i);
  }
  throw new Error(`unbalanced block after ${head}`);
}

describe("custom properties", () => {
  it("every property the sheet and the components read is defined, or read with a fallback", () => {
    const undefinedUses = [sheet, ...componentSources]
      .flatMap(varUses)
      .filter((u) => !u.fallback && !defined.has(u.name))
      .map((u) => u.name);
    expect([...new Set(undefinedUses)]).toEqual([]);
  });

  it("tokens only a theme writes are never defined by the sheet and always read with a fallback", () => {
    for (const name of THEME_ONLY) expect(defined.has(name), name).toBe(false);
    const bare = varUses(sheet).filter((u) => THEME_ONLY.includes(u.name) && !u.fallback);
    expect(bare).toEqual([]);
  });

  it("before a theme loads, theme-only tokens fall back to a token, not to a colour of one theme", () => {
    // A literal such as white paints light buttons under the dark default text.
    // tokens.css itself holds the stated literal fallbacks of the soft text mixes.
    const rules = sheet.replace(tokens, "");
    expect(rules.length).toBeLessThan(sheet.length);
    const literal = [rules, ...componentSources].flatMap((text) =>
      [...text.matchAll(/var\(\s*(--[\w-]+)\s*,\s*([^)]*)/g)]
        .filter((m) => THEME_ONLY.includes(m[1]) && !m[2].startsWith("var("))
        .map((m) => `${m[1]}, ${m[2]}`),
    );
    expect(literal).toEqual([]);
  });

  it.each([
    ["--panel-bg", "#1f1f1f"],
    ["--panel-border", "#333"],
    ["--toolbar-bg", "#1f1f1f"],
    ["--hover-bg", "#2e2e2e"],
    ["--accent-bg", "#1976d2"],
    ["--text-primary", "#eee"],
    ["--text-secondary", "#aaa"],
    ["--text-muted", "#777"],
    ["--scroll-thumb-hover", "#777"],
    ["--surface-fg", "#eee"],
    ["--radius-lg", "10px"],
    ["--transition-default", ".15s ease"],
    ["--ease-bounce", "cubic-bezier(.34, 1.56, .64, 1)"],
    ["--space-6", "16px"],
    ["--font-size-base", "14px"],
  ])("the root defines %s as %s", (name, value) => {
    expect(blockAfter(tokens, ":root")).toMatch(new RegExp(`${name}:\\s*${value.replace(/[.()]/g, "\\$&")};`));
  });

  it("soft text colours mix 62 % of their colour, with fallbacks, into the primary text", () => {
    const root = blockAfter(tokens, ":root");
    for (const [name, source, fallback] of [
      ["--on-accent-soft", "--accent-bg", "#1976d2"],
      ["--on-danger-soft", "--danger-bg", "#c62828"],
      ["--on-success-soft", "--success-bg", "#43a047"],
    ]) {
      expect(root).toContain(`${name}: color-mix(in srgb, var(${source}, ${fallback}) 62%, var(--text-primary, #eee));`);
    }
  });
});

describe("stacking", () => {
  const LAYERS: [string, number][] = [
    ["--z-detail", 1],
    ["--z-detail-3", 3],
    ["--z-stitch-animator", 5],
    ["--z-palette-menu", 20],
    ["--z-touch-keys", 40],
    ["--z-canvas-notice", 45],
    ["--z-touch-sheet", 45],
    ["--z-tutorial-guide", 50],
    ["--z-dock-overlay", 999],
    ["--z-underlay-pop", 1000],
    ["--z-welcome", 1050],
    ["--z-intro", 1200],
    ["--z-tutorial-card", 1300],
    ["--z-walkthrough-trail", 1999],
    ["--z-walkthrough", 2000],
    ["--z-walkthrough-bar", 2001],
    ["--z-tutorial-diamond", 2003],
  ];

  it("names each layer at its height, in rising order", () => {
    const root = blockAfter(tokens, ":root");
    const found = LAYERS.map(([name]) => Number(new RegExp(`${name}:\\s*(\\d+);`).exec(root)?.[1]));
    expect(found).toEqual(LAYERS.map(([, z]) => z));
  });

  it("every z-index in the sheet goes through a named layer", () => {
    const literal = [...sheet.matchAll(/z-index:\s*([^;]+);/g)].map((m) => m[1].trim()).filter((v) => !/^var\(--z-[\w-]+\)$/.test(v));
    expect(literal).toEqual([]);
    expect(blockAfter(sheet, ".dv-theme-fennorbeck.dv-theme-fennorbeck")).toContain("--dv-overlay-z-index: var(--z-dock-overlay);");
  });
});

describe("motion", () => {
  const reduced = blockAfter(sheet, "@media (prefers-reduced-motion: reduce)");

  it("reduced motion finishes every animation and transition at once instead of removing it", () => {
    const all = blockAfter(reduced, "*::after");
    expect(all).toMatch(/animation-duration:\s*\.001ms !important/);
    expect(all).toMatch(/animation-iteration-count:\s*1 !important/);
    expect(all).toMatch(/transition-duration:\s*\.001ms !important/);
    // Components wait for animationend; a removed animation never sends it.
    expect(sheet).not.toMatch(/animation(?:-name)?:\s*none/);
  });

  it("every animation names keyframes the sheet defines, and every keyframe is animated with", () => {
    const keyframes = new Set([...sheet.matchAll(/@keyframes\s+([\w-]+)/g)].map((m) => m[1]));
    const used = [...sheet.matchAll(/animation:\s*([^;]+);/g)]
      .flatMap((m) => m[1].split(","))
      .map((part) => part.trim().split(/\s+/)[0]);
    for (const name of used) expect(keyframes, name).toContain(name);
    // Keyframes nothing animates with are rules without markup.
    for (const name of keyframes) expect(used, name).toContain(name);
  });

  it("a canvas notice leaves exactly when the component removes it", async () => {
    const { CANVAS_NOTICE_MS } = await import("../ui/dialogs/CanvasNotice");
    const notice = blockAfter(sheet, ".canvas-notice {");
    const out = /fk-canvas-notice-out\s+([\d.]+)s\s+([\d.]+)s/.exec(notice);
    expect(out).not.toBeNull();
    expect((Number(out![1]) + Number(out![2])) * 1000).toBe(CANVAS_NOTICE_MS);
  });
});

describe("classes other components use as they are", () => {
  it.each([
    "btn",
    "btn--primary",
    "btn--danger",
    "btn--sm",
    "icon-seg__btn",
    "is-active",
    "ins-select",
    "ins-section",
    "ins-row",
    "ins-lab",
    "ins-val",
    "ins-num",
    "inline-num",
  ])("%s has rules", (cls) => {
    expect(sheet).toMatch(new RegExp(`\\.${cls}(?![\\w-])`));
  });

  it("every button variant sets only the three local colours, never the painted ones", () => {
    for (const variant of ["primary", "danger", "outline", "active"]) {
      const body = blockAfter(sheet, `.btn--${variant}`);
      expect(body, variant).not.toMatch(/(?:^|[;\s])(?:background|color|border)(?:-color)?\s*:/);
    }
  });
});

describe("theme colour texts", () => {
  // A browser would accept anything here; the text checks alone must stop the rest.
  const everything: ColorCheck = () => true;

  it.each([
    ["#1976d2", true],
    ["  #AE1725 ", true],
    ["rebeccapurple", true],
    ["rgb(10 20 30 / 50%)", true],
    ["var(--accent-bg)", false],
    ["VAR( --x )", false],
    ["url(https://example.com/x.png)", false],
    ["color-mix(in srgb, var(--a) 50%, red)", false],
    ["red; background: url(x)", false],
    ["red}body{display:none", false],
    ["env(safe-area-inset-top)", false],
    ["", false],
    ["#" + "a".repeat(200), false],
  ])("%j is a plain colour: %s", (value, ok) => {
    expect(isPlainColor(value, everything)).toBe(ok);
  });

  it("defers to the colour parser for the rest", () => {
    expect(isPlainColor("notacolour", () => false)).toBe(false);
    expect(isPlainColor(42 as unknown as string)).toBe(false);
    // Without CSS.supports the plain forms still pass and functions other than colours do not.
    expect(isPlainColor("#abc")).toBe(true);
    expect(isPlainColor("expression(alert(1))")).toBe(false);
  });

  it("an override that is not a plain colour keeps the base theme's colour", () => {
    const base = { panelBg: "#252525", accentBg: "#1976d2", textPrimary: "#dddddd", selectionBoxSubtract: "#ff6b6b" };
    const merged = withColorOverrides(
      base,
      { panelBg: "url(evil.png)", accentBg: " #ff0000 ", textPrimary: "var(--x)", selectionBoxSubtract: "#000000" },
      everything,
    );
    expect(merged).toEqual({ panelBg: "#252525", accentBg: "#ff0000", textPrimary: "#dddddd", selectionBoxSubtract: "#ff6b6b" });
    expect(base.accentBg).toBe("#1976d2");
  });
});
