// Stitch animator figures in headless Chromium: the timeline's render with 300 segments and
// 20,000 markers (test page), the script cost per pointer move of a scrub drag on the timeline
// (test page, and in the app over a 100,000-stitch design), and frame intervals while that
// design plays at 5,000 stitches per second in the app.
// `npm run bench:animator -w @fennorbeck/ui-frontend` (builds the app and the test pages).
import type { Page } from "playwright-core";
import {
  dropFile,
  launchAppBrowser,
  launchTestBrowser,
  openNewDesign,
} from "../tests/browser/harness";
import { wanderingDesign } from "../tests/browser/pages/wanderingDesign";
import { writeStoreProject } from "../src/files/project";

const STITCHES = 100_000;
const SCRUB_MOVES = 100;
const PLAY_MS = 3000;
const ms = (v: number) => `${v.toFixed(1)} ms`;

/**
 * A scrub drag on the timeline: a press, `moves` moves one frame apart and a release. Per move,
 * the time from its dispatch until the playhead is in the DOM (handler, React's render and
 * commit, scheduled by React as a task of its own), and the moves the playhead followed. With
 * `dispatch` off the same loop runs without events, as the baseline of the script clock.
 * Source text: bundler helpers do not exist in the page.
 */
function scrubLoop(page: Page, moves: number, dispatch: boolean, backward: boolean) {
  return page.evaluate(`(async () => {
    const dispatch = ${dispatch};
    const el = document.querySelector('[role=slider].stitch-animator__tracks');
    const head = el.querySelector('.stitch-animator__playhead');
    const r = el.getBoundingClientRect();
    const y = r.top + r.height / 2;
    const start = r.left + 12 + 96 + 2, end = r.right - 14;
    const [from, to] = ${backward} ? [end, start] : [start, end];
    const frame = () => new Promise((res) => requestAnimationFrame(() => res()));
    const opts = (x, buttons) => ({ bubbles: true, clientX: x, clientY: y, pointerId: 1, pointerType: "mouse", button: 0, buttons, isPrimary: true });
    const moved = () => new Promise((res) => {
      const mo = new MutationObserver(() => { mo.disconnect(); res(performance.now()); });
      mo.observe(head, { attributes: true, attributeFilter: ["style"] });
      setTimeout(() => { mo.disconnect(); res(null); }, dispatch ? 500 : 0);
    });
    if (dispatch) el.dispatchEvent(new PointerEvent("pointerdown", opts(from, 1)));
    await frame();
    const times = [];
    for (let i = 1; i <= ${moves}; i++) {
      const x = from + ((to - from) * i) / ${moves};
      // In a task of its own after the frame, so the wait for React's render task does not
      // include the browser's paint of the previous move.
      await new Promise((res) => setTimeout(res, 0));
      const done = moved();
      const t0 = performance.now();
      if (dispatch) el.dispatchEvent(new PointerEvent("pointermove", opts(x, 1)));
      const t1 = await done;
      if (t1 !== null) times.push(t1 - t0);
      await frame();
    }
    if (dispatch) el.dispatchEvent(new PointerEvent("pointerup", opts(to, 0)));
    // Work the last move queued (effects, the canvas) lands in the script clock too.
    await frame();
    await frame();
    times.sort((a, b) => a - b);
    return { median: times[times.length >> 1], p95: times[Math.floor(times.length * 0.95)], followed: times.length };
  })()`) as Promise<{ median: number; p95: number; followed: number }>;
}

/**
 * Scrub figures: move to DOM (median, p95), moves followed, and the page's whole script time per
 * move from Chromium's own clock, less the same loop without events.
 */
async function scrub(page: Page, moves: number, backward = false) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const scriptMs = async () => {
    const { metrics } = await cdp.send("Performance.getMetrics");
    return 1000 * (metrics.find((m) => m.name === "ScriptDuration")?.value ?? NaN);
  };
  const b0 = await scriptMs();
  await scrubLoop(page, moves, false, backward);
  const b1 = await scriptMs();
  const drag = await scrubLoop(page, moves, true, backward);
  const b2 = await scriptMs();
  await cdp.detach();
  return { ...drag, script: Math.max(0, b2 - b1 - (b1 - b0)) / moves };
}

/** 20 stitch blocks of 5,000 short stitches each, wandering over the hoop. */
const bigDesign = () => wanderingDesign(STITCHES, 11);

/** Frame intervals of the page over `duration` ms: median, 95th percentile, longest, share over 16.7 ms. */
function frameIntervals(page: Page, duration: number) {
  return page.evaluate(`new Promise((resolve) => {
    const gaps = [];
    let last = 0;
    const start = performance.now();
    requestAnimationFrame(function tick(now) {
      if (last) gaps.push(now - last);
      last = now;
      if (now - start < ${duration}) requestAnimationFrame(tick);
      else {
        gaps.sort((a, b) => a - b);
        resolve({
          median: gaps[gaps.length >> 1],
          p95: gaps[Math.floor(gaps.length * 0.95)],
          max: gaps[gaps.length - 1],
          frames: gaps.length,
          over: gaps.filter((g) => g > 1000 / 60 + 1).length,
        });
      }
    });
  })`) as Promise<{ median: number; p95: number; max: number; frames: number; over: number }>;
}

