import { describe, expect, it } from "vitest";
import type { FillParams } from "./fillParams";
import {
  chooseFillMotif,
  FILL_PATTERNS,
  getMotif,
  getMotifColumnSizeXMm,
  getMotifFillColumnSpacing,
  getMotifFillRowSpacing,
  getRunMotifById,
  getRunMotifGap,
  getRunMotifSize,
  getTatamiPatternGap,
  getTatamiPatternSize,
  MOTIF_CATALOG,
  MOTIF_IDS,
  patternFamilies,
  patternGapFields,
  patternHiddenAtAngle,
  patternVisibility,
  RUN_MOTIFS,
  runMotifGroups,
  switchTatamiPattern,
  tooFewRowsAcross,
} from "./motifs";
import { motifOutlines, outlineVisibility } from "./motifShapes";
import {
  flexiSplitApplies,
  flexiSplitCannotLay,
  flexiSplitEnabled,
  flexiSplitPatternFamilies,
  getFlexiSplitDimensions,
  turnOffFlexiSplit,
} from "./flexiSplit";

const tatami = (extra: Record<string, unknown> = {}): FillParams =>
  ({ fillType: "tatami", ...extra }) as FillParams;
const satin = (extra: Record<string, unknown> = {}): FillParams =>
  ({ fillType: "satin", ...extra }) as FillParams;
const heart = getMotif("heart")!;

function points(flat: readonly number[]): [number, number][] {
  const out: [number, number][] = [];
  for (let i = 0; i < flat.length; i += 2) out.push([flat[i], flat[i + 1]]);
  return out;
}

describe("motif catalog data", () => {
  it("has 23 motifs whose pictures stay in their boxes and can be sewn as drawn", () => {
    expect(MOTIF_IDS).toHaveLength(23);
    expect(new Set(MOTIF_IDS).size).toBe(23);
    for (const m of MOTIF_CATALOG) {
      expect(m.visibility, m.id).toHaveLength(37);
      expect(m.preview.length, m.id).toBeGreaterThan(0);
      const run = m.run!;
      for (const line of [...m.preview, run.preview]) {
        const pts = points(line);
        expect(pts.length, m.id).toBeGreaterThanOrEqual(2);
        for (let i = 0; i < pts.length; i += 1) {
          const [x, y] = pts[i];
          expect(x >= 0 && x <= 1 && y >= 0 && y <= 1, `${m.id} point ${x},${y}`).toBe(true);
          if (i > 0)
            expect(
              Math.hypot(x - pts[i - 1][0], y - pts[i - 1][1]),
              `${m.id} segment ${i}`,
            ).toBeGreaterThan(0);
        }
      }
      // the run preview runs along its line from edge to edge, and motifs
      // standing on the line are met there rather than reached by a jump
      const runPts = points(run.preview);
      const lineY = run.standsOnLine ? 0 : 0.5;
      expect(runPts[0], m.id).toEqual([0, lineY]);
      expect(runPts[runPts.length - 1], m.id).toEqual([1, lineY]);
      expect(run.previewFirst, m.id).toBeGreaterThan(0);
      expect(run.previewFirst, m.id).toBeLessThan(runPts.length);
      if (run.standsOnLine) expect(runPts[run.previewFirst][1], m.id).toBe(0);
      expect(run.previewBox[0], m.id).toBeGreaterThan(run.sizeMm[0]);
    }
  });

  it("derives visibility curves by the same measure that gives the heart's published curve", () => {
    const outline = motifOutlines("heart", heart.heightRatio);
    heart.visibility.forEach((v, i) => expect(outlineVisibility(outline, i * 5)).toBeCloseTo(v, 2));
    // rows at 0 and 180 degrees are the same rows
    for (const m of MOTIF_CATALOG) expect(m.visibility[0], m.id).toBeCloseTo(m.visibility[36], 9);
  });

  it("closes the outlines of motifs with an interior", () => {
    for (const m of MOTIF_CATALOG.filter((e) => e.hasInterior)) {
      const outline = points(m.preview[0]);
      expect(outline[0], m.id).toEqual(outline[outline.length - 1]);
      expect(outline.length, m.id).toBeGreaterThan(3);
    }
  });

  it("derives the offered lists", () => {
    expect(FILL_PATTERNS.map((p) => p.id)).not.toContain("bobbin");
    expect(getMotif("bobbin")).toBeNull();
    expect(getRunMotifById("bobbin")?.defaultSizeMm).toBe(5.9);
    expect(getMotif("triangle")?.defaultTilingAngleDeg).toBe(39);
    expect(RUN_MOTIFS.map((m) => m.id)).not.toContain("brick");
    expect(RUN_MOTIFS).toHaveLength(19);
    expect(runMotifGroups().map((g) => g.labelKey)).toEqual([
      "runMotif.groupStands",
      "runMotif.groupThrough",
    ]);
    expect(runMotifGroups(RUN_MOTIFS.filter((m) => m.standsOnLine)).map((g) => g.labelKey)).toEqual(
      ["runMotif.groupStands"],
    );
    expect(patternFamilies().map((f) => f.family)).toEqual(["line", "motif", "tessellation"]);
    expect(
      patternFamilies()
        .find((f) => f.family === "line")
        ?.patterns.map((p) => p.id),
    ).toContain("wave");
    expect(getMotif("toString")).toBeNull();
  });

  it("shows gap fields only for free gaps", () => {
    expect(patternGapFields(heart).map((f) => f.labelKey)).toEqual([
      "fillPattern.gapX",
      "fillPattern.gapY",
    ]);
    expect(patternGapFields(getMotif("chevron")!)).toEqual([
      { key: "tatamiPatternGapYMm", labelKey: "fillPattern.gap", index: 1 },
    ]);
    expect(patternGapFields(getMotif("ogee")!)).toEqual([]);
  });
});

