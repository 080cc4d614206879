// The canvas and the Layers panel inside the built application, driven as a person would:
// start panel → New design → editor.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, expect, test } from "vitest";
import { chooseRailTool, launchAppBrowser, openNewDesign, type AppBrowser } from "./harness";

let app: AppBrowser;
let page: Page;

beforeAll(async () => {
  app = await launchAppBrowser();
});
afterAll(async () => {
  await app?.close();
});
beforeEach(async () => {
  await page?.close();
  page = await openNewDesign(app);
});

const rows = () => page.locator("[data-panel=layers] [data-layer-id]");
const checked = () => page.locator("[data-panel=layers] input[type=checkbox]:checked");
const shot = (name: string) =>
  process.env.SHOTS_DIR ? page.screenshot({ path: `${process.env.SHOTS_DIR}/${name}.png` }) : undefined;

async function canvasCentre() {
  const box = (await page.locator("[data-testid=design-canvas]").boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function drawRect(dx = 0) {
  await page.getByRole("button", { name: "Rectangle", exact: true }).click();
  const c = await canvasCentre();
  await page.mouse.move(c.x - 60 + dx, c.y - 40);
  await page.mouse.down();
  await page.mouse.move(c.x + dx, c.y + 20, { steps: 6 });
  await page.mouse.up();
  return { x: c.x - 30 + dx, y: c.y - 10 };
}

test("one Escape drops a move drag only; the next clears the selection", async () => {
  const inside = await drawRect();
  await expect.poll(() => rows().count()).toBe(1);
  await page.getByRole("button", { name: "Select", exact: true }).click();
  await page.mouse.click(inside.x, inside.y);
  await expect.poll(() => checked().count()).toBe(1);
  await page.mouse.move(inside.x, inside.y);
  await page.mouse.down();
  await page.mouse.move(inside.x + 80, inside.y + 60, { steps: 5 });
  await shot("escape-move-drag");
  await page.keyboard.press("Escape");
  await page.mouse.up();
  await page.waitForTimeout(150);
  expect(await checked().count()).toBe(1);
  await page.keyboard.press("Escape");
  await expect.poll(() => checked().count()).toBe(0);
  expect(await rows().count()).toBe(1);
});

/** The Layers list top to bottom: row ids, and "marker" for the insertion marker. */
const listing = () =>
  page.evaluate(() =>
    [...document.querySelectorAll("[data-panel=layers] [data-layer-id], [data-panel=layers] [data-insert-marker]")].map(
      (el) => (el as HTMLElement).dataset.layerId ?? "marker",
    ),
  );

test("the insertion marker: Ctrl+D on the canvas puts the copy's row at the marker", async () => {
  await drawRect(-150);
  await drawRect(150);
  await expect.poll(() => rows().count()).toBe(2);
  const [second, first] = await listing();
  await page.locator(`[data-layer-id="${first}"]`).click();
  await page.getByRole("button", { name: "New objects go after this one" }).click();
  await expect.poll(listing).toEqual([second, "marker", first]);
  await shot("insert-marker");
  await page.locator("[data-testid=design-canvas]").hover();
  await page.keyboard.press("Control+d");
  await expect.poll(() => rows().count()).toBe(3);
  // The copy sits right above the original (sewn right after it), the marker above the copy.
  const isCopy = (id: string) => ![first, second, "marker"].includes(id);
  await expect
    .poll(async () => (await listing()).map((id) => (isCopy(id) ? "copy" : id)))
    .toEqual([second, "marker", "copy", first]);
  const after = await listing();
  await shot("insert-marker-after-duplicate");
  await page.getByRole("button", { name: "Add new objects at the end again" }).click();
  await expect.poll(listing).toEqual([second, after[2], first]);
});

test("Add to group… from the Layers panel moves the selection into a group; one undo takes it out", async () => {
  await drawRect(-200);
  await drawRect(0);
  await drawRect(200);
  await expect.poll(() => rows().count()).toBe(3);
  const [third, second, first] = await listing();
  await page.locator(`[data-layer-id="${second}"]`).click();
  await page.locator(`[data-layer-id="${first}"]`).click({ modifiers: ["Control"] });
  await page.getByRole("button", { name: "Group", exact: true }).click();
  await expect.poll(() => page.locator("[data-panel=layers] [data-group-block]").count()).toBe(1);
  const inGroup = () => page.evaluate((id) => {
    const row = document.querySelector<HTMLElement>(`[data-layer-id="${id}"]`)!;
    return parseFloat(row.style.paddingLeft) > 8;
  }, third);
  expect(await inGroup()).toBe(false);

  await page.locator(`[data-layer-id="${third}"]`).click();
  await page.getByRole("button", { name: "Add to group…" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByText("Add to group", { exact: true }).waitFor();
  await page.waitForTimeout(700);
  await shot("add-to-group-dialog");
  await dialog.getByRole("button", { name: /^Group 1/ }).click();
  await expect.poll(() => dialog.count()).toBe(0);
  await expect.poll(inGroup).toBe(true);
  await page.getByRole("button", { name: "Undo", exact: true }).click();
  await expect.poll(inGroup).toBe(false);
});

test.each([
  ["Polygon", "Polygon"],
  ["Star", "Star"],
])("the %s tool draws from the press point out to the pointer: one row, and Mod+Z removes it", async (tool, name) => {
  await chooseRailTool(page, tool);
  const c = await canvasCentre();
  await page.mouse.move(c.x, c.y);
  await page.mouse.down();
  await page.mouse.move(c.x + 30, c.y - 50, { steps: 6 });
  await shot(`${tool.toLowerCase()}-drag`);
  await page.mouse.up();
  await expect.poll(() => rows().count()).toBe(1);
  expect(await rows().first().textContent()).toContain(name);
  await shot(`${tool.toLowerCase()}-made`);
  await page.keyboard.press("Control+z");
  await expect.poll(() => rows().count()).toBe(0);
});

test("colour select (C) picks every object of the clicked colour", async () => {
  const inside = await drawRect(-150);
  await drawRect(150);
  await expect.poll(() => rows().count()).toBe(2);
  await page.getByRole("button", { name: "Deselect all" }).click();
  await expect.poll(() => checked().count()).toBe(0);
  await page.locator("[data-testid=design-canvas]").hover();
  await page.keyboard.press("c");
  await page.mouse.click(inside.x, inside.y);
  await expect.poll(() => checked().count()).toBe(2);
});

test("the lasso (Q) selects what its loop encloses; Escape mid-loop drops it", async () => {
  const left = await drawRect(-150);
  await drawRect(150);
  await expect.poll(() => rows().count()).toBe(2);
  await page.getByRole("button", { name: "Deselect all" }).click();
  await page.locator("[data-testid=design-canvas]").hover();
  await page.keyboard.press("q");
  const loop = async (finish: boolean) => {
    const r = 70;
    await page.mouse.move(left.x + r, left.y);
    await page.mouse.down();
    for (let i = 1; i <= 24; i++) {
      const a = (i / 24) * 2 * Math.PI;
      await page.mouse.move(left.x + r * Math.cos(a), left.y + r * Math.sin(a));
    }
    if (!finish) {
      await shot("lasso-loop");
      await page.keyboard.press("Escape");
    }
    await page.mouse.up();
  };
  await loop(false);
  await page.waitForTimeout(150);
  expect(await checked().count()).toBe(0);
  await loop(true);
  await expect.poll(() => checked().count()).toBe(1);
});

test("the ruler (\\) draws a guide line with its length; one undo removes it", async () => {
  await page.locator("[data-testid=design-canvas]").hover();
  await page.keyboard.press("\\");
  const c = await canvasCentre();
  await page.mouse.move(c.x - 100, c.y + 120);
  await page.mouse.down();
  await page.mouse.move(c.x + 100, c.y + 120, { steps: 8 });
  await shot("ruler-drawing");
  await page.mouse.up();
  await expect.poll(() => rows().count()).toBe(1);
  expect(await rows().first().textContent()).toContain("guide");
  await shot("ruler-done");
  await page.keyboard.press("Control+z");
  await expect.poll(() => rows().count()).toBe(0);
});

test("the fill-angle tool (Shift+A) sets the selected object's angle as one undo step", async () => {
  const inside = await drawRect();
  await expect.poll(() => rows().count()).toBe(1);
  await page.getByRole("button", { name: "Select", exact: true }).click();
  await page.mouse.click(inside.x, inside.y);
  await expect.poll(() => checked().count()).toBe(1);
  await page.keyboard.press("Shift+A");
  const c = await canvasCentre();
  await page.mouse.move(c.x - 120, c.y + 150);
  await page.mouse.down();
  await page.mouse.move(c.x + 60, c.y + 60, { steps: 8 });
  await shot("fill-angle-drag");
  await page.mouse.up();
  const undo = page.getByRole("button", { name: "Undo", exact: true });
  // The first undo takes the angle back and keeps the rectangle; the second removes it.
  await undo.click();
  await page.waitForTimeout(150);
  expect(await rows().count()).toBe(1);
  await undo.click();
  await expect.poll(() => rows().count()).toBe(0);
});
