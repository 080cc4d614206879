// The global stylesheet in Chromium, read back as computed styles over real components.
import { mkdirSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import * as settingsThemes from "../../src/settings/themes";
import type { ThemeColors } from "../../src/runtime/theme";
import { launchTestBrowser, type TestBrowser } from "./harness";

let browser: TestBrowser;
const shots = process.env.STYLES_SCREENSHOTS;
if (shots) mkdirSync(shots, { recursive: true });

beforeAll(async () => {
  browser = await launchTestBrowser("default");
});
afterAll(async () => {
  await browser?.close();
});

async function open(query = "", width = 1600, height = 900): Promise<Page> {
  const page = await browser.open(`styles.html${query}`);
  await page.setViewportSize({ width, height });
  await page.waitForFunction(() => (window as unknown as { stylesReady?: boolean }).stylesReady === true);
  return page;
}

/** Any CSS colour text as the browser computes it ("rgb(…)"). */
function computedColor(page: Page, text: string): Promise<string> {
  return page.evaluate((t) => {
    const probe = document.createElement("i");
    probe.style.color = t;
    document.body.append(probe);
    const out = getComputedStyle(probe).color;
    probe.remove();
    return out;
  }, text);
}

function style(page: Page, selector: string, prop: string, pseudo?: string): Promise<string> {
  return page.evaluate(
    ([sel, p, ps]) => {
      const el = document.querySelector(sel);
      if (!el) throw new Error(`no element for ${sel}`);
      return getComputedStyle(el, ps || null).getPropertyValue(p);
    },
    [selector, prop, pseudo ?? ""] as const,
  );
}

const rootToken = (page: Page, name: string) =>
  page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);

// The three themes whose every token is fixed; the full table replaces them once it exists.
const STATED: Record<string, ThemeColors> = {
  dark: { canvasBg: "#1a1a1a", panelBg: "#252525", panelBorder: "#333333", toolbarBg: "#252525", textPrimary: "#dddddd", textSecondary: "#aaaaaa", textMuted: "#666666", hoverBg: "#333333", accentBg: "#1976d2", buttonBg: "#3a3a3a", buttonFg: "#dddddd", scrollTrack: "#1a1a1a", scrollThumb: "#555555", successBg: "#22c55e", successFg: "#3fb950", warningBg: "#3a2f15", warningFg: "#facc15", warningBorder: "#a16207", dangerBg: "#ef4444" },
  light: { canvasBg: "#f0f0f0", panelBg: "#ffffff", panelBorder: "#e0e0e0", toolbarBg: "#fafafa", textPrimary: "#222222", textSecondary: "#666666", textMuted: "#aaaaaa", hoverBg: "#eeeeee", accentBg: "#1976d2", buttonBg: "#e8e8e8", buttonFg: "#222222", scrollTrack: "#f0f0f0", scrollThumb: "#cccccc", successBg: "#43a047", successFg: "#2e7d32", warningBg: "#fff8e1", warningFg: "#5b4500", warningBorder: "#f0c36d", dangerBg: "#c62828" },
  fennorbeck: { canvasBg: "#F0F0EE", panelBg: "#F0F0EE", panelBorder: "#d0d0cd", toolbarBg: "#e8e8e5", textPrimary: "#303231", textSecondary: "#5a5b59", textMuted: "#9a9b99", hoverBg: "#e2e2df", accentBg: "#AE1725", buttonBg: "#dadad7", buttonFg: "#303231", scrollTrack: "#e8e8e5", scrollThumb: "#b0b0ad", successBg: "#2e7d56", successFg: "#1f5d3f", warningBg: "#fff8e1", warningFg: "#5b4500", warningBorder: "#f0c36d", dangerBg: "#AE1725" },
};

function builtInThemes(): [string, ThemeColors][] {
  const table = (settingsThemes as Record<string, unknown>).BUILT_IN_THEMES as
    | Record<string, ThemeColors & { id?: string }>
    | (ThemeColors & { id: string })[]
    | undefined;
  if (!table) return Object.entries(STATED);
  const list = Array.isArray(table) ? table.map((t) => [t.id, t] as [string, ThemeColors]) : Object.entries(table);
  expect(list.map(([id]) => id)).toEqual([...settingsThemes.BUILT_IN_THEME_IDS]);
  return list;
}

