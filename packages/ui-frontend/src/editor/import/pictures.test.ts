import fc from "fast-check";
import { describe, expect, it } from "vitest";
import {
  clampToRange,
  compositeOverWhite,
  decomposePhotoBlocks,
  DEFAULT_PHOTO_DIGITIZE,
  DEFAULT_TRACE_SETTINGS,
  fitSize,
  getSatinGridSettings,
  isMiniSatin,
  photoPlanCacheKey,
  photoPlanParamsJson,
  photoReconnectParamsJson,
  pixelImportRefusal,
  resampleRgba,
  rgbaToPixelCells,
  traceParamsJson,
  traceSettingsForColors,
} from "./pictures";

const px = (...p: number[][]) => Uint8Array.from(p.flat());

describe("rgbaToPixelCells", () => {
  it("numbers exact colours by first appearance; alpha below 128 is empty", () => {
    const r = rgbaToPixelCells(
      px([255, 0, 0, 255], [0, 0, 255, 127], [0, 0, 255, 128], [255, 0, 0, 200]),
      2,
      2,
    );
    expect(r).toEqual({
      kind: "ok",
      cols: 2,
      rows: 2,
      cells: [0, -1, 1, 0],
      slots: [
        { hex: "#ff0000", count: 2 },
        { hex: "#0000ff", count: 1 },
      ],
    });
    expect(pixelImportRefusal(r)).toBeNull();
  });

  it.each([
    [
      "129 × 10 is too large",
      129,
      10,
      () => new Uint8Array(0),
      { kind: "too-large", cols: 129, rows: 10 },
    ],
    ["all transparent is empty", 3, 3, () => new Uint8Array(36), { kind: "empty" }],
    [
      "257 colours are too many",
      17,
      17,
      () =>
        Uint8Array.from({ length: 17 * 17 * 4 }, (_, i) =>
          i % 4 === 3 ? 255 : i % 4 === 0 ? (i >> 2) & 255 : i % 4 === 1 ? (i >> 10) & 255 : 0,
        ),
      { kind: "too-many-colors", count: 289 },
    ],
  ])("%s", (_n, c, r, data, want) => {
    const res = rgbaToPixelCells(data(), c, r);
    expect(res).toEqual(want);
    expect(pixelImportRefusal(res)).toEqual(want);
  });

  it("never throws on arbitrary input", () => {
    fc.assert(
      fc.property(fc.uint8Array({ maxLength: 400 }), fc.double(), fc.double(), (b, c, r) => {
        expect(["ok", "empty", "too-large", "too-many-colors"]).toContain(
          rgbaToPixelCells(b, c, r).kind,
        );
      }),
    );
  });
});

describe("picture sizes and pixels", () => {
  it.each([
    [2000, 1000, 1024, { width: 1024, height: 512 }],
    [10, 20, 1024, { width: 10, height: 20 }],
    [5000, 1, 100, { width: 100, height: 1 }],
  ])("fitSize(%d, %d, %d)", (w, h, m, want) => expect(fitSize(w, h, m)).toEqual(want));

  it("averages source boxes and keeps same-size pictures untouched", () => {
    const img = {
      rgba: px([0, 0, 0, 255], [100, 50, 3, 255], [10, 10, 10, 255], [20, 20, 20, 255]),
      width: 4,
      height: 1,
    };
    expect(Array.from(resampleRgba(img, 2, 1).rgba)).toEqual([50, 25, 2, 255, 15, 15, 15, 255]);
    expect(resampleRgba(img, 4, 1)).toBe(img);
  });

  it("composites over white", () => {
    const out = compositeOverWhite({
      rgba: px([0, 0, 0, 0], [0, 100, 200, 255], [0, 0, 0, 128]),
      width: 3,
      height: 1,
    });
    expect(Array.from(out.rgba)).toEqual([
      255, 255, 255, 255, 0, 100, 200, 255, 127, 127, 127, 255,
    ]);
  });
});

