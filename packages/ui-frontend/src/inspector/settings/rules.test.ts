import { describe, expect, it } from "vitest";
import { beanPassCount } from "../../stitch-settings/accessors";
import type { FillParams } from "../../stitch-settings/fillParams";
import {
  atLeast,
  beanPassesPatch,
  fillKindPatch,
  groupModified,
  groupResetPatch,
  mazeDirectionPatch,
  oddCount,
  partitionText,
  percentToFraction,
  roundClamp,
  runStylePatch,
  spacingFinding,
} from "./rules";
import { RUNNING_ADVANCED_RESETS } from "./RunningSettings";

const tatami = (over: Partial<FillParams> = {}): FillParams => ({ fillType: "tatami", ...over });

describe("running rows", () => {
  it.each([
    // typed passes → stored repeats → shown passes
    [1, 1, 1],
    [2, 2, 3],
    [3, 2, 3],
    [4.4, 3, 5],
    [0, 1, 1],
    [-7, 1, 1],
  ])("bean passes %s store %s repeats and show %s", (typed, repeats, shown) => {
    expect(beanPassesPatch(typed)).toEqual({ beanRepeats: repeats });
    expect(beanPassCount(repeats)).toBe(shown);
  });

  it.each([
    [0, 1],
    [1, 1],
    [2, 3],
    [4.6, 5],
    [8, 9],
    [9, 9],
    [12, 9],
  ])("sculpture count %s stores %s", (typed, stored) => expect(oddCount(1, 9)(typed)).toBe(stored));

  it.each([
    [-5, 0],
    [12.4, 12],
    [37.5, 38],
    [95, 90],
  ])("backstitch overlap %s %% stores %s %% (a percentage, not a fraction)", (typed, stored) =>
    expect(roundClamp(0, 90)(typed)).toBe(stored),
  );

  it.each([
    ["run", {}, { runStyle: null, beanRepeats: 0 }],
    ["triple", {}, { runStyle: null, beanRepeats: 2 }],
    ["triple", { beanRepeats: 3 }, { runStyle: null, beanRepeats: 3 }],
    ["triple", { beanRepeats: 1 }, { runStyle: null, beanRepeats: 2 }],
    ["sculpture", { beanRepeats: 3 }, { runStyle: "sculpture" }],
    ["motif", {}, { runStyle: "motif" }],
  ] as const)("choosing %s over %j stores %j", (style, over, patch) =>
    expect(runStylePatch({ fillType: "running", ...over }, style)).toEqual(patch),
  );

  it("the advanced reset stores 0.07 and 0.8 and clears the rest; only a differing value marks it", () => {
    const keys = ["runPasses", "runTolerance", "runMinStitchLength", "runRandomize"];
    expect(groupResetPatch(keys, RUNNING_ADVANCED_RESETS)).toEqual({
      runPasses: null,
      runTolerance: 0.07,
      runMinStitchLength: 0.8,
      runRandomize: null,
    });
    const at = (over: Partial<FillParams>) =>
      groupModified({ fillType: "running", ...over }, keys, RUNNING_ADVANCED_RESETS);
    expect(at({})).toBe(false);
    expect(at({ runTolerance: 0.07, runMinStitchLength: 0.8 })).toBe(false);
    expect(at({ runTolerance: 0.1 })).toBe(true);
    expect(at({ runPasses: 2 })).toBe(true);
  });
});

describe("fill family rows", () => {
  it.each([
    ["tatami", { fillStitch: null }],
    ["stipple", { fillStitch: "stipple" }],
    ["maze", { fillStitch: "maze" }],
  ] as const)("the fill select's %s stores %j", (kind, patch) =>
    expect(fillKindPatch(kind)).toEqual(patch),
  );

  it.each([
    ["asDrawn", { mazeDirection: null }],
    ["clockwise", { mazeDirection: "clockwise" }],
    ["counterclockwise", { mazeDirection: "counterclockwise" }],
  ] as const)("maze direction %s stores %j", (v, patch) =>
    expect(mazeDirectionPatch(v)).toEqual(patch),
  );

  it.each([
    // shown %, stored fraction
    [50, 0.5],
    [5, 0.05],
    [120, 1],
    [-10, 0],
  ])("a %s %% row stores the fraction %s", (pct, fraction) =>
    expect(percentToFraction(pct)).toBe(fraction),
  );
});

describe("tatami rows", () => {
  it.each([
    [0.14, "tightCritical", "critical", 0.15],
    [0.149, "tightCritical", "critical", 0.15],
    [0.15, "tightWarn", "warning", 0.2],
    [0.18, "tightWarn", "warning", 0.2],
    [0.2, null, null, null],
    [0.6, null, null, null],
    [0.7, "loose", "warning", 0.6],
  ] as const)("row spacing %s gives %s", (rowSpacing, level, severity, limit) => {
    const f = spacingFinding(tatami({ rowSpacing }));
    if (level === null) expect(f).toBeNull();
    else expect(f).toEqual({ level, severity, value: rowSpacing, limit, pitch: rowSpacing });
  });

  it("unset spacing is checked as 0.25; running is never checked", () => {
    expect(spacingFinding(tatami())).toBeNull();
    expect(spacingFinding({ fillType: "running", rowSpacing: 0.01 })).toBeNull();
  });

  it("satin without zigzag compares the value with its own limits and halves the pitch", () =>
    expect(
      spacingFinding({ fillType: "satin", satinSpacingMode: "fixed", satinSpacing: 0.25 }),
    ).toEqual({
      level: "tightWarn",
      severity: "warning",
      value: 0.25,
      limit: 0.3,
      pitch: 0.125,
    }));

  it.each([
    ["20163", "20163"],
    [" 2 0 1 6 3 ", "20163"],
    ["0", "0"],
    ["01234567", "01234567"],
    ["012345670", undefined],
    ["2019", undefined],
    ["", undefined],
    ["abc", undefined],
    ["1.5", undefined],
  ])("partition text %j stores %j", (text, stored) => expect(partitionText(text)).toBe(stored));

  it("minimums hold", () => {
    expect(atLeast(0.05)(0.01)).toBe(0.05);
    expect(atLeast(0.05)(0.35)).toBe(0.35);
  });
});
