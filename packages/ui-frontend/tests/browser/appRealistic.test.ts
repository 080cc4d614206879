// The editor's realistic view in the built application: offered only where WebGPU hands out an
// adapter, drawn by the GPU in step with the 2D canvas, and withdrawn with a notice when it fails.
import path from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { launchAppBrowser, type AppBrowser, type BrowserProject } from "./harness";

const SHOTS = process.env.SHOTS_DIR;
const mode = (page: Page, value: string) =>
  page.locator(`[data-testid=render-mode-toggle] [data-value="${value}"]`);
const activeMode = (page: Page) =>
  page.locator("[data-testid=render-mode-toggle] [aria-pressed=true]").getAttribute("data-value");

async function openEditor(app: AppBrowser): Promise<Page> {
  const page = await app.context.newPage();
  page.on("pageerror", (err) => console.log(`[page error] ${err.message}`));
  await page.goto(app.url("/"));
  await page.getByRole("button", { name: "New Design" }).click();
  await page.locator("[data-testid=design-canvas]").waitFor();
  return page;
}

/** Draws a rectangle (filled with stitches) and frames it, with nothing selected. */
async function drawFramedRect(page: Page) {
  await page.getByRole("button", { name: "Rectangle", exact: true }).click();
  const box = (await page.locator("[data-testid=design-canvas]").boundingBox())!;
  const c = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await page.mouse.move(c.x - 60, c.y - 40);
  await page.mouse.down();
  await page.mouse.move(c.x + 40, c.y + 30, { steps: 6 });
  await page.mouse.up();
  await page.keyboard.press("Shift+2");
  await page.keyboard.press("Escape");
  await page.keyboard.press("Escape");
}

/**
 * The canvas as seen on screen, inside the rulers and the buttons over it: the centroid and count
 * of its thread pixels (the dark grey default thread, unlike the light background and hoop and
 * the coloured axes), and how many tones they take.
 */
async function threadPixels(page: Page) {
  const box = (await page.locator("[data-testid=design-canvas]").boundingBox())!;
  const clip = { x: box.x + 30, y: box.y + 70, width: box.width - 40, height: box.height - 120 };
  const png = (await page.screenshot({ clip })).toString("base64");
  return page.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
    const bmp = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
    const c = new OffscreenCanvas(bmp.width, bmp.height);
    const g = c.getContext("2d")!;
    g.drawImage(bmp, 0, 0);
    const d = g.getImageData(0, 0, bmp.width, bmp.height).data;
    let n = 0;
    let sx = 0;
    let sy = 0;
    const tones = new Set<number>();
    for (let y = 0; y < bmp.height; y++)
      for (let x = 0; x < bmp.width; x++) {
        const i = (y * bmp.width + x) * 4;
        const r = d[i]!;
        const gg = d[i + 1]!;
        const b = d[i + 2]!;
        const grey = Math.max(r, gg, b) - Math.min(r, gg, b) < 40;
        if (!grey || 0.3 * r + 0.59 * gg + 0.11 * b > 128) continue;
        n++;
        sx += x;
        sy += y;
        tones.add(((r >> 3) << 10) | ((gg >> 3) << 5) | (b >> 3));
      }
    return { n, x: n ? sx / n : 0, y: n ? sy / n : 0, tones: tones.size };
  }, png);
}

function suite(project: BrowserProject, body: (get: () => AppBrowser) => void) {
  describe(`editor realistic view (${project})`, () => {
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
  test("without an adapter the realistic option is disabled and cycling skips it", async () => {
    const page = await openEditor(app());
    expect(await mode(page, "realistic").isDisabled()).toBe(true);
    await mode(page, "realistic").hover({ force: true });
    const why = "Realistic mode requires WebGPU (available in Chrome/Edge/Safari).";
    await expect.poll(() => page.getByText(why, { exact: true }).count()).toBe(1);
    if (SHOTS) await page.screenshot({ path: path.join(SHOTS, "editor-realistic-disabled.png") });
    const seen: (string | null)[] = [];
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press("Shift+S");
      seen.push(await activeMode(page));
    }
    expect(seen).toEqual(["stitch", "vector", "stitch"]);
    expect(await page.locator("[data-testid=gpu-canvas]").count()).toBe(0);
    await page.close();
  });
});

suite("gpu", (app) => {
  test("realistic draws thread on the GPU and stays aligned with the canvas on pan and zoom", async () => {
    const page = await openEditor(app());
    await drawFramedRect(page);
    await expect.poll(() => mode(page, "realistic").isDisabled(), { timeout: 20_000 }).toBe(false);
    await mode(page, "stitch").click();
    await expect
      .poll(async () => (await threadPixels(page)).n, { timeout: 20_000 })
      .toBeGreaterThan(500);

    // Each view's thread pixels against the stitch view's at the same place on screen.
    const compare = async (label: string) => {
      await page.keyboard.press("Shift+S"); // stitches → realistic
      await page.locator("[data-testid=gpu-canvas]").waitFor();
      await expect
        .poll(async () => (await threadPixels(page)).tones, { timeout: 20_000 })
        .toBeGreaterThan(40);
      const real = await threadPixels(page);
      if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `editor-realistic-${label}.png`) });
      await page.keyboard.press("Shift+S"); // realistic → vector
      await page.keyboard.press("Shift+S"); // vector → stitches
      await expect.poll(() => page.locator("[data-testid=gpu-canvas]").count()).toBe(0);
      const flat = await threadPixels(page);
      if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `editor-stitch-${label}.png`) });
      expect(real.tones).toBeGreaterThan(flat.tones);
      expect(Math.abs(real.x - flat.x)).toBeLessThan(6);
      expect(Math.abs(real.y - flat.y)).toBeLessThan(6);
      return real;
    };
    const framed = await compare("framed");

    // Zoom out about a point off centre, then pan: the thread moves with the view.
    await page.keyboard.press("Shift+S");
    await page.locator("[data-testid=gpu-canvas]").waitFor();
    const box = (await page.locator("[data-testid=design-canvas]").boundingBox())!;
    await page.mouse.move(box.x + box.width * 0.25, box.y + box.height * 0.3);
    await page.keyboard.down("Control");
    await page.mouse.wheel(0, 300);
    await page.keyboard.up("Control");
    await page.mouse.wheel(120, 80);
    await page.keyboard.press("Shift+S");
    await page.keyboard.press("Shift+S");
    const moved = await compare("moved");
    expect(Math.hypot(moved.x - framed.x, moved.y - framed.y)).toBeGreaterThan(40);
    expect(moved.n).toBeLessThan(framed.n);
    await page.close();
  });

  test("a GPU failure shows the notice line and falls back to stitches", async () => {
    const page = await openEditor(app());
    await drawFramedRect(page);
    await expect.poll(() => mode(page, "realistic").isDisabled(), { timeout: 20_000 }).toBe(false);
    // The adapter goes away after the editor found one: the view cannot start.
    await page.evaluate(() => {
      navigator.gpu.requestAdapter = async () => null;
    });
    await mode(page, "realistic").click();
    const notice = page.getByText(/^Realistic render mode unavailable: /);
    await expect.poll(() => notice.count(), { timeout: 20_000 }).toBeGreaterThan(0);
    if (SHOTS) await page.screenshot({ path: path.join(SHOTS, "editor-realistic-failed.png") });
    expect(await activeMode(page)).toBe("stitch");
    expect(await page.locator("[data-testid=gpu-canvas]").count()).toBe(0);
    expect((await threadPixels(page)).n).toBeGreaterThan(500);
    await page.close();
  });
});
