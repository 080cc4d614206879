import { describe, expect, it } from "vitest";
import {
  describeStitchSetting,
  keysNotApplying,
  STITCH_SETTING_KEYS,
  stitchSettingSpecs,
  validateStitchSetting,
} from "./registry";
import * as groups from "./keyGroups";
import { FILL_PATTERN_IDS } from "./motifs";

describe("validateStitchSetting", () => {
  it.each([
    ["runBackstitchStrokes", 4, "runBackstitchStrokes is one of 3, 5"],
    ["rowSpacing", 0.01, "rowSpacing 0.01 is below 0.05, the lowest the app's control takes"],
    [
      "satinTatamiWidthMm",
      41,
      "satinTatamiWidthMm 41 is above 40, the highest the app's control takes",
    ],
    [
      "flexiSplitRowSpacingMm",
      50.5,
      "flexiSplitRowSpacingMm 50.5 is above 50, the highest the app's control takes",
    ],
    ["angle", "15", "angle is a number (deg)"],
    ["angle", Number.NaN, "angle is a number (deg)"],
    ["runRandomSigma", Infinity, "runRandomSigma is a number"],
    ["staggers", 2.5, "staggers is a whole number"],
    ["staggers", "4", "staggers is a number"],
    ["satinFill", "outer", 'satinFill is one of "contour", "inner"'],
    ["satinFill", 1, 'satinFill is one of "contour", "inner"'],
    ["fillUnderlay", "yes", "fillUnderlay is true or false"],
    ["tatamiPartition", 20163, "tatamiPartition is a string"],
    ["entryPoint", 3, "entryPoint is an object or a list"],
    ["fillType", null, 'fillType is one of "tatami", "running", "satin"'],
    ["noSuchKey", 1, "no stitch setting named noSuchKey"],
    ["toString", "x", "no stitch setting named toString"],
    ["__proto__", {}, "no stitch setting named __proto__"],
    [
      "tatamiPattern",
      "bobbin",
      expect.stringContaining('tatamiPattern is one of "heart", "diamond"'),
    ],
  ])("%s = %j is refused", (key, value, message) => {
    expect(validateStitchSetting(key, value)).toEqual(message);
  });

  it.each([
    ["rowSpacing", 0.05],
    ["angle", -360],
    ["runBackstitchStrokes", 5],
    ["satinFill", "inner"],
    [
      "satinGuides",
      [
        [
          { x: 0, y: 0 },
          { x: 1, y: 1 },
        ],
      ],
    ],
    ["entryPoint", { x: 1, y: 2 }],
    ["tatamiPattern", "ogee"],
    ["rowSpacing", null],
    ["tatamiExpand", -3],
  ])("%s = %j is accepted", (key, value) => {
    expect(validateStitchSetting(key, value)).toBeNull();
  });
});

describe("the registry", () => {
  it("holds every key once, each with a consistent spec whose default it accepts", () => {
    expect(STITCH_SETTING_KEYS.size).toBe(194);
    for (const [key, spec] of Object.entries(stitchSettingSpecs)) {
      expect(spec.appliesTo.length, key).toBeGreaterThan(0);
      if (spec.kind === "enum") expect(spec.values?.length, key).toBeGreaterThan(0);
      if (spec.min !== undefined && spec.max !== undefined)
        expect(spec.min, key).toBeLessThanOrEqual(spec.max);
      if (spec.defaultValue !== undefined)
        expect(validateStitchSetting(key, spec.defaultValue), key).toBeNull();
    }
  });

  it("offers every fill pattern but not the bobbin as a tatami pattern", () => {
    expect(stitchSettingSpecs.tatamiPattern.values).toEqual(FILL_PATTERN_IDS);
    expect(FILL_PATTERN_IDS).toHaveLength(22);
  });

  it("names only registered keys in its key groups", () => {
    const lists: (readonly string[])[] = (Object.values(groups) as unknown[]).filter(
      (v): v is string[] => Array.isArray(v),
    );
    lists.push(...Object.values(groups.FILL_STITCH_ADVANCED_KEYS));
    for (const list of lists)
      for (const key of list) expect(STITCH_SETTING_KEYS.has(key), key).toBe(true);
  });
});

describe("describeStitchSetting", () => {
  it.each([
    ["rowSpacing", "number mm 0.05.."],
    ["flexiSplitColumnSpacingMm", "number mm ..50"],
    ["runBackstitchStrokes", "number integer 3|5"],
    ["tatamiGradientRipples", "number integer 1..10"],
    ["tatamiPatternPhaseX", "number 0..1"],
    ["tatamiExpand", "number mm"],
    ["tatamiPatternScale", "number factor deprecated"],
    ["satinFill", "enum contour|inner"],
    ["satinCornerStyle", "enum miter|bevel|round deprecated"],
    ["fillUnderlay", "boolean"],
    ["tatamiBlendColor", "string"],
    ["satinGuides", "object"],
  ])("%s reads %j", (key, text) => {
    expect(describeStitchSetting(stitchSettingSpecs[key])).toBe(text);
  });
});

describe("keysNotApplying", () => {
  it.each([
    ["running", ["rowSpacing", "satinWidth"]],
    ["tatami", ["satinWidth"]],
    ["satin", ["rowSpacing"]],
  ] as const)("for %s lists %j", (fillType, keys) => {
    const params = {
      rowSpacing: 0.3,
      satinWidth: 2,
      runHandStitch: true,
      unknownKey: 1,
      pullCompensation: null,
    };
    expect(keysNotApplying(params, fillType)).toEqual(keys);
  });
});
