// The tool rail in the built application at a laptop's 1280×720, used as a person would: variant
// menus by right click and by a held press, the slot memory, tooltips, the rail's actions, and
// "Use for new objects"; a view-only design on the rail's own page.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import {
  drawRectangle,
  launchAppBrowser,
  launchTestBrowser,
  openNewDesign,
  type AppBrowser,
} from "./harness";

const shot = (p: Page, name: string) =>
  process.env.SHOTS_DIR
    ? p.screenshot({ path: `${process.env.SHOTS_DIR}/${name}.png` })
    : undefined;
const railOf = (p: Page) => p.getByRole("toolbar", { name: "Tools" });
const slotOf = (p: Page, tool: string) => railOf(p).locator(`[data-tool="${tool}"]`);
const pressed = (p: Page, tool: string) => slotOf(p, tool).getAttribute("aria-pressed");

describe("in the application", () => {
  let app: AppBrowser;
  let page: Page;
  beforeAll(async () => {
    app = await launchAppBrowser({ width: 1280, height: 720 });
  });
  afterAll(async () => {
    await app?.close();
  });
  beforeEach(async () => {
    await page?.close();
    page = await openNewDesign(app);
  });

  const canvas = () => page.locator("[data-testid=design-canvas]");
  const rows = () => page.locator("[data-panel=layers] [data-layer-id]");

  test("right click on Select offers its variants; Lasso stays in the slot after the pen", async () => {
    const select = slotOf(page, "select");
    await select.click({ button: "right" });
    const menu = page.getByRole("menu", { name: "Select variants" });
    await menu.waitFor();
    expect(await menu.getByRole("menuitem").allTextContents()).toEqual([
      "SelectV",
      "LassoQ",
      "Select by colorC",
    ]);
    await shot(page, "rail-select-menu");
    await menu.getByRole("menuitem", { name: /^Lasso/ }).click();
    await menu.waitFor({ state: "detached" });
    expect(await select.getAttribute("aria-label")).toBe("Lasso");
    expect(await pressed(page, "select")).toBe("true");
    expect(await canvas().evaluate((el) => (el as HTMLElement).style.cursor)).toBe("crosshair");
    // The slot draws the lasso now.
    const lassoIcon = await select.locator("svg").innerHTML();
    await slotOf(page, "pen").click();
    expect(await pressed(page, "select")).toBe("false");
    expect(await select.locator("svg").innerHTML()).toBe(lassoIcon);
    await select.click();
    expect(await pressed(page, "select")).toBe("true");
    expect(await select.getAttribute("aria-label")).toBe("Lasso");
    expect(await canvas().evaluate((el) => (el as HTMLElement).style.cursor)).toBe("crosshair");
  });

  test("a mouse held on the shapes slot opens its variants; letting go switches nothing; Star draws a star", async () => {
    const shapes = slotOf(page, "shape_rect");
    const box = (await shapes.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    const menu = page.getByRole("menu", { name: "Rectangle variants" });
    await menu.waitFor();
    await page.mouse.up();
    await page.waitForTimeout(100);
    expect(await menu.isVisible()).toBe(true);
    expect(await pressed(page, "shape_rect")).toBe("false");
    await menu.getByRole("menuitem", { name: "Star" }).click();
    expect(await shapes.getAttribute("aria-label")).toBe("Star");
    const c = (await canvas().boundingBox())!;
    await page.mouse.move(c.x + c.width / 2, c.y + c.height / 2);
    await page.mouse.down();
    await page.mouse.move(c.x + c.width / 2 + 40, c.y + c.height / 2 - 50, { steps: 5 });
    await page.mouse.up();
    await expect.poll(() => rows().count()).toBe(1);
    expect(await rows().first().textContent()).toContain("Star");
  });

  test("a finger held on the ruler slot opens its variants without a tap", async () => {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 1 });
    const box = (await slotOf(page, "ruler").boundingBox())!;
    const point = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [point] });
    const menu = page.getByRole("menu", { name: "Ruler variants" });
    await menu.waitFor();
    await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    await page.waitForTimeout(150);
    expect(await menu.isVisible()).toBe(true);
    expect(await pressed(page, "ruler")).toBe("false");
    await menu.getByRole("menuitem", { name: "Ellipse guide" }).click();
    expect(await slotOf(page, "ruler").getAttribute("aria-label")).toBe("Ellipse guide");
    expect(await pressed(page, "ruler")).toBe("true");
  });

  test("tooltips name the live shortcut and the variants; none while the menu is open", async () => {
    await slotOf(page, "select").hover();
    const tip = page.getByRole("tooltip");
    await tip.waitFor();
    expect(await tip.innerText()).toBe(
      "Select (V)\nSelect, move and resize objects. Right-click for more tools.",
    );
    await shot(page, "rail-tooltip");
    await slotOf(page, "select").click({ button: "right" });
    await page.getByRole("menu").waitFor();
    await page.waitForTimeout(300);
    expect(await tip.count()).toBe(0);
    await page.keyboard.press("Escape");
    await page.locator("[data-action=add_shape]").hover();
    await expect
      .poll(() => tip.innerText())
      .toBe("Add shape\nPick a ready-made shape from the library.");
  });

  test("the rail fits a 720 px window: sections apart, every slot reachable by scrolling", async () => {
    const rail = railOf(page);
    const railBox = (await rail.boundingBox())!;
    expect(railBox.y + railBox.height).toBeLessThanOrEqual(720);
    expect(
      await rail
        .getByRole("group")
        .evaluateAll((gs) => gs.map((g) => g.getAttribute("aria-label"))),
    ).toEqual(["Utilities", "Editor", "Lettering", "Automation"]);
    await shot(page, "rail-720");
    const wand = slotOf(page, "magic_wand");
    await wand.scrollIntoViewIfNeeded();
    const w = (await wand.boundingBox())!;
    expect(w.y + w.height).toBeLessThanOrEqual(railBox.y + railBox.height);
    await wand.click();
    expect(await pressed(page, "magic_wand")).toBe("true");
    await shot(page, "rail-720-scrolled");
  });

  test("actions: Add shape opens the picker; Lettering says it is not available yet", async () => {
    await page.locator("[data-action=add_shape]").click();
    await page.getByRole("dialog", { name: "Add shape" }).waitFor();
    await page.keyboard.press("Escape");
    await page.locator("[data-action=lettering]").click();
    await page.getByText("This isn't available yet.").first().waitFor();
  });

  test("Use for new objects: a new rectangle takes the row spacing of the selected one", async () => {
    const spacing = () =>
      page.locator("[data-testid=essentials-bar]").getByLabel("Spacing", { exact: true });
    const first = await drawRectangle(page, -120);
    await slotOf(page, "select").click();
    await page.mouse.click(first.x, first.y);
    await spacing().fill("0.7");
    await spacing().press("Enter");
    await expect.poll(() => spacing().inputValue()).toBe("0.7");
    await page.keyboard.press("Control+k");
    await page
      .getByRole("combobox", { name: "Type a command" })
      .pressSequentially("Use for new objects");
    await page.keyboard.press("Enter");
    await page.getByText("New objects will use these settings.").first().waitFor();
    const second = await drawRectangle(page, 120);
    await expect.poll(() => rows().count()).toBe(2);
    await slotOf(page, "select").click();
    await page.mouse.click(second.x, second.y);
    await expect.poll(() => spacing().inputValue()).toBe("0.7");
  });
});

