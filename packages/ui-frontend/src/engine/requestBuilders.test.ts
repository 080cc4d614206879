import { describe, expect, test } from "vitest";
import type { FillParams } from "../stitch-settings/fillParams";
import {
  buildFillStitchConfig,
  buildRunningConfig,
  buildRunSubConfig,
  buildSatinConfig,
  buildTatamiConfig,
} from "./requestBuilders";
import { STIPPLE_RUN_STYLES } from "../stitch-settings/accessors";

const p = (rec: Record<string, unknown>) => rec as unknown as FillParams;

test("a plain tatami sends exactly the five always-sent fields", () => {
  expect(buildTatamiConfig(p({ fillType: "tatami" }))).toEqual({
    angleDeg: -15,
    rowSpacingMm: 0.25,
    fillUnderlayRowSpacingMm: 2.5,
    fillUnderlayInsetMm: 0.5,
    minStitchLengthMm: 0.4,
  });
});

describe("tatami fields", () => {
  const cases: [string, Record<string, unknown>, Record<string, unknown>][] = [
    [
      "a zero partition angle stays 0, not -0",
      { angle: 0, tatamiPartition: "01", tatamiPartitionAngle: 0 },
      { angleDeg: 0, partition: { sequence: "01", angleDeg: 0 } },
    ],
    [
      "partition angles are negated",
      { tatamiPartition: "0 1", tatamiPartitionAngle: 30 },
      { partition: { sequence: "01", angleDeg: -30 } },
    ],
    [
      "a pattern sends its size, orientation and the default random factor",
      { tatamiPattern: "heart" },
      { pattern: "heart", randomFactor: 0.5, patternOrientationDeg: 0, patternSizeMm: 7 },
    ],
    [
      "the pattern's y phase is negated",
      { tatamiPattern: "heart", tatamiPatternPhaseY: 2 },
      { patternPhase: [0, -2] },
    ],
    [
      "tatami pull compensation stays a percentage",
      { tatamiPullCompensationPct: 20 },
      { tatamiPullCompensationPct: 20 },
    ],
    [
      "compensation widens the default underlay inset",
      { pullCompensation: 0.2 },
      { pullCompensationMm: 0.2, fillUnderlayInsetMm: 0.8 },
    ],
    [
      "the edge-run length is sent only with the edge run on",
      { fillUnderlayEdgeRun: false, fillUnderlayEdgeRunStitchLength: 3 },
      { fillUnderlayEdgeRun: false },
    ],
    [
      "a random factor above 100 % is capped",
      { tatamiRandomFactorPct: 150, tatamiRandomSeed: 9 },
      { randomFactor: 1, randomSeed: 9 },
    ],
  ];
  for (const [name, extra, expected] of cases)
    test(name, () => {
      const cfg = buildTatamiConfig(p({ fillType: "tatami", ...extra }));
      expect(cfg).toMatchObject(expected);
      if (name.startsWith("a zero")) expect(Object.is(cfg.angleDeg, -0)).toBe(false);
      if (name.startsWith("the edge-run"))
        expect(cfg).not.toHaveProperty("fillUnderlayEdgeRunStitchLengthMm");
    });

  test("a gradient underlay's angle is negated and its spacings bounded", () => {
    const cfg = buildTatamiConfig(
      p({
        fillType: "tatami",
        tatamiGradient: true,
        tatamiGradientUnderlay: true,
        tatamiGradientUnderlayAngleDeg: 45,
      }),
    );
    expect(cfg.gradient).toEqual({
      denseMm: 0.4,
      openMm: 2,
      reverse: false,
      underlay: true,
      underlayRowSpacingMm: expect.closeTo(1.2, 12),
      underlayAngleOffsetDeg: -45,
      underlayInsetMm: 0.8,
      underlayCoverSpacingMm: 0.5,
    });
  });
});

