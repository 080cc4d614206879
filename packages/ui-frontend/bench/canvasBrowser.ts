// 2D canvas figures in headless Chromium at 1280×800: full repaints, hover repaints over a kept
// design layer, frames of a playing sew-out, paints of the idle editor, and the layers panel's
// re-render after a rename.
// `npm run bench:canvas -w @fennorbeck/ui-frontend`.
import { launchTestBrowser } from "../tests/browser/harness";

const ms = (v: number) => `${v.toFixed(1)} ms`;

async function main() {
  const browser = await launchTestBrowser("default");
  try {
    const page = await browser.open("canvas-bench.html");
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.waitForFunction(() => "canvasBench" in window);
    type B = { canvasBench: Record<string, (n: number) => unknown> };
    const run = <T,>(k: string, n: number) => page.evaluate(([key, arg]) => (window as unknown as B).canvasBench[key as string](arg as number), [k, n] as const) as Promise<T>;
    const full60 = await run<number>("fullRepaint", 60_000);
    const full300 = await run<number>("fullRepaint", 300_000);
    const hover300 = await run<number>("hoverRepaint", 300_000);
    const play60 = await run<number>("playFrame", 60_000);
    const play300 = await run<number>("playFrame", 300_000);
    const rename = await run<{ ms: number; max: number; rowsChanged: number }>("renameRender", 2000);

    const editor = await browser.open("canvas-editor.html");
    await editor.setViewportSize({ width: 1280, height: 800 });
    await editor.waitForFunction(() => "canvasTest" in window);
    await editor.waitForTimeout(500);
    const paints = () => editor.locator("[data-testid=design-canvas]").evaluate((el) => Number((el as HTMLElement).dataset.paints ?? 0));
    const p0 = await paints();
    await editor.waitForTimeout(2000);
    const idle = (await paints()) - p0;

    const lines: [string, string][] = [
      ["full repaint, 60,000 stitches", `${ms(full60)} median (target <= 25 ms)`],
      ["full repaint, 300,000 stitches", `${ms(full300)} median (target <= 100 ms)`],
      ["hover repaint, 300,000 stitches", `${ms(hover300)} median (target <= 16 ms)`],
      ["sew-out frame, 60,000 stitches", `${ms(play60)} median`],
      ["sew-out frame, 300,000 stitches", `${ms(play300)} median`],
      ["paints in 2 s idle", `${idle} (target 0)`],
      ["layers panel rename, 2,000 rows", `${ms(rename.ms)} median (max ${ms(rename.max)}) from dispatch to DOM, ${rename.rowsChanged} row(s) changed (target <= 16 ms, one row)`],
    ];
    for (const [k, v] of lines) console.log(`${k.padEnd(36)} ${v}`);
  } finally {
    await browser.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
