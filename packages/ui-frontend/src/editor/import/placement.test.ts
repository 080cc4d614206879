import { describe, expect, it, vi } from "vitest";
import { DocumentStore } from "../../document/store";
import { designOf, vectorObject } from "../../document/testFixtures";
import { isPixelGrid } from "../../scene/pixelGrid";
import {
  addPhotostitchBlocks,
  CANVAS_UNAVAILABLE,
  classifyObjects,
  normalisePhotoBlocks,
  pictureFileBytes,
  placeRedworkResult,
  preparePhotoPicture,
  type PictureFile,
} from "./placement";
import { importPixelArtPicture, placePixelSprite } from "./pixelSprite";

const PNG = [137, 80, 78, 71, 13, 10, 26, 10, 0, 0];
const JPEG = [0xff, 0xd8, 0xff, 0xe0];

const file = (name: string, type: string, bytes: number[] | string): PictureFile => ({
  name,
  type,
  arrayBuffer: async () =>
    (typeof bytes === "string" ? new TextEncoder().encode(bytes) : Uint8Array.from(bytes)).buffer,
  text: async () => (typeof bytes === "string" ? bytes : ""),
});

describe("pictureFileBytes", () => {
  const decoded = { width: 1, height: 1, rgba: new Uint8Array(4) };
  it.each([
    ["PNG by its signature whatever the name", file("x.bin", "", PNG), "none"],
    ["JPEG by FF D8 FF", file("photo", "", JPEG), "none"],
    ["SVG rasterised first", file("logo.svg", "", "<svg/>"), "svg"],
    ["another format redrawn as PNG", file("a.gif", "image/gif", [71, 73, 70]), "redraw"],
  ])("%s", async (_, f, via) => {
    const platform = { decodePicture: vi.fn(async () => decoded) };
    const convert = {
      rasterizeSvg: vi.fn(async () => Uint8Array.from(PNG)),
      redrawAsPng: vi.fn(async () => Uint8Array.from(PNG)),
    };
    expect(await pictureFileBytes(platform, f, convert)).toEqual(decoded);
    expect(convert.rasterizeSvg).toHaveBeenCalledTimes(via === "svg" ? 1 : 0);
    expect(convert.redrawAsPng).toHaveBeenCalledTimes(via === "redraw" ? 1 : 0);
    const sent = platform.decodePicture.mock.calls[0] as unknown as [Uint8Array];
    if (via !== "none") expect(Array.from(sent[0])).toEqual(PNG);
  });

  it("passes the engine's and the canvas's failures on as they are", async () => {
    const broken = {
      decodePicture: async () => Promise.reject(new Error("PNG decode failed: bad CRC")),
    };
    const convert = {
      rasterizeSvg: async () => Uint8Array.from(PNG),
      redrawAsPng: async () => Promise.reject(new Error(CANVAS_UNAVAILABLE)),
    };
    await expect(pictureFileBytes(broken, file("a.png", "", PNG), convert)).rejects.toThrow(
      "PNG decode failed: bad CRC",
    );
    await expect(pictureFileBytes(broken, file("a.bmp", "", [66, 77]), convert)).rejects.toThrow(
      "2D canvas context unavailable",
    );
  });
});

