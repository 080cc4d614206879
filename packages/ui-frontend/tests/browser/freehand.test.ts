// The freehand tool inside the built application, driven as a person would: the tool armed,
// strokes dragged on the canvas, the close-loop hint, the drawing bar, Enter, Backspace, Escape
// and undo.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, expect, test } from "vitest";
import { launchAppBrowser, openNewDesign, type AppBrowser } from "./harness";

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
const canvas = () => page.locator("[data-testid=design-canvas]");
const inspector = () => page.locator("[data-testid=object-inspector]");
const bar = () => page.getByRole("toolbar", { name: "Freehand path" });
const shot = (name: string) =>
  process.env.SHOTS_DIR
    ? page.screenshot({ path: `${process.env.SHOTS_DIR}/${name}.png` })
    : undefined;

async function canvasCentre() {
  const box = (await canvas().boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

/** Drags through the points with the left button held, as a hand would. */
async function drag(points: { x: number; y: number }[], release = true) {
  await page.mouse.move(points[0].x, points[0].y);
  await page.mouse.down();
  for (const p of points.slice(1)) await page.mouse.move(p.x, p.y, { steps: 2 });
  if (release) await page.mouse.up();
}

test("a loop dragged back to its start shows the close hint; Enter makes one tatami object with stitches; one Mod+Z removes it", async () => {
  // The Tools menu offers the tool with its shortcut in the default profile.
  await page.getByText("Tools", { exact: true }).first().click();
  const item = page.getByRole("menuitem", { name: /^Freehand/ });
  expect(await item.innerText()).toMatch(/N$/);
  await item.click();
  expect(await canvas().evaluate((el) => (el as HTMLElement).style.cursor)).toBe("crosshair");

  const c = await canvasCentre();
  const loop = Array.from({ length: 41 }, (_, i) => {
    const a = (i / 40) * 2 * Math.PI * 0.985;
    return { x: c.x + 110 * Math.cos(a), y: c.y + 80 * Math.sin(a) + 12 * Math.sin(5 * a) };
  });
  const start = loop[0];
  // Outside the stroke, on the hint's ring 20 px to the right of the first sample.
  const ring = { x: start.x + 20, y: start.y };
  const ringClip = { x: ring.x - 3, y: ring.y - 3, width: 6, height: 6 };
  const blank = await page.screenshot({ clip: ringClip });
  const ringChanged = async () =>
    Buffer.compare(await page.screenshot({ clip: ringClip }), blank) !== 0;
  await drag(loop, false);
  await expect.poll(ringChanged).toBe(true);
  await shot("freehand-close-hint");
  await page.mouse.up();
  await bar().waitFor();
  await page.waitForTimeout(250);
  await shot("freehand-bar");
  expect(await rows().count()).toBe(0);

  await page.keyboard.press("Enter");
  await expect.poll(() => rows().count()).toBe(1);
  await expect.poll(() => bar().count()).toBe(0);
  // Closed under the "default" pen choice: a tatami fill, selected in the inspector.
  await inspector().locator("[data-testid=tatami-settings]").waitFor();
  // The hint went with the draft.
  await expect.poll(ringChanged).toBe(false);
  await shot("freehand-committed");
  await page.keyboard.press("Shift+S");
  await page.waitForTimeout(150);
  await expect
    .poll(() => page.getByText("Generating stitches…").count(), { timeout: 20_000 })
    .toBe(0);
  await shot("freehand-committed-stitches");
  await page.getByRole("button", { name: "Animate" }).click();
  const total = async () =>
    Number((await page.locator(".stitch-animator__count").innerText()).split(" / ")[1]);
  await expect.poll(total, { timeout: 20_000 }).toBeGreaterThan(200);

  await page.keyboard.press("Control+z");
  await expect.poll(() => rows().count()).toBe(0);
});

test("two strokes: Backspace drops the second, Enter keeps the first as an open satin path; Escape drops a draft", async () => {
  await page.keyboard.press("n");
  const c = await canvasCentre();
  const wave = (dy: number) =>
    Array.from({ length: 25 }, (_, i) => ({
      x: c.x - 150 + i * 12,
      y: c.y + dy + 25 * Math.sin(i / 3),
    }));
  // The band of the second stroke, as it looks before anything is drawn.
  const band = { x: c.x - 160, y: c.y + 30, width: 320, height: 60 };
  const blank = await page.screenshot({ clip: band });
  await drag(wave(-60));
  await drag(wave(60));
  await bar().waitFor();
  await page.waitForTimeout(250);
  await shot("freehand-two-strokes");
  const drawn = await canvas().screenshot();
  await page.keyboard.press("Backspace");
  await expect.poll(async () => Buffer.compare(drawn, await canvas().screenshot())).not.toBe(0);
  await shot("freehand-second-dropped");
  expect(await rows().count()).toBe(0);
  await page.keyboard.press("Enter");
  await expect.poll(() => rows().count()).toBe(1);
  await inspector().locator("[data-testid=satin-settings]").waitFor();
  // Only the first stroke made it: nothing is drawn where the second one was.
  await page.waitForTimeout(250);
  expect(Buffer.compare(await page.screenshot({ clip: band }), blank)).toBe(0);
  await shot("freehand-open-path");

  // A new draft dropped with Escape (and the bar's Discard) leaves the design as it was.
  await page.keyboard.press("n");
  await drag(wave(140));
  await bar().waitFor();
  await page.keyboard.press("Escape");
  await expect.poll(() => bar().count()).toBe(0);
  await drag(wave(140));
  await bar()
    .getByRole("button", { name: /^Discard/ })
    .click();
  await expect.poll(() => bar().count()).toBe(0);
  await page.keyboard.press("Enter");
  await page.waitForTimeout(200);
  expect(await rows().count()).toBe(1);
});
