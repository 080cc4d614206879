// The Properties panel of the real application, used as a person would: draw, select, edit
// settings and watch the design and its stitches follow.
import { mkdtempSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, expect, test } from "vitest";
import { APP_DIR, CHROMIUM, startStaticServer } from "./harness";

let server: { url: string; close: () => Promise<void> };
let context: BrowserContext;
let profile: string;
let page: Page;
const SHOTS = process.env.INSPECTOR_SHOTS;

beforeAll(async () => {
  if (!existsSync(path.join(APP_DIR, "engine", "fennorbeck-engine.mjs")))
    throw new Error(`app or engine not built: ${APP_DIR} (make wasm && npm run build)`);
  server = await startStaticServer(APP_DIR, { spa: true });
  profile = mkdtempSync(path.join(tmpdir(), "fennorbeck-inspector-"));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--no-sandbox",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-gpu",
    ],
    viewport: { width: 1280, height: 900 },
  });
});
afterAll(async () => {
  await context?.close();
  await server?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});
beforeEach(async () => {
  await page?.close();
  page = await context.newPage();
  page.on("pageerror", (err) => console.log(`[page error] ${err.message}`));
  await page.goto(server.url);
  await page.evaluate(() => localStorage.clear());
});

const panel = (p: Page) => p.locator("[data-testid=object-inspector]");
const shot = async (name: string) => {
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `${name}.png`) });
};

async function openEditor(p: Page) {
  await p.goto(new URL("/", server.url).href);
  await p.getByRole("button", { name: "New Design" }).click();
  await p.locator("[data-testid=design-canvas]").waitFor();
}

/** Draws a rectangle offset from the canvas centre; returns a point inside it. */
async function drawRect(p: Page, dx = 0, dy = 0, w = 160, h = 110) {
  await p.getByRole("button", { name: "Rectangle", exact: true }).click();
  const box = (await p.locator("[data-testid=design-canvas]").boundingBox())!;
  const x = box.x + box.width / 2 + dx;
  const y = box.y + box.height / 2 + dy;
  await p.mouse.move(x - w / 2, y - h / 2);
  await p.mouse.down();
  await p.mouse.move(x + w / 2, y + h / 2, { steps: 6 });
  await p.mouse.up();
  return { x, y };
}

async function clickAt(x: number, y: number, shift = false) {
  if (shift) await page.keyboard.down("Shift");
  await page.mouse.click(x, y);
  if (shift) await page.keyboard.up("Shift");
}

/** The design's stitch count as the export wizard's review states it. */
async function exportedStitches(p: Page): Promise<number> {
  await p.getByRole("button", { name: "Export", exact: true }).click();
  await p.getByRole("checkbox", { name: /\.dst/ }).check();
  await p.getByRole("button", { name: "Next", exact: true }).click();
  const text = await p
    .getByText(/^[\d,.\s]+ stitch(es)?$/)
    .first()
    .innerText();
  await p.getByRole("button", { name: "Cancel", exact: true }).click();
  return Number(text.replace(/[^\d]/g, ""));
}

async function commitField(label: string, value: string) {
  const field = panel(page).getByLabel(label, { exact: true }).first();
  await field.fill(value);
  await field.press("Enter");
}

async function settled(p: Page) {
  // Regeneration runs in workers; wait until the header no longer says it is generating.
  await p.waitForTimeout(150);
  await expect.poll(() => p.getByText("Generating stitches…").count(), { timeout: 20_000 }).toBe(0);
}

test("row spacing: one undo step, the stitches thin out by the spacing ratio, Mod+Z restores them", async () => {
  await openEditor(page);
  const at = await drawRect(page);
  await clickAt(at.x, at.y);
  await expect
    .poll(() => panel(page).getByText("Tatami fill", { exact: true }).count())
    .toBeGreaterThan(0);
  await settled(page);
  const before = await exportedStitches(page);
  expect(before).toBeGreaterThan(200);
  await shot("01-tatami");

  await commitField("Row spacing", "0.5");
  await settled(page);
  const after = await exportedStitches(page);
  // Half as many rows: roughly half the stitches (row ends and travel keep some).
  expect(after / before).toBeGreaterThan(0.4);
  expect(after / before).toBeLessThan(0.75);
  await shot("02-row-spacing");

  await page
    .locator("[data-testid=design-canvas]")
    .click({ position: { x: 5, y: 5 } })
    .catch(() => {});
  await clickAt(at.x, at.y);
  await page.keyboard.press("Control+z");
  await settled(page);
  expect(await exportedStitches(page)).toBe(before);
  await clickAt(at.x, at.y);
  await expect
    .poll(() => panel(page).getByLabel("Row spacing", { exact: true }).inputValue())
    .toBe("0.25");
});

