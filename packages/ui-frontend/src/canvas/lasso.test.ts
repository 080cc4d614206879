import { describe, expect, it } from "vitest";
import { designOf, vectorObject } from "../document/testFixtures";
import { combineSelection, extendTrail, itemsInLasso } from "./lasso";

// Fixture squares are 10 × 10 mm; each is moved so its centre sits at the given point.
const at = (id: string, cx: number, cy: number, over = {}) => vectorObject(id, { transform: [1, 0, 0, 1, cx - 5, cy - 5], ...over });
const design = () =>
  designOf({
    vectors: [at("in", 0, 0), at("out", 40, 0), at("hidden", 2, 2, { visible: false }), at("locked", -2, -2, { locked: true }), at("foldered", 3, -3)],
    folders: [{ id: "scene-l", parentId: null, children: ["foldered"], locked: true }],
  });
// A diamond around the origin, reaching 20 mm out.
const diamond = [{ x: 0, y: 20 }, { x: -20, y: 0 }, { x: 0, y: -20 }, { x: 20, y: 0 }];

describe("lasso", () => {
  it("picks visible unlocked items whose box centre is inside the trail", () => {
    expect(itemsInLasso(design(), diamond)).toEqual(["in"]);
  });

  it.each([
    ["fewer than three points", diamond.slice(0, 2)],
    ["a trail around nothing", [{ x: 100, y: 100 }, { x: 110, y: 100 }, { x: 105, y: 110 }]],
  ])("picks nothing for %s", (_n, trail) => {
    expect(itemsInLasso(design(), trail)).toEqual([]);
  });

  it("keeps trail points at least 0.5 mm apart and skips non-finite ones", () => {
    const t = extendTrail([], { x: 0, y: 0 });
    extendTrail(t, { x: 0.3, y: 0 });
    extendTrail(t, { x: NaN, y: 0 });
    extendTrail(t, { x: 0.6, y: 0 });
    expect(t).toEqual([{ x: 0, y: 0 }, { x: 0.6, y: 0 }]);
  });

  it.each<["replace" | "add" | "remove", string[]]>([
    ["replace", ["b", "c"]],
    ["add", ["a", "b", "c"]],
    ["remove", ["a"]],
  ])("combines with the selection: %s", (mode, expected) => {
    expect(combineSelection(["a", "b"], ["b", "c"], mode)).toEqual(expected);
  });
});
