import { describe, expect, it } from "vitest";
import { computeCalibration, localDateStamp, type CalibrationMeasurements } from "./calibration";
import { validateCustomHoop } from "./customHoop";

// A swatch measured exactly at nominal size, to be varied one piece at a time.
const nominal = (): CalibrationMeasurements => ({
  disc0: { along: "24", across: "24" },
  disc90: { along: "24", across: "24" },
  barAcross: { along: "4", across: "30" },
  barUp: { along: "4", across: "30" },
});
const with_ = (patch: CalibrationMeasurements) => ({ ...nominal(), ...patch });

describe("computeCalibration", () => {
  it.each([
    [
      "disc A longer than nominal along",
      { disc0: { along: "24.6", across: "24" } },
      [["A", "longerAlong"]],
    ],
    ["disc A shrunk too far", { disc0: { along: "22.5", across: "24" } }, [["A", "tooFar"]]],
    [
      "disc B spread too far across",
      { disc90: { along: "24", across: "25.2" } },
      [["B", "tooFar"]],
    ],
    ["bar C empty", { barAcross: { along: "", across: "30" } }, [["C", "missing"]]],
    ["bar D zero and text", { barUp: { along: "0", across: "abc" } }, [["D", "missing"]]],
    ["negative piece", { disc0: { along: "-23", across: "24" } }, [["A", "missing"]]],
    [
      "two bad pieces",
      { disc0: { along: "25", across: "24" }, barUp: {} },
      [
        ["A", "longerAlong"],
        ["D", "missing"],
      ],
    ],
  ])("%s", (_name, patch, expected) => {
    const r = computeCalibration(with_(patch as CalibrationMeasurements));
    expect(r.ok).toBe(false);
    if (!r.ok) expect(r.problems.map((p) => [p.letter, p.kind])).toEqual(expected);
  });

  it("reports every piece missing for an empty form", () => {
    const r = computeCalibration({});
    expect(r.ok ? [] : r.problems.map((p) => p.kind)).toEqual([
      "missing",
      "missing",
      "missing",
      "missing",
    ]);
  });

  it.each([
    // disc A at 23.4 × 24.4 with B nominal: A's pull 0.3 push 0.2, the mean halves them.
    [
      "disc A shrunk",
      { disc0: { along: "23.4", across: "24.4" }, disc90: { along: "23.4", across: "24.4" } },
      {
        tatamiPull: 0.3,
        tatamiPush: 0.2,
        satinPull: 0,
        satinPush: 0,
        tatamiPushHigh: false,
        satinPushHigh: false,
      },
    ],
    [
      "decimal commas",
      {
        disc0: { along: "23,6", across: "24" },
        disc90: { along: "23,8", across: "24,2" },
        barUp: { along: "3,6", across: "30,4" },
      },
      {
        tatamiPull: 0.15,
        tatamiPush: 0.05,
        satinPull: 0.1,
        satinPush: 0.1,
        tatamiPushHigh: false,
        satinPushHigh: false,
      },
    ],
    [
      "bars spreading across: satin push high",
      { barAcross: { along: "4", across: "30.9" }, barUp: { along: "4", across: "30.9" } },
      {
        tatamiPull: 0,
        tatamiPush: 0,
        satinPull: 0,
        satinPush: 0.45,
        tatamiPushHigh: false,
        satinPushHigh: true,
      },
    ],
    [
      "push exactly 0.2 over pull is not high",
      { disc0: { along: "23.6", across: "24.8" }, disc90: { along: "23.6", across: "24.8" } },
      {
        tatamiPull: 0.2,
        tatamiPush: 0.4,
        satinPull: 0,
        satinPush: 0,
        tatamiPushHigh: false,
        satinPushHigh: false,
      },
    ],
  ])("%s", (_name, patch, expected) => {
    expect(computeCalibration(with_(patch as CalibrationMeasurements))).toEqual({
      ok: true,
      ...expected,
    });
  });

  it("dates records by the local calendar", () => {
    expect(localDateStamp(new Date(2026, 0, 5, 23, 59))).toBe("2026-01-05");
  });
});

describe("validateCustomHoop", () => {
  const names = ["Big", "Small"];
  it.each([
    [
      { name: "  ", shape: "rect", width: 100, height: 100 },
      { ok: false, error: "name-empty" },
    ],
    [
      { name: " Big ", shape: "rect", width: 100, height: 100 },
      { ok: false, error: "name-duplicate" },
    ],
    [
      { name: "New", shape: "oval", width: 0, height: 100 },
      { ok: false, error: "dim-invalid" },
    ],
    [
      { name: "New", shape: "oval", width: 100, height: 2000.01 },
      { ok: false, error: "dim-invalid" },
    ],
    [
      { name: "New", shape: "oval", width: NaN, height: 100 },
      { ok: false, error: "dim-invalid" },
    ],
    [
      { name: "New", shape: "oval", width: Infinity, height: 100 },
      { ok: false, error: "dim-invalid" },
    ],
    [
      { name: " New ", shape: "oval", width: 2000, height: 0.5 },
      { ok: true, hoop: { name: "New", shape: "oval", width: 2000, height: 0.5 } },
    ],
  ])("%j", (input, expected) => {
    expect(validateCustomHoop(input as Parameters<typeof validateCustomHoop>[0], names)).toEqual(
      expected,
    );
  });
});
