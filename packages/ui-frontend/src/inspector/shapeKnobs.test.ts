import { describe, expect, it } from "vitest";
import {
  arrowShape,
  rectangleShape,
  regularPolygonShape,
  roundedRectShape,
  starShape,
} from "../editor/shapes/geometry";
import { reshapeWithKnob, shapeKnobs } from "./shapeKnobs";

describe("shape knobs", () => {
  it.each([
    // shape, knob, typed, expected parametric fields (null: nothing to change)
    ["polygon sides rounded", regularPolygonShape(0, 0, 10, 6), "sides", 7.6, { sides: 8 }],
    ["polygon sides clamped", regularPolygonShape(0, 0, 10, 6), "sides", 99, { sides: 32 }],
    ["polygon unchanged", regularPolygonShape(0, 0, 10, 6), "sides", 6.2, null],
    ["star points", starShape(0, 0, 10, 5, 5), "points", 2, { points: 3 }],
    ["star spoke ratio", starShape(0, 0, 10, 5, 5), "spokeRatio", 0.3, { rInner: 3 }],
    [
      "corner radius up to half the shorter side",
      rectangleShape({ x: 0, y: 0, width: 20, height: 10 }),
      "cornerRadius",
      9,
      { cornerRadius: 5 },
    ],
    [
      "corner radius back to square",
      roundedRectShape(0, 0, 20, 10, 2),
      "cornerRadius",
      0,
      { kind: "rectangle", width: 20, height: 10 },
    ],
    [
      "arrow shaft keeps head",
      arrowShape(0, 0, 10, 0.6, 0.4),
      "shaftRatio",
      0.01,
      { headRatio: 0.6, shaftRatio: 0.05 },
    ],
  ] as const)("%s", (_name, shape, key, typed, expected) => {
    const next = reshapeWithKnob(shape, key, typed);
    if (expected === null) return expect(next).toBeNull();
    expect(next).not.toBeNull();
    expect(next!.parametric).toMatchObject(expected);
    if (key === "cornerRadius" && typed === 0)
      expect(next!.parametric).not.toHaveProperty("cornerRadius");
    // The outline is rebuilt, not just relabelled.
    expect(next!.contours[0].points).not.toEqual(shape.contours[0].points);
  });

  it("offers no knobs for shapes without any", () => {
    expect(shapeKnobs({ kind: "ellipse", cx: 0, cy: 0, rx: 1, ry: 1 })).toEqual([]);
    expect(shapeKnobs(undefined)).toEqual([]);
  });
});
