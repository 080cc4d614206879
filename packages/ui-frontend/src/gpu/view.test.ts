import { describe, expect, it } from "vitest";

import {
  gpuFrameKey,
  type GpuFrameParams,
  type GpuRendererLike,
  hexToRgba,
  type ImageItem,
  type UploadItem,
  wrapGpuRenderer,
} from "./view";

type Call = [string, ...unknown[]];

function fakeRenderer() {
  const calls: Call[] = [];
  const record =
    (name: string) =>
    (...args: unknown[]) => {
      calls.push([
        name,
        ...args.map((a) =>
          a instanceof Float32Array || a instanceof Uint32Array ? Array.from(a) : a,
        ),
      ]);
    };
  const renderer = new Proxy({} as GpuRendererLike, { get: (_, name) => record(String(name)) });
  return { renderer, calls, names: () => calls.map((c) => c[0]) };
}

const frame = (over: Partial<GpuFrameParams> = {}): GpuFrameParams => ({
  centerX: 0,
  centerY: 0,
  zoom: 4,
  background: [1, 1, 1],
  gridColor: [0, 0, 0, 0.1],
  axisXColor: [1, 0, 0, 1],
  axisYColor: [0, 1, 0, 1],
  showJumps: false,
  showTrims: true,
  realisticMode: false,
  stitchWidthPx: 2,
  ...over,
});

const item = (id: string, over: Partial<UploadItem> = {}): UploadItem => ({
  id,
  visible: true,
  vertices: [0, 0, 1, 1, 0, 1],
  transform: [1, 0, 0, 1, 10, 20],
  bbox: [0, 0, 1, 0],
  color: "#ff0000",
  ...over,
});

describe("hexToRgba", () => {
  it.each([
    ["#ff8000", [1, 128 / 255, 0, 1]],
    [" #F80 ", [1, 136 / 255, 0, 1]],
    ["#f808", [1, 136 / 255, 0, 136 / 255]],
    ["#ff800080", [1, 128 / 255, 0, 128 / 255]],
    ["ff8000", [0, 0, 0, 1]],
    ["#ff80", [1, 1, 136 / 255, 0]],
    ["#ff80000", [0, 0, 0, 1]],
    ["#gg0000", [0, 0, 0, 1]],
    ["rgb(1,2,3)", [0, 0, 0, 1]],
  ])("%j", (hex, rgba) => {
    expect(hexToRgba(hex)).toEqual(rgba);
  });
});

describe("frames", () => {
  it("draws only when dirty or the key changed, with the 33 scalars and their defaults", () => {
    const { renderer, calls } = fakeRenderer();
    const view = wrapGpuRenderer(renderer);
    expect(view.renderFrame(frame())).toBe(true);
    expect(calls[0]).toEqual([
      "render_frame",
      0,
      0,
      4,
      1,
      1,
      1,
      0,
      0,
      0,
      0.1,
      1,
      0,
      0,
      1,
      0,
      1,
      0,
      1,
      false,
      true,
      false,
      2,
      false,
      0,
      0.5,
      0,
      0,
      0,
      0,
      0,
      0,
      0,
      0,
    ]);
    expect(view.renderFrame(frame())).toBe(false);
    expect(view.renderFrame(frame({ zoom: 5 }))).toBe(true);
    view.invalidate();
    expect(view.renderFrame(frame({ zoom: 5 }))).toBe(true);
    expect(calls).toHaveLength(3);
  });

  it("a failed frame stays dirty", () => {
    let fail = true;
    const view = wrapGpuRenderer({
      render_frame: () => {
        if (fail) throw new Error("Surface texture error: lost");
      },
    } as unknown as GpuRendererLike);
    expect(() => view.renderFrame(frame())).toThrow("Surface texture error");
    fail = false;
    expect(view.renderFrame(frame())).toBe(true);
  });

  it("the key holds every parameter, optional ones as written", () => {
    expect(gpuFrameKey(frame())).toBe(
      "0|0|4|1,1,1|0,0,0,0.1|1,0,0,1|0,1,0,1|false|true|false|2|undefined|undefined|undefined|undefined|undefined",
    );
    expect(gpuFrameKey(frame({ pointInk: [1, 2, 3, 4] }))).not.toBe(gpuFrameKey(frame()));
  });
});