describe("before any theme", () => {
  test("the page has the dark defaults, and the soft mixes resolve to colours", async () => {
    const page = await open("?bare=1");
    const expected: [string, string][] = [
      ["--panel-bg", "#1f1f1f"],
      ["--panel-border", "#333"],
      ["--hover-bg", "#2e2e2e"],
      ["--accent-bg", "#1976d2"],
      ["--text-secondary", "#aaa"],
      ["--scroll-thumb", "#555"],
      ["--radius-md", "6px"],
      ["--space-5", "12px"],
    ];
    for (const [name, value] of expected) expect(await rootToken(page, name), name).toBe(value);
    expect(await style(page, "body", "background-color")).toBe("rgb(26, 26, 26)");
    expect(await style(page, "body", "color")).toBe("rgb(238, 238, 238)");
    expect(await style(page, "body", "min-width")).toBe("360px");
    expect(await style(page, "body", "font-feature-settings")).toBe('"cv11", "ss01", "ss03"');
    // 62 % of #1976d2 over #eee.
    const soft = await page.evaluate(() => {
      const probe = document.createElement("i");
      probe.style.color = "var(--on-accent-soft)";
      document.body.append(probe);
      return getComputedStyle(probe).color;
    });
    const [r, g, b] = (soft.match(/[\d.]+/g) ?? []).slice(-3).map(Number).map((v) => (v <= 1 ? v * 255 : v));
    const want = [106, 163, 221];
    [r, g, b].forEach((v, i) => expect(Math.abs(v - want[i])).toBeLessThanOrEqual(1));
    await page.close();
  });

  test("the bundled Inter face loads from the page's own assets", async () => {
    const page = await open("?view=controls");
    const loaded = await page.evaluate(async () => {
      await document.fonts.load("600 14px 'Inter Variable'");
      return document.fonts.check("600 14px 'Inter Variable'");
    });
    expect(loaded).toBe(true);
    const fonts = await page.evaluate(() =>
      performance
        .getEntriesByType("resource")
        .map((e) => new URL(e.name))
        .filter((u) => u.pathname.endsWith(".woff2"))
        .map((u) => u.host),
    );
    expect(fonts.length).toBeGreaterThan(0);
    expect(new Set(fonts).size).toBe(1);
    expect(fonts[0]).toMatch(/^127\.0\.0\.1:/);
    await page.close();
  });
});

describe("themes", () => {
  test("each built-in theme paints the body, buttons, header and text with its colours", async () => {
    const page = await open("", 1600, 900);
    for (const [id, theme] of builtInThemes()) {
      await page.evaluate((t) => (window as unknown as { stylesTest: { applyTheme(t: unknown): void } }).stylesTest.applyTheme(t), theme);
      // Controls ease into the new colours; read them once they are there.
      await page.evaluate(() => Promise.all(document.getAnimations().filter((a) => a instanceof CSSTransition).map((a) => a.finished.catch(() => {}))));
      const want = {
        body: await computedColor(page, theme.canvasBg),
        button: await computedColor(page, theme.buttonBg!),
        header: await computedColor(page, theme.toolbarBg),
        text: await computedColor(page, theme.textPrimary),
      };
      const got = {
        body: await style(page, "body", "background-color"),
        button: await style(page, ".ins-section .btn--sm:not(.btn--primary, .btn--danger)", "background-color"),
        header: await style(page, ".header-bar", "background-color"),
        text: await style(page, "body", "color"),
      };
      expect(got, id).toEqual(want);
      if (shots) await page.screenshot({ path: `${shots}/theme-${id}.png` });
    }
    await page.close();
  });

  test("a custom theme's overrides apply only when they are plain colours", async () => {
    const page = await open("?bare=1");
    const base = STATED.dark;
    await page.evaluate(
      ([t, o]) => (window as unknown as { stylesTest: { applyTheme(t: unknown, o: unknown): void } }).stylesTest.applyTheme(t, o),
      [base, { panelBg: "url(https://example.com/x.png)", accentBg: "var(--text-muted)", hoverBg: "color-mix(in srgb, var(--x) 50%, red)", toolbarBg: "nonsense", textPrimary: "#ff0000", canvasBg: "rgb(1 2 3)" }] as const,
    );
    expect(await rootToken(page, "--panel-bg")).toBe(base.panelBg);
    expect(await rootToken(page, "--accent-bg")).toBe(base.accentBg);
    expect(await rootToken(page, "--hover-bg")).toBe(base.hoverBg);
    expect(await rootToken(page, "--toolbar-bg")).toBe(base.toolbarBg);
    expect(await rootToken(page, "--text-primary")).toBe("#ff0000");
    expect(await style(page, "body", "background-color")).toBe("rgb(1, 2, 3)");
    await page.close();
  });
});

