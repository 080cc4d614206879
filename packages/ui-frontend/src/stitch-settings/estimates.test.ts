import { describe, expect, it } from "vitest";
import type { FillParams } from "./fillParams";
import {
  estimatePixelStitches,
  estimateStitches,
  formatStitchCount,
  type EstimateShape,
} from "./estimates";
import { formatDateTime, formatNumber, formatUpTo } from "./format";

const rect = (x0: number, y0: number, w: number, h: number, closed = true) => ({
  closed,
  points: [
    { x: x0, y: y0 },
    { x: x0 + w, y: y0 },
    { x: x0 + w, y: y0 + h },
    { x: x0, y: y0 + h },
  ],
});
const square50: EstimateShape = { contours: [rect(0, 0, 50, 50)] };
const withHole: EstimateShape = { contours: [rect(0, 0, 50, 50), rect(10, 10, 10, 10)] };
const p = (extra: Record<string, unknown>): FillParams => extra as unknown as FillParams;

describe("estimateStitches", () => {
  it.each([
    ["plain tatami", square50, { fillType: "tatami" }, 3750],
    ["tatami minus a hole", withHole, { fillType: "tatami" }, 3600],
    [
      "unusable spacing falls back",
      square50,
      { fillType: "tatami", rowSpacing: 0, stitchLength: -1 },
      3750,
    ],
    ["open outline", { contours: [rect(0, 0, 50, 50, false)] }, { fillType: "tatami" }, 0],
    ["spiral", square50, { fillType: "tatami", fillStitch: "spiral" }, 938],
    [
      "maze in triple run",
      square50,
      { fillType: "tatami", fillStitch: "maze", beanRepeats: 2 },
      2813,
    ],
    ["stipple", square50, { fillType: "tatami", fillStitch: "stipple" }, 1250],
    ["radial", square50, { fillType: "tatami", fillStitch: "radial" }, 1500],
    // 200 mm of outline: 80 run + 200 tack + 1000 cover, times 1.5
    ["applique", square50, { fillType: "tatami", fillStitch: "applique" }, 1920],
    [
      "applique without cover",
      square50,
      { fillType: "tatami", fillStitch: "applique", appliqueCover: "none" },
      420,
    ],
    ["satin", square50, { fillType: "satin" }, 1500],
    ["satin, fixed 0.5", square50, { fillType: "satin", satinSpacing: 0.5 }, 1200],
    // closed square: 200 mm / 2.5
    ["running", square50, { fillType: "running" }, 80],
    [
      "running, open and bean",
      { contours: [rect(0, 0, 50, 50, false)] },
      { fillType: "running", beanRepeats: 2 },
      180,
    ],
    [
      "a single point",
      { contours: [{ closed: true, points: [{ x: 0, y: 0 }] }] },
      { fillType: "tatami" },
      0,
    ],
    ["no contours", { contours: [] }, { fillType: "running" }, 0],
  ])("%s", (_, shape, params, expected) => {
    expect(estimateStitches(shape as EstimateShape, p(params))).toBe(expected);
  });

  it("sizes motif fills by the motif's scaled outline and grid", () => {
    // heart: own size 7 x 6.3, gap 1 -> grid 8 x 7.3
    const n = estimateStitches(square50, p({ fillType: "tatami", fillStitch: "motif" }));
    expect(n).toBe(Math.ceil((2500 / (8 * 7.3)) * ((2 * 13.3) / 1.5 + 8 / 2.5) * 1.5));
    expect(
      estimateStitches(
        square50,
        p({ fillType: "tatami", fillStitch: "motif", motifFillMotif: "nope" }),
      ),
    ).toBe(0);
  });

  it("never returns a non-finite count for degenerate coordinates", () => {
    const shape = {
      contours: [
        {
          closed: true,
          points: [
            { x: Number.NaN, y: 0 },
            { x: 1, y: 1 },
            { x: 0, y: 1 },
          ],
        },
      ],
    };
    expect(Number.isFinite(estimateStitches(shape, p({ fillType: "tatami" })))).toBe(true);
  });
});

describe("estimatePixelStitches", () => {
  // 3 filled cells among 5
  const cells = [2, 0, 2, -1, 1, 1];
  it.each([
    ["cross_stitch", {}, 18],
    ["mini_satin", {}, Math.ceil(3 * (2 / 0.2 + 1))],
    ["mini_satin", { satinDensityMm: 0.01 }, Math.ceil(3 * (2 / 0.05 + 1))],
    ["tatami", {}, Math.ceil(((3 * 4) / 1) * 1.5)],
    ["running", {}, Math.ceil((3 * 4 * 2) / 2.5)],
  ] as const)("%s %j", (method, extra, expected) => {
    expect(
      estimatePixelStitches({ cells, cellMm: 2, method, ...extra }, p({ fillType: "tatami" })),
    ).toBe(expected);
  });

  it("ignores a truncated or malformed run list", () => {
    expect(
      estimatePixelStitches(
        { cells: [2, 0, 5], cellMm: 1, method: "cross_stitch" },
        p({ fillType: "tatami" }),
      ),
    ).toBe(12);
    expect(
      estimatePixelStitches(
        { cells: [-4, 0, Number.NaN, 1], cellMm: 1, method: "cross_stitch" },
        p({ fillType: "tatami" }),
      ),
    ).toBe(0);
  });
});

describe("number formatting", () => {
  it.each([
    [812, "812"],
    [3750, "4k"],
    [12_345, "12k"],
    [999_999, "1,000k"],
    [1_250_000, "1.3M"],
  ])("%s stitches read %s", (n, text) => {
    expect(formatStitchCount(n, "en")).toBe(text);
  });

  it("formats with fixed or bounded digits in the locale and never prints -0", () => {
    expect(formatNumber(1234.5, 2, { locale: "de" })).toBe("1.234,50");
    expect(formatNumber(1234.5, 1, { locale: "en", grouping: false })).toBe("1234.5");
    expect(formatNumber(-0.0001, 2, { locale: "en" })).toBe("0.00");
    expect(formatNumber(-0, 0, { locale: "en" })).toBe("0");
    expect(formatUpTo(2.5, 3, { locale: "en" })).toBe("2.5");
    expect(formatNumber(1, 2, { locale: "not a locale!" })).toBe("1.00");
  });

  it("formats dates and refuses invalid ones", () => {
    expect(formatDateTime(Number.NaN)).toBeNull();
    expect(formatDateTime(new Date("x"))).toBeNull();
    expect(formatDateTime(Date.UTC(2024, 0, 2, 3, 4), "en")).toMatch(/2024/);
  });
});
