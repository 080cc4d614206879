// Properties panel figures in headless Chromium on the built app (dist/ with the engine):
// clicking an object to its settings on screen, the essentials bar following a selection change
// between a satin line and a tatami square, and a Row spacing commit on a 100 mm tatami
// square to the canvas settling with the regenerated stitches.
// `npm run bench:inspector -w @fennorbeck/ui-frontend`.
import type { Page } from "playwright-core";
import { launchAppBrowser } from "../tests/browser/harness";

const RUNS = 20;
const median = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const ms = (v: number) => `${v.toFixed(1)} ms`;

/** Milliseconds from now until the canvas has not painted for `quietMs`, to its last paint. */
function installPaintClock(page: Page) {
  return page.evaluate(`(() => {
    const canvas = document.querySelector("[data-testid=design-canvas]");
    window.lastPaint = performance.now();
    new MutationObserver(() => (window.lastPaint = performance.now())).observe(canvas, {
      attributes: true,
      attributeFilter: ["data-paints"],
    });
  })()`);
}

/**
 * Pointer press, release and click at (x, y), timed until every selector matches: [script work up
 * to the change in the document, that plus the next frame] in ms.
 */
async function timeClick(page: Page, x: number, y: number, ...selectors: string[]) {
  // Given as source text: the bundler's helper names do not exist in the page.
  return (await page.evaluate(`new Promise((resolve) => {
    const x = ${x}, y = ${y};
    const selectors = ${JSON.stringify(selectors)};
    const target = document.elementFromPoint(x, y);
    const t0 = performance.now();
    const opts = { bubbles: true, clientX: x, clientY: y, pointerId: 1, button: 0, isPrimary: true };
    target.dispatchEvent(new PointerEvent("pointerdown", opts));
    target.dispatchEvent(new PointerEvent("pointerup", opts));
    target.dispatchEvent(new MouseEvent("click", opts));
    // React commits the click's update in a microtask, seen here by a mutation observer.
    const found = () => selectors.every((sel) => document.querySelector(sel));
    const done = (dom) => requestAnimationFrame(() => resolve([dom, performance.now() - t0]));
    if (found()) done(performance.now() - t0);
    else {
      const mo = new MutationObserver(() => {
        if (!found()) return;
        mo.disconnect();
        done(performance.now() - t0);
      });
      mo.observe(document.body, { childList: true, subtree: true });
    }
  })`)) as [number, number];
}

async function main() {
  const app = await launchAppBrowser({ width: 1280, height: 900 });
  const { context } = app;
  try {
    const page = await context.newPage();
    await page.goto(app.url("/design/new"));
    const canvas = page.locator("[data-testid=design-canvas]");
    await canvas.waitFor();
    // A 100 mm square: the ruler shows 2 cm per 80 px at the starting zoom.
    const box = (await canvas.boundingBox())!;
    await page.getByRole("button", { name: "Rectangle", exact: true }).click();
    const cx = box.x + box.width / 2;
    const cy = box.y + box.height / 2;
    const half = 200; // ≈ 50 mm at 4 px per mm
    await page.mouse.move(cx - half, cy - half);
    await page.mouse.down();
    await page.mouse.move(cx + half, cy + half, { steps: 8 });
    await page.mouse.up();
    await page.keyboard.press("Shift+S"); // stitch view
    await page.waitForTimeout(1500);

    // Click on the object → its Row spacing field on screen (next frame).
    const select: number[] = [];
    const selectDom: number[] = [];
    for (let i = 0; i < RUNS; i++) {
      await page.keyboard.press("Escape");
      await page.mouse.click(box.x + 30, box.y + 30);
      await page.waitForTimeout(50);
      // The Properties panel and the essentials bar render in the same commit: both must show.
      const [dom, t] = await timeClick(
        page,
        cx,
        cy,
        "[data-testid=object-inspector] [data-testid=tatami-settings]",
        "[data-testid=essentials-bar] input[aria-label=Spacing]",
      );
      select.push(t);
      selectDom.push(dom);
    }

    // A satin pen line under the square; then the selection goes back and forth between the two
    // and the bar shows the other object's fields (satin Width, tatami Pattern).
    const lineY = cy + half + 60;
    await page.keyboard.press("Escape");
    await page.keyboard.press("p");
    await page.mouse.click(cx - 150, lineY);
    await page.mouse.click(cx + 150, lineY);
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: "Select", exact: true }).click();
    await page.waitForTimeout(800);
    // Back and forth: [script only, to the next frame] per switch.
    const switchSelection = async () => {
      const runs: [number, number][] = [];
      for (let i = 0; i < RUNS; i++) {
        const toSatin = i % 2 === 0;
        runs.push(
          await timeClick(
            page,
            cx,
            toSatin ? lineY : cy,
            toSatin
              ? "[data-testid=essentials-bar] input[aria-label=Width]"
              : "[data-testid=essentials-bar] [data-testid=ess-pattern]",
          ),
        );
        await page.waitForTimeout(50);
      }
      return { dom: runs.map((r) => r[0]), frame: runs.map((r) => r[1]) };
    };
    const withPanel = await switchSelection();

    await installPaintClock(page);
    const field = page
      .locator("[data-testid=object-inspector]")
      .getByLabel("Row spacing", { exact: true });
    const commit: number[] = [];
    for (let i = 0; i < RUNS; i++) {
      await field.fill(i % 2 ? "0.25" : "0.3");
      const t0 = await page.evaluate(() => performance.now());
      await field.press("Enter");
      // Settled: no paint for 400 ms; the last paint carries the regenerated stitches.
      const last = (await page.evaluate(`new Promise((resolve) => {
        const started = performance.now();
        (function tick() {
          const now = performance.now();
          if (now - window.lastPaint > 400 && now - started > 450) resolve(window.lastPaint);
          else setTimeout(tick, 20);
        })();
      })`)) as number;
      commit.push(last - t0);
    }
    // The same with the Properties panel closed: the bar's own share.
    await page.getByRole("button", { name: "Close Properties" }).click();
    await page.waitForTimeout(300);
    const barAlone = await switchSelection();

    console.log("inspector (Chromium, median of 20)");
    console.log(
      `  click to settings in the document  ${ms(median(selectDom))} (target ≤ 16 ms, script only; panel and essentials bar)`,
    );
    console.log(
      `  click to settings on screen        ${ms(median(select))} (target ≤ 16 ms, default object)`,
    );
    console.log(
      `  essentials bar, selection change   ${ms(median(barAlone.dom))} (target ≤ 16 ms, script only; satin line ↔ tatami square, Properties closed)`,
    );
    console.log(
      `    with the Properties panel        ${ms(median(withPanel.dom))} (script only; ${ms(median(withPanel.frame))} to the next frame)`,
    );
    console.log(
      `  row commit to settled stitches     ${ms(median(commit))} (target ≤ 150 ms, 100 mm square)`,
    );
  } finally {
    await app.close();
  }
}

await main();
