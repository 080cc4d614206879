// The stitch animator and the cutter's options in the real application, used as a person would.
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
  profile = mkdtempSync(path.join(tmpdir(), "fennorbeck-animator-"));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: ["--no-sandbox", "--no-first-run", "--disable-background-networking", "--disable-gpu"],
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

const shot = async (name: string) => {
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `${name}.png`) });
};

async function openEditor(p: Page) {
  await p.goto(new URL("/", server.url).href);
  await p.getByRole("button", { name: "New Design" }).click();
  await p.locator("[data-testid=design-canvas]").waitFor();
}

async function drawRect(p: Page) {
  await p.getByRole("button", { name: "Rectangle", exact: true }).click();
  const box = (await p.locator("[data-testid=design-canvas]").boundingBox())!;
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await p.mouse.move(x - 80, y - 55);
  await p.mouse.down();
  await p.mouse.move(x + 80, y + 55, { steps: 6 });
  await p.mouse.up();
}

const count = (p: Page) => p.locator(".stitch-animator__count").innerText();
const parsed = async (p: Page) => (await count(p)).split(" / ").map(Number);

test("the animator without stitches offers only close", async () => {
  await openEditor(page);
  await page.getByRole("button", { name: "Animate" }).click();
  await page.getByText("Add stitches to see the stitch-out timeline").waitFor();
  for (const name of ["Play", "Step back", "Step forward", "Stop"])
    expect(await page.getByRole("button", { name }).isDisabled()).toBe(true);
  await shot("animator-empty");
  await page
    .getByRole("region", { name: "Stitch animator" })
    .getByRole("button", { name: "Close", exact: true })
    .click();
  await page.getByRole("button", { name: "Animate" }).waitFor();
});

test("play, pause, step, speed, track seek and keys", async () => {
  await openEditor(page);
  await drawRect(page);
  await page.getByRole("button", { name: "Animate" }).click();
  await expect.poll(async () => (await parsed(page))[1], { timeout: 20_000 }).toBeGreaterThan(50);
  const total = (await parsed(page))[1];
  await shot("animator-open");

  await page.getByRole("button", { name: "Play" }).click();
  await expect.poll(async () => (await parsed(page))[0]).toBeGreaterThan(0);
  await page.getByRole("button", { name: "Pause" }).click();
  const paused = (await parsed(page))[0];
  await page.waitForTimeout(150);
  expect((await parsed(page))[0]).toBe(paused);
  await page.getByRole("button", { name: "Step forward" }).click();
  expect((await parsed(page))[0]).toBe(Math.min(total, paused + 1));
  await page.getByRole("button", { name: "Step back" }).click();
  expect((await parsed(page))[0]).toBe(paused);

  const speed = page.locator(".stitch-animator__speed input");
  await speed.fill("0");
  await speed.press("Enter");
  await expect.poll(() => speed.inputValue()).toBe("1");
  expect(await page.locator(".stitch-animator__speed select").inputValue()).toBe("__custom__");

  // A click halfway along the lane seeks to about half the stitches.
  const tracks = page.getByRole("slider", { name: "Stitch-out timeline" });
  const lane = (await page.locator(".stitch-animator__lane").first().boundingBox())!;
  await page.mouse.click(lane.x + lane.width / 2, lane.y + lane.height / 2);
  const half = (await parsed(page))[0];
  expect(Math.abs(half - total / 2)).toBeLessThanOrEqual(Math.ceil(total * 0.02));
  await shot("animator-seek");

  await tracks.focus();
  await page.keyboard.press("End");
  expect(await parsed(page)).toEqual([total, total]);
  await page.keyboard.press("Home");
  expect((await parsed(page))[0]).toBe(0);
  await page.keyboard.press("End");
  await page.getByRole("button", { name: "Play" }).click();
  // Playing from the end starts over.
  await page.getByRole("button", { name: "Pause" }).click();
  expect((await parsed(page))[0]).toBeLessThan(total);
});

test("the cutter tool shows the chosen mode's help", async () => {
  await openEditor(page);
  await drawRect(page);
  await page.keyboard.press("Escape");
  await page.keyboard.press("k");
  const section = page.locator("[data-testid=cutter-section]");
  await section.waitFor();
  await section.getByRole("radio", { name: "Line" }).click();
  await section
    .getByText(
      "Drag a straight cut, or click where it starts and then where it ends. Hold Shift for horizontal, vertical or 45°.",
    )
    .waitFor();
  await shot("cutter-line");
});
