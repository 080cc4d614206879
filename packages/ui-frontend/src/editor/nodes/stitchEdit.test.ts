import { describe, expect, it } from "vitest";
import { hitStitchVertex, verticesBox } from "./StitchEditLayer";

describe("stitch vertex picking", () => {
  const v = [0, 0, 1, 1, 0, 1, 1.2, 0, 0, 5, 5, 2];
  it.each([
    ["the nearest of two in range", 1.15, 0.05, 1, 2],
    ["an exact hit", 5, 5, 1, 3],
    ["nothing beyond the radius", 3, 3, 1, null],
    ["the first vertex", -0.2, 0.1, 0.5, 0],
  ])("%s", (_, x, y, r, want) => {
    expect(hitStitchVertex(v, x, y, r)).toBe(want);
  });
  it("boxes the vertex positions, ignoring the type codes", () => {
    expect(verticesBox(new Float32Array(v))).toEqual([0, 0, 5, 5]);
    expect(verticesBox([])).toEqual([0, 0, 0, 0]);
  });
});
