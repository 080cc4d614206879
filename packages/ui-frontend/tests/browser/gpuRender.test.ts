// The GPU renderer on Chromium's real WebGPU adapter (SwiftShader), pixels read in the task
// that drew them; and, without an adapter or without WebGPU, the creation failure texts.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { MARKER_CASES } from "../../src/canvas/markerCases";
import { launchTestBrowser, type TestBrowser } from "./harness";

type Api = Record<string, (...args: never[]) => Promise<unknown>>;

async function call<T>(page: Page, name: string, ...args: unknown[]): Promise<T> {
  return page.evaluate(
    ([n, a]) =>
      (window as unknown as { gpuRenderTest: Api }).gpuRenderTest[n as string]!(...(a as never[])),
    [name, args] as const,
  ) as Promise<T>;
}

const near = (got: number[], want: number[], tolerance: number) =>
  got.every((v, i) => Math.abs(v - want[i]!) <= tolerance);

describe("GPU project", () => {
  let browser: TestBrowser;
  let page: Page;
  beforeAll(async () => {
    browser = await launchTestBrowser("gpu");
    page = await browser.open("gpu-render.html");
    await page.waitForFunction(() => "gpuRenderTest" in window);
  });
  afterAll(async () => {
    await browser?.close();
  });

  test("an adapter is present (the GPU project fails without one)", async () => {
    expect(await call(page, "adapter")).toBe(true);
  });

  test("a #808080 stitch reads back within 1/255", async () => {
    const px = await call<number[]>(page, "grey");
    expect(near(px, [128, 128, 128, 255], 1), String(px)).toBe(true);
  });

  test("a stop segment is drawn red like a trim, and hidden with trims", async () => {
    const shown = await call<{ stitch: number[]; stop: number[] }>(page, "stop", true);
    expect(near(shown.stitch, [0, 0, 255, 255], 1), String(shown.stitch)).toBe(true);
    // (1, 0.3, 0.3) at alpha 0.6 over white.
    expect(near(shown.stop, [255, 148, 148, 255], 2), String(shown.stop)).toBe(true);
    const hidden = await call<{ stop: number[] }>(page, "stop", false);
    expect(hidden.stop).toEqual([255, 255, 255, 255]);
  });

  // The same (thread, ground, ink) table as the 2D painter, for the colours the GPU can take.
  const bytes = (hex: string) => {
    const h = hex.length === 4 ? hex.replace(/^#(.)(.)(.)$/, "#$1$1$2$2$3$3") : hex;
    return [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16)).concat(255);
  };
  const hexOk = (c: string) => /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.test(c);
  test.each(MARKER_CASES.filter((c) => hexOk(c.thread) && hexOk(c.ground) && hexOk(c.ink)))(
    "marker over $thread on $ground with ink $ink: core $core, ring ink",
    async ({ thread, ground, ink, core }) => {
      const px = await call<{ core: number[]; ring: number[] }>(
        page,
        "marker",
        thread,
        ground,
        ink,
      );
      expect(px.core).toEqual(bytes(core));
      expect(px.ring).toEqual(bytes(ink));
    },
  );

  test("realistic stitches shade the same along x and along y", async () => {
    const px = await call<{ horizontal: number[]; vertical: number[] }>(page, "angles");
    expect(px.horizontal).not.toEqual([255, 255, 255, 255]);
    expect(near(px.horizontal, px.vertical, 2), `${px.horizontal} vs ${px.vertical}`).toBe(true);
  });

  test("a sew-out at stitch 0 draws only the background", async () => {
    expect(await call(page, "sewOutAtZero")).toEqual(["255,255,255,255"]);
  });

  test("supersampling a 4300 px wide canvas still draws", async () => {
    const px = await call<number[]>(page, "wide");
    expect(near(px, [128, 128, 128, 255], 1), String(px)).toBe(true);
  });

  test.each([
    { size: 256, look: "stitch" },
    { size: 256, look: "realistic" },
    { size: 8192, look: "stitch" }, // past the off-screen multisampling limit: drawn without it
  ])("a $size px $look PNG of a red square has a red centre on white", async ({ size, look }) => {
    const r = await call<{ width: number; centre: number[]; corner: number[] } | null>(
      page,
      "png",
      size,
      look,
    );
    expect(r).not.toBeNull();
    expect(r!.width).toBe(size);
    expect(r!.corner).toEqual([255, 255, 255, 255]);
    expect(r!.centre[0]).toBeGreaterThan(150);
    expect(r!.centre[1]).toBeLessThan(60);
    expect(r!.centre[2]).toBeLessThan(60);
  });

  test("the painter's sew-out: nothing at stitch 0, the first half halfway, everything at the end", async () => {
    const r = await call<{ total: number; zero: number[][]; half: number[][]; all: number[][] }>(
      page,
      "painterSteps",
    );
    const white = [255, 255, 255, 255];
    const red = [255, 0, 0, 255];
    expect(r.total).toBe(210); // 202 stitches plus the default tie-in and tie-off
    expect(r.zero).toEqual([white, white]);
    expect(r.half).toEqual([red, white]);
    expect(r.all).toEqual([red, red]);
  });

  test("2D pictures: runs in their colours with world y up, transparent without a background; thumbnails", async () => {
    const r = await call<Record<string, unknown>>(page, "pictures2d");
    expect(r).toEqual({
      red: [255, 0, 0, 255],
      blue: [0, 0, 255, 255],
      clearCorner: [0, 0, 0, 0],
      whiteCorner: [255, 255, 255, 255],
      thumbAspect: 4.17, // 100 × 24 px: 20 × 4 mm at 4.8 px per mm plus 2 px padding
      steps: [true, true],
      empty: null,
    });
  });

  test("device pixel ratio 2: the canvas has twice the pixels and draws at that scale", async () => {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Emulation.setDeviceMetricsOverride", {
      width: 400,
      height: 300,
      deviceScaleFactor: 2,
      mobile: false,
    });
    const r = await call<{ dpr: number; width: number; centre: number[]; corner: number[] }>(
      page,
      "dpr",
    );
    await cdp.send("Emulation.clearDeviceMetricsOverride");
    expect([r.dpr, r.width]).toEqual([2, 64]);
    expect(near(r.centre, [128, 128, 128, 255], 1), String(r.centre)).toBe(true);
    expect(r.corner).toEqual([255, 255, 255, 255]);
  });
});

