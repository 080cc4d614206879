// The export wizard in Chromium: tiles clicked, the run on the real engine worker, the file
// captured as a download and read back with the engine.
import { unzipSync } from "fflate";
import type { Download, Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, expect, test } from "vitest";
import { engineWrapperUrl } from "../../src/engine/testing/engineLocation";
import { launchTestBrowser, type TestBrowser } from "./harness";

type Api = {
  open(o: Record<string, unknown>): Promise<void>;
  log: { notices: string[]; errors: (string | null)[] };
};
type Win = { exportTest: Api };

let browser: TestBrowser;
let page: Page;
let engine: Record<string, (...a: unknown[]) => unknown>;

beforeAll(async () => {
  browser = await launchTestBrowser("default");
  page = await browser.open("export.html");
  await page.waitForFunction(() => "exportTest" in window);
  const { createEngine } = await import(/* @vite-ignore */ engineWrapperUrl());
  engine = await createEngine();
});
afterAll(async () => {
  await browser?.close();
});

async function open(o: Record<string, unknown> = {}) {
  await page.evaluate((opts) => (window as unknown as Win).exportTest.open(opts), o);
  await page.getByRole("dialog").waitFor();
}

const tile = (f: string) => page.locator(`[data-format="${f}"] input`);

async function exportAndDownload(): Promise<{ name: string; bytes: Buffer }> {
  await page.getByRole("button", { name: "Next" }).click();
  const [download] = (await Promise.all([
    page.waitForEvent("download"),
    page.locator("footer button.primary").click(),
  ])) as [Download, void];
  const chunks: Buffer[] = [];
  for await (const c of await download.createReadStream()) chunks.push(c as Buffer);
  return { name: download.suggestedFilename(), bytes: Buffer.concat(chunks) };
}

beforeEach(async () => {
  await page.reload();
  await page.waitForFunction(() => "exportTest" in window);
});

test("dst and pes zip in canonical order whatever the click order", async () => {
  await open({ title: "pair" });
  await tile("pes").check();
  await tile("dst").check();
  const file = await exportAndDownload();
  expect(file.name).toBe("pair.zip");
  expect(Object.keys(unzipSync(new Uint8Array(file.bytes)))).toEqual(["pair.dst", "pair.pes"]);
});

test("dst with its colour file shows .zip, and the .inf restores the colours", async () => {
  await open({ colors: 3 });
  await tile("dst").check();
  await page.getByRole("button", { name: "Next" }).click();
  await expect.poll(() => page.locator("[data-suffix]").textContent()).toBe(".dst");
  await page.locator('[data-check="sidecar"] input').check();
  await expect.poll(() => page.locator("[data-suffix]").textContent()).toBe(".zip");
  await page.getByRole("button", { name: "Back" }).click();
  const file = await exportAndDownload();
  const zip = unzipSync(new Uint8Array(file.bytes));
  expect(Object.keys(zip)).toEqual(["design.dst", "design.inf"]);
  const plain = engine.read_embroidery_file(zip["design.dst"], "dst") as { color: string }[];
  const withInf = engine.read_embroidery_file_with_sidecar(
    zip["design.dst"],
    "dst",
    zip["design.inf"],
    "inf",
  ) as { color: string }[];
  const colors = (bs: { color: string }[]) => bs.map((b) => b.color.toLowerCase());
  const want = await page.evaluate(() =>
    [0, 1, 2].map(
      (c) => `#${((c * 0x3f5a7b + 0x102030) & 0xffffff).toString(16).padStart(6, "0")}`,
    ),
  );
  expect(colors(withInf)).toEqual(want);
  expect(colors(plain)).not.toEqual(want);
});

test("vp3 is centred when the box is checked", async () => {
  const centreOf = async (check: boolean) => {
    await page.reload();
    await page.waitForFunction(() => "exportTest" in window);
    await open();
    await tile("vp3").check();
    await page.getByRole("button", { name: "Next" }).click();
    if (check) await page.locator('[data-check="center"] input').check();
    await page.getByRole("button", { name: "Back" }).click();
    const file = await exportAndDownload();
    const blocks = engine.read_embroidery_file(new Uint8Array(file.bytes), "vp3") as {
      vertices: ArrayLike<number>;
    }[];
    let lo = Infinity;
    let hi = -Infinity;
    for (const b of blocks)
      for (let i = 0; i < b.vertices.length; i += 3)
        if (b.vertices[i + 2] === 1)
          ((lo = Math.min(lo, b.vertices[i])), (hi = Math.max(hi, b.vertices[i])));
    return (lo + hi) / 2;
  };
  // The fixture spans x 10 to 17.03.
  expect(await centreOf(false)).toBeCloseTo(13.5, 1);
  expect(Math.abs(await centreOf(true))).toBeLessThan(0.5);
});

test("a design with everything hidden has nothing to export", async () => {
  await open({ hidden: true });
  await tile("dst").check();
  await page.getByRole("button", { name: "Next" }).click();
  await page.locator("footer button.primary").click();
  await expect
    .poll(() => page.evaluate(() => (window as unknown as Win).exportTest.log.errors.at(-1)))
    .toBe("Nothing to export. Add some shapes first.");
});

test("a title becomes a safe file name", async () => {
  await open({ title: "  my:design  " });
  await tile("dst").check();
  const file = await exportAndDownload();
  expect(file.name).toBe("my_design.dst");
  await expect
    .poll(() => page.evaluate(() => (window as unknown as Win).exportTest.log.notices.at(-1)))
    .toBe("Saved my_design.dst.");
});

test("an SE600 profile badges only .pes", async () => {
  await open({
    profile: {
      id: "m",
      label: "Brother SE600",
      source: "catalog",
      brand: "Brother",
      model: "SE600",
      hoops: [],
    },
  });
  await page.locator('[data-badge="machine"]').first().waitFor();
  const badged = await page
    .locator('[data-format]:has([data-badge="machine"])')
    .evaluateAll((els) => els.map((e) => e.getAttribute("data-format")));
  expect(badged).toEqual(["pes"]);
  expect(await page.locator('[data-badge="machine"]').getAttribute("title")).toBe(
    "Compatible with Brother SE600",
  );
});