describe("tracer parameters", () => {
  it("automatic defaults give exactly the engine's keys", () => {
    expect(JSON.parse(traceParamsJson(DEFAULT_TRACE_SETTINGS))).toEqual({
      target_size_mm: 100,
      n_colors: 16,
      auto_colors: true,
      merge_delta_e2: 0.006,
      bilateral_sigma_color: 0.06,
      bilateral_sigma_space: 2.5,
      min_region_mm2: 0.25,
      min_area_mm2: 1,
      min_feature_mm: 0.5,
      rdp_eps_mm: 0.05,
      seed: 0,
    });
  });

  it("exact colours, final size, background and clamping", () => {
    const s = {
      ...traceSettingsForColors(["#000", "#fff", "#f00"]),
      removeSpeckles: false,
      rdpEpsMm: NaN,
      mergeDelta: 5,
    };
    expect(s).toMatchObject({ colorMode: "exact", nColors: 3, smooth: false });
    const o = JSON.parse(traceParamsJson(s, { width: 80, height: 40 }, "keep"));
    expect(o).toMatchObject({
      final_size_mm: [80, 40],
      drop_paper: false,
      n_colors: 3,
      auto_colors: false,
      merge_delta_e2: 0.02,
      rdp_eps_mm: 0.02,
      bilateral_sigma_color: 0,
      min_area_mm2: 0,
    });
    expect(JSON.parse(traceParamsJson(s, { width: 0, height: 40 }, "cutOut"))).toMatchObject({
      cut_out: true,
    });
    expect(JSON.parse(traceParamsJson(s, { width: 0, height: 40 })).final_size_mm).toBeUndefined();
    expect(traceSettingsForColors([])).toEqual(DEFAULT_TRACE_SETTINGS);
    expect(traceSettingsForColors(["#000"]).nColors).toBe(2);
  });

  it.each([
    [5, 1, 16, 5],
    [-1, 1, 16, 1],
    [NaN, 1, 16, 1],
    ["7", 1, 16, 1],
  ])("clampToRange(%j, %d–%d) → %d", (v, min, max, want) =>
    expect(clampToRange(v, { min, max })).toBe(want),
  );
});

describe("photo stitch records", () => {
  it("plan, reconnect and cache key carry the listed keys", () => {
    const s = { ...DEFAULT_PHOTO_DIGITIZE, colors: 4.6, iterations: 0.2, seed: -3 };
    expect(JSON.parse(photoPlanParamsJson(s))).toEqual({
      size_mm: 90,
      colors: 5,
      min_stitch_mm: 0.2,
      max_stitch_mm: 4,
      budget: { Density: 6 },
      gamma: 3.5,
      fill_floor: 0.12,
      iterations: 1,
      connector: "Trim",
      connector_over_mm: 2.5,
      seed: 0,
    });
    expect(
      JSON.parse(photoPlanParamsJson({ ...s, budgetMode: "maxStitches", maxStitches: 0.2 })).budget,
    ).toEqual({ MaxStitches: 1 });
    expect(JSON.parse(photoReconnectParamsJson(s))).toEqual({
      connector: "Trim",
      connector_over_mm: 2.5,
      min_stitch_mm: 0.2,
      max_stitch_mm: 4,
    });
    expect(photoPlanCacheKey(s)).toBe(photoPlanCacheKey({ ...s, connector: "Zigzag" }));
    expect(photoPlanCacheKey(s)).not.toBe(photoPlanCacheKey({ ...s, gamma: 2 }));
  });

  it("a block of stitch, stitch, jump, stitch decomposes into two blocks", () => {
    const out = decomposePhotoBlocks([
      {
        color: "#123456",
        vertices: [0, 0, 1, 2, 1, 1, 5, 5, 2, 9, 8, 1],
        bbox: [0, 0, 9, 8],
        stitch_count: 3,
      },
    ]);
    expect(out).toEqual([
      { color: "#123456", vertices: [0, 0, 1, 2, 1, 1], bbox: [0, 0, 2, 1], stitch_count: 2 },
      { color: "#123456", vertices: [9, 8, 1], bbox: [9, 8, 9, 8], stitch_count: 1 },
    ]);
  });
});

describe("satin grid settings", () => {
  it.each([
    [{}, { direction: "checkerboard", densityMm: 0.4, bleedMm: 0.25 }],
    [
      { satinDirection: "vertical", satinDensityMm: 5, satinBleedMm: -1 },
      { direction: "vertical", densityMm: 2, bleedMm: 0 },
    ],
    [
      { satinDirection: "diagonal", satinDensityMm: NaN, satinBleedMm: "0.3" },
      { direction: "checkerboard", densityMm: 0.4, bleedMm: 0.25 },
    ],
  ])("%j → %j", (p, want) => expect(getSatinGridSettings(p)).toEqual(want));

  it("only mini_satin is mini satin", () => {
    expect([
      isMiniSatin("mini_satin"),
      isMiniSatin("cross_stitch"),
      isMiniSatin(undefined),
    ]).toEqual([true, false, false]);
  });
});
