// The GPU view's main-thread cost per frame in Chromium (WebGPU on SwiftShader): 2,000 blocks,
// a moved view versus an unchanged one. `node --import tsx bench/gpuBrowser.ts` after
// `npm run build:browser-tests` (needs the GPU module in public/gpu).
import { launchTestBrowser } from "../tests/browser/harness";

const browser = await launchTestBrowser("gpu");
try {
  const page = await browser.open("gpu-render.html");
  await page.waitForFunction(() => "gpuRenderTest" in window);
  const r = (await page.evaluate(() =>
    (
      window as unknown as { gpuRenderTest: { benchFrames(): Promise<unknown> } }
    ).gpuRenderTest.benchFrames(),
  )) as { moved: number; unchanged: number } | { error: string };
  if ("error" in r) throw new Error(r.error);
  console.log("GPU view, 2,000 blocks at 1280 × 800 (median main-thread time per frame)");
  console.log(`  moved view (plan + 2,000 draws)       ${r.moved.toFixed(2)} ms`);
  console.log(`  unchanged (no module call)            ${r.unchanged.toFixed(3)} ms`);
} finally {
  await browser.close();
}
