// Import helpers on the real engine module: an SVG drawing and a PNG picture made here.
import { deflateSync } from "node:zlib";
import { beforeAll, expect, test } from "vitest";
import { DocumentStore } from "../../document/store";
import { designOf } from "../../document/testFixtures";
import { engineWrapperUrl } from "../../engine/testing/engineLocation";
import type { GridInput } from "../../platform/types";
import { generatePixelGridStitches, isPixelGrid } from "../../scene/pixelGrid";
import { DEFAULT_PHOTO_DIGITIZE, rgbaToPixelCells } from "./pictures";
import { importPixelArtPicture } from "./pixelSprite";
import { addPhotostitchBlocks, photostitchPicture, pictureFileBytes } from "./placement";
import { applyVectorImport, parseVectorFile, payloadFromSvgRecord } from "./vectorFiles";

type Engine = Record<string, (...a: unknown[]) => unknown>;
let engine: Engine;

beforeAll(async () => {
  const wrapper = (await import(/* @vite-ignore */ engineWrapperUrl())) as {
    createEngine: () => Promise<Engine>;
  };
  engine = await wrapper.createEngine();
}, 60_000);

const SVG = `<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" width="40mm" height="20mm" viewBox="0 0 40 20">
  <defs><linearGradient id="g"><stop offset="0" stop-color="#2040a0"/><stop offset="1" stop-color="#fff"/></linearGradient></defs>
  <rect x="0" y="0" width="25" height="20" fill="#c03030"/>
  <rect x="15" y="5" width="25" height="10" fill="url(#g)"/>
</svg>`;

test("an SVG with overlapping shapes and a gradient imports as one step with its warning", async () => {
  const platform = {
    parseSvgBytes: async (b: Uint8Array, r: boolean) => engine.parse_svg_bytes(b, r),
    parsePdfBytes: async (b: Uint8Array, p: number, r: boolean) => engine.parse_pdf_bytes(b, p, r),
  };
  const outcome = await parseVectorFile(platform, new TextEncoder().encode(SVG), "drawing.bin", {
    resolveOverlaps: true,
  });
  expect(outcome.ok && outcome.format).toBe("svg");
  const store = new DocumentStore({ genesis: designOf({}) });
  const { payload, warnings } = payloadFromSvgRecord(
    outcome.ok ? outcome.result : null,
    store.getSnapshot(),
    { fabricPresetId: "none" },
  );
  expect(warnings.some((w) => /gradient/i.test(w))).toBe(true);
  expect(payload.objects.map((o) => o.color).sort()).toEqual(["#2040a0", "#c03030"]);
  // Centred on the origin: the 40 × 20 mm drawing spans -20..20 by -10..10.
  const red = payload.objects.find((o) => o.color === "#c03030")!;
  expect(red.bounding_box[0]).toBeCloseTo(-20, 6);
  expect(red.bounding_box[3]).toBeCloseTo(10, 6);
  const r = applyVectorImport({ store }, { payload, extras: { groupName: "drawing", warnings } });
  expect(r.added).toHaveLength(2);
  expect(store.getSnapshot().palette.map((p) => p.hex)).toEqual(
    expect.arrayContaining(["#2040a0", "#c03030"]),
  );
  store.undo();
  expect(store.getSnapshot().vectorObjects).toEqual([]);
});

function crc32(b: Uint8Array): number {
  let c = ~0;
  for (const x of b) {
    c ^= x;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

/** A minimal RGBA PNG. */
function png(w: number, h: number, rgba: Uint8Array): Uint8Array {
  const chunk = (type: string, data: Uint8Array) => {
    const out = new Uint8Array(12 + data.length);
    const dv = new DataView(out.buffer);
    dv.setUint32(0, data.length);
    out.set(new TextEncoder().encode(type), 4);
    out.set(data, 8);
    dv.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
    return out;
  };
  const ihdr = new Uint8Array(13);
  const dv = new DataView(ihdr.buffer);
  dv.setUint32(0, w);
  dv.setUint32(4, h);
  ihdr.set([8, 6, 0, 0, 0], 8);
  const raw = new Uint8Array(h * (1 + w * 4));
  for (let y = 0; y < h; y++)
    raw.set(rgba.subarray(y * w * 4, (y + 1) * w * 4), y * (1 + w * 4) + 1);
  const parts = [
    Uint8Array.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw)),
    chunk("IEND", new Uint8Array(0)),
  ];
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) (out.set(p, at), (at += p.length));
  return out;
}