describe("interaction states", () => {
  test("keyboard focus draws a 2px accent ring offset by 1px", async () => {
    const page = await open("?view=controls");
    await page.keyboard.press("Tab");
    const ring = await page.evaluate(() => {
      const el = document.activeElement!;
      const s = getComputedStyle(el);
      return { tag: el.tagName, style: s.outlineStyle, width: s.outlineWidth, color: s.outlineColor, offset: s.outlineOffset };
    });
    expect(ring).toEqual({ tag: "BUTTON", style: "solid", width: "2px", color: "rgb(25, 118, 210)", offset: "1px" });
    await page.close();
  });

  test("text in fields can be selected, the rest of the interface cannot", async () => {
    const page = await open("?view=controls");
    expect(await style(page, "body", "user-select")).toBe("none");
    expect(await style(page, ".btn", "user-select")).toBe("none");
    expect(await style(page, "input.input", "user-select")).toBe("text");
    expect(await style(page, "textarea", "user-select")).toBe("text");
    await page.close();
  });

  test("plain buttons are never transparent before a theme loads", async () => {
    const page = await open("?view=controls");
    expect(await style(page, '[data-variant="plain"]', "background-color")).toBe("rgb(31, 31, 31)");
    expect(await style(page, '[data-variant="danger"]', "color")).toBe("rgb(255, 255, 255)");
    await page.close();
  });
});

describe("reduced motion", () => {
  test("transitions end at once, the spinner turns slowly and the notice still leaves on time", async () => {
    const page = await open();
    await page.emulateMedia({ reducedMotion: "reduce" });
    const seconds = (v: string) => Math.max(...v.split(",").map((s) => parseFloat(s) * (s.trim().endsWith("ms") ? 1e-3 : 1)));
    expect(seconds(await style(page, ".header-bar__btn", "transition-duration"))).toBeLessThanOrEqual(1e-6);
    expect(seconds(await style(page, ".autosave-chip__dot", "animation-duration"))).toBeLessThanOrEqual(1e-6);
    expect(await style(page, ".fk-spinner", "animation-duration")).toBe("1.6s");
    expect(await style(page, ".fk-spinner", "animation-iteration-count")).toBe("infinite");

    await page.evaluate(() => (window as unknown as { stylesTest: { showNotice(t: string): void } }).stylesTest.showNotice("Too small to fill"));
    const notice = page.locator(".canvas-notice");
    await notice.waitFor();
    // Entered at once rather than left invisible by a cut animation.
    await page.waitForTimeout(100);
    expect(Number(await style(page, ".canvas-notice", "opacity"))).toBe(1);
    await page.waitForTimeout(1000);
    expect(await notice.count()).toBe(1);
    await notice.waitFor({ state: "detached", timeout: 6000 });
    await page.close();
  });
});

describe("touch", () => {
  test("tool slots and menu items are finger-sized under a coarse pointer", async () => {
    const page = await open();
    expect(await page.locator(".tool-palette__slot").first().evaluate((e) => e.getBoundingClientRect().height)).toBeLessThan(44);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
    expect(await page.evaluate(() => matchMedia("(pointer: coarse)").matches)).toBe(true);
    const slot = await page.locator(".tool-palette__slot").first().evaluate((e) => e.getBoundingClientRect());
    expect(slot.width).toBeGreaterThanOrEqual(44);
    expect(slot.height).toBeGreaterThanOrEqual(44);
    await page.evaluate(() => (window as unknown as { stylesTest: { openMenu(): void } }).stylesTest.openMenu());
    const item = await page.locator(".dropdown-menu__item").first().evaluate((e) => ({ h: e.getBoundingClientRect().height, pad: getComputedStyle(e).paddingTop }));
    expect(item.h).toBeGreaterThanOrEqual(44);
    expect(item.pad).toBe("12px");
    await page.close();
  });

  test("the touch layout gives 44px tactile controls and 52px steppers", async () => {
    const page = await open();
    await page.evaluate(() => (window as unknown as { stylesTest: { setTouch(on: boolean): void } }).stylesTest.setTouch(true));
    await page.waitForSelector('[data-form-factor="touch"]');
    for (const sel of [".tool-palette__slot", ".zoom-btn"]) {
      const box = await page.locator(sel).first().evaluate((e) => e.getBoundingClientRect());
      expect([box.width, box.height], sel).toEqual([44, 44]);
    }
    expect(await page.locator(".inline-num__spin").first().evaluate((e) => e.getBoundingClientRect().width)).toBe(52);
    await page.close();
  });
});