describe("visibility and warnings", () => {
  it.each([
    [0, 0, 0.702],
    [90, 0, 0.629],
    [120, 30, 0.629],
    [-90, 0, 0.629],
    [180, 0, 0.702],
    [2.5, 0, (0.702 + 0.699) / 2],
    [Number.NaN, 0, 0.702],
  ])("heart at rows %s and orientation %s is %s", (rows, orientation, v) => {
    expect(patternVisibility(heart, rows, orientation)).toBeCloseTo(v, 9);
  });

  it("hides line patterns whose lines run with the rows", () => {
    const columns = getMotif("columns")!;
    expect(patternHiddenAtAngle(columns, 90, 0)).toBe(true);
    expect(patternHiddenAtAngle(columns, 0, 0)).toBe(false);
  });

  it("warns when too few rows cross a motif", () => {
    expect(tooFewRowsAcross(heart, 7, 0.25)).toBe(false); // 25.2 rows
    expect(tooFewRowsAcross(heart, 2, 0.25)).toBe(true); // 7.2 rows
    expect(tooFewRowsAcross(heart, 2, 0)).toBe(false);
  });
});

describe("pattern size and gap", () => {
  it.each([
    [{}, [1, 1.2]],
    [{ tatamiPatternGapMm: 2 }, [2, 2.4]],
    [{ tatamiPatternPitchMm: 10, tatamiPatternScale: 0.8 }, [2, 2.4]],
    [{ tatamiPatternGapMm: 2, tatamiPatternGapYMm: 0.5 }, [2, 0.5]],
  ])("heart gap of %j is %j", (extra, gap) => {
    const g = getTatamiPatternGap(tatami(extra), heart)!;
    expect(g[0]).toBeCloseTo(gap[0], 9);
    expect(g[1]).toBeCloseTo(gap[1], 9);
  });

  it("reads gaps without a pattern and sizes from legacy pitch", () => {
    expect(getTatamiPatternGap(tatami(), null)).toBeNull();
    expect(getTatamiPatternGap(tatami({ tatamiPatternGapXMm: 1 }), null)).toEqual([1, 0]);
    expect(getTatamiPatternGap(tatami({ tatamiPatternGapMm: 1.5 }), null)).toEqual([1.5, 1.5]);
    expect(getTatamiPatternGap(tatami({ tatamiPatternGapMm: 3 }), getMotif("lattice"))).toEqual([
      3, 3,
    ]);
    expect(
      getTatamiPatternSize(tatami({ tatamiPatternPitchMm: 10, tatamiPatternScale: 0.8 }), heart),
    ).toBe(8);
    expect(getTatamiPatternSize(tatami(), null)).toBeNull();
  });
});

