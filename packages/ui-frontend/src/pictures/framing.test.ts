import { describe, expect, it, vi } from "vitest";

import { createEmptyDesign } from "../document/model";
import {
  blocksToStitchPolylines,
  clampCanvasSize,
  defaultPictureSize,
  fitScale,
  frameRect,
  resizePictureOptions,
  defaultPngOptions,
} from "./framing";
import { renderRealisticForAgent } from "./painter";

const hoop = { name: "H", width: 100, height: 80 };

describe("polylines and framing", () => {
  it("runs of stitch vertices through the transform; other vertices end a run", () => {
    const p = blocksToStitchPolylines([
      {
        vertices: [0, 0, 1, 1, 0, 1, 5, 5, 0, 2, 0, 1, 3, 0, 2, 4, 0, 1, 5, 0, 1],
        transform: [2, 0, 0, 1, 10, 0],
        color: "#f00",
      },
    ]);
    // Runs: (0,0)(1,0) | single (2,0) dropped | (4,0)(5,0).
    expect(p.runs).toEqual([
      { hex: "#f00", points: [10, 0, 12, 0] },
      { hex: "#f00", points: [18, 0, 20, 0] },
    ]);
    expect([p.minX, p.maxX, p.hasContent]).toEqual([10, 20, true]);
  });

  it.each([
    {
      fit: "hoop" as const,
      blocks: [{ vertices: [0, 0, 1, 10, 5, 1], transform: [1, 0, 0, 1, 0, 0], color: "#000" }],
      box: { minX: -50, minY: -40, maxX: 50, maxY: 40 },
    },
    { fit: "design" as const, blocks: [], box: { minX: -50, minY: -40, maxX: 50, maxY: 40 } },
    {
      fit: "design" as const,
      blocks: [{ vertices: [0, 0, 1, 10, 5, 1], transform: [1, 0, 0, 1, 0, 0], color: "#000" }],
      box: { minX: -0.8, minY: -0.4, maxX: 10.8, maxY: 5.4 },
    },
  ])("frameRect $fit with $blocks.length blocks", ({ fit, blocks, box }) => {
    const got = frameRect(fit, hoop, blocksToStitchPolylines(blocks));
    for (const k of ["minX", "minY", "maxX", "maxY"] as const)
      expect(got[k]).toBeCloseTo(box[k], 9);
  });

  it("fitScale centres the box", () => {
    expect(fitScale({ minX: 0, minY: 0, maxX: 10, maxY: 5 }, 200, 200)).toEqual({
      scale: 20,
      drawW: 200,
      drawH: 100,
      offX: 0,
      offY: 50,
    });
    expect(fitScale({ minX: 3, minY: 3, maxX: 3, maxY: 3 }, 10, 10).scale).toBe(1e7);
  });

  it.each([
    [10_000, 8192],
    [NaN, 1],
    [Infinity, 1],
    [0.2, 1],
    [511.5, 512],
  ])("clampCanvasSize(%s) = %s", (v, want) => {
    expect(clampCanvasSize(v)).toBe(want);
  });

  it("picture sizes follow the box's aspect", () => {
    expect(defaultPictureSize({ minX: 0, minY: 0, maxX: 200, maxY: 100 })).toEqual({
      width: 512,
      height: 256,
    });
    expect(defaultPictureSize({ minX: 0, minY: 0, maxX: 100, maxY: 400 }, 400)).toEqual({
      width: 100,
      height: 400,
    });
    expect(defaultPictureSize({ minX: 0, minY: 0, maxX: 0, maxY: 4 })).toEqual({
      width: 512,
      height: 512,
    });
    const opts = defaultPngOptions(hoop);
    expect([opts.width, opts.height, opts.fit, opts.background, opts.look]).toEqual([
      512,
      410,
      "hoop",
      "#ffffff",
      "stitch",
    ]);
    const box = { minX: 0, minY: 0, maxX: 200, maxY: 100 };
    expect(resizePictureOptions(opts, "width", 1000, box)).toMatchObject({
      width: 1000,
      height: 500,
    });
    expect(resizePictureOptions(opts, "height", 20_000, box)).toMatchObject({
      width: 8192,
      height: 8192,
    });
    expect(resizePictureOptions({ ...opts, lockAspect: false }, "width", 1000, box)).toMatchObject({
      width: 1000,
      height: 410,
    });
  });
});

describe("agent render", () => {
  const request = { blocks: [], state: createEmptyDesign("d"), hoop, widthPx: 64, heightPx: 32 };

  it("passes the design fit, realistic look and no background", async () => {
    const render = vi.fn(async (..._args: unknown[]) => new Uint8Array([1]));
    expect(await renderRealisticForAgent(request, render as never, 1000)).toEqual(
      new Uint8Array([1]),
    );
    expect(render.mock.calls[0]![3]).toEqual({
      fit: "design",
      width: 64,
      height: 32,
      lockAspect: true,
      background: null,
      look: "realistic",
      frameRect: undefined,
    });
  });

  it("yields null on an error or when the time runs out, and drops a late result", async () => {
    vi.useFakeTimers();
    try {
      let finish: (v: Uint8Array) => void = () => {};
      const slow = renderRealisticForAgent(request, () => new Promise((r) => (finish = r)), 8000);
      await vi.advanceTimersByTimeAsync(8000);
      expect(await slow).toBeNull();
      finish(new Uint8Array([9]));
      expect(
        await renderRealisticForAgent(request, async () => Promise.reject(new Error("x")), 8000),
      ).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});
