// Importing drawings and converting shapes to line art in the real application, driven as a
// person would.
import path from "node:path";
import { type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, expect, test } from "vitest";
import { launchAppBrowser, type AppBrowser } from "./harness";

let app: AppBrowser;
let context: BrowserContext;
let page: Page;
const SHOTS = process.env.SCREENSHOT_DIR;

beforeAll(async () => {
  app = await launchAppBrowser({ width: 1280, height: 800 });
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
  await page.getByRole("button", { name: "New Design" }).click();
  await page.locator("[data-testid=design-canvas]").waitFor();
});

const layerRows = (p: Page) => p.locator("[data-panel=layers] [data-layer-id]");

async function importFile(p: Page, name: string, text: string) {
  const chooser = p.waitForEvent("filechooser");
  await p.getByRole("menuitem", { name: "File" }).click();
  await p
    .getByRole("menu", { name: "File menu" })
    .getByRole("menuitem", { name: "Import", exact: true })
    .click();
  await p.getByRole("menuitem", { name: /Import SVG \/ PDF/ }).click();
  await (
    await chooser
  ).setFiles({ name, mimeType: "application/octet-stream", buffer: Buffer.from(text) });
}

/** Pixels of the design canvas close to a colour. */
const pixelsNear = (p: Page, rgb: [number, number, number]) =>
  p.evaluate((c) => {
    const canvas = document.querySelector("[data-testid=design-canvas]") as HTMLCanvasElement;
    const copy = document.createElement("canvas");
    copy.width = canvas.width;
    copy.height = canvas.height;
    const g = copy.getContext("2d")!;
    g.drawImage(canvas, 0, 0);
    const d = g.getImageData(0, 0, copy.width, copy.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4)
      if (Math.abs(d[i] - c[0]) + Math.abs(d[i + 1] - c[1]) + Math.abs(d[i + 2] - c[2]) < 60) n++;
    return n;
  }, rgb);

const DRAWING = `<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" width="60mm" height="40mm" viewBox="0 0 60 40">
  <defs><linearGradient id="g"><stop offset="0" stop-color="#1040c0"/><stop offset="1" stop-color="#ffffff"/></linearGradient></defs>
  <rect x="2" y="2" width="30" height="30" fill="#d02020"/>
  <circle cx="38" cy="20" r="16" fill="url(#g)"/>
</svg>`;

test("an imported drawing lands as one folder of stitched objects; one undo removes it all", async () => {
  await importFile(page, "Badge.svg", DRAWING);
  await expect.poll(() => layerRows(page).count()).toBe(2);
  await expect
    .poll(() => page.locator("[data-panel=layers]").getByText("Badge", { exact: true }).count())
    .toBe(1);
  // The gradient's warning is shown as it stands.
  await expect.poll(() => page.getByText("Gradient flattened to first stop color").count()).toBe(1);
  // The stitch view shows both colours once the engine has sewn the objects.
  await page.locator("[data-testid=design-canvas]").click({ position: { x: 5, y: 5 } });
  await page.keyboard.press("Shift+S");
  await expect
    .poll(() => pixelsNear(page, [0xd0, 0x20, 0x20]), { timeout: 20_000 })
    .toBeGreaterThan(200);
  await expect
    .poll(() => pixelsNear(page, [0x10, 0x40, 0xc0]), { timeout: 20_000 })
    .toBeGreaterThan(200);
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, "import-svg.png") });
  await page.keyboard.press("Control+z");
  await expect.poll(() => layerRows(page).count()).toBe(0);
});

test.each([
  ["logo.ai", "%!PS-Adobe-3.0\n%%Creator: x", "This .ai file is in the old PostScript format"],
  ["notes.txt", "hello", "This file isn't an SVG or PDF drawing."],
])("%s is refused with its reason and adds nothing", async (name, text, message) => {
  await importFile(page, name, text);
  await expect.poll(() => page.getByText(message).count()).toBeGreaterThan(0);
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `import-refused-${name}.png`) });
  expect(await layerRows(page).count()).toBe(0);
});

async function drawRect(p: Page, dx: number) {
  await p.getByRole("button", { name: "Rectangle", exact: true }).click();
  const box = (await p.locator("[data-testid=design-canvas]").boundingBox())!;
  const x = box.x + box.width / 2 + dx;
  const y = box.y + box.height / 2;
  await p.mouse.move(x - 40, y - 30);
  await p.mouse.down();
  await p.mouse.move(x + 40, y + 30, { steps: 6 });
  await p.mouse.up();
}

test("two shapes converted to line art from the floating bar become one layer", async () => {
  await drawRect(page, -120);
  await drawRect(page, 120);
  await expect.poll(() => layerRows(page).count()).toBe(2);
  await page.keyboard.press("Control+a");
  await page.getByRole("button", { name: "Convert" }).click();
  await page.getByRole("menuitem", { name: "To line art" }).click();
  await expect.poll(() => layerRows(page).count()).toBe(1);
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, "convert-line-art.png") });
  await page.keyboard.press("Control+z");
  await expect.poll(() => layerRows(page).count()).toBe(2);
});

test("the magic wand without a picture shows only its hint", async () => {
  await page.getByRole("button", { name: "Magic wand" }).click();
  const bar = page.getByRole("toolbar", { name: "Magic wand options" });
  await expect
    .poll(() => bar.textContent())
    .toBe("Add a reference picture, then click a colour area in it.");
  expect(await bar.getByRole("slider").count()).toBe(0);
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, "wand-no-image.png") });
});