describe("GPU viewport", () => {
  test.each([
    {
      project: "gpu" as const,
      removeGpu: false,
      want: { ready: true, centre: [0, 0, 255, 255], mode: "stitch" },
    },
    {
      project: "default" as const,
      removeGpu: false,
      want: { ready: false, message: "No suitable GPU adapter found" },
    },
    {
      project: "default" as const,
      removeGpu: true,
      want: { ready: false, message: "WebGPU is not available in this browser." },
    },
  ])(
    "$project project, navigator.gpu removed: $removeGpu",
    async ({ project, removeGpu, want }) => {
      const browser = await launchTestBrowser(project);
      try {
        const page = await browser.open("gpu-viewport.html");
        await page.waitForFunction(() => "gpuViewportTest" in window);
        const r = await page.evaluate(
          (remove) =>
            (
              window as unknown as { gpuViewportTest: { mount(r: boolean): Promise<unknown> } }
            ).gpuViewportTest.mount(remove),
          removeGpu,
        );
        expect(r).toEqual(want);
      } finally {
        await browser.close();
      }
    },
  );
});

describe("default project (no GPU)", () => {
  let browser: TestBrowser;
  beforeAll(async () => {
    browser = await launchTestBrowser("default");
  });
  afterAll(async () => {
    await browser?.close();
  });

  test.each([
    { removeGpu: false, error: "No suitable GPU adapter found" },
    { removeGpu: true, error: "WebGPU is not available in this browser." },
  ])("creation fails with $error", async ({ removeGpu, error }) => {
    const page = await browser.open("gpu-render.html");
    await page.waitForFunction(() => "gpuRenderTest" in window);
    expect(await call(page, "createFailure", removeGpu)).toEqual({ error });
  });
});
