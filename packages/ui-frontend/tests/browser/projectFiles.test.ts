// Automatic saving against Chromium's real IndexedDB, Web Locks and compression workers.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, expect, test } from "vitest";
import { launchTestBrowser, type TestBrowser } from "./harness";

type Api = {
  startDesign(): Promise<string>;
  saves(key: string): number;
  current(key: string): { log: string[]; cursor: number; snapshot: string };
  close(key: string): void;
  keys(): Promise<string[]>;
  reopen(key: string): Promise<{ log: string[]; cursor: number; snapshot: string } | null>;
  classify(bytes: number[], name: string, type: string): Promise<{ kind: string; reason?: string }>;
};
type Win = { projectTest: Api };

let browser: TestBrowser;
let page: Page;

async function ready(p: Page) {
  await p.waitForFunction(() => "projectTest" in window);
}
const start = (p: Page) => p.evaluate(() => (window as unknown as Win).projectTest.startDesign());
const savedOnce = (p: Page, key: string) =>
  p.waitForFunction((k) => (window as unknown as Win).projectTest.saves(k) > 0, key, {
    timeout: 20_000,
  });
const keys = (p: Page) => p.evaluate(() => (window as unknown as Win).projectTest.keys());

beforeAll(async () => {
  browser = await launchTestBrowser("default");
  page = await browser.open("project-files.html");
  await ready(page);
});
afterAll(async () => {
  await browser?.close();
});

test("an edited design is saved and reopens after a reload with the same snapshot, log and cursor", async () => {
  const key = await start(page);
  await savedOnce(page, key);
  const before = await page.evaluate((k) => (window as unknown as Win).projectTest.current(k), key);
  expect(before.cursor).toBe(2);
  await page.reload();
  await ready(page);
  expect(await keys(page)).toContain(key);
  const after = await page.evaluate((k) => (window as unknown as Win).projectTest.reopen(k), key);
  expect(after).toEqual(before);
});

test("two tabs keep each other's saves when pruning", async () => {
  const other = await browser.open("project-files.html");
  await ready(other);
  const a = await start(page);
  await savedOnce(page, a);
  const b = await start(other);
  await savedOnce(other, b);
  const c = await start(other);
  await savedOnce(other, c);
  // a is the oldest of three, but its tab still has it open.
  expect(await keys(other)).toEqual(expect.arrayContaining([a, b, c]));
  await page.evaluate((k) => (window as unknown as Win).projectTest.close(k), a);
  const d = await start(other);
  await savedOnce(other, d);
  const left = await keys(other);
  expect(left).not.toContain(a);
  expect(left).toEqual(expect.arrayContaining([b, c, d]));
  await other.close();
});

test("a PNG named x.dst is refused with its reason", async () => {
  const png = [137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13];
  const r = await page.evaluate(
    (bytes) => (window as unknown as Win).projectTest.classify(bytes, "x.dst", ""),
    png,
  );
  expect(r).toEqual({ kind: "reject", reason: '"x.dst" appears to be a PNG renamed as .dst.' });
});

type Pictures = {
  raster(
    w: number,
    h: number,
    type: string,
  ): Promise<{
    bitmap: number[];
    source: number[];
    mm: number[];
    mime: string;
    assetPath: string;
    smaller: boolean;
  }>;
  svg(
    text: string,
  ): Promise<{ bitmap: number[]; mm: number[]; mime: string; isVector: boolean; png: boolean }>;
  registered(
    bytes: number[],
    mime: string,
  ): Promise<{ bitmap: boolean; mime: string; length: number } | null>;
};
const pictures = () =>
  page
    .evaluate(() => 0)
    .then(() => ({
      raster: (w: number, h: number, type: string) =>
        page.evaluate(
          ([a, b, t]) =>
            (window as unknown as { projectTest: Pictures }).projectTest.raster(a, b, t),
          [w, h, type] as [number, number, string],
        ),
      svg: (text: string) =>
        page.evaluate(
          (t) => (window as unknown as { projectTest: Pictures }).projectTest.svg(t),
          text,
        ),
      registered: (bytes: number[], mime: string) =>
        page.evaluate(
          ([b, m]) => (window as unknown as { projectTest: Pictures }).projectTest.registered(b, m),
          [bytes, mime] as [number[], string],
        ),
    }));

test("a 4000 × 1000 picture is kept at 800 × 200 with its source size in millimetres", async () => {
  const p = await (await pictures()).raster(4000, 1000, "image/png");
  expect(p.bitmap).toEqual([800, 200]);
  expect(p.source).toEqual([4000, 1000]);
  expect(p.mm.map((v) => +v.toFixed(3))).toEqual([1058.333, 264.583]);
  expect(
    p.assetPath.endsWith(
      "." + { "image/webp": "webp", "image/jpeg": "jpg", "image/png": "png" }[p.mime],
    ),
  ).toBe(true);
  expect(p.smaller).toBe(true);
});

test("an SVG 10 cm wide with a 2:1 viewBox is drawn as PNG and measures 100 × 50 mm", async () => {
  const p = await (
    await pictures()
  ).svg(
    '<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" width="10cm" viewBox="0 0 200 100"><rect width="200" height="100" fill="red"/></svg>',
  );
  expect(p.mm.map((v) => +v.toFixed(6))).toEqual([100, 50]);
  expect(p.bitmap).toEqual([800, 400]);
  expect([p.mime, p.isVector, p.png]).toEqual(["image/png", true, true]);
  await expect((await pictures()).svg("<svg><broken")).rejects.toThrow("SVG decode failed");
});

test("picture bytes from a project are registered; undecodable ones are kept as they are", async () => {
  const r = await (await pictures()).registered([1, 2, 3, 4], "image/png");
  expect(r).toEqual({ bitmap: false, mime: "image/png", length: 4 });
});
