import { describe, expect, it } from "vitest";
import type { FillParams } from "./fillParams";
import {
  decodeTatamiBlendRuns,
  getGradientCurve,
  getGradientOpenSpacing,
  getGradientUnderlay,
  gradientCurveValue,
  gradientDisplaySamples,
  gradientProfileAndDirection,
  gradientRowPositions,
  invertGradientCurve,
  underlayCoverageFraction,
  underlayCoverSpacing,
  type GradientCurve,
} from "./gradient";

const tatami = (extra: Record<string, unknown> = {}): FillParams =>
  ({ fillType: "tatami", ...extra }) as FillParams;
const curveOf = (extra: Record<string, unknown>) => getGradientCurve(tatami(extra));

describe("gradient profiles", () => {
  it.each([
    ["even", 0.25, 0.75],
    ["early", 0.5, 0.25],
    ["late", 0.6, 0.8],
    ["solidEnds", 0.5, 0],
    ["solidEnds", 1, 1],
    ["solidMiddle", 0.5, 1],
    ["solidMiddle", 0.25, 0.5],
    ["ripples", 1 / 6, 0],
    ["bogus", 0.25, 0.75],
  ])("%s at t = %s is %s", (profile, t, f) => {
    expect(gradientCurveValue(curveOf({ tatamiGradientProfile: profile }), t)).toBeCloseTo(f, 9);
  });

  it("clamps ripples, t and results", () => {
    expect(curveOf({ tatamiGradientProfile: "ripples", tatamiGradientRipples: 12 })).toEqual({
      kind: "wave",
      cycles: 10,
    });
    expect(curveOf({ tatamiGradientProfile: "ripples", tatamiGradientRipples: 0.2 })).toEqual({
      kind: "wave",
      cycles: 1,
    });
    const linear: GradientCurve = { kind: "linear" };
    expect(gradientCurveValue(linear, -1)).toBe(1);
    expect(gradientCurveValue(linear, 7)).toBe(0);
    expect(gradientCurveValue(linear, Number.NaN)).toBe(1);
    expect(gradientCurveValue({ kind: "custom", samples: [] }, 0.5)).toBe(0);
    expect(gradientCurveValue({ kind: "custom", samples: [0.3] }, 0.9)).toBe(0.3);
    expect(gradientCurveValue({ kind: "custom", samples: [2, 0.5] }, 0)).toBe(1);
    expect(gradientCurveValue({ kind: "custom", samples: [0.5, Number.NaN] }, 1)).toBe(0);
  });

  it("inverts curves into samples of 1 - f", () => {
    expect(invertGradientCurve({ kind: "linear" })).toEqual({ kind: "custom", samples: [0, 1] });
    expect(invertGradientCurve({ kind: "custom", samples: [0.2, 1.5] })).toEqual({
      kind: "custom",
      samples: [0.8, 0],
    });
    const wave = invertGradientCurve({ kind: "wave", cycles: 10 });
    expect(wave.kind === "custom" && wave.samples.length).toBe(321);
    const early = invertGradientCurve({ kind: "exponential", exponent: 2 });
    expect(early.kind === "custom" && early.samples.length).toBe(129);
    expect(gradientCurveValue(early, 0.5)).toBeCloseTo(0.75, 3);
    expect(gradientDisplaySamples({ kind: "wave", cycles: 3 })).toBe(25);
    expect(gradientDisplaySamples({ kind: "linear" })).toBe(2);
  });

  it("places rows densest where the curve is highest", () => {
    const rows = gradientRowPositions({ kind: "linear" }, 20);
    expect(rows).toHaveLength(20);
    for (let i = 1; i < rows.length; i += 1) expect(rows[i]).toBeGreaterThan(rows[i - 1]);
    expect(rows[1] - rows[0]).toBeLessThan(rows[19] - rows[18]);
    // a flat curve spaces rows evenly
    const even = gradientRowPositions({ kind: "custom", samples: [1] }, 4);
    even.forEach((t, i) => expect(t).toBeCloseTo((i + 0.5) / 4, 9));
    expect(gradientRowPositions({ kind: "linear" }, 0)).toEqual([]);
  });
});