test("the type picker switches to running (the outline), then the fill select to stipple", async () => {
  await openEditor(page);
  const at = await drawRect(page);
  await clickAt(at.x, at.y);
  await settled(page);
  const fill = await exportedStitches(page);
  await clickAt(at.x, at.y);
  await panel(page).getByRole("button", { name: "Running stitch", exact: true }).click();
  await panel(page).locator("[data-testid=running-settings]").waitFor();
  await settled(page);
  const outline = await exportedStitches(page);
  // A ~42 × 29 mm outline at 2.5 mm stitches: a few dozen, far fewer than the fill.
  expect(outline).toBeLessThan(fill / 5);
  expect(outline).toBeGreaterThan(20);
  await shot("03-running");

  await clickAt(at.x, at.y);
  await panel(page).getByRole("button", { name: "Tatami fill", exact: true }).click();
  await panel(page).getByLabel("Fill", { exact: true }).selectOption("stipple");
  await panel(page).getByText("Loop spacing").waitFor();
  await shot("04-stipple");
});

test("Transform starts closed and stays open for other objects and after a reload", async () => {
  await openEditor(page);
  const a = await drawRect(page, -150, 0, 100, 80);
  const b = await drawRect(page, 150, 0, 100, 80);
  await clickAt(a.x, a.y);
  const head = () => panel(page).getByRole("button", { name: "Transform", exact: true });
  await expect.poll(() => head().getAttribute("aria-expanded")).toBe("false");
  await head().click();
  await expect.poll(() => head().getAttribute("aria-expanded")).toBe("true");
  await clickAt(b.x, b.y);
  await expect.poll(() => head().getAttribute("aria-expanded")).toBe("true");
  await page.reload();
  await openEditor(page);
  const c = await drawRect(page);
  await clickAt(c.x, c.y);
  await expect.poll(() => head().getAttribute("aria-expanded")).toBe("true");
});

test("two tatami objects: one edit changes both, one Mod+Z reverts both", async () => {
  await openEditor(page);
  const a = await drawRect(page, -150, 0, 100, 80);
  const b = await drawRect(page, 150, 0, 100, 80);
  await clickAt(a.x, a.y);
  await clickAt(b.x, b.y, true);
  await panel(page).getByText("2 objects selected").waitFor();
  await panel(page).getByText("Changes apply to all 2 objects.").waitFor();
  await commitField("Row spacing", "0.4");
  await shot("05-multi");
  for (const at of [a, b]) {
    await clickAt(at.x, at.y);
    await expect
      .poll(() => panel(page).getByLabel("Row spacing", { exact: true }).inputValue())
      .toBe("0.4");
  }
  await page.keyboard.press("Control+z");
  for (const at of [a, b]) {
    await clickAt(at.x, at.y);
    await expect
      .poll(() => panel(page).getByLabel("Row spacing", { exact: true }).inputValue())
      .toBe("0.25");
  }
});

test("ties, the size lock, rotation wrapping and hint badges", async () => {
  await openEditor(page);
  const at = await drawRect(page);
  await clickAt(at.x, at.y);
  const tieIn = panel(page).locator("[data-testid=tie-tieIn]");
  await tieIn.getByRole("button", { name: "After a long travel" }).click();
  await expect
    .poll(() =>
      tieIn.getByRole("button", { name: "After a long travel" }).getAttribute("aria-pressed"),
    )
    .toBe("true");
  await tieIn.getByLabel("Travel over").waitFor();

  await panel(page).getByRole("button", { name: "Transform", exact: true }).click();
  const w = panel(page).getByRole("spinbutton", { name: "W", exact: true });
  const h = panel(page).getByRole("spinbutton", { name: "H", exact: true });
  const w0 = Number(await w.inputValue());
  const h0 = Number(await h.inputValue());
  await w.fill(String(Math.round(w0 * 2 * 100) / 100));
  await w.press("Enter");
  await expect.poll(async () => Number(await h.inputValue())).toBeCloseTo(h0 * 2, 1);

  const rot = panel(page).getByRole("textbox", { name: "Rotation" });
  await rot.fill("190");
  await rot.press("Enter");
  await expect.poll(() => rot.inputValue()).toBe("-170");
  await shot("06-transform");

  await panel(page).getByRole("button", { name: "Anchor point", exact: true }).hover();
  await expect.poll(() => page.getByRole("tooltip").innerText()).toContain("stays put");
  await shot("07-hint");
});
