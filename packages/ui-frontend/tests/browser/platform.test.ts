// The web platform in Chromium: a saved file arrives as a download under its name, and the
// clipboard picture's RGBA becomes a PNG holding the same pixels.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, expect, test } from "vitest";
import { launchTestBrowser, type TestBrowser } from "./harness";

type PlatformTest = {
  save(name: string, text: string, mime: string): Promise<boolean>;
  pngRoundTrip(
    w: number,
    h: number,
    rgba: number[],
  ): Promise<{ type: string; pixels: number[] } | null>;
};
type Win = { platformTest: PlatformTest };

let browser: TestBrowser;
let page: Page;

beforeAll(async () => {
  browser = await launchTestBrowser("default");
  page = await browser.open("platform.html");
  await page.waitForFunction(() => "platformTest" in window);
});
afterAll(async () => {
  await browser?.close();
});

test("saveFile downloads the text as UTF-8 under the given name", async () => {
  const [download, saved] = await Promise.all([
    page.waitForEvent("download"),
    page.evaluate(() =>
      (window as unknown as Win).platformTest.save("réglages.csv", "a;b\nä;ß\n", "text/csv"),
    ),
  ]);
  expect(saved).toBe(true);
  expect(download.suggestedFilename()).toBe("réglages.csv");
  const stream = await download.createReadStream();
  const chunks: Buffer[] = [];
  for await (const c of stream) chunks.push(c as Buffer);
  expect(Buffer.concat(chunks).toString("utf8")).toBe("a;b\nä;ß\n");
});

test("clipboard RGBA becomes a PNG with the same pixels; a wrong length or a zero side gives null", async () => {
  const rgba = [255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255];
  const out = await page.evaluate(
    (px) => (window as unknown as Win).platformTest.pngRoundTrip(2, 2, px),
    rgba,
  );
  expect(out?.type).toBe("image/png");
  expect(out?.pixels).toEqual(rgba);
  expect(
    await page.evaluate(() =>
      (window as unknown as Win).platformTest.pngRoundTrip(2, 2, [1, 2, 3]),
    ),
  ).toBeNull();
  expect(
    await page.evaluate(() => (window as unknown as Win).platformTest.pngRoundTrip(0, 2, [])),
  ).toBeNull();
});
