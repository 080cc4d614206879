import { describe, expect, it } from "vitest";
import { DocumentStore } from "../document";
import { designOf, vectorObject } from "../document/testFixtures";
import type { FillParams } from "../stitch-settings/fillParams";
import { applyFillAngle, fillAngleDrag, fillAnglePatch } from "./fillAngle";

describe("fill-angle drag", () => {
  it.each([
    ["to the right", { x: 10, y: 0 }, false, 0],
    ["straight up", { x: 0, y: 10 }, false, 90],
    ["straight down (same direction as up)", { x: 0, y: -10 }, false, 90],
    ["up and left (135° is −45°)", { x: -10, y: 10 }, false, -45],
    ["at 40° without Shift", { x: Math.cos(0.698), y: Math.sin(0.698) }, false, 40],
    ["at 40° with Shift (snapped to 45°)", { x: Math.cos(0.698), y: Math.sin(0.698) }, true, 45],
  ])("%s", (_n, p, shift, expected) => {
    expect(fillAngleDrag({ x: 0, y: 0 }, p, shift).angleDeg).toBeCloseTo(expected, 1);
  });

  it("keeps the drag length when Shift turns the end", () => {
    const d = fillAngleDrag({ x: 1, y: 1 }, { x: 1 + 10 * Math.cos(0.1), y: 1 + 10 * Math.sin(0.1) }, true);
    expect(d.endMm.x).toBeCloseTo(11, 9);
    expect(d.endMm.y).toBeCloseTo(1, 9);
    expect(d.snapped).toBe(true);
  });
});

describe("fill-angle commit", () => {
  it.each<[string, Record<string, unknown>, object | null]>([
    ["tatami takes its angle", { fillType: "tatami" }, { angle: 30 }],
    ["inner satin with an angle takes it", { fillType: "satin", satinFill: "inner", satinAngle: 0 }, { satinAngle: 30 }],
    ["plain satin has none", { fillType: "satin" }, null],
    ["running stitch has none", { fillType: "running" }, null],
  ])("%s", (_n, params, patch) => {
    expect(fillAnglePatch(params as FillParams, 30)).toEqual(patch);
  });

  it("sets every selected object with an angle in one undo step, and adds no step when none has one", () => {
    const store = new DocumentStore({
      genesis: designOf({
        vectors: [
          vectorObject("t", { fillParams: { fillType: "tatami" } as FillParams }),
          vectorObject("r", { fillParams: { fillType: "running" } as FillParams }),
          vectorObject("l", { fillParams: { fillType: "tatami" } as FillParams, locked: true }),
        ],
      }),
    });
    expect(applyFillAngle(store, ["r"], 20)).toBe(0);
    expect(store.canUndo()).toBe(false);
    expect(applyFillAngle(store, ["t", "r", "l"], 20)).toBe(1);
    expect(store.getSnapshot().vectorObjects[0].fillParams.angle).toBe(20);
    store.undo();
    expect(store.getSnapshot().vectorObjects[0].fillParams.angle).toBeUndefined();
    expect(store.canUndo()).toBe(false);
  });
});