describe("uploads", () => {
  it("sends world vertices once, colour changes without re-transforming, and drops removed ids", () => {
    const { renderer, calls } = fakeRenderer();
    const view = wrapGpuRenderer(renderer);
    const a = item("a");
    const b = item("b", { vertices: [5, 5, 1], color: "#00f" }); // too short: not uploaded
    view.uploadStitchBlocks([a, b]);
    expect(calls).toEqual([
      ["upload_block", 1, [10, 20, 1, 11, 20, 1], 1, 0, 0, 1, 10, 20, 11, 20, 0, false, 0.2],
      ["set_draw_order", [1]],
    ]);
    calls.length = 0;
    view.uploadStitchBlocks([a, b]);
    expect(calls).toEqual([["set_draw_order", [1]]]);
    calls.length = 0;
    view.uploadStitchBlocks([{ ...a, color: "#0000ff", threadWidthMm: 0.6 }], { realistic: true });
    expect(calls[0]!.slice(0, 2)).toEqual(["upload_block", 1]);
    expect(calls[0]!.slice(6)).toEqual([1, 10, 20, 11, 20, 0, true, 0.3]);
    calls.length = 0;
    view.uploadStitchBlocks([]);
    expect(calls).toEqual([
      ["remove_block", 1],
      ["set_draw_order", []],
    ]);
    calls.length = 0;
    view.uploadStitchBlocks([a]);
    expect(calls[0]!.slice(0, 2)).toEqual(["upload_block", 2]); // re-added: a new number
  });

  it("patches follow the transform and are cleared once when dropped", () => {
    const { renderer, calls } = fakeRenderer();
    const view = wrapGpuRenderer(renderer);
    const triangles = [0, 0, 1, 0, 0, 1];
    const a = item("a", { patch: { triangles, color: "#808080" } });
    view.uploadStitchBlocks([a]);
    expect(calls[1]).toEqual([
      "set_block_patch",
      1,
      [10, 20, 11, 20, 10, 21],
      128 / 255,
      128 / 255,
      128 / 255,
      1,
    ]);
    calls.length = 0;
    view.uploadStitchBlocks([{ ...a, patch: undefined }]);
    expect(calls).toEqual([
      ["set_block_patch", 1, [], 0, 0, 0, 0],
      ["set_draw_order", [1]],
    ]);
    calls.length = 0;
    view.uploadStitchBlocks([{ ...a, patch: undefined }]);
    expect(calls).toEqual([["set_draw_order", [1]]]);
  });

  it("stitch limits: missing ids hide, null shows all, fractions floor", () => {
    const { renderer, calls } = fakeRenderer();
    const view = wrapGpuRenderer(renderer);
    view.uploadStitchBlocks([item("a"), item("b"), item("c")]);
    calls.length = 0;
    view.setStitchLimits(
      new Map([
        ["a", 7.9],
        ["b", Infinity],
      ]),
    );
    view.setStitchLimits(null);
    expect(calls).toEqual([
      ["set_stitch_limit", 1, 7],
      ["set_stitch_limit", 2, 4294967295],
      ["set_stitch_limit", 3, 0],
      ["set_stitch_limit", 1, 4294967295],
      ["set_stitch_limit", 2, 4294967295],
      ["set_stitch_limit", 3, 4294967295],
    ]);
    view.setPreviewTransform("unknown", [1, 0, 0, 1, 0, 0]);
    expect(calls).toHaveLength(6);
  });
});

describe("images", () => {
  const image = (
    over: Partial<ImageItem> = {},
    px: () => ReturnType<ImageItem["pixels"]> = () => ({
      width: 1,
      height: 1,
      rgba: new Uint8Array(4),
    }),
  ): ImageItem => ({
    id: "img",
    sourceKey: "a.png",
    pixels: px,
    corners: [0, 10, 10, 10, 10, 0, 0, 0],
    opacity: 0.5,
    visible: true,
    slot: 1,
    ...over,
  });

  it("waits for pixels, uploads once, maps slots through skipped items and removes unseen images", () => {
    const { renderer, calls, names } = fakeRenderer();
    const view = wrapGpuRenderer(renderer);
    // Item 0 is too short: it still advances the slots, so slot 2 starts at block 1.
    view.uploadStitchBlocks([item("short", { vertices: [0, 0, 1] }), item("a"), item("b")]);
    calls.length = 0;
    view.setImages([image({}, () => null)]);
    expect(names()).toEqual([]);
    view.setImages([image({ slot: 2 })]);
    expect(calls).toEqual([
      ["upload_image", 1, 1, 1, new Uint8Array(4)],
      ["set_image_quad", 1, [0, 10, 10, 10, 10, 0, 0, 0], 0.5],
      ["set_image_layers", [1], [1]],
    ]);
    calls.length = 0;
    view.setImages([image({ slot: 2 })]);
    expect(calls).toEqual([]);
    view.setImages([image({ slot: 99, opacity: 1 })]);
    expect(calls).toEqual([
      ["set_image_quad", 1, [0, 10, 10, 10, 10, 0, 0, 0], 1],
      ["set_image_layers", [1], [2]],
    ]);
    calls.length = 0;
    view.setImages([]);
    expect(calls).toEqual([
      ["remove_image", 1],
      ["set_image_layers", [], []],
    ]);
  });

  it("after destroy every call is a no-op", () => {
    const { renderer, names } = fakeRenderer();
    const view = wrapGpuRenderer(renderer);
    view.destroy();
    view.destroy();
    view.uploadStitchBlocks([item("a")]);
    view.setImages([image()]);
    expect(view.renderFrame(frame())).toBe(false);
    expect(names()).toEqual(["free"]);
  });
});