describe("gradient settings", () => {
  it("never lets the open spacing fall below the dense one", () => {
    expect(getGradientOpenSpacing(tatami({ tatamiGradientDenseMm: 3 }))).toBe(3);
    expect(getGradientOpenSpacing(tatami())).toBe(2);
    expect(getGradientUnderlay(tatami({ tatamiGradientDenseMm: 0.5 }))).toEqual({
      rowSpacingMm: 1.5,
      angleDeg: 90,
      insetMm: 0.8,
      reach: null,
    });
  });

  it.each([
    [{ tatamiGradientReverse: true }, "linear", true],
    [{ tatamiGradientReverse: true, tatamiGradientProfile: "early" }, "custom", false],
    [{ tatamiGradientProfile: "early" }, "exponential", false],
    [
      { tatamiGradientReverse: true, tatamiGradient: true, tatamiBlendColor: "#112233" },
      "linear",
      false,
    ],
  ])("%j is sent as %s, reversed %s", (extra, kind, reverse) => {
    const { curve, reverse: r } = gradientProfileAndDirection(tatami(extra));
    expect(curve.kind).toBe(kind);
    expect(r).toBe(reverse);
  });
});

describe("underlay coverage", () => {
  it.each([
    // linear from 1/0.4 = 2.5 rows/mm to 0.5 rows/mm; cover 0.5 -> 2 rows/mm
    [0.4, 2, 0.5, 0.25],
    [0.4, 0.4, 0.5, 1],
    [0.6, 0.6, 0.5, 0],
    [0.4, 2, 3, 1],
  ])("linear dense %s open %s cover %s covers %s", (dense, open, cover, fraction) => {
    expect(underlayCoverageFraction(dense, open, cover)).toBeCloseTo(fraction, 9);
  });

  it("finds the cover spacing that reaches a given share, for linear and sampled curves", () => {
    for (const curve of [undefined, { kind: "exponential", exponent: 2 } as GradientCurve]) {
      for (const reach of [0.1, 0.5, 0.9]) {
        const cover = underlayCoverSpacing(0.4, 2, reach, curve);
        expect(underlayCoverageFraction(0.4, 2, cover, curve)).toBeGreaterThanOrEqual(reach - 1e-3);
      }
    }
    expect(underlayCoverSpacing(0.4, 2, 0, { kind: "convex" })).toBeLessThan(0.4);
  });
});

describe("decodeTatamiBlendRuns", () => {
  it.each([
    [[], [], []],
    [[0, 1, 2], [], []],
    [
      [2, 0, 2, 1, 1, 1, 2, 1, 3, 4, 1, 5, 6, 0],
      [
        { slot: 0, start: 0, length: 6 },
        { slot: 1, start: 6, length: 3 },
      ],
      [1, 2, 1, 3, 4, 1, 5, 6, 0],
    ],
    // Counts are vertices: two runs of 3 and 2 numbers do not tile whole vertices.
    [[2, 0, 3, 1, 2, 9, 8], [], []],
    // One vertex too many or too few.
    [[1, 0, 1, 1, 2, 1, 3, 4, 1], [], []],
    [[1, 0, 2, 1, 2, 1], [], []],
    [[1, 0, 1.5, 1, 2, 1], [], []],
    [[5, 0, 1], [], []],
    [[-1, 0, 1], [], []],
    [[1, 0, -2, 4], [], []],
  ])("%j", (input, runs, vertices) => {
    expect(decodeTatamiBlendRuns(input)).toEqual({ runs, vertices });
  });

  it("reads typed arrays", () => {
    expect(decodeTatamiBlendRuns(new Float64Array([1, 2, 1, 0.5, 0.25, 1])).vertices).toEqual([
      0.5, 0.25, 1,
    ]);
  });
});
