// Figures of the palette and output dialogs in Chromium: the run sheet of a 40-step,
// 200,000-stitch design, re-sorting every shipped thread by distance, the engine analysis of
// 300,000 stitches, the object checks on 500 objects and a 1080 × 1080 H.264 sew-out video.
// `npm run bench:palette -w @fennorbeck/ui-frontend`.
import { launchTestBrowser } from "../tests/browser/harness";

type Win = {
  paletteTest: {
    timings(): Promise<Record<string, number>>;
    analysis(o: { stitches: number }): Promise<void>;
  };
  benchT0?: number;
  benchT1?: number;
};
const f = (v: number, unit: string) => `${v.toFixed(1)} ${unit}`;

async function main() {
  const browser = await launchTestBrowser("default");
  try {
    const page = await browser.open("palette.html");
    await page.waitForFunction(() => "paletteTest" in window);
    const t = await page.evaluate(() => (window as unknown as Win).paletteTest.timings());
    // The panel as a person sees it: from the Analyze click to the verdict card on screen.
    const panel: number[] = [];
    for (let i = 0; i < 3; i++) {
      await page.reload();
      await page.waitForFunction(() => "paletteTest" in window);
      await page.evaluate(() => (window as unknown as Win).paletteTest.analysis({ stitches: 300_000 }));
      await page.evaluate(() => {
        const w = window as unknown as Win;
        w.benchT0 = 0;
        w.benchT1 = 0;
        document.addEventListener("click", () => (w.benchT0 = performance.now()), { capture: true, once: true });
        new MutationObserver((_m, obs) => {
          if (!document.querySelector("[data-testid=analysis-verdict]")) return;
          obs.disconnect();
          requestAnimationFrame(() => (w.benchT1 = performance.now()));
        }).observe(document.body, { childList: true, subtree: true });
      });
      await page.getByRole("button", { name: "Analyze" }).click();
      await page.waitForFunction(() => ((window as unknown as Win).benchT1 ?? 0) > 0, null, { timeout: 60_000 });
      panel.push(await page.evaluate(() => (window as unknown as Win).benchT1! - (window as unknown as Win).benchT0!));
    }
    t.analysisPanelMs = [...panel].sort((a, b) => a - b)[1]!;
    console.log("palette and output dialogs in Chromium");
    console.log(
      `  run sheet, 40 steps, 200,000 stitches (A4)   ${f(t.runSheetMs, "ms")} (target 3000 ms)`,
    );
    console.log(
      `  re-sort ${t.threadRows} threads by distance       ${f(t.sortMs, "ms")} (target 15 ms)`,
    );
    console.log(
      `  analysis of 300,000 stitches (engine)        ${f(t.analysis300kMs, "ms")} (target 1200 ms to verdict)`,
    );
    console.log(`    of which synced blocks (ties, vertices)    ${f(t.analysisSyncMs, "ms")}`);
    console.log(`  analysis panel, Analyze click to verdict     ${f(t.analysisPanelMs!, "ms")} (median of 3, target 1200 ms)`);
    console.log(
      `  object checks, 500 objects / 50,000 points    ${f(t.checkObjectsMs, "ms")} (target 150 ms)`,
    );
    console.log(
      `  video 1080², 30 fps, H.264, 100,000 stitches  ${f(t.videoFps, "frames/s")} over ${t.videoFrames} frames (target 25)`,
    );
    console.log(
      `  stitch-look frame drawing                     ${f(t.frameDrawMs, "ms")} per frame (target 5 ms)`,
    );
  } finally {
    await browser.close();
  }
}

await main();