describe("switchTatamiPattern", () => {
  it.each([
    ["star", 14],
    ["diamond", 10.8],
  ])("carries a doubled heart over to %s at %s mm", (next, size) => {
    const patch = switchTatamiPattern(
      tatami({ tatamiPattern: "heart", tatamiPatternSizeMm: 14 }),
      next,
    );
    expect(patch.tatamiPattern).toBe(next);
    expect(patch.tatamiPatternSizeMm).toBe(size);
    expect(patch.tatamiPatternInteriorMm).toBe(7);
  });

  it("clears every pattern key and keeps only what the new pattern can use", () => {
    const p = tatami({
      tatamiPattern: "heart",
      tatamiPatternGapXMm: 2,
      tatamiPatternPhaseX: 0.3,
      tatamiPatternPhaseY: 0.4,
      tatamiPatternOrientationDeg: 12,
      tatamiPatternInteriorMm: 5,
      tatamiPatternPitchMm: 9,
    });
    const patch = switchTatamiPattern(p, "chevron");
    expect(patch).toMatchObject({
      tatamiPattern: "chevron",
      tatamiPatternGapXMm: null, // chevron has no free gap across
      tatamiPatternPhaseX: null,
      tatamiPatternPhaseY: 0.4,
      tatamiPatternOrientationDeg: 12,
      tatamiPatternInteriorMm: null,
      tatamiPatternPitchMm: null,
      tatamiPatternScale: null,
      tatamiPatternGapMm: null,
    });
    expect(
      switchTatamiPattern(tatami({ tatamiPattern: "heart", tatamiPatternGapXMm: 2 }), "star")
        .tatamiPatternGapXMm,
    ).toBe(2);
    expect(
      switchTatamiPattern(tatami({ tatamiPattern: "heart", tatamiPatternGapXMm: 2 }), "diamond")
        .tatamiPatternGapXMm,
    ).toBe(1.2);
    // chevron has no gap across to scale from: nothing is carried, rather than a NaN
    const fromChevron = switchTatamiPattern(
      tatami({ tatamiPattern: "chevron", tatamiPatternGapYMm: 6 }),
      "heart",
    );
    expect(fromChevron.tatamiPatternGapXMm).toBeNull();
    expect(fromChevron.tatamiPatternGapYMm).toBe(2.4);
    expect(switchTatamiPattern(p, null)).toMatchObject({
      tatamiPattern: null,
      tatamiPatternOrientationDeg: null,
    });
  });

  it("lengthens stitches for patterns without an interior and restores them after", () => {
    expect(switchTatamiPattern(tatami(), "chevron").stitchLength).toBe(7);
    expect(switchTatamiPattern(tatami({ stitchLength: 4 }), "chevron").stitchLength).toBe(7);
    expect(
      switchTatamiPattern(tatami({ stitchLength: 5 }), "chevron").stitchLength,
    ).toBeUndefined();
    expect(
      switchTatamiPattern(tatami({ tatamiPattern: "chevron", stitchLength: 7 }), "heart")
        .stitchLength,
    ).toBe(4);
    expect(
      switchTatamiPattern(tatami({ tatamiPattern: "chevron", stitchLength: 7 }), null).stitchLength,
    ).toBe(4);
    expect(
      switchTatamiPattern(tatami({ tatamiPattern: "heart", stitchLength: 7 }), "star").stitchLength,
    ).toBeUndefined();
  });
});

