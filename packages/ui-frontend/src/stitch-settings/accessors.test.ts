import { describe, expect, it } from "vitest";
import type { FillParams } from "./fillParams";
import {
  appliqueStops,
  beanPassCount,
  beanRepeatsFromPasses,
  getAppliqueFabricColor,
  getFillStitch,
  getFillUnderlayInset,
  getRunStitchLength,
  getRunStyle,
  getSatinBorder,
  getSatinColumnStitch,
  getSatinGuides,
  getSatinPartOverlap,
  getSatinSpacingMm,
  getSatinSpacingMode,
  getSatinUnderlayMode,
  getStaggerOffsets,
  getTatamiPartition,
  getTatamiRandomPct,
  getWideTatamiWidth,
  parsePartitionSequence,
  runStyleAmong,
  setTotalPullCompensation,
  STIPPLE_RUN_STYLES,
} from "./accessors";
import {
  isSatinSpecificKey,
  replaceSatinSettings,
  runParamsToKeep,
  stableParamsKey,
  toRunningParams,
  toRunningParamsKeepingLength,
} from "./conversions";
import {
  paramsDiffer,
  pickParams,
  RUNNING_CLEANUP_DEFAULTS,
  RUNNING_CLEANUP_KEYS,
} from "./keyGroups";

const tatami = (extra: Record<string, unknown> = {}): FillParams =>
  ({ fillType: "tatami", ...extra }) as FillParams;
const satin = (extra: Record<string, unknown> = {}): FillParams =>
  ({ fillType: "satin", ...extra }) as FillParams;
const running = (extra: Record<string, unknown> = {}): FillParams =>
  ({ fillType: "running", ...extra }) as FillParams;

describe("running stitch rules", () => {
  it.each([
    [{}, "run"],
    [{ beanRepeats: 3 }, "triple"],
    [{ beanRepeats: 1 }, "run"],
    [{ beanRepeats: 3, runStyle: "backstitch" }, "backstitch"],
    [{ runStyle: "motif" }, "motif"],
    [{ runStyle: "bogus", beanRepeats: 2 }, "triple"],
  ])("run style of %j is %s", (extra, style) => {
    expect(getRunStyle(running(extra))).toBe(style);
  });

  it("falls back to a plain run when the style is not offered", () => {
    expect(runStyleAmong(running({ runStyle: "sculpture" }), STIPPLE_RUN_STYLES)).toBe("run");
    expect(runStyleAmong(running({ runStyle: "stemstitch" }), STIPPLE_RUN_STYLES)).toBe(
      "stemstitch",
    );
  });

  it.each([
    [undefined, 1],
    [Number.NaN, 1],
    [1, 1],
    [2, 3],
    [3, 5],
    [3.7, 5],
  ])("bean repeats %s make %s passes", (repeats, passes) => {
    expect(beanPassCount(repeats)).toBe(passes);
  });

  it.each([
    [4, 3],
    [5, 3],
    [1, 1],
    [0, 1],
    [Number.NaN, 1],
  ])("%s passes come from %s bean repeats", (passes, repeats) => {
    expect(beanRepeatsFromPasses(passes)).toBe(repeats);
  });

  it("takes the run length, else the stitch length, else 2.5, ignoring unusable values", () => {
    expect(getRunStitchLength(running({ runStitchLength: 1.8, stitchLength: 3 }))).toBe(1.8);
    expect(getRunStitchLength(running({ stitchLength: 3 }))).toBe(3);
    expect(getRunStitchLength(running({ runStitchLength: 0 }))).toBe(2.5);
    expect(getRunStitchLength(running())).toBe(2.5);
  });
});

describe("fill and column kinds", () => {
  it("reads fill stitches only on tatami and column stitches only on satin", () => {
    expect(getFillStitch(tatami({ fillStitch: "maze" }))).toBe("maze");
    expect(getFillStitch(tatami({ fillStitch: "bogus" }))).toBe("tatami");
    expect(getFillStitch(satin({ fillStitch: "maze" }))).toBe("tatami");
    expect(getSatinColumnStitch(satin({ satinColumnStitch: "contour" }))).toBe("contour");
    expect(getSatinColumnStitch(tatami({ satinColumnStitch: "contour" }))).toBe("satin");
  });
});

