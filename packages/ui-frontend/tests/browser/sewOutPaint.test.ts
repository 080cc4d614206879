// The sew-out painted through the kept sewn layer (forward and backward seeks, as a scrub drag
// makes them) gives the same pixels as a fresh paint at the same stitch.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, expect, test } from "vitest";
import { launchTestBrowser, type TestBrowser } from "./harness";

let browser: TestBrowser;
let page: Page;

beforeAll(async () => {
  browser = await launchTestBrowser("default");
  page = await browser.open("sew-out-paint.html");
  await page.waitForFunction(() => "sewOutPaint" in window);
});
afterAll(async () => {
  await browser?.close();
});

type Row = {
  index: number;
  total: number;
  vsNewLayer: number;
  vsNoLayer: number;
  stroked: number;
  restarts: number;
};

test("forward and backward seeks draw the same pixels as a fresh paint at that stitch", async () => {
  // 20 blocks of 5,000 stitches: checkpoints of the sewn picture every few blocks.
  const indices = [12_500, 61_000, 99_000, 47_000, 3_000, 70_000, 70_400, 0, 100_500];
  const rows = (await page.evaluate(
    ([n, at]) =>
      (
        window as unknown as { sewOutPaint: { compare(n: number, at: number[]): Row[] } }
      ).sewOutPaint.compare(n as number, at as number[]),
    [100_000, indices] as const,
  )) as Row[];
  expect(rows[0].total).toBeGreaterThan(99_000);
  for (const r of rows) expect([r.index, r.vsNewLayer, r.vsNoLayer]).toEqual([r.index, 0, 0]);
  // The seeks reused the kept picture: forward strokes only the newly finished blocks, and the
  // two steps back started over from a kept checkpoint rather than from the first block.
  const [, , far, back, start, again] = rows;
  expect(far.stroked).toBe(19);
  expect(back.restarts).toBe(far.restarts + 1);
  expect(back.stroked - far.stroked).toBeLessThan(9);
  expect(start.restarts).toBe(back.restarts + 1);
  expect(again.stroked - start.stroked).toBeLessThan(14);
});
