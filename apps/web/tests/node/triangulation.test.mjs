// triangulate_region on the real module: triangle counts, agreement with the native build, and
// no failure whatever it is given.
import assert from "node:assert/strict";
import { test } from "node:test";
import { engine } from "./preamble.mjs";

const square = [0, 0, 10, 0, 10, 10, 0, 10];
const hole = [3, 3, 3, 7, 7, 7, 7, 3];

test("a square gives 2 triangles, with a square hole 8", () => {
  const plain = engine.triangulate_region(square, [], []);
  assert.ok(plain instanceof Float64Array);
  assert.equal(plain.length, 12);
  assert.equal(engine.triangulate_region(square, hole, [4]).length, 48);
  // A hole whose length runs past the data ends the hole list; the exterior still counts.
  assert.equal(engine.triangulate_region(square, hole, [5]).length, 12);
});

test("triangulate_region never throws", () => {
  const cases = [
    [],
    [undefined, undefined, undefined],
    [null, null, null],
    ["abc", {}, 5],
    [[0, 0, 1], [NaN], [4294967295]],
    [square, hole, [4, 4, 4]],
    [[0n, 1n, 2n], [], []],
    [{ length: -5 }, { length: 1e12 }, []],
    [[Infinity, 0, 0, NaN, 5, 5, 1e308, -1e308], [], []],
  ];
  for (const args of cases) {
    const out = engine.triangulate_region(...args);
    assert.ok(out instanceof Float64Array);
    assert.equal(out.length % 6, 0);
  }
});

test("triangles equal the native build's", () => {
  // A 12-gon with two holes; the native build gives 120 numbers with this weighted sum.
  const ext = [
    0, 0, 7, -1, 15, 0, 21, 4, 22, 11, 18, 17, 12, 19, 5, 18, 0, 14, -3, 9, -2,
    5, -1, 2,
  ];
  const holes = [4, 4, 4, 8, 8, 8, 8, 4, 12, 8, 12, 13, 17, 13, 17, 8];
  const tri = engine.triangulate_region(ext, holes, [4, 4]);
  assert.equal(tri.length, 120);
  let sum = 0;
  tri.forEach((v, i) => (sum += v * ((i % 7) + 1)));
  assert.ok(Math.abs(sum - 4273) < 1e-9, sum);
});