describe("satin", () => {
  const cases: [string, Record<string, unknown>, Record<string, unknown>][] = [
    [
      "manual underlay sends its inset",
      { contourUnderlay: true, contourUnderlayInset: 1 },
      { underlayMode: "manual", contourUnderlay: true, contourUnderlayInsetMm: 1 },
    ],
    [
      "auto underlay sends the default inset",
      { contourUnderlay: true, contourUnderlayInset: 1, satinUnderlayMode: "auto" },
      { underlayMode: "auto", contourUnderlayInsetMm: 0.4 },
    ],
    [
      "pull compensation percent becomes a factor",
      { satinPullCompensationPct: 20 },
      { pullCompensationPct: 0.2 },
    ],
    [
      "auto spacing percent becomes a factor",
      { satinAutoSpacingPct: 80 },
      { autoSpacingDensity: 0.8 },
    ],
    [
      "proportional motif column sizes become factors",
      { satinColumnStitch: "motif", motifColumnSizeXPct: 150, motifColumnSpacingPct: 50 },
      { motifColumn: { name: "heart", sizeXPct: 1.5, spacingPct: 0.5, runStitchLengthMm: 2.5 } },
    ],
    [
      "fixed motif column sizes stay millimetres",
      {
        satinColumnStitch: "motif",
        motifColumnSizing: "fixed",
        motifColumnSizeXMm: 4,
        motifColumnSizeXPct: 150,
      },
      { motifColumn: { name: "heart", sizing: "fixed", sizeXMm: 4, runStitchLengthMm: 2.5 } },
    ],
    [
      "split randomisation only when switched on",
      { satinRandomSeed: 5, satinSplitJitter: 0.3 },
      {},
    ],
    [
      "a jagged edge gets its defaults",
      { satinJaggedSide: "left" },
      { jaggedEdge: { side: "left", roughness: 5, rangeMm: 1, seed: 0 } },
    ],
  ];
  for (const [name, extra, expected] of cases)
    test(name, () => {
      const cfg = buildSatinConfig(p({ fillType: "satin", ...extra }), false);
      expect(cfg).toMatchObject(expected);
      if (name.startsWith("split")) {
        expect(cfg).not.toHaveProperty("randomSeed");
        expect(cfg).not.toHaveProperty("splitJitter");
      }
    });

  test("the defaults of a bare satin", () => {
    expect(buildSatinConfig(p({ fillType: "satin" }), true)).toEqual({
      zigzagSpacingMm: 0.4,
      centerUnderlay: false,
      contourUnderlay: false,
      zigzagUnderlay: false,
      closed: true,
      spacingMode: "auto",
      underlayMode: "auto",
      contourUnderlayInsetMm: 0.4,
      shortStitchInset: 0.25,
    });
  });
});

describe("running and fill kinds", () => {
  test("a motif run sends no bean repeats and no hand stitch", () => {
    const cfg = buildRunningConfig(
      p({ fillType: "running", runStyle: "motif", runHandStitch: true, beanRepeats: 3 }),
      2.5,
    );
    expect(cfg).toEqual({ stitchLengthMm: 2.5, beanRepeats: 0, motif: { name: "heart" } });
  });

  test("running config fields", () => {
    const cfg = buildRunningConfig(
      p({
        fillType: "running",
        beanRepeats: 2,
        runPasses: 1,
        runRandomSeed: 4,
        runHandStitch: true,
        runHandLength: 9,
        entryPoint: { x: 1, y: 2 },
      }),
      2,
      [0, 4],
    );
    expect(cfg).toEqual({
      stitchLengthMm: 2,
      anchorVertices: [0, 4],
      beanRepeats: 2,
      entryPoint: [1, 2],
      handStitch: { length: 5, angle: 3, count: 1, random: 0, seed: 1 },
    });
  });

  test("a style the fill does not allow falls back to a plain run", () => {
    expect(
      buildRunSubConfig(p({ fillType: "tatami", runStyle: "sculpture" }), 3, STIPPLE_RUN_STYLES),
    ).toEqual({ stitchLengthMm: 3 });
    expect(
      buildRunSubConfig(p({ fillType: "tatami" }), undefined, STIPPLE_RUN_STYLES),
    ).toBeUndefined();
  });

  const fills: [Record<string, unknown>, Record<string, unknown>][] = [
    [
      { fillStitch: "stipple", stippleJitterPct: 60, stippleSeed: 2.6 },
      { kind: "stipple", jitter: 0.45, seed: 3 },
    ],
    [
      {
        fillStitch: "spiral",
        curvedSpacing: 1,
        fillCentre: { x: 3, y: 4 },
        curvedSequence: "insideOut",
      },
      { kind: "spiral", spacingMm: 1, centre: [3, 4], sequence: "insideOut" },
    ],
    [
      { fillStitch: "applique", appliqueCutting: "preCut", appliqueTackWidthMm: 2.5 },
      { kind: "applique", applique: { preCut: true, tackWidthMm: 2.5 } },
    ],
    [
      { fillStitch: "motif", motifFillAtEdge: "omit" },
      { kind: "motif", run: { stitchLengthMm: 2.5 }, motif: { name: "heart", atEdge: "omit" } },
    ],
    [
      { fillStitch: "radial", radialHoleRadius: 2 },
      { kind: "radial", holeRadiusMm: 2 },
    ],
  ];
  test.each(fills)("fill stitch %j", (extra, expected) => {
    expect(buildFillStitchConfig(p({ fillType: "tatami", ...extra }))).toEqual(expected);
  });
});
