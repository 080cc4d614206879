// The GPU paths of the colour picker's swatch and the sew-out video, in Chromium with WebGPU on
// SwiftShader, on the real engine in real workers.
import { ALL_FORMATS, BufferSource, EncodedPacketSink, Input } from "mediabunny";
import type { Download, Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { launchTestBrowser, type TestBrowser } from "./harness";

type Win = { paletteTest: Record<string, (...a: never[]) => unknown> };

let browser: TestBrowser;
let page: Page;
const SHOTS = process.env.SHOTS_DIR;

beforeAll(async () => {
  browser = await launchTestBrowser("gpu");
  page = await browser.open("palette.html");
});
afterAll(async () => {
  await browser?.close();
});
beforeEach(async () => {
  await page.reload();
  await page.waitForFunction(() => "paletteTest" in window);
  expect(await page.evaluate(async () => !!(await navigator.gpu?.requestAdapter()))).toBe(true);
});

const call = (name: string, ...args: unknown[]) =>
  page.evaluate(
    ([n, a]) => (window as unknown as Win).paletteTest[n as string]!(...(a as never[])),
    [name, args] as const,
  );

/** Distinct colours among a canvas's pixels, sampled on a grid. */
const tones = (selector: string) =>
  page.locator(selector).first().evaluate((el) => {
    const c = el as HTMLCanvasElement;
    const d = c.getContext("2d")!.getImageData(0, 0, c.width, c.height).data;
    const seen = new Set<string>();
    for (let i = 0; i < d.length; i += 4 * 5) seen.add(`${d[i]! >> 3},${d[i + 1]! >> 3},${d[i + 2]! >> 3}`);
    return seen.size;
  });

describe("GPU paths", () => {
  test("the thread swatch is drawn as thread on the GPU", async () => {
    await call("picker", {});
    const swatch = page.getByTestId("thread-swatch-preview");
    await expect.poll(() => swatch.getAttribute("data-state"), { timeout: 20_000 }).toBe("sewn-gpu");
    expect(await tones("[data-testid=thread-swatch-preview]")).toBeGreaterThan(20);
    if (SHOTS) await swatch.screenshot({ path: `${SHOTS}/swatch-gpu.png` });
  });

  test("a realistic video previews and saves every planned frame", async () => {
    await call("video", { stitches: 3000 });
    const dialog = page.getByTestId("video-export");
    const look = dialog.getByLabel("Look");
    await expect.poll(() => look.locator('option[value="realistic"]').isDisabled()).toBe(false);
    await look.selectOption("realistic");
    await expect
      .poll(() => dialog.getByText("Realistic frames render on the GPU so encoding is slower.").count())
      .toBe(1);
    await dialog.getByLabel("Size").selectOption("720");
    await dialog.getByLabel("Custom speed").fill("1000");
    await expect.poll(() => tones("[data-testid=video-export] canvas"), { timeout: 20_000 }).toBeGreaterThan(20);
    const planned = Number(
      /(\d+) frames/.exec((await page.getByTestId("video-duration").textContent())!)![1],
    );
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/video-realistic.png` });
    const [d] = (await Promise.all([
      page.waitForEvent("download", { timeout: 120_000 }),
      dialog.getByRole("button", { name: "Export" }).click(),
    ])) as [Download, void];
    const chunks: Buffer[] = [];
    for await (const c of await d.createReadStream()) chunks.push(c as Buffer);
    const input = new Input({ source: new BufferSource(new Uint8Array(Buffer.concat(chunks))), formats: ALL_FORMATS });
    const track = (await input.getPrimaryVideoTrack())!;
    let frames = 0;
    for await (const packet of new EncodedPacketSink(track).packets()) if (packet) frames++;
    expect([frames, track.codec, d.suggestedFilename()]).toEqual([planned, "avc", "My___Video.mp4"]);
  }, 180_000);
});