describe("photo stitch", () => {
  it("prepares the picture over white, scaled to the render size, without alpha", () => {
    // 4 × 2: a transparent left half and opaque black right half.
    const rgba = new Uint8Array(32);
    for (let i = 0; i < 8; i++) rgba.set(i % 4 < 2 ? [0, 0, 0, 0] : [0, 0, 0, 255], i * 4);
    const p = preparePhotoPicture({ rgba, width: 4, height: 2 }, 2);
    expect([p.width, p.height]).toEqual([2, 1]);
    expect(Array.from(p.rgb)).toEqual([255, 255, 255, 0, 0, 0]);
  });

  it("normalises blocks and drops unusable ones", () => {
    const blocks = normalisePhotoBlocks([
      { color: "#102030", vertices: Float64Array.from([0, 0, 1, 1, 1, 1]), bbox: [0, 0, 1, 1] },
      { color: "#102030", vertices: [0, 0], bbox: [0, 0, 1, 1] },
      { vertices: [0, 0, 1], bbox: [0, NaN, 1, 1] },
      null,
    ]);
    expect(blocks).toEqual([
      { color: "#102030", vertices: [0, 0, 1, 1, 1, 1], bbox: [0, 0, 1, 1], stitch_count: 2 },
    ]);
  });

  it("adds the blocks centred, unflipped, as one group and one undo step", () => {
    const store = new DocumentStore({ genesis: designOf({}) });
    // Two stitch runs parted by a jump; the first lies higher (y up) than the second.
    const block = {
      color: "#000000",
      vertices: [0, 10, 1, 2, 10, 1, 5, 0, 0, 5, 2, 1, 6, 2, 1],
      bbox: [0, 0, 6, 10] as [number, number, number, number],
      stitch_count: 4,
    };
    const r = addPhotostitchBlocks(
      { store },
      { blocks: [block], decomposeLayers: true, groupName: "Photo" },
    );
    const s = store.getSnapshot();
    expect(r.added).toHaveLength(2);
    const first = s.blocks.find((b) => b.id === r.added[0])!;
    const second = s.blocks.find((b) => b.id === r.added[1])!;
    const ys = (v: ArrayLike<number>) => Array.from(v).filter((_, i) => i % 3 === 1);
    // The runs span y 2..10 together, centred on 6: the upper run stays above.
    expect(ys(first.vertices)).toEqual([4, 4]);
    expect(ys(second.vertices)).toEqual([-4, -4]);
    expect(Object.values(s.sceneTree.folders).map((f) => f.name)).toEqual(["Photo"]);
    store.undo();
    expect(store.getSnapshot().blocks).toEqual([]);
    expect(store.canUndo()).toBe(false);
  });
});

describe("placeRedworkResult", () => {
  const t = (k: string) => (k === "ai.redwork.title" ? "Redwork" : k);
  const result = {
    output: {
      width: 100,
      height: 50,
      strokes: [
        {
          points: [
            [0, 0],
            [100, 0],
          ],
          closed: false,
        },
        {
          points: [
            [50, 0],
            [NaN, 1],
          ],
          closed: false,
        },
      ],
    },
  };

  it.each([
    [
      "with the redwork source: line art",
      { redworkText: "<svg/>", params: { passes: "single", bridgeMm: 99 } },
      "line_art",
    ],
    ["without it: plain contours", undefined, undefined],
  ])("%s", (_, source, kind) => {
    const store = new DocumentStore({
      genesis: designOf({ vectors: [vectorObject("o", { customName: "Redwork" })] }),
    });
    const id = placeRedworkResult(
      { store, t },
      { result, thread: { hex: "#aa0000", name: "Red" }, stopAction: "jump", source },
    )!;
    const v = store.getSnapshot().vectorObjects.find((o) => o.id === id)!;
    expect(v.shape.parametric?.kind).toBe(kind);
    if (v.shape.parametric?.kind === "line_art")
      expect(v.shape.parametric).toMatchObject({ passes: "single", bridgeMm: 20 });
    // The stroke of one valid point is dropped; 100 px wide placed as 100 mm, top at y = 25.
    expect(v.shape.contours).toHaveLength(1);
    expect(v.shape.contours[0].points.map((p) => [p.x, p.y])).toEqual([
      [-50, 25],
      [50, 25],
    ]);
    expect(v.fillParams).toMatchObject({
      fillType: "running",
      runStitchLength: 2.5,
      pathConnection: "jump",
    });
    expect([v.color, v.color_name, v.customName]).toEqual(["#aa0000", "Red", "Redwork 2"]);
  });

  it.each([
    ["not JSON", "{"],
    ["no strokes", { width: 1, height: 1, strokes: [] }],
    [
      "zero width",
      {
        width: 0,
        height: 1,
        strokes: [
          {
            points: [
              [0, 0],
              [1, 1],
            ],
          },
        ],
      },
    ],
  ])("places nothing and pushes no undo step for %s", (_, bad) => {
    const store = new DocumentStore({ genesis: designOf({}) });
    expect(
      placeRedworkResult(
        { store, t },
        { result: bad, thread: { hex: "#000000", name: "B" }, stopAction: "trim" },
      ),
    ).toBeNull();
    expect(store.canUndo()).toBe(false);
  });
});