test("a PNG decoded by the engine becomes pixel cells; a corrupt one is refused with the engine's message", () => {
  const rgba = Uint8Array.from([255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 255]);
  const pic = engine.decode_picture(png(2, 2, rgba)) as {
    width: number;
    height: number;
    rgba: Uint8Array;
  };
  expect([pic.width, pic.height]).toEqual([2, 2]);
  const cells = rgbaToPixelCells(pic.rgba, pic.width, pic.height);
  expect(cells).toMatchObject({
    kind: "ok",
    cells: [0, -1, 1, 0],
    slots: [
      { hex: "#ff0000", count: 2 },
      { hex: "#0000ff", count: 1 },
    ],
  });
  const broken = png(2, 2, rgba).slice(0, 40);
  expect(() => engine.decode_picture(broken)).toThrow();
});

test("a PNG made here becomes a stitched pixel-art object", { timeout: 30_000 }, async () => {
  // 3 × 2: red, blue, empty / red, red, empty.
  const rgba = Uint8Array.from([
    255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 0,
  ]);
  const decodePicture = async (b: Uint8Array) =>
    engine.decode_picture(b) as { width: number; height: number; rgba: Uint8Array };
  const picture = await pictureFileBytes(
    { decodePicture },
    pictureFile("sprite.png", png(3, 2, rgba)),
  );
  const store = new DocumentStore({ genesis: designOf({}) });
  const r = importPixelArtPicture(
    { store, t: (k) => k },
    {
      picture,
      knobs: { method: "cross_stitch", cellMm: 2 },
      name: "Sprite",
      fallbackColor: "#000000",
    },
  );
  expect(r.kind).toBe("added");
  const s = store.getSnapshot();
  const v = s.vectorObjects[0];
  const grid = v.shape.parametric;
  if (!isPixelGrid(grid)) throw new Error("not a pixel grid");
  const platform = {
    crossStitchFromGrid: async (g: GridInput) =>
      (
        engine.cross_stitch_from_grid(
          new Uint32Array(Int32Array.from(g.cells).buffer),
          g.cols,
          g.rows,
          Uint8Array.from(g.paletteRgb),
          g.cellSizeMm,
        ) as { slot: number; vertices: ArrayLike<number> }[]
      ).map((b) => ({ slot: b.slot, vertices: Array.from(b.vertices), stitchCount: 1 })),
    satinGridFromGrid: async () => [],
    generateStitches: async () => ({ vertices: [], stitchCount: 0, boundingBox: [0, 0, 0, 0] }),
  };
  const sewn = await generatePixelGridStitches(
    platform,
    v.shape,
    grid,
    v.fillParams,
    v.color,
    s.palette,
  );
  // One run per colour, red first; every stitch inside the 6 × 4 mm grid.
  expect(sewn!.runs.map((x) => x.slot)).toEqual([0, 1]);
  const v3 = sewn!.result.vertices;
  for (let i = 0; i < v3.length; i += 3) {
    expect(v3[i]).toBeGreaterThanOrEqual(-1e-9);
    expect(v3[i]).toBeLessThanOrEqual(6 + 1e-9);
  }
});

test(
  "photo stitch of a picture dark at its top sews in the design's upper half",
  { timeout: 60_000 },
  async () => {
    const w = 48,
      h = 48;
    const rgba = new Uint8Array(w * h * 4);
    for (let y = 0; y < h; y++)
      for (let x = 0; x < w; x++)
        rgba.set(y < h / 2 ? [20, 20, 20, 255] : [255, 255, 255, 255], (y * w + x) * 4);
    const platform = {
      autodigitizePhotostitchPlan: async (rgb: Uint8Array, pw: number, ph: number, p: string) => {
        const r = engine.autodigitize_photostitch_plan(rgb, pw, ph, p) as {
          plan_json: string;
          blocks: unknown[];
        };
        return { planJson: r.plan_json, blocks: r.blocks };
      },
    };
    const settings = { ...DEFAULT_PHOTO_DIGITIZE, sizeMm: 40, colors: 2, renderPx: 128 };
    const { blocks } = await photostitchPicture(platform, { rgba, width: w, height: h }, settings);
    const store = new DocumentStore({ genesis: designOf({}) });
    const { added } = addPhotostitchBlocks(
      { store },
      { blocks, decomposeLayers: false, groupName: "Photo" },
    );
    expect(added.length).toBeGreaterThan(0);
    let above = 0,
      below = 0;
    for (const b of store.getSnapshot().blocks) {
      if (b.color.toLowerCase() === "#ffffff") continue;
      const v = b.vertices;
      for (let i = 0; i + 2 < v.length; i += 3)
        if (v[i + 2] === 1) v[i + 1] > 0 ? above++ : below++;
    }
    expect(above).toBeGreaterThan(3 * below);
  },
);

const pictureFile = (name: string, bytes: Uint8Array) => ({
  name,
  type: "",
  arrayBuffer: async () => bytes.slice().buffer,
  text: async () => "",
});
