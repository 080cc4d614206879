// Keyboard shortcuts, the menu bar, context menus and the bars, driven as a person would.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, expect, test } from "vitest";
import { launchTestBrowser, type TestBrowser } from "./harness";

type Win = {
  commandsTest: {
    store: { getSnapshot(): { vectorObjects: { id: string; visible: boolean }[]; stitchOrder: string[] } };
    editor(): { getViewportState(): { zoom: number; centerX: number; centerY: number; width: number; height: number } } | null;
    selection(): string[];
    tool(): string;
    editMode(): { kind: string } | null;
    setSelection(ids: string[]): void;
  };
};

let browser: TestBrowser;
let page: Page;

const snapshot = (p: Page) => p.evaluate(() => (window as unknown as Win).commandsTest.store.getSnapshot());
const objectCount = async (p: Page) => (await snapshot(p)).vectorObjects.length;
const selection = (p: Page) => p.evaluate(() => (window as unknown as Win).commandsTest.selection());
const tool = (p: Page) => p.evaluate(() => (window as unknown as Win).commandsTest.tool());
const canvas = (p: Page) => p.locator("[data-testid=design-canvas]");

async function screenOf(p: Page, x: number, y: number) {
  const box = (await canvas(p).boundingBox())!;
  const v = await p.evaluate(() => (window as unknown as Win).commandsTest.editor()!.getViewportState());
  return { x: box.x + (x - v.centerX) * v.zoom + v.width / 2, y: box.y - (y - v.centerY) * v.zoom + v.height / 2 };
}

async function drag(p: Page, from: { x: number; y: number }, to: { x: number; y: number }) {
  await p.mouse.move(from.x, from.y);
  await p.mouse.down();
  await p.mouse.move(to.x, to.y, { steps: 6 });
  await p.mouse.up();
}

/** Draws a rectangle with the default profile's key for it (M). */
async function drawRect(p: Page, x0: number, y0: number, x1: number, y1: number) {
  await p.keyboard.press("m");
  expect(await tool(p)).toBe("shape_rect");
  await drag(p, await screenOf(p, x0, y0), await screenOf(p, x1, y1));
}

beforeAll(async () => {
  browser = await launchTestBrowser("default");
});
afterAll(async () => {
  await browser?.close();
});
beforeEach(async () => {
  await page?.close();
  page = await browser.open("commands.html");
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await page.waitForFunction(() => "commandsTest" in window && !!(window as unknown as Win).commandsTest.editor());
  await canvas(page).click({ position: { x: 5, y: 5 } });
});

test("tool keys, undo and redo, select all and delete", async () => {
  await page.keyboard.press("p");
  expect(await tool(page)).toBe("pen");
  await page.keyboard.press("v");
  expect(await tool(page)).toBe("select");
  await drawRect(page, -20, 20, 0, 0);
  await drawRect(page, 10, 20, 30, 0);
  expect(await objectCount(page)).toBe(2);
  await page.keyboard.press("Control+z");
  expect(await objectCount(page)).toBe(1);
  await page.keyboard.press("Control+Shift+z");
  expect(await objectCount(page)).toBe(2);
  await page.keyboard.press("Control+a");
  expect((await selection(page)).length).toBe(2);
  await page.keyboard.press("Delete");
  expect(await objectCount(page)).toBe(0);
});

test("Space shows the pan cursor while held; a tool letter in a text field switches nothing", async () => {
  await page.keyboard.down(" ");
  await expect.poll(() => canvas(page).evaluate((c) => (c as HTMLElement).style.cursor)).toBe("grab");
  expect(await tool(page)).toBe("pan");
  await page.keyboard.up(" ");
  expect(await tool(page)).toBe("select");
  await page.getByLabel("Design name").click();
  await page.keyboard.type("peter");
  expect(await tool(page)).toBe("select");
  await expect.poll(() => page.getByLabel("Design name").inputValue()).toBe("peter");
});

test("Shift+2 zooms to the selection", async () => {
  await drawRect(page, -5, 5, 5, -5);
  const before = await page.evaluate(() => (window as unknown as Win).commandsTest.editor()!.getViewportState().zoom);
  await page.keyboard.press("Shift+Digit2");
  const after = await page.evaluate(() => (window as unknown as Win).commandsTest.editor()!.getViewportState().zoom);
  expect(after).toBeGreaterThan(before * 2);
});

test("the web File menu by mouse and by keyboard", async () => {
  await page.getByRole("menuitem", { name: "File" }).click();
  const file = page.getByRole("menu", { name: "File menu" });
  await expect.poll(() => file.count()).toBe(1);
  await expect.poll(() => file.getByRole("menuitem", { name: /Download \(\.vemb\)/ }).count()).toBe(1);
  expect(await file.getByRole("menuitem", { name: /^Save to Cloud/ }).count()).toBe(1);
  await page.keyboard.press("ArrowRight");
  await expect.poll(() => page.getByRole("menu", { name: "Edit menu" }).count()).toBe(1);
  await page.keyboard.press("Escape");
  await expect.poll(() => page.getByRole("menu").count()).toBe(0);
  await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe("Edit");
  // Choosing an item runs it: Select all on an empty design selects nothing but closes the menu.
  await page.keyboard.press("Enter");
  await page.getByRole("menu", { name: "Edit menu" }).getByRole("menuitem", { name: /Select all/ }).click();
  await expect.poll(() => page.getByRole("menu").count()).toBe(0);
});