describe("on a design that can only be viewed", () => {
  test("only Select and Pan work; the pen and every action do nothing and say why", async () => {
    const browser = await launchTestBrowser("default");
    try {
      const page = await browser.open("tool-rail.html?readOnly=1");
      await page.setViewportSize({ width: 400, height: 720 });
      const active = page
        .getByRole("status", { name: "Active tool" })
        .or(page.getByLabel("Active tool"));
      // Greyed slots still take the click (a person may try); it must do nothing.
      await slotOf(page, "pen").click({ force: true });
      await page.locator("[data-action=import]").click({ force: true });
      expect(await active.textContent()).toBe("select");
      expect(
        await page.evaluate(
          () => (window as unknown as { railTest: { actions: string[] } }).railTest.actions,
        ),
      ).toEqual([]);
      await slotOf(page, "pan").click();
      expect(await active.textContent()).toBe("pan");
      await slotOf(page, "pen").hover();
      await expect
        .poll(() => page.getByRole("tooltip").innerText())
        .toBe("Pen (P)\nThis design is view-only: only Select and Pan work.");
      await slotOf(page, "shape_rect").click({ button: "right", force: true });
      const menu = page.getByRole("menu", { name: "Rectangle variants" });
      await menu.waitFor();
      const disabled = await menu
        .getByRole("menuitem")
        .evaluateAll((items) => items.map((i) => i.getAttribute("aria-disabled")));
      expect(disabled).toEqual(["true", "true", "true", "true"]);
      await shot(page, "rail-read-only-menu");
      await menu.getByRole("menuitem", { name: "Ellipse" }).click({ force: true });
      expect(await active.textContent()).toBe("pan");
      await page.keyboard.press("Escape");
      await slotOf(page, "select").click({ button: "right" });
      await page
        .getByRole("menu", { name: "Select variants" })
        .getByRole("menuitem", { name: /^Select/ })
        .first()
        .click();
      expect(await active.textContent()).toBe("select");
    } finally {
      await browser.close();
    }
  });
});