const count = async (page: Page) =>
  (await page.locator(".stitch-animator__count").innerText()).split(" / ").map(Number);

async function pageFigures() {
  const browser = await launchTestBrowser("default");
  try {
    const page = await browser.open("animator-bench.html");
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.waitForFunction(() => "animatorBench" in window);
    type B = { animatorBench: { render(runs: number): Promise<unknown> } };
    const render = (await page.evaluate(() =>
      (window as unknown as B).animatorBench.render(15),
    )) as { mount: number[]; update: number[]; drawn: number; tracks: number };
    const drag = await scrub(page, SCRUB_MOVES);
    return { render, drag };
  } finally {
    await browser.close();
  }
}

async function appFigures() {
  const app = await launchAppBrowser({ width: 1280, height: 800 });
  try {
    const page = await openNewDesign(app);
    await dropFile(page, await writeStoreProject(bigDesign()), "animator-bench.vemb");
    await page.locator("[data-panel=layers] [data-layer-id]").nth(19).waitFor({ timeout: 30_000 });
    await page.getByRole("button", { name: "Animate" }).click();
    const until = Date.now() + 30_000;
    // Ties and jumps between the blocks add a few stitches to the sew-out.
    while ((await count(page))[1] < STITCHES) {
      if (Date.now() > until) throw new Error(`the animator shows ${await count(page)} stitches`);
      await page.waitForTimeout(100);
    }
    const paints = () =>
      page
        .locator("[data-testid=design-canvas]")
        .evaluate((el) => Number((el as HTMLElement).dataset.paints ?? 0));
    const p0 = await paints();
    const t0 = Date.now();
    const drag = await scrub(page, SCRUB_MOVES);
    const dragWall = Date.now() - t0;
    const dragPaints = (await paints()) - p0;
    // Back from the end: each move starts the sewn picture again from a kept checkpoint.
    const back = await scrub(page, SCRUB_MOVES, true);

    await page.getByRole("slider", { name: "Stitch-out timeline" }).focus();
    await page.keyboard.press("Home");
    await page.locator(".stitch-animator__speed select").selectOption("5000");
    await page.getByRole("button", { name: "Play" }).click();
    await page.waitForTimeout(300);
    const [before] = await count(page);
    const frames = await frameIntervals(page, PLAY_MS);
    const [after] = await count(page);
    await page.getByRole("button", { name: "Pause" }).click();
    // A sew-out that does not advance would make idle frames look fast.
    if (!(after > before)) throw new Error(`playback did not advance (${before} → ${after})`);
    return {
      drag,
      dragWall,
      dragPaints,
      back,
      frames,
      rate: ((after - before) * 1000) / PLAY_MS,
      total: (await count(page))[1],
    };
  } finally {
    await app.close();
  }
}

async function main() {
  const { render, drag } = await pageFigures();
  const inApp = await appFigures();
  const f = inApp.frames;
  const lines: [string, string][] = [
    [
      "timeline render, 300 segments",
      `${ms(render.update[0])} median render+commit (target <= 30 ms; 20,000 markers, ${render.drawn} drawn; ${ms(render.update[1])} to the next frame)`,
    ],
    [
      "  first mount",
      `${ms(render.mount[0])} median render+commit (${ms(render.mount[1])} to the next frame)`,
    ],
    [
      "scrub, per pointer move",
      `${ms(drag.script)} script (target <= 4 ms; animator alone; move to DOM ${ms(drag.median)} median, p95 ${ms(drag.p95)}, ${drag.followed}/${SCRUB_MOVES} followed)`,
    ],
    [
      "  in the app, 100,000 stitches",
      `${ms(inApp.drag.script)} script (canvas included; move to DOM ${ms(inApp.drag.median)} median, p95 ${ms(inApp.drag.p95)}, ${inApp.drag.followed}/${SCRUB_MOVES} followed, ${inApp.dragPaints} canvas paints in ${(inApp.dragWall / 1000).toFixed(1)} s; sew-out of ${inApp.total} stitches)`,
    ],
    [
      "    backward, in the app",
      `${ms(inApp.back.script)} script (move to DOM ${ms(inApp.back.median)} median, p95 ${ms(inApp.back.p95)}, ${inApp.back.followed}/${SCRUB_MOVES} followed)`,
    ],
    [
      "playing 5,000 st/s, 100,000 st",
      `${ms(f.median)} median frame interval, p95 ${ms(f.p95)}, longest ${ms(f.max)} (target < 16 ms frames; ${f.over}/${f.frames} over 17.7 ms, ${Math.round(inApp.rate)} st/s seen)`,
    ],
  ];
  console.log("stitch animator (Chromium)");
  for (const [k, v] of lines) console.log(`  ${k.padEnd(32)} ${v}`);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