describe("tatami texture", () => {
  it("parses partition sequences", () => {
    expect(parsePartitionSequence("2 0 1\t6 3")).toBe("20163");
    expect(parsePartitionSequence("28")).toBeUndefined();
    expect(parsePartitionSequence("123456701")).toBeUndefined();
    expect(parsePartitionSequence("")).toBeUndefined();
    expect(
      getTatamiPartition(tatami({ tatamiPartition: "012", tatamiPartitionAngle: -95 })),
    ).toEqual({
      sequence: "012",
      angleDeg: -80,
    });
  });

  it("fills a missing stagger offset from the stagger count", () => {
    expect(getStaggerOffsets(tatami())).toBeUndefined();
    expect(getStaggerOffsets(tatami({ tatamiOffsetA: 0.3 }))).toEqual([0.3, 0.25]);
    expect(getStaggerOffsets(tatami({ tatamiOffsetB: 0.6, staggers: 0 }))).toEqual([1, 0.6]);
  });

  it.each([
    [{}, 0],
    [{ tatamiPattern: "heart" }, 50],
    [{ tatamiPattern: "heart", tatamiOffsetA: 0.5 }, 0],
    [{ tatamiPattern: "heart", tatamiPartition: "01" }, 0],
    [{ tatamiPattern: "bobbin" }, 0],
    [{ tatamiPattern: "heart", tatamiRandomFactorPct: 20 }, 20],
  ])("random factor of %j is %s", (extra, pct) => {
    expect(getTatamiRandomPct(tatami(extra))).toBe(pct);
  });
});

describe("tatami amounts", () => {
  it("insets the underlay further when any pull compensation is set", () => {
    expect(getFillUnderlayInset(tatami())).toBe(0.5);
    expect(getFillUnderlayInset(tatami({ tatamiPullCompensationPct: 10 }))).toBe(0.8);
    expect(getFillUnderlayInset(tatami({ pullCompensation: 0 }))).toBe(0.5);
    expect(getFillUnderlayInset(tatami({ pullCompensation: 0.2, fillUnderlayInset: 0.1 }))).toBe(
      0.1,
    );
  });

  it("folds both compensation keys into one", () => {
    expect(setTotalPullCompensation(tatami({ tatamiPullCompensation: 0.2 }), 0.5)).toEqual({
      pullCompensation: 0.5,
      tatamiPullCompensation: null,
    });
    expect(setTotalPullCompensation(tatami(), -1)).toEqual({ pullCompensation: 0 });
  });
});

describe("satin rules", () => {
  it.each([
    [{ satinSpacing: 0.5 }, "fixed", 0.5],
    [{ satinAutoSpacingPct: 150 }, "auto", 0.6],
    [{}, "auto", 0.4],
    [{ satinSpacingMode: "fixed" }, "fixed", 0.4],
    [{ satinSpacingMode: "fixed", satinSpacing: 0 }, "fixed", 0.4],
    [{ satinAutoSpacingPct: 0 }, "auto", 0.4],
  ])("%j has spacing mode %s and spacing %s", (extra, mode, spacing) => {
    const p = satin(extra);
    expect(getSatinSpacingMode(p)).toBe(mode);
    expect(getSatinSpacingMm(p)).toBeCloseTo(spacing, 12);
  });

  it("derives underlay mode, border, overlap and wide-part width", () => {
    expect(getSatinUnderlayMode(satin())).toBe("auto");
    expect(getSatinUnderlayMode(satin({ zigzagUnderlay: true }))).toBe("manual");
    expect(getSatinBorder(satin({ satinZigzag: true }))).toBe("zigzag");
    expect(getSatinBorder(satin({ satinZigzag: true, satinBorder: "square" }))).toBe("square");
    expect(getSatinPartOverlap(satin({ satinPartOverlap: 5 }))).toBe(2);
    expect(getSatinPartOverlap(satin({ satinPartOverlap: Number.NaN }))).toBe(0.3);
    expect(getWideTatamiWidth(satin())).toBe(10);
    expect(getWideTatamiWidth(satin({ satinTatamiWidthMm: 2 }))).toBe(4);
    expect(getWideTatamiWidth(satin({ satinWideTatami: false }))).toBe(Infinity);
  });

  it("keeps only well-formed satin guides", () => {
    const guide = [
      { x: 0, y: 0 },
      { x: 1, y: 1 },
    ];
    expect(getSatinGuides(satin({ satinGuides: [guide, [{ x: 1 }], "x"] }))).toEqual([guide]);
    expect(getSatinGuides(satin({ satinGuides: { a: 1 } }))).toEqual([]);
  });
});

