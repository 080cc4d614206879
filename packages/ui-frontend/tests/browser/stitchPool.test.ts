// The built page runs the real pool, workers and engine module in Chromium; its stitches must
// equal those of the same pool driving worker threads in Node.
import { afterAll, beforeAll, expect, test } from "vitest";
import { generateStitches, type GenerateStitchesInput } from "../../src/engine/generateStitches";
import { configureStitchPool, shutdownStitchPool } from "../../src/engine/stitchPool";
import { SATIN_COLUMN, TATAMI_SQUARE } from "../../src/engine/testing/generationFixtures";
import { NodeStitchWorker } from "../../src/engine/testing/nodeWorkerAdapter";
import { launchTestBrowser, type TestBrowser } from "./harness";

type StitchTest = {
  generate(input: GenerateStitchesInput): Promise<{ vertices: number[]; stitchCount: number }>;
};

let browser: TestBrowser;
beforeAll(async () => {
  browser = await launchTestBrowser("default");
  configureStitchPool({ Worker: NodeStitchWorker as never, processorCount: 2 });
});
afterAll(async () => {
  shutdownStitchPool();
  await browser?.close();
});

test("the page generates a tatami fill and a satin column exactly as Node does", async () => {
  const page = await browser.open("stitch-pool.html");
  await page.waitForFunction(() => "stitchTest" in window);
  for (const input of [TATAMI_SQUARE, SATIN_COLUMN]) {
    const inPage = await page.evaluate(
      (i) => (window as unknown as { stitchTest: StitchTest }).stitchTest.generate(i),
      input,
    );
    const inNode = await generateStitches(input);
    expect(inPage.stitchCount).toBeGreaterThan(100);
    expect(inPage.vertices).toEqual(inNode.vertices);
  }
});
