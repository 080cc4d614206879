import { describe, expect, it } from "vitest";
import {
  FABRIC_PRESETS,
  fabricParamsFor,
  fabricParamsWithCalibration,
  fabricPresetParams,
} from "./fabricPresets";
import { mergeOverrides, normalizeKeyBindings, profileBindings } from "./shortcutProfiles";

describe("fabric presets", () => {
  it("lists the seven fabrics in picker order with their keys", () => {
    expect(FABRIC_PRESETS.map((p) => p.id)).toEqual([
      "cotton",
      "polyester",
      "denim",
      "knit",
      "organza",
      "felt",
      "vinyl",
    ]);
    expect(FABRIC_PRESETS[3]).toMatchObject({
      nameKey: "fabric.knit.name",
      assumesKey: "fabric.knit.assumes",
      assumesSourced: true,
    });
  });

  it.each([
    [
      "cotton",
      "tatami",
      {
        rowSpacing: 0.25,
        stitchLength: 4,
        fillUnderlay: true,
        pullCompensation: 0.2,
        tatamiBackstitch: "standard",
        fillUnderlayStyle: "single",
        fillUnderlayEdgeRun: true,
        staggers: 4,
      },
    ],
    [
      "knit",
      "running",
      { runStitchLength: 2, beanRepeats: 1, runTolerance: 0.07, runMinStitchLength: 0.8 },
    ],
    [
      "denim",
      "satin",
      {
        satinSpacing: 0.4,
        pullCompensation: 0.15,
        centerUnderlay: true,
        contourUnderlay: true,
        zigzagUnderlay: true,
        shortStitchInset: 0.15,
        satinAutoSpacingPct: 100,
        satinUnderlayBands: "standard",
        satinMaxStitchLength: 7,
        satinSpacingMode: "auto",
        satinUnderlayMode: "auto",
      },
    ],
  ])("%s %s settings", (id, fillType, expected) => {
    expect(fabricParamsFor(id, fillType)).toEqual(expected);
  });

  it("leaves out the zigzag underlay where a fabric has none, and knows nothing of other types or fabrics", () => {
    expect(fabricParamsFor("organza", "satin")).not.toHaveProperty("zigzagUnderlay");
    expect(fabricParamsFor("cotton", "motif")).toBeUndefined();
    expect(fabricParamsFor("silk", "tatami")).toBeUndefined();
    expect(fabricPresetParams("silk", "tatami")).toEqual({});
  });

  it("hands out copies and applies calibrations only to pull compensation", () => {
    const a = fabricParamsFor("felt", "tatami")!;
    a.rowSpacing = 99;
    expect(fabricParamsFor("felt", "tatami")!.rowSpacing).toBe(0.4);
    const cal = {
      felt: {
        tatamiPullCompensation: 0.3,
        satinPullCompensation: 0.35,
        tatamiPush: 0.1,
        satinPush: 0,
        measuredOn: "2025-03-04",
      },
    };
    expect(fabricParamsWithCalibration("felt", "tatami", cal)!.pullCompensation).toBe(0.3);
    expect(fabricParamsWithCalibration("felt", "satin", cal)!.pullCompensation).toBe(0.35);
    expect(fabricParamsFor("felt", "satin", cal)!.pullCompensation).toBe(0.35);
    expect(fabricParamsWithCalibration("cotton", "satin", cal)!.pullCompensation).toBe(0.2);
  });
});

describe("shortcut profiles", () => {
  it("illustrator and affinity share a table; inkscape has its own; unknown has none", () => {
    expect(profileBindings("affinity")).toEqual(profileBindings("illustrator"));
    expect(profileBindings("illustrator")["tool.fill_angle"]).toEqual({ key: "a", shift: true });
    expect(profileBindings("illustrator")["palette.pick_1"]).toEqual({ key: "1", alt: true });
    expect(profileBindings("inkscape")["path.boolean_union"]).toEqual({
      key: "=",
      ctrlOrCmd: true,
      shift: true,
      keyAliases: ["+"],
    });
    expect(profileBindings("inkscape")["palette.pick_9"]).toEqual({ key: "9", alt: true });
    expect(profileBindings("emacs")).toEqual({});
  });

  it("overrides lay over the profile; null leaves a command unbound", () => {
    const merged = mergeOverrides(
      profileBindings("illustrator"),
      normalizeKeyBindings({ "tool.lasso": null, "tool.pen": { key: "B" } }),
    );
    expect(merged["tool.lasso"]).toBeNull();
    expect(merged["tool.pen"]).toEqual({ key: "b" });
    expect(merged["tool.ruler"]).toEqual({ key: "\\" });
  });
});
