// GPU project: while the GPU layer draws the stitches, the 2D canvas above it is transparent.
import { afterAll, beforeAll, expect, test } from "vitest";
import { launchTestBrowser, type TestBrowser } from "./harness";

let browser: TestBrowser;
beforeAll(async () => {
  browser = await launchTestBrowser("gpu");
});
afterAll(async () => {
  await browser?.close();
});

test("the 2D canvas stays transparent over stitches the GPU draws", async () => {
  const page = await browser.open("canvas-editor.html?gpu=1");
  const hasAdapter = await page.evaluate(
    async () =>
      !!(await (
        navigator as unknown as { gpu?: { requestAdapter(): Promise<unknown> } }
      ).gpu?.requestAdapter()),
  );
  expect(hasAdapter, "a WebGPU adapter").toBe(true);
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.waitForFunction(() => "canvasTest" in window);
  await page.evaluate(() => {
    const t = (window as unknown as { canvasTest: { apply(a: [string, unknown][]): void } })
      .canvasTest;
    const v: number[] = [];
    for (let i = 0; i <= 40; i++) v.push(-10 + i * 0.5, i % 2 ? 8 : -8, 1);
    t.apply([
      [
        "block.add",
        {
          id: "b1",
          color: "#ae1725",
          color_name: "Cherry",
          vertices: v,
          transform: [1, 0, 0, 1, 0, 0],
          bounding_box: [-10, -8, 10, 8],
          stitch_count: 41,
          visible: true,
          locked: false,
          patternIndex: 0,
        },
      ],
    ]);
  });
  await page.waitForSelector("[data-testid=gpu-canvas]", { state: "attached" });
  const alpha = () =>
    page.locator("[data-testid=design-canvas]").evaluate((el) => {
      const c = el as HTMLCanvasElement;
      const ctx = c.getContext("2d")!;
      // The middle of the stitched block (world 3, 3), clear of the axes.
      const dpr = c.width / c.clientWidth;
      const x = Math.round((c.clientWidth / 2 + 3 * 4) * dpr);
      const y = Math.round((c.clientHeight / 2 - 3 * 4) * dpr);
      const d = ctx.getImageData(x - 4, y - 4, 8, 8).data;
      let max = 0;
      for (let i = 3; i < d.length; i += 4) max = Math.max(max, d[i]);
      return max;
    });
  // Opaque until the GPU viewport reports ready, then transparent over the stitches.
  await expect.poll(alpha, { timeout: 15_000 }).toBe(0);
});
