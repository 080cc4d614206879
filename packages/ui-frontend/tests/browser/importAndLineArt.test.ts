// Importing drawings and converting shapes to line art in the real application, driven as a
// person would.
import path from "node:path";
import { type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, expect, test } from "vitest";
import { drawRectangle, launchAppBrowser, type AppBrowser } from "./harness";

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
  await drawRectangle(p, dx, 80, 60);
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

test("converted line art sews on the canvas", async () => {
  const empty = await darkPixels(page);
  await drawRect(page, 0);
  await expect.poll(() => layerRows(page).count()).toBe(1);
  await page.keyboard.press("Control+a");
  await page.getByRole("button", { name: "Convert" }).click();
  await page.getByRole("menuitem", { name: "To line art" }).click();
  await page.keyboard.press("Escape");
  await page.locator("[data-testid=design-canvas]").click({ position: { x: 5, y: 5 } });
  await page.keyboard.press("Shift+S");
  // The routed outline is sewn as running stitch round the 80 × 60 px rectangle.
  await expect.poll(() => darkPixels(page), { timeout: 20_000 }).toBeGreaterThan(empty + 150);
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, "line-art-sewn.png") });
  expect(await page.getByText(/Couldn't generate stitches/).count()).toBe(0);
});

/** Pixels of the design canvas darker than mid grey. */
const darkPixels = (p: Page) =>
  p.evaluate(() => {
    const canvas = document.querySelector("[data-testid=design-canvas]") as HTMLCanvasElement;
    const copy = document.createElement("canvas");
    copy.width = canvas.width;
    copy.height = canvas.height;
    const g = copy.getContext("2d")!;
    g.drawImage(canvas, 0, 0);
    const d = g.getImageData(0, 0, copy.width, copy.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] < 200 && d[i + 3] > 0) n++;
    return n;
  });

/** A PDF of one filled rectangle per page, in the given colours. */
function pdfPages(colors: string[]): string {
  const objs: string[] = [];
  const kids = colors.map((_, i) => `${3 + i * 2} 0 R`).join(" ");
  objs.push("<< /Type /Catalog /Pages 2 0 R >>");
  objs.push(`<< /Type /Pages /Kids [${kids}] /Count ${colors.length} >>`);
  colors.forEach((c, i) => {
    const content = `${c} rg 20 20 120 80 re f\n`;
    objs.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 160 120] /Contents ${4 + i * 2} 0 R >>`);
    objs.push(`<< /Length ${content.length} >>\nstream\n${content}endstream`);
  });
  let out = "%PDF-1.4\n";
  const offsets: number[] = [];
  objs.forEach((o, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${o}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objs.length + 1}\n0000000000 65535 f \n`;
  for (const at of offsets) out += `${String(at).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objs.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return out;
}

test("a PDF of several pages asks which page and imports only that one", async () => {
  await importFile(page, "plans.pdf", pdfPages(["1 0 0", "0 0 1", "0 1 0"]));
  const dialog = page.getByRole("dialog", { name: "Choose a page" });
  await dialog.waitFor();
  await expect
    .poll(() => dialog.getByText("This PDF has 3 pages. Which page do you want to import?").count())
    .toBe(1);
  await dialog.getByRole("combobox", { name: "Page" }).selectOption({ label: "2" });
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, "pdf-page-choice.png") });
  await dialog.getByRole("button", { name: "Import page" }).click();
  await expect.poll(() => layerRows(page).count()).toBe(1);
  await page.locator("[data-testid=design-canvas]").click({ position: { x: 5, y: 5 } });
  await page.keyboard.press("Shift+S");
  await expect.poll(() => pixelsNear(page, [0, 0, 255]), { timeout: 20_000 }).toBeGreaterThan(200);
  expect(await pixelsNear(page, [255, 0, 0])).toBeLessThan(50);

  // Cancelling the question adds nothing.
  await importFile(page, "plans.pdf", pdfPages(["1 0 0", "0 0 1"]));
  await page
    .getByRole("dialog", { name: "Choose a page" })
    .getByRole("button", { name: "Cancel" })
    .click();
  await expect.poll(() => page.getByRole("dialog").count()).toBe(0);
  expect(await layerRows(page).count()).toBe(1);
});

/** Pastes a picture drawn in the page: white with a red square in its middle. */
async function pastePicture(p: Page) {
  await p.evaluate(async () => {
    const c = document.createElement("canvas");
    c.width = 200;
    c.height = 200;
    const g = c.getContext("2d")!;
    g.fillStyle = "#ffffff";
    g.fillRect(0, 0, 200, 200);
    g.fillStyle = "#c02020";
    g.fillRect(50, 50, 100, 100);
    const blob = await new Promise<Blob>((r) => c.toBlob((b) => r(b!), "image/png"));
    const data = new DataTransfer();
    data.items.add(new File([blob], "square.png", { type: "image/png" }));
    document.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true }));
  });
  await expect.poll(() => layerRows(p).count()).toBe(1);
}

test("the magic wand turns a clicked picture area into one stitched object; its tolerance survives a reload", async () => {
  await pastePicture(page);
  await page.getByRole("button", { name: "Magic wand" }).click();
  const bar = page.getByRole("toolbar", { name: "Magic wand options" });
  const slider = bar.getByRole("slider");
  await slider.waitFor();
  await slider.fill("35");
  await expect.poll(() => bar.locator("output").textContent()).toBe("35");
  const box = (await page.locator("[data-testid=design-canvas]").boundingBox())!;
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await expect.poll(() => layerRows(page).count(), { timeout: 20_000 }).toBe(2);
  await expect
    .poll(() =>
      page.locator("[data-panel=layers]").getByText("Wand region", { exact: true }).count(),
    )
    .toBe(1);
  await page.keyboard.press("Shift+S");
  await expect
    .poll(() => pixelsNear(page, [0xc0, 0x20, 0x20]), { timeout: 20_000 })
    .toBeGreaterThan(500);
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, "wand-region.png") });
  // A click on the same area again with Shift adds nothing new to the object.
  await page.keyboard.down("Shift");
  await page.mouse.click(box.x + box.width / 2 + 5, box.y + box.height / 2 + 5);
  await page.keyboard.up("Shift");
  expect(await layerRows(page).count()).toBe(2);
  await page.keyboard.press("Control+z");
  await expect.poll(() => layerRows(page).count()).toBe(1);

  // The editor comes back after a reload; the wand keeps its tolerance.
  await page.reload();
  await page.locator("[data-testid=design-canvas]").waitFor();
  await pastePicture(page);
  await page.getByRole("button", { name: "Magic wand" }).click();
  await expect
    .poll(() =>
      page.getByRole("toolbar", { name: "Magic wand options" }).locator("output").textContent(),
    )
    .toBe("35");
});
