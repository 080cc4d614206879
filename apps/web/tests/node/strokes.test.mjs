// The stroke analysis through its test hook on the real module: the recorded native results
// of block letters (within 1e-6), degenerate outlines, and clear errors for malformed rings.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { wrapperUrl } from "./engine-location.mjs";

const { instantiateEngineModule, bindExport } = await import(wrapperUrl);
const raw = await instantiateEngineModule();
const strokes = bindExport(raw, "__glyph_outline_to_strokes", ["any"]);

const recorded = JSON.parse(
  readFileSync(
    new URL("../../../../fennorbeck-lettering/tests/strokestyle/data/block_letters.json", import.meta.url),
  ),
);

function near(a, b, what) {
  assert.ok(Math.abs(a - b) <= 1e-6, `${what}: ${a} vs ${b}`);
}

test("block letters match the native analysis", () => {
  assert.ok(recorded.length >= 4);
  for (const c of recorded) {
    const out = strokes(c.rings);
    assert.equal(out.strokes.length, c.strokes.length, c.name);
    assert.equal(out.regions.length, out.strokes.length, c.name);
    assert.deepEqual(out.junctions, c.junctions, c.name);
    out.strokes.forEach((s, i) => {
      const want = c.strokes[i];
      assert.equal(s.closed, want.closed, c.name);
      assert.equal(s.centre.length, want.centre.length, c.name);
      s.centre.forEach(([x, y], k) => {
        near(x, want.centre[k][0], `${c.name} x`);
        near(y, want.centre[k][1], `${c.name} y`);
        near(s.halfWidths[k], want.halfWidths[k], `${c.name} half width`);
      });
      assert.ok(out.regions[i].every((ring) => ring.every((p) => p.length === 2)));
    });
  }
});

test("degenerate outlines give fewer strokes, never a fault", () => {
  const cases = [
    [],
    [[]],
    [[[1, 1]]],
    [[[0, 0], [10, 0], [20, 0], [30, 0]]],
    [[[0, 0], [0, 0], [10, 0], [10, 10], [0, 10], [0, 10]]],
    [[[0, 0], [NaN, 1], [10, 0], [10, 10], [0, 10]]],
    [[[0, 0], ["a", null], [10, 10]]],
  ];
  for (const rings of cases) {
    const out = strokes(rings);
    assert.ok(Array.isArray(out.strokes));
    assert.equal(out.regions.length, out.strokes.length);
  }
  assert.deepEqual(strokes([]), { strokes: [], regions: [], junctions: [] });
});

test("malformed rings are refused with a clear error", () => {
  const cases = [
    [undefined, /rings: expected an array of rings/],
    [{ length: 3 }, /rings: expected an array of rings/],
    [[5], /rings\[0\]: expected an array of points/],
    [[[5]], /rings\[0\]\[0\]: expected \[x, y\]/],
    [[Array.from({ length: 100001 }, () => [0, 0])], /more than 100000 points/],
  ];
  for (const [rings, message] of cases) assert.throws(() => strokes(rings), message);
});
