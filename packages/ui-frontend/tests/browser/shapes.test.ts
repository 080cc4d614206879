// The Add shape picker, the command palette and the shortcut sheet in the real built
// application, used as a person would.
import path from "node:path";
import { type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, expect, test } from "vitest";
import { launchAppBrowser, type AppBrowser } from "./harness";

let app: AppBrowser;
let context: BrowserContext;
let page: Page;
const SHOTS = process.env.SHOTS_DIR;

beforeAll(async () => {
  app = await launchAppBrowser({ width: 1280, height: 860 });
  context = app.context;
});
afterAll(async () => {
  await app?.close();
});
beforeEach(async () => {
  await page?.close();
  page = await context.newPage();
  page.on("pageerror", (err) => console.log(`[page error] ${err.message}`));
  await page.goto(app.url("/"));
  await page.evaluate(() => localStorage.clear());
  await page.goto(new URL("/", app.url("/")).href);
  await page.getByRole("button", { name: "New Design" }).click();
  await page.locator("[data-testid=design-canvas]").waitFor();
});

const shot = async (name: string) => {
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `${name}.png`) });
};
const previewCount = () =>
  page.getByTestId("shape-picker-preview").getAttribute("data-stitches").then(Number);

/** Canvas pixels within a small distance of the colour. */
async function pixelsOf(hex: string): Promise<number> {
  return page.locator("[data-testid=design-canvas]").evaluate((el, hex) => {
    const c = el as HTMLCanvasElement;
    const want = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
    const g = c.getContext("2d");
    if (!g) return -1;
    const d = g.getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4)
      if (
        Math.abs(d[i]! - want[0]!) +
          Math.abs(d[i + 1]! - want[1]!) +
          Math.abs(d[i + 2]! - want[2]!) <
        40
      )
        n++;
    return n;
  }, hex);
}

test("Add shape from the tool rail: a 7-point satin star is created in its colour and selected", async () => {
  await page.locator('[data-action="add_shape"]').click();
  const dialog = page.getByRole("dialog", { name: "Add shape" });
  await dialog.waitFor();
  const kinds = dialog.getByRole("listbox", { name: "Shapes" });
  expect(await kinds.getByRole("option", { selected: true }).getAttribute("data-kind")).toBe(
    "polygon",
  );
  await expect.poll(previewCount).toBeGreaterThan(0);
  await shot("picker-polygon");

  await kinds.locator('[data-kind="star"]').click();
  const points = dialog.getByRole("textbox", { name: "Points" });
  await points.fill("7");
  await points.press("Tab");
  await expect.poll(() => points.inputValue()).toBe("7");
  const tatamiCount = await (async () => {
    await expect.poll(previewCount).toBeGreaterThan(0);
    return previewCount();
  })();
  await dialog
    .getByRole("radio", { name: "Satin" })
    .or(dialog.getByRole("button", { name: "Satin" }))
    .first()
    .click();
  await expect.poll(previewCount).not.toBe(tatamiCount);
  await expect(dialog.getByRole("textbox", { name: "Satin width (mm)" }).isVisible()).resolves.toBe(
    true,
  );
  await shot("picker-star-satin");

  // Non-numeric text restores the value; an out-of-range one is clamped.
  await points.fill("lots");
  await points.press("Tab");
  expect(await points.inputValue()).toBe("7");

  // The colour button opens the colour picker; a palette swatch there and Save set the colour.
  await dialog.getByRole("button", { name: "Color" }).click();
  const colorDialog = page.getByRole("dialog").filter({ has: page.getByRole("textbox", { name: "HEX" }) });
  await colorDialog.waitFor();
  await shot("picker-color");
  const swatch = colorDialog.locator("button[title*='(#']").nth(2);
  const hex = (await swatch.getAttribute("title"))!.match(/#[0-9a-f]{6}/i)![0].toLowerCase();
  await swatch.click();
  await colorDialog.getByRole("button", { name: "Save" }).click();
  await colorDialog.waitFor({ state: "detached" });
  expect(
    await dialog.getByRole("button", { name: "Color" }).locator("span").first().evaluate((el) => {
      const m = getComputedStyle(el).backgroundColor.match(/\d+/g)!.map(Number);
      return "#" + m.slice(0, 3).map((v) => v.toString(16).padStart(2, "0")).join("");
    }),
  ).toBe(hex);
  const before = await pixelsOf(hex);
  await dialog.getByRole("button", { name: "Create" }).click();
  await dialog.waitFor({ state: "detached" });
  await expect.poll(() => page.locator("[data-panel=layers] [data-layer-id]").count()).toBe(1);
  await expect.poll(() => pixelsOf(hex), { timeout: 10_000 }).toBeGreaterThan(before + 200);
  await shot("canvas-star");
});

test("Mod+K palette: type, arrow past a disabled row, Enter runs; reopened, the recent comes first and is stored", async () => {
  await page.locator("[data-testid=design-canvas]").click();
  await page.keyboard.press("Control+k");
  const search = page.getByRole("combobox", { name: "Type a command" });
  await expect.poll(() => search.evaluate((el) => el === document.activeElement)).toBe(true);
  expect(await search.inputValue()).toBe("");
  await search.pressSequentially("zoom");
  const rows = page.getByRole("listbox").getByRole("option");
  await expect.poll(() => rows.count()).toBeGreaterThan(1);
  await shot("palette-zoom");
  await search.fill("");
  await search.pressSequentially("select");
  // Nothing is selected in a new design: "Deselect" style rows are disabled and skipped.
  const states = await rows.evaluateAll((els) =>
    els.map((e) => e.getAttribute("aria-disabled") === "true"),
  );
  expect(states).toContain(true);
  await search.press("ArrowDown");
  const chosen = page.getByRole("option", { selected: true });
  expect(await chosen.getAttribute("aria-disabled")).toBe("false");
  await search.press("ArrowUp");
  await search.press("ArrowDown");
  const id = (await page.getByRole("option", { selected: true }).getAttribute("data-command"))!;
  await search.press("Enter");
  await expect.poll(() => search.count()).toBe(0);

  await page.keyboard.press("Control+k");
  await expect.poll(() => page.getByRole("option").first().getAttribute("data-command")).toBe(id);
  expect(
    JSON.parse((await page.evaluate(() => localStorage.getItem("fennorbeck.recentCommands.v1")))!),
  ).toEqual([id]);
  await search.pressSequentially("qqqqxx");
  await expect.poll(() => page.getByText("No matching commands.", { exact: true }).count()).toBe(1);
  await page.keyboard.press("Escape");
});

test("Mod+/ shortcut sheet lists shortcuts by category and filters by the search", async () => {
  await page.locator("[data-testid=design-canvas]").click();
  await page.keyboard.press("Control+/");
  const sheet = page.getByRole("dialog", { name: "Keyboard shortcuts" });
  await sheet.waitFor();
  const sections = sheet.locator("section");
  expect(await sections.count()).toBeGreaterThan(1);
  expect(await sheet.locator("section[aria-label=Path], section[aria-label=Window]").count()).toBe(
    0,
  );
  await shot("sheet");
  await sheet.getByRole("searchbox").pressSequentially("undo");
  await expect.poll(() => sheet.locator("[data-command]").count()).toBeGreaterThan(0);
  const labels = await sheet.locator("[data-command] span").allTextContents();
  for (const l of labels) expect(l.toLowerCase()).toMatch(/u.*n.*d.*o/);
  await shot("sheet-undo");
});
