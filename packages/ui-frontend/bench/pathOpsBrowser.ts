// Path operations end to end in headless Chromium on the built app (dist/): Union of two
// 2,000-vertex shapes from the keypress to one object in Layers, and a knife cut across a
// 2,000-vertex tatami shape from the pointer release to two objects (regeneration excluded).
// `npm run bench:pathops -w @fennorbeck/ui-frontend`.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium, type Page } from "playwright-core";
import { APP_DIR, CHROMIUM, dropFile, startStaticServer } from "../tests/browser/harness";
import { DocumentStore, type ObjectShape } from "../src/document";
import { vectorAdd } from "../src/document/testFixtures";
import { writeStoreProject } from "../src/files/project";

const RUNS = 10;
const median = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const ROWS = "[data-panel=layers] [data-layer-id]";

function blob(n: number, cx: number, r: number): ObjectShape {
  const points = Array.from({ length: n }, (_, i) => {
    const a = (2 * Math.PI * i) / n;
    const rr = r + 0.6 * Math.sin(a * 23);
    return { x: cx + rr * Math.cos(a), y: rr * Math.sin(a) };
  });
  return { contours: [{ id: `c${cx}`, closed: true, points }] };
}

const openProject = async (page: Page, store: DocumentStore, name: string) =>
  dropFile(page, await writeStoreProject(store), name);

/** Milliseconds from the next `event` on the page to the moment Layers lists `rows` rows. */
async function armTimer(page: Page, event: string, rows: number) {
  // Plain source: the bundler's helpers for named functions do not exist in the page.
  await page.evaluate(`(() => {
    const w = window;
    w.__t0 = undefined;
    window.addEventListener(${JSON.stringify(event)}, () => { if (w.__t0 === undefined) w.__t0 = performance.now(); }, { capture: true, once: true });
    w.__done = new Promise((resolve) => {
      const check = () => {
        if (w.__t0 !== undefined && document.querySelectorAll(${JSON.stringify(ROWS)}).length === ${rows})
          resolve(performance.now() - w.__t0);
        else requestAnimationFrame(check);
      };
      check();
    });
  })()`);
}
const elapsed = (page: Page) => page.evaluate("window.__done") as Promise<number>;

async function main() {
  const server = await startStaticServer(APP_DIR, { spa: true });
  const profile = mkdtempSync(path.join(tmpdir(), "fennorbeck-pathops-bench-"));
  const context = await chromium.launchPersistentContext(profile, {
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
    viewport: { width: 1280, height: 800 },
  });
  const mod = process.platform === "darwin" ? "Meta" : "Control";
  try {
    const page = await context.newPage();
    await page.goto(new URL("/design/new", server.url).href);
    await page.locator("[data-testid=design-canvas]").waitFor();

    const two = new DocumentStore();
    two.dispatch(vectorAdd("a", "#303231", blob(2000, -8, 15)));
    two.dispatch(vectorAdd("b", "#ae1725", blob(2000, 8, 15)));
    await openProject(page, two, "union.vemb");
    await page.waitForFunction((s) => document.querySelectorAll(s).length === 2, ROWS);
    const union: number[] = [];
    for (let i = 0; i <= RUNS; i++) {
      await page.keyboard.press(`${mod}+a`);
      await armTimer(page, "keydown", 1);
      await page.keyboard.press("Alt+Shift+U");
      const t = await elapsed(page);
      if (i > 0) union.push(t); // the first run warms the engine
      await page.keyboard.press(`${mod}+z`);
      await page.waitForFunction((s) => document.querySelectorAll(s).length === 2, ROWS);
    }

    const one = new DocumentStore();
    one.dispatch(vectorAdd("t", "#303231", blob(2000, 0, 20)));
    await page.goto(new URL("/design/new", server.url).href);
    await page.locator("[data-testid=design-canvas]").waitFor();
    await openProject(page, one, "knife.vemb");
    await page.waitForFunction((s) => document.querySelectorAll(s).length === 1, ROWS);
    const box = (await page.locator("[data-testid=design-canvas]").boundingBox())!;
    const cx = box.x + box.width / 2,
      cy = box.y + box.height / 2;
    const knife: number[] = [];
    for (let i = 0; i <= RUNS; i++) {
      await page.keyboard.press(`${mod}+a`);
      await page.keyboard.press("k");
      await armTimer(page, "pointerup", 2);
      await page.mouse.move(cx - 5, cy - 150);
      await page.mouse.down();
      await page.mouse.move(cx + 5, cy + 150, { steps: 4 });
      await page.mouse.up();
      const t = await elapsed(page);
      if (i > 0) knife.push(t);
      await page.keyboard.press("Escape");
      await page.keyboard.press(`${mod}+z`);
      await page.waitForFunction((s) => document.querySelectorAll(s).length === 1, ROWS);
      await page.keyboard.press("v");
    }
    console.log("Path operations in Chromium (median of 10)");
    console.log(`  ${"Union, 2 × 2,000 vertices".padEnd(40)} ${median(union).toFixed(1)} ms`);
    console.log(
      `  ${"Knife cut, 2,000-vertex tatami shape".padEnd(40)} ${median(knife).toFixed(1)} ms`,
    );
  } finally {
    await context.close();
    await server.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

await main();