describe("run motifs, motif fills and columns", () => {
  it("fills in sizes, gaps and spacings from the motif", () => {
    expect(getRunMotifSize(tatami())).toBe(7);
    expect(getRunMotifGap(tatami({ runMotif: "columns" }))).toBe(4);
    expect(getRunMotifSize(tatami({ runMotif: "nope" }))).toBeNull();
    expect(getRunMotifSize(tatami({ runMotifSizeMm: 0.1 }))).toBe(0.5);
    // heart at 14 mm: 14 x 12.6 plus the gap of 1
    expect(getMotifFillColumnSpacing(tatami({ motifFillSizeMm: 14 }))).toBeCloseTo(15, 9);
    expect(getMotifFillRowSpacing(tatami({ motifFillSizeMm: 14 }))).toBeCloseTo(13.6, 9);
    expect(getMotifFillRowSpacing(tatami({ motifFillRowSpacingMm: 0 }))).toBe(0.1);
    expect(getMotifColumnSizeXMm(satin({ motifColumnMotif: "wave" }))).toBe(15);
    expect(chooseFillMotif("star")).toEqual({
      motifFillMotif: "star",
      motifFillSizeMm: null,
      motifFillColumnSpacingMm: null,
      motifFillRowSpacingMm: null,
    });
  });
});

describe("flexi split", () => {
  it("applies only to plain satin with a pattern", () => {
    expect(flexiSplitApplies(satin({ flexiSplitPattern: "heart" }))).toBe(true);
    expect(
      flexiSplitApplies(satin({ flexiSplitPattern: "heart", satinColumnStitch: "contour" })),
    ).toBe(false);
    expect(flexiSplitApplies(tatami({ flexiSplitPattern: "heart" }))).toBe(false);
    expect(flexiSplitEnabled(satin({ flexiSplitPattern: "bobbin" }))).toBe(false);
  });

  it("fills defaults, ignoring spacings the pattern does not free", () => {
    const chevron = getMotif("chevron")!;
    expect(
      getFlexiSplitDimensions(
        satin({ flexiSplitColumnSpacingMm: 5, flexiSplitRowOffsetPct: 20 }),
        chevron,
      ),
    ).toEqual({
      sizeXMm: 6,
      sizeYMm: 3,
      indentMm: 0,
      columnSpacingMm: 0,
      columnOffsetPct: 0,
      rowSpacingMm: 3,
      rowOffsetPct: 0,
    });
    expect(getFlexiSplitDimensions(satin(), heart).rowOffsetPct).toBe(50);
    expect(getFlexiSplitDimensions(satin(), getMotif("columns")!).sizeXMm).toBe(0);
  });

  it.each([
    [{}, false],
    [{ flexiSplitSizeXMm: -1 }, true],
    [{ flexiSplitSizeXMm: 0.1, flexiSplitColumnSpacingMm: 0.05 }, true],
    [{ flexiSplitLayout: "rows", flexiSplitSizeYMm: 0.1, flexiSplitRowSpacingMm: 0 }, true],
    [{ flexiSplitLayout: "singleLineScaled", flexiSplitSizeYMm: 0 }, true],
  ])("heart with %j cannot lay: %s", (extra, cannot) => {
    expect(flexiSplitCannotLay(satin(extra), heart)).toBe(cannot);
  });

  it("offers no pattern that would vanish under the satin and clears all keys when turned off", () => {
    const offered = flexiSplitPatternFamilies().flatMap((f) => f.patterns.map((p) => p.id));
    expect(offered).not.toContain("columns");
    expect(offered).toContain("heart");
    expect(Object.values(turnOffFlexiSplit())).toEqual(Array(9).fill(null));
  });
});
