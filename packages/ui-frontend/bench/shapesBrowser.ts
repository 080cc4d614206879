// Add shape picker and command palette figures in headless Chromium on the built app (dist/):
// the 13 kind thumbnails drawn after the picker opens, Mod+K to a focused search field, and a
// 100 mm tatami star's preview shown after the last change. `npm run bench:shapes`.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium, type Page } from "playwright-core";
import { APP_DIR, CHROMIUM, startStaticServer } from "../tests/browser/harness";

const RUNS = 20;
const median = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)]!;
const ms = (v: number) => `${v.toFixed(1)} ms`;

type W = Window & { benchT0?: number; benchT1?: number };

/** Milliseconds from the picker's opening click until every thumbnail has pixels, and drawing them. */
async function thumbnails(page: Page): Promise<{ open: number; draw: number }> {
  await page.evaluate(() => {
    const w = window as W;
    w.benchT0 = 0;
    document.addEventListener("click", () => (w.benchT0 = performance.now()), { capture: true, once: true });
  });
  await page.locator('[data-action="add_shape"]').click();
  await page.waitForFunction(() => {
    const cs = [...document.querySelectorAll<HTMLCanvasElement>("[data-kind] canvas")];
    return (
      cs.length === 13 &&
      cs.every((c) => c.getContext("2d")!.getImageData(0, 0, c.width, c.height).data.some((v, i) => i % 4 === 3 && v > 0))
    );
  }, null, { polling: "raf" });
  const v = await page.evaluate(() => {
    const draw = performance.getEntriesByName("shape-picker-thumbnails").at(-1)?.duration ?? NaN;
    performance.clearMeasures("shape-picker-thumbnails");
    return { open: performance.now() - (window as W).benchT0!, draw };
  });
  await page.keyboard.press("Escape");
  return v;
}

async function paletteFocus(page: Page): Promise<number> {
  await page.evaluate(() => {
    const w = window as W;
    w.benchT0 = 0;
    w.benchT1 = 0;
    document.addEventListener("keydown", (e) => (w.benchT0 = e.timeStamp), { capture: true, once: true });
    const onFocus = (e: FocusEvent) => {
      if ((e.target as HTMLElement).getAttribute?.("role") !== "combobox") return;
      document.removeEventListener("focusin", onFocus);
      w.benchT1 = performance.now();
    };
    document.addEventListener("focusin", onFocus);
  });
  await page.keyboard.press("Control+k");
  await page.waitForFunction(() => ((window as W).benchT1 ?? 0) > 0);
  const v = await page.evaluate(() => (window as W).benchT1! - (window as W).benchT0!);
  await page.keyboard.press("Escape");
  return v;
}

async function starPreview(page: Page, i: number): Promise<number> {
  const size = page.getByRole("textbox", { name: "Size (mm)" });
  await size.fill(String(i % 2 ? 100 : 90));
  await page.evaluate(() => {
    const w = window as W;
    w.benchT0 = 0;
    w.benchT1 = 0;
    const canvas = document.querySelector<HTMLElement>("[data-testid=shape-picker-preview]")!;
    const input = document.querySelector<HTMLInputElement>('input[aria-label="Size (mm)"]')!;
    input.addEventListener("blur", () => (w.benchT0 = performance.now()), { once: true });
    new MutationObserver((_m, obs) => {
      if (!w.benchT0) return;
      obs.disconnect();
      requestAnimationFrame(() => (w.benchT1 = performance.now()));
    }).observe(canvas, { attributes: true, attributeFilter: ["data-stitches"] });
  });
  await size.press("Tab");
  await page.waitForFunction(() => ((window as W).benchT1 ?? 0) > 0);
  return page.evaluate(() => (window as W).benchT1! - (window as W).benchT0!);
}

async function main() {
  const server = await startStaticServer(APP_DIR, { spa: true });
  const profile = mkdtempSync(path.join(tmpdir(), "fennorbeck-shapes-bench-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: ["--no-sandbox", "--no-first-run", "--disable-background-networking", "--disable-sync", "--disable-gpu"],
    viewport: { width: 1280, height: 860 },
  });
  // The TypeScript loader names inner functions through a helper the page does not have.
  await context.addInitScript({ content: "globalThis.__name = (f) => f;" });
  try {
    const page = await context.newPage();
    if (process.env.DEBUG_BENCH) {
      page.on("crash", () => console.log("crash"));
      page.on("close", () => console.log("page closed"));
      page.on("pageerror", (e) => console.log("pageerror", e.message));
    }
    await page.goto(new URL("/", server.url).href);
    await page.getByRole("button", { name: "New Design" }).click();
    await page.locator("[data-testid=design-canvas]").waitFor();
    await page.locator("[data-testid=design-canvas]").click();
    const thumbs: number[] = [];
    const drawFirst: number[] = [];
    const drawAgain: number[] = [];
    const focus: number[] = [];
    for (let i = 0; i < RUNS; i++) {
      const t = await thumbnails(page);
      thumbs.push(t.open);
      (i === 0 ? drawFirst : drawAgain).push(t.draw);
      if (process.env.DEBUG_BENCH) console.log("thumbs", t);
      focus.push(await paletteFocus(page));
      if (process.env.DEBUG_BENCH) console.log("focus", focus.at(-1));
    }
    await page.locator('[data-action="add_shape"]').click();
    await page.locator('[data-kind="star"]').click();
    const preview: number[] = [];
    for (let i = 0; i < RUNS; i++) preview.push(await starPreview(page, i));
    console.log("Add shape picker and command palette (Chromium, median of 20)");
    console.log(`  13 thumbnails drawn, first opening (≤ 30)  ${ms(drawFirst[0]!)}`);
    console.log(`  13 thumbnails drawn, later openings (≤ 30) ${ms(median(drawAgain))}`);
    console.log(`  click to dialog with thumbnails shown      ${ms(median(thumbs))}`);
    console.log(`  Mod+K to focused search (≤ 50)             ${ms(median(focus))}`);
    console.log(`  90-100 mm tatami star preview (≤ 300)      ${ms(median(preview))}`);
  } finally {
    await context.close();
    await server.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

await main();