describe("breakpoints", () => {
  const labelShown = (page: Page) =>
    page.locator(".header-bar__btn--file .header-bar__label").first().evaluate((e) => getComputedStyle(e).display !== "none");

  test("header labels hide below 1500px unless a tutorial runs; the menu turns compact below 1240px", async () => {
    const page = await open("", 1500);
    expect(await labelShown(page)).toBe(true);
    await page.setViewportSize({ width: 1499, height: 900 });
    expect(await labelShown(page)).toBe(false);
    await page.evaluate(() => (window as unknown as { stylesTest: { setTutorial(on: boolean): void } }).stylesTest.setTutorial(true));
    await expect.poll(() => labelShown(page)).toBe(true);

    const compact = async () => ({
      bar: (await style(page, ".main-menu__bar", "display")) !== "none",
      button: (await style(page, ".main-menu__compact", "display")) !== "none",
    });
    await page.setViewportSize({ width: 1240, height: 900 });
    expect(await compact()).toEqual({ bar: true, button: false });
    await page.setViewportSize({ width: 1239, height: 900 });
    expect(await compact()).toEqual({ bar: false, button: true });
    await page.close();
  });
});

describe("dock", () => {
  test("the locked canvas group shows no tabs, the others a 32px strip with an accent bar on the active group", async () => {
    const page = await open();
    await page.waitForSelector(".dv-groupview");
    const groups = await page.evaluate(() =>
      [...document.querySelectorAll(".dv-groupview")].map((g) => {
        const strip = g.querySelector(":scope > .dv-tabs-and-actions-container")!;
        const active = g.querySelector(".dv-tab.dv-active-tab");
        return {
          locked: g.classList.contains("dv-locked-groupview"),
          activeGroup: g.classList.contains("dv-active-group"),
          stripShown: getComputedStyle(strip).display !== "none",
          stripHeight: strip.getBoundingClientRect().height,
          bar: active ? getComputedStyle(active, "::before").backgroundColor : null,
          tabFont: active ? getComputedStyle(active).fontSize : null,
        };
      }),
    );
    const locked = groups.filter((g) => g.locked);
    expect(locked).toHaveLength(1);
    expect(locked[0].stripShown).toBe(false);
    const others = groups.filter((g) => !g.locked);
    expect(others.length).toBeGreaterThan(0);
    for (const g of others) {
      expect(g.stripShown).toBe(true);
      expect(g.stripHeight).toBe(32);
      expect(g.tabFont).toBe("13px");
    }
    // Clicking into a side panel makes its group the active one.
    await page.locator(".dv-tab", { hasText: "Properties" }).click();
    const bars = await page.evaluate(() =>
      [...document.querySelectorAll(".dv-groupview:not(.dv-locked-groupview)")].map((g) => ({
        active: g.classList.contains("dv-active-group"),
        bar: getComputedStyle(g.querySelector(".dv-tab.dv-active-tab")!, "::before").backgroundColor,
      })),
    );
    expect(bars.find((b) => b.active)?.bar).toBe("rgb(25, 118, 210)");
    for (const b of bars.filter((b) => !b.active)) expect(b.bar).toBe("rgb(51, 51, 51)");
    // With a panel closed, the other groups offer to add it back.
    await page.getByRole("button", { name: "Close Chat" }).click();
    const add = await page.locator(".dv-fk-add-panel").first().evaluate((e) => ({ w: e.getBoundingClientRect().width, font: getComputedStyle(e).fontSize }));
    expect(add).toEqual({ w: 24, font: "16px" });
    await page.close();
  });
});