describe("classifyObjects", () => {
  it("sends each outline as one region with the thresholds and applies the decision", async () => {
    const classify = vi.fn(async (regions: unknown[], _params: string) => {
      const ring = (regions[0] as number[][][])[0];
      const width = Math.max(...ring.map((p) => p[1])) - Math.min(...ring.map((p) => p[1]));
      return [{ kind: width < 1 ? "running" : width < 5 ? "satin" : "tatami" }];
    });
    const rect = (id: string, h: number) =>
      vectorObject(id, {
        shape: {
          contours: [
            {
              id,
              closed: true,
              points: [
                { x: 0, y: 0 },
                { x: 40, y: 0 },
                { x: 40, y: h },
                { x: 0, y: h },
              ],
            },
          ],
        },
      });
    const { objects } = await classifyObjects(
      [rect("thin", 0.5), rect("band", 3), rect("wide", 20)],
      classify,
      { satinMaxMm: 7, satinMinRatio: 4 },
      "none",
    );
    expect(objects.map((o) => o.fillParams.fillType)).toEqual(["running", "satin", "tatami"]);
    expect(JSON.parse(classify.mock.calls[0][1])).toEqual({
      satin_max_mm: 7,
      min_ratio: 4,
    });
  });
});

describe("pixel sprites", () => {
  const t = (k: string, p?: Record<string, unknown>) =>
    k === "pixel.importedColor"
      ? `Imported color ${p?.index}`
      : k === "pixel.layerName"
        ? "Pixel art"
        : k;
  const px = (w: number, h: number, at: (x: number, y: number) => number[]) => {
    const rgba = new Uint8Array(w * h * 4);
    for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) rgba.set(at(x, y), (y * w + x) * 4);
    return { rgba, width: w, height: h };
  };

  it.each([
    [
      "129 × 10 as too large",
      px(129, 10, () => [0, 0, 0, 255]),
      { kind: "too-large", cols: 129, rows: 10 },
    ],
    ["a transparent picture as empty", px(4, 4, () => [9, 9, 9, 127]), { kind: "empty" }],
  ])("refuses %s before building anything, with no undo step", (_, picture, refusal) => {
    const store = new DocumentStore({ genesis: designOf({}) });
    const r = importPixelArtPicture(
      { store, t },
      { picture, knobs: {}, name: "p", fallbackColor: "#000000" },
    );
    expect(r).toEqual({ kind: "refused", refusal });
    expect(store.canUndo()).toBe(false);
  });

  it("places cells centred, reusing palette colours by hex and naming new ones", () => {
    const palette = [{ id: "red", hex: "#FF0000", name: "Red" }];
    const store = new DocumentStore({ genesis: designOf({ palette }) });
    const image = px(3, 2, (x) =>
      x === 0 ? [255, 0, 0, 255] : x === 1 ? [0, 0, 255, 255] : [0, 0, 0, 0],
    );
    const r = placePixelSprite(
      { store, t },
      {
        image,
        jobId: "job-1",
        knobs: { method: "tatami", cellMm: 99, satinDirection: "sideways" },
        fallbackColor: "#000000",
      },
    );
    expect(r.kind).toBe("added");
    const s = store.getSnapshot();
    const v = s.vectorObjects[0];
    const grid = v.shape.parametric!;
    if (!isPixelGrid(grid)) throw new Error("not a pixel grid");
    expect(grid).toMatchObject({
      cols: 3,
      rows: 2,
      cellMm: 20,
      method: "tatami",
      satinDirection: null,
    });
    expect(grid.generation).toMatchObject({ jobId: "job-1", cols: 3, rows: 2 });
    const blue = s.palette.find((p) => p.hex === "#0000ff")!;
    expect(blue.name).toBe("Imported color 2");
    expect(grid.slots.map((x) => x.paletteColorId)).toEqual(["red", blue.id]);
    expect(v.transform).toEqual([1, 0, 0, 1, -30, -20]);
    expect([v.color, v.customName, v.fillParams.fillType]).toEqual([
      "#ff0000",
      "Pixel art",
      "tatami",
    ]);
    store.undo();
    expect(store.getSnapshot().palette).toHaveLength(1);
    expect(store.getSnapshot().vectorObjects).toEqual([]);
  });
});
