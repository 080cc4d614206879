// The colour picker, palettes dialog, analysis panel, video export and save dialogs in
// Chromium on the real engine in real workers.
import { ALL_FORMATS, BufferSource, EncodedPacketSink, Input } from "mediabunny";
import type { Download, Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import en from "../../src/locales/en.json";
import { launchTestBrowser, type TestBrowser } from "./harness";

type Api = Record<string, (...a: never[]) => Promise<unknown> | unknown> & {
  log: Record<string, unknown[]>;
};
type Win = { paletteTest: Api };

let browser: TestBrowser;
let page: Page;

beforeAll(async () => {
  browser = await launchTestBrowser("default");
  page = await browser.open("palette.html");
});
afterAll(async () => {
  await browser?.close();
});
beforeEach(async () => {
  await page.reload();
  await page.waitForFunction(() => "paletteTest" in window);
});

const call = (name: string, ...args: unknown[]) =>
  page.evaluate(
    ([n, a]) => (window as unknown as Win).paletteTest[n as string]!(...(a as never[])),
    [name, args] as const,
  );
const logOf = (key: string) =>
  page.evaluate((k) => (window as unknown as Win).paletteTest.log[k], key) as Promise<unknown[]>;

async function download(click: () => Promise<void>): Promise<{ name: string; bytes: Buffer }> {
  const [d] = (await Promise.all([page.waitForEvent("download"), click()])) as [Download, void];
  const chunks: Buffer[] = [];
  for await (const c of await d.createReadStream()) chunks.push(c as Buffer);
  return { name: d.suggestedFilename(), bytes: Buffer.concat(chunks) };
}

describe("colour picker", () => {
  test("a three-digit hex commits on leaving the field, not while typing", async () => {
    await call("picker", {});
    const hex = page.getByTestId("hex-field");
    await hex.fill("abc");
    await expect.poll(() => page.getByTestId("thread-card").textContent()).toContain("#303231");
    await hex.blur();
    await expect.poll(() => hex.inputValue()).toBe("#AABBCC");
    await expect.poll(() => page.getByTestId("thread-card").textContent()).toContain("#AABBCC");
  });

  test("two owned charts and a linked thread open on all your charts with the row selected", async () => {
    const thread = {
      brand: "ARC",
      chart: "Polyester",
      code: "650",
      name: "Orange",
      hex: "#e56434",
    };
    await call("picker", {
      owned: ["arc_polyester.json", "arc_rayon.json"],
      initialThread: thread,
      initialHex: "#e56434",
    });
    const select = page.getByTestId("chart-select");
    await expect.poll(() => select.inputValue()).toBe("__all__");
    const selected = page.locator('[role="option"][aria-selected="true"]');
    await expect.poll(() => selected.count()).toBe(1);
    expect(await selected.getAttribute("data-code")).toBe("650");
    expect(await selected.textContent()).toContain("ARC Polyester");
  });

  test("a search of two words keeps rows holding both; a double-click confirms with the thread", async () => {
    await call("picker", { owned: ["arc_polyester.json"] });
    await page.getByTestId("thread-search").fill("dark blue");
    await expect.poll(() => page.locator('[role="option"]').count()).toBeGreaterThan(0);
    const texts = await page.locator('[role="option"]').allTextContents();
    for (const text of texts) expect(text.toLowerCase()).toMatch(/(?=.*dark)(?=.*blue)/);
    const first = page.locator('[role="option"]').first();
    const code = await first.getAttribute("data-code");
    await first.dblclick();
    await expect.poll(() => logOf("confirmed").then((c) => c.length)).toBe(1);
    const [result] = (await logOf("confirmed")) as {
      thread: { code: string; brand: string };
      hex: string;
    }[];
    expect(result!.thread).toMatchObject({ code, brand: "ARC" });
  });

  test("the native eyedropper's colour is taken when the browser offers one", async () => {
    await page.evaluate(() => {
      (window as unknown as { EyeDropper: unknown }).EyeDropper = class {
        open() {
          return Promise.resolve({ sRGBHex: "#12AB34" });
        }
      };
    });
    await call("picker", {});
    await page.getByRole("button", { name: "Pick a color from the screen" }).click();
    await expect.poll(() => page.getByTestId("hex-field").inputValue()).toBe("#12AB34");
  });

  test("canvas picking shows a loupe, Escape cancels, a click on the canvas picks", async () => {
    // Browsers without a native picker (the desktop's web view) pick from the page's canvases.
    await page.evaluate(() => delete (window as unknown as { EyeDropper?: unknown }).EyeDropper);
    await call("picker", { canvas: true });
    await page.getByRole("button", { name: "Pick a color from the screen" }).click();
    const hint = page.getByTestId("eyedropper-hint");
    await hint.waitFor();
    expect(await hint.textContent()).toBe("Click a color to pick it · Esc to cancel");
    await page.mouse.move(50, 50);
    await expect.poll(() => page.getByTestId("eyedropper-loupe").textContent()).toBe("#FF0000");
    await page.screenshot({ path: "/tmp/palette-eyedropper.png" });
    await page.keyboard.press("Escape");
    await expect.poll(() => hint.count()).toBe(0);
    await expect.poll(() => page.getByTestId("hex-field").inputValue()).toBe("#303231");

    await page.getByRole("button", { name: "Pick a color from the screen" }).click();
    await hint.waitFor();
    // Outside the painted half nothing is found and picking goes on.
    await page.mouse.click(300, 50);
    expect(await hint.count()).toBe(1);
    await page.mouse.click(50, 50);
    await expect.poll(() => page.getByTestId("hex-field").inputValue()).toBe("#FF0000");
  });

  test("the swatch preview is sewn by the engine", async () => {
    await call("picker", {});
    await expect
      .poll(() => page.getByTestId("thread-swatch-preview").getAttribute("data-state"), {
        timeout: 20_000,
      })
      .toBe("sewn");
    await page.screenshot({ path: "/tmp/palette-picker.png" });
  });
});

describe("palettes dialog", () => {
  const importBadPreset = () =>
    page.getByTestId("preset-import").setInputFiles({
      name: "bad.json",
      mimeType: "application/json",
      buffer: Buffer.from('{"name":"x","colors":[{"hex":"#000000"},{"hex":"#00"}]}'),
    });

  test("applying a preset is one undo step; import errors are shown; export downloads", async () => {
    await call("palettes", { used: true });
    await page.getByRole("tab", { name: "Preset" }).click();
    await page.getByTestId("preset-builtin-ocean").getByRole("button", { name: "Apply" }).click();
    const palette = (await call("snapshot")) as {
      palette: { hex: string }[];
      currentColor: string;
    };
    expect(palette.palette.map((p) => p.hex)).toEqual([
      "#303231",
      "#ae1725",
      "#15324f",
      "#1f7a78",
      "#4bb3c4",
      "#a9d6e5",
      "#ead9b7",
    ]);
    expect(palette.currentColor).toBe("#15324f");
    expect(await call("undoDepth")).toBe(1);

    await importBadPreset();
    await expect
      .poll(() => logOf("errors"))
      .toEqual(["Couldn't import palette: color 2 has an invalid hex"]);
    // The notice and the refusal it names follow the interface language.
    await call("language", "de");
    await importBadPreset();
    await expect
      .poll(() => logOf("errors"))
      .toEqual([
        "Couldn't import palette: color 2 has an invalid hex",
        "Palette konnte nicht importiert werden: Farbe 2 hat einen ungültigen Hex-Wert",
      ]);
    await call("language", "en");
    await page.getByTestId("preset-import").setInputFiles({
      name: "good.json",
      mimeType: "application/json",
      buffer: Buffer.from('{"name":"My / Palette!","colors":[{"hex":"#123456","name":"Deep"}]}'),
    });
    const card = page.locator('[data-testid^="preset-"]').filter({ hasText: "My / Palette!" });
    await card.waitFor();
    await page.screenshot({ path: "/tmp/palette-presets.png" });
    const file = await download(() => card.getByRole("button", { name: "Export" }).click());
    expect(file.name).toBe("My-Palette.json");
    expect(JSON.parse(file.bytes.toString("utf8"))).toEqual({
      name: "My / Palette!",
      colors: [{ name: "Deep", hex: "#123456" }],
    });
  });
});

describe("analysis panel", () => {
  test("analyze, serve a fabric switched back from the cache, list the outside-hoop line and locate", async () => {
    await call("analysis", { outside: true });
    await page.getByRole("button", { name: "Analyze" }).click();
    await page.getByTestId("analysis-verdict").waitFor({ timeout: 30_000 });
    expect(await call("analyzeCalls")).toBe(1);
    const fabric = page.getByTestId("analysis-fabric");
    await fabric.selectOption("delicate");
    await expect.poll(() => call("analyzeCalls")).toBe(2);
    await page.getByTestId("analysis-verdict").waitFor();
    await fabric.selectOption("standard");
    await page.getByTestId("analysis-verdict").waitFor();
    expect(await call("analyzeCalls")).toBe(2);

    await page.getByRole("tab", { name: "To look at" }).click();
    const tab = page.getByTestId("analysis-tab-look");
    expect(await tab.textContent()).toContain(
      "2 objects reach up to 25.0 mm outside the 100 × 100 hoop. They will not stitch, and the needle can strike the frame.",
    );
    // Every region row explains its cause; the lace note comes with thin places only.
    const explanations = await tab.locator(".analysis-panel__explain").allTextContents();
    expect(explanations.length).toBe(await tab.locator("li button[aria-pressed]").count());
    const known = Object.entries(en.analysis)
      .filter(([k]) => k.startsWith("explain_"))
      .map(([, v]) => v);
    for (const e of explanations) expect(known).toContain(e);
    const causes = await tab.locator("li button[aria-pressed]").allTextContents();
    expect(await tab.getByText(en.analysis.laceNote, { exact: true }).count()).toBe(
      causes.some((c) => c.endsWith(en.analysis.cause_gap)) ? 1 : 0,
    );
    const region = tab.locator("li button[aria-pressed]").first();
    if ((await region.count()) > 0) {
      await region.click();
      const located = (await logOf("located")) as { frame: { minY: number; maxY: number } }[];
      expect(located).toHaveLength(1);
      expect(located[0]!.frame.minY).toBeLessThanOrEqual(located[0]!.frame.maxY);
    }
    await page.screenshot({ path: "/tmp/palette-analysis.png", fullPage: true });
  });
});

async function countFrames(bytes: Buffer): Promise<{ frames: number; codec: string | null }> {
  const input = new Input({
    source: new BufferSource(new Uint8Array(bytes)),
    formats: ALL_FORMATS,
  });
  const track = await input.getPrimaryVideoTrack();
  if (!track) return { frames: 0, codec: null };
  let frames = 0;
  for await (const packet of new EncodedPacketSink(track).packets()) if (packet) frames++;
  return { frames, codec: track.codec };
}

describe("video export", () => {
  test("an MP4 is saved under the sanitised name with every planned frame", async () => {
    await call("video", { stitches: 3000 });
    const dialog = page.getByTestId("video-export");
    await dialog.getByLabel("Size").selectOption("720");
    await dialog.getByLabel("Custom speed").fill("1000");
    await expect
      .poll(() => page.getByTestId("video-duration").textContent())
      .toMatch(/^Duration: 3\.0s · \d+ frames$/);
    const planned = Number(
      /(\d+) frames/.exec((await page.getByTestId("video-duration").textContent())!)![1],
    );
    await page.screenshot({ path: "/tmp/palette-video.png" });
    const file = await download(() => dialog.getByRole("button", { name: "Export" }).click());
    expect(file.name).toBe("My___Video.mp4");
    const { frames, codec } = await countFrames(file.bytes);
    expect([frames, codec]).toEqual([planned, "avc"]);
  });

  test("cancel saves nothing and shows no error", async () => {
    await call("video", { stitches: 3000 });
    const dialog = page.getByTestId("video-export");
    await dialog.getByLabel("Custom speed").fill("10");
    let downloads = 0;
    page.on("download", () => downloads++);
    await dialog.getByRole("button", { name: "Export" }).click();
    await page.getByTestId("video-progress").waitFor();
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await expect.poll(() => page.getByTestId("video-progress").count()).toBe(0);
    expect(await dialog.getByRole("alert").count()).toBe(0);
    expect(downloads).toBe(0);
  });

  test("without an encoder Export is disabled before any click", async () => {
    await call("video", { noEncoder: true });
    await page.getByTestId("video-unsupported").waitFor();
    expect(await page.getByTestId("video-unsupported").textContent()).toBe(
      "Video export isn’t supported in this browser.",
    );
    expect(await page.getByRole("button", { name: "Export" }).isDisabled()).toBe(true);
  });
});

describe("save dialogs", () => {
  test("naming picks a team library; the destination dialog answers cloud", async () => {
    await call("save", "name");
    await page.getByPlaceholder("Untitled Design").fill("  Roses ");
    await page.getByRole("radio", { name: "Studio library" }).click();
    await page.screenshot({ path: "/tmp/palette-name.png" });
    await page.getByRole("button", { name: "Save to Cloud" }).click();
    await call("save", "destination");
    await page.getByRole("button", { name: /Save to Cloud/ }).click();
    expect(await logOf("answers")).toEqual([
      { name: "Roses", d: { kind: "team", orgId: "o1" } },
      "cloud",
    ]);
  });
});

describe("sew-out frames", () => {
  test.each([false, true])(
    "frames over the canvas of finished items equal full redraws (transparent %s)",
    async (transparent) => {
      const { diffs, inked } = (await call("compareFrames", transparent)) as {
        diffs: number[];
        inked: boolean;
      };
      expect(inked).toBe(true);
      expect(diffs).toEqual(diffs.map(() => 0));
    },
  );
});
