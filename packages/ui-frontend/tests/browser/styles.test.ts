// The global stylesheet in Chromium, read back as computed styles over real components.
import { mkdirSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { BUILT_IN_THEMES } from "../../src/settings/builtInThemes";
import { BUILT_IN_THEME_IDS } from "../../src/settings/themes";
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

function builtInThemes(): [string, ThemeColors][] {
  const list = BUILT_IN_THEMES.map((t) => [t.id, t.tokens] as [string, ThemeColors]);
  expect(list.map(([id]) => id)).toEqual([...BUILT_IN_THEME_IDS]);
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

  test.each([
    ["en", ["PingFang SC", "PingFang TC"]],
    ["zh-Hans", ["PingFang SC", "PingFang TC"]],
    ["zh-Hant", ["PingFang TC", "PingFang SC"]],
    ["zh-TW", ["PingFang TC", "PingFang SC"]],
    ["zh-HK", ["PingFang TC", "PingFang SC"]],
    ["ja", ["Hiragino Sans", "Noto Sans JP", "PingFang SC"]],
  ])("with the page in %s the body faces come in the order %j", async (lang, order) => {
    const page = await open("?bare=1");
    const family = await page.evaluate((l) => {
      document.documentElement.lang = l;
      return getComputedStyle(document.body).fontFamily;
    }, lang);
    expect(family.startsWith('"Inter Variable", Inter')).toBe(true);
    const at = order.map((f) => family.indexOf(f));
    expect(at.every((i) => i > 0)).toBe(true);
    expect([...at].sort((x, y) => x - y)).toEqual(at);
    if (lang !== "ja") expect(family).not.toContain("Hiragino");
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
    const base = BUILT_IN_THEMES.find((t) => t.id === "dark")!.tokens;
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
  test("transitions and the save dot end at once, and the notice still leaves on time", async () => {
    const page = await open();
    await page.emulateMedia({ reducedMotion: "reduce" });
    const seconds = (v: string) => Math.max(...v.split(",").map((s) => parseFloat(s) * (s.trim().endsWith("ms") ? 1e-3 : 1)));
    expect(seconds(await style(page, ".header-bar__btn", "transition-duration"))).toBeLessThanOrEqual(1e-6);
    expect(seconds(await style(page, ".autosave-chip__dot", "animation-duration"))).toBeLessThanOrEqual(1e-6);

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
  test("menu items are finger-sized under a coarse pointer", async () => {
    const page = await open();
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
    expect(await page.evaluate(() => matchMedia("(pointer: coarse)").matches)).toBe(true);
    await page.evaluate(() => (window as unknown as { stylesTest: { openMenu(): void } }).stylesTest.openMenu());
    const item = await page.locator(".dropdown-menu__item").first().evaluate((e) => ({ h: e.getBoundingClientRect().height, pad: getComputedStyle(e).paddingTop }));
    expect(item.h).toBeGreaterThanOrEqual(44);
    expect(item.pad).toBe("12px");
    await page.close();
  });

  test("the touch layout gives 52px steppers", async () => {
    const page = await open();
    await page.evaluate(() => (window as unknown as { stylesTest: { setTouch(on: boolean): void } }).stylesTest.setTouch(true));
    await page.waitForSelector('[data-form-factor="touch"]');
    expect(await page.locator(".inline-num__spin").first().evaluate((e) => e.getBoundingClientRect().width)).toBe(52);
    await page.close();
  });
});

describe("breakpoints", () => {
  test("the in-app menu turns compact below 1240px", async () => {
    const page = await open("", 1500);
    const compact = async () => ({
      bar: (await style(page, ".main-menu__label", "display")) !== "none",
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

describe("families", () => {
  const families = (width = 1200) => open("?view=families", width);

  test("the player's dock slides up in .16s above the canvas", async () => {
    const page = await families();
    expect(await style(page, ".stitch-animator-dock", "animation-name")).toBe("stitch-animator-slide-up");
    expect(await style(page, ".stitch-animator-dock", "animation-duration")).toBe("0.16s");
    expect(await style(page, ".stitch-animator-dock", "z-index")).toBe("5");
    if (shots) await page.screenshot({ path: `${shots}/families.png`, fullPage: true });
    await page.close();
  });
});