describe("applique", () => {
  it.each([
    [{ appliqueTack: "none" }, ["layFabric"]],
    [{}, ["layFabric", "trim"]],
    [{ appliqueCutting: "preCut" }, ["layPatch"]],
    [{ appliqueTack: "none", appliqueCover: "none" }, []],
    [{ appliqueCover: "bogus" }, ["layFabric", "trim"]],
  ])("stops of %j are %j", (extra, stops) => {
    expect(appliqueStops(tatami({ fillStitch: "applique", ...extra }))).toEqual(stops);
  });

  it("keeps fabric colours in lower case and replaces malformed ones", () => {
    expect(getAppliqueFabricColor(tatami({ appliqueFabricColor: "#A1B2C3" }))).toBe("#a1b2c3");
    expect(getAppliqueFabricColor(tatami({ appliqueFabricColor: "red" }))).toBe("#d9cfbd");
  });
});

describe("key groups", () => {
  it("picks values, defaults or null and sees a change only against the default", () => {
    const p = running({ runTolerance: 0.07, runPasses: 2 });
    expect(
      pickParams(["runTolerance", "runMinStitchLength", "runSeed"], p, RUNNING_CLEANUP_DEFAULTS),
    ).toEqual({
      runTolerance: 0.07,
      runMinStitchLength: 0.8,
      runSeed: null,
    });
    expect(
      paramsDiffer(running({ runTolerance: 0.07 }), RUNNING_CLEANUP_KEYS, RUNNING_CLEANUP_DEFAULTS),
    ).toBe(false);
    expect(paramsDiffer(p, RUNNING_CLEANUP_KEYS, RUNNING_CLEANUP_DEFAULTS)).toBe(true);
    expect(paramsDiffer(running({ runPasses: null }), RUNNING_CLEANUP_KEYS)).toBe(false);
  });
});

describe("conversions", () => {
  it("tells satin-specific keys from shape keys", () => {
    expect(
      [
        "satinWidth",
        "satinFill",
        "satinSpacing",
        "pullCompensation",
        "contourStitchLength",
        "motifColumnFit",
        "flexiSplitLayout",
        "centerUnderlay",
        "rowSpacing",
      ].map(isSatinSpecificKey),
    ).toEqual([false, false, true, true, true, true, true, true, false]);
  });

  it("replaces satin settings, keeping shape keys and dropping nulls", () => {
    const p = satin({
      satinWidth: 4,
      satinSpacing: 0.3,
      centerUnderlay: true,
      entryPoint: { x: 1, y: 1 },
    });
    expect(replaceSatinSettings(p)).toBe(p);
    expect(replaceSatinSettings(p, { satinSpacing: 0.5, satinBorder: null })).toEqual({
      fillType: "satin",
      satinWidth: 4,
      entryPoint: { x: 1, y: 1 },
      satinSpacing: 0.5,
    });
  });

  it("turns settings into a running stitch without styles, passes or motif keys", () => {
    const p = tatami({
      rowSpacing: 0.3,
      runStyle: "sculpture",
      beanRepeats: 2,
      runMotifSizeMm: 5,
      runPasses: 2,
      runStitchLength: 2,
    });
    expect(toRunningParams(p)).toEqual({
      fillType: "running",
      rowSpacing: 0.3,
      runStitchLength: 2,
      entryPoint: null,
      exitPoint: null,
    });
    expect(
      toRunningParamsKeepingLength(tatami(), running({ runStitchLength: 1.5 })).runStitchLength,
    ).toBe(1.5);
  });

  it('conversions keep a stored "__proto__" key as data', () => {
    const stored = JSON.parse(
      '{"fillType": "satin", "__proto__": {"rowSpacing": 9}}',
    ) as ReturnType<typeof satin>;
    for (const out of [
      replaceSatinSettings(stored, { satinSpacing: 0.5 }),
      toRunningParams(stored),
    ]) {
      expect(Object.getPrototypeOf(out)).toBe(Object.prototype);
      expect(out.rowSpacing).toBeUndefined();
    }
  });

  it("keeps run keys only for styled runs or an explicit length", () => {
    expect(runParamsToKeep(running({ beanRepeats: 1 }))).toBeUndefined();
    expect(
      runParamsToKeep(running({ beanRepeats: 2, rowSpacing: 1, runMotif: "star", runStyle: null })),
    ).toEqual({
      beanRepeats: 2,
      runMotif: "star",
    });
  });

  it("gives equal keys for equal settings in any order", () => {
    expect(stableParamsKey({ b: 1, a: 2, c: null })).toBe(stableParamsKey({ a: 2, b: 1 }));
    expect(stableParamsKey({ a: null })).toBe("");
    expect(stableParamsKey({ a: 1 })).not.toBe(stableParamsKey({ a: 2 }));
  });
});