test("right clicks: empty canvas, an unselected object, one of several selected", async () => {
  await drawRect(page, -20, 20, 0, 0);
  await drawRect(page, 10, 20, 30, 0);
  const [a, b] = (await snapshot(page)).vectorObjects.map((v) => v.id);
  await page.evaluate(() => (window as unknown as Win).commandsTest.setSelection([]));
  await canvas(page).click({ button: "right", position: { x: 20, y: 20 } });
  const menu = page.getByRole("menu", { name: "Context menu" });
  await expect.poll(() => menu.count()).toBe(1);
  const names = await menu.getByRole("menuitem").allTextContents();
  expect(names.map((n) => n.replace(/Ctrl.*$/, ""))).toEqual([
    "Undo", "Redo", "Paste", "Select all",
    "Import design (.vemb)…", "Import SVG / PDF…", "Import embroidery…", "Import reference image…", "Auto-digitize…", "Advanced auto-digitize…",
  ]);
  expect(await menu.getByRole("menuitem", { name: /^Paste/ }).getAttribute("aria-disabled")).toBe("true");
  await page.keyboard.press("Escape");
  // An unselected object becomes the selection.
  const pa = await screenOf(page, -10, 10);
  await page.mouse.click(pa.x, pa.y, { button: "right" });
  await expect.poll(() => selection(page)).toEqual([a]);
  await expect.poll(() => menu.getByRole("menuitem", { name: /^Cut/ }).count()).toBe(1);
  expect(await menu.getByRole("menuitem", { name: /^Union/ }).getAttribute("aria-disabled")).toBe("true");
  await page.keyboard.press("Escape");
  // One of several selected keeps them all.
  await page.evaluate((ids) => (window as unknown as Win).commandsTest.setSelection(ids), [a, b]);
  const pb = await screenOf(page, 20, 10);
  await page.mouse.click(pb.x, pb.y, { button: "right" });
  await expect.poll(() => menu.getByRole("menuitem", { name: /^Union/ }).getAttribute("aria-disabled")).toBe(null);
  expect((await selection(page)).sort()).toEqual([a, b].sort());
});

test("the floating action bar and its order popover; node editing shows the edit-mode bar", async () => {
  await drawRect(page, -20, 20, 0, 0);
  await drawRect(page, 10, 20, 30, 0);
  const [a, b] = (await snapshot(page)).vectorObjects.map((v) => v.id);
  await page.evaluate((id) => (window as unknown as Win).commandsTest.setSelection([id]), a);
  const bar = page.getByRole("toolbar", { name: "Selection actions" });
  await expect.poll(() => bar.count()).toBe(1);
  await bar.getByRole("button", { name: "Order" }).click();
  const order = page.getByRole("menu", { name: "Order" });
  await expect.poll(() => order.count()).toBe(1);
  await order.getByRole("menuitem", { name: /^Send to front/ }).click();
  expect((await snapshot(page)).stitchOrder).toEqual([b, a]);
  await bar.getByRole("button", { name: "Edit shape" }).click();
  await expect.poll(() => page.evaluate(() => (window as unknown as Win).commandsTest.editMode()?.kind)).toBe("node_edit");
  const editBar = page.getByRole("toolbar", { name: "Node editing" });
  await expect.poll(() => editBar.count()).toBe(1);
  await editBar.getByRole("button", { name: /Finish Node editing/ }).click();
  await expect.poll(() => page.evaluate(() => (window as unknown as Win).commandsTest.editMode())).toBe(null);
});

test("Escape on the calibration dialog's button closes it and keeps the selection", async () => {
  await drawRect(page, -20, 20, 0, 0);
  const [a] = (await snapshot(page)).vectorObjects.map((v) => v.id);
  await page.evaluate((id) => (window as unknown as Win).commandsTest.setSelection([id]), a);
  await page.evaluate(() => (window as unknown as { commandsTest: { run(id: string): void } }).commandsTest.run("app.calibrate"));
  const dialog = page.getByRole("dialog", { name: "Calibrate display" });
  await expect.poll(() => dialog.count()).toBe(1);
  await dialog.getByRole("button", { name: "Done" }).focus();
  await page.keyboard.press("Escape");
  await expect.poll(() => dialog.count()).toBe(0);
  expect(await selection(page)).toEqual([a]);
});

test("a command whose feature has not landed says so", async () => {
  await page.keyboard.press("Control+k");
  await expect.poll(() => page.getByText("This isn't available yet.").count()).toBe(1);
});
