// The Add shape picker's realistic view in the built application: drawn by the GPU where
// WebGPU gives an adapter, withdrawn with its notice where it gives none.
import path from "node:path";
import { type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { launchAppBrowser, type AppBrowser, type BrowserProject } from "./harness";

const SHOTS = process.env.SHOTS_DIR;
const NOTICE = "Realistic mode requires WebGPU (available in Chrome/Edge/Safari).";

async function openPicker(app: AppBrowser): Promise<Page> {
  const page = await app.context.newPage();
  page.on("pageerror", (err) => console.log(`[page error] ${err.message}`));
  await page.goto(app.url("/"));
  await page.getByRole("button", { name: "New Design" }).click();
  await page.locator("[data-testid=design-canvas]").waitFor();
  await page.locator('[data-action="add_shape"]').click();
  await page.getByRole("dialog", { name: "Add shape" }).waitFor();
  return page;
}

/** Distinct colours among the preview's pixels, sampled on a grid (a blank canvas has one). */
const previewColours = (page: Page) =>
  page.getByTestId("shape-picker-preview").evaluate((el) => {
    const c = el as HTMLCanvasElement;
    const d = c.getContext("2d")!.getImageData(0, 0, c.width, c.height).data;
    const seen = new Set<string>();
    for (let y = 0; y < c.height; y += 3)
      for (let x = 0; x < c.width; x += 3) {
        const i = (y * c.width + x) * 4;
        seen.add(`${d[i]! >> 3},${d[i + 1]! >> 3},${d[i + 2]! >> 3},${d[i + 3]! >> 5}`);
      }
    return seen.size;
  });

function suite(project: BrowserProject, body: (get: () => AppBrowser) => void) {
  describe(`realistic view (${project})`, () => {
    let app: AppBrowser;
    beforeAll(async () => {
      app = await launchAppBrowser({ width: 1280, height: 860 }, project);
    });
    afterAll(async () => {
      await app?.close();
    });
    body(() => app);
  });
}

suite("default", (app) => {
  test("without an adapter the view is disabled and says why", async () => {
    const page = await openPicker(app());
    const dialog = page.getByRole("dialog", { name: "Add shape" });
    const radio = dialog.locator('[data-view="realistic"]');
    expect(await radio.isDisabled()).toBe(true);
    expect(await radio.getAttribute("title")).toBe(NOTICE);
    await expect.poll(() => dialog.getByText(NOTICE, { exact: true }).count()).toBe(1);
    await page.close();
  });
});

suite("gpu", (app) => {
  test("with an adapter the star is drawn as thread, and redrawn after a change", async () => {
    const page = await openPicker(app());
    const hasAdapter = await page.evaluate(async () => !!(await navigator.gpu?.requestAdapter()));
    expect(hasAdapter).toBe(true);
    const dialog = page.getByRole("dialog", { name: "Add shape" });
    await dialog.locator('[data-kind="star"]').click();
    const radio = dialog.locator('[data-view="realistic"]');
    await expect.poll(() => radio.isDisabled()).toBe(false);
    expect(await dialog.getByText(NOTICE, { exact: true }).count()).toBe(0);
    await radio.click();
    // Shaded thread gives many tones where the flat stitch view gives a handful.
    await expect.poll(() => previewColours(page), { timeout: 20_000 }).toBeGreaterThan(40);
    if (SHOTS) await page.screenshot({ path: path.join(SHOTS, "picker-realistic.png") });
    const before = await page.getByTestId("shape-picker-preview").screenshot();
    const size = dialog.getByRole("textbox", { name: "Size (mm)" });
    await size.fill("8");
    await size.press("Tab");
    await expect
      .poll(async () => Buffer.compare(before, await page.getByTestId("shape-picker-preview").screenshot()) !== 0, { timeout: 20_000 })
      .toBe(true);
    expect(await radio.getAttribute("aria-checked")).toBe("true");
    await page.close();
  });
});
