// Tatami exports on the real module: vertex layout, millimetres in and out, messages, the blend
// layout and agreement with the native build's figures.
import assert from "node:assert/strict";
import { test } from "node:test";
import { engine, thrownBy } from "./preamble.mjs";


const square = [0, 0, 20, 0, 20, 20, 0, 20];

test("generate_tatami_fill sews a square in its own millimetres", () => {
  const v = engine.generate_tatami_fill(square, [], [], { angleDeg: 0, rowSpacingMm: 0.4 });
  assert.ok(v instanceof Float64Array);
  assert.equal(v.length % 3, 0);
  assert.equal(v[2], 0);
  let minX = Infinity, maxX = -Infinity;
  for (let i = 0; i < v.length; i += 3) {
    if (i > 0) assert.equal(v[i + 2], 1);
    minX = Math.min(minX, v[i]);
    maxX = Math.max(maxX, v[i]);
  }
  assert.ok(Math.abs(minX) < 0.05 && Math.abs(maxX - 20) < 0.05, `${minX} .. ${maxX}`);
  // Deterministic, and a hole is honoured.
  const cfg = { angleDeg: 30, rowSpacingMm: 0.5, randomFactor: 0.3, randomSeed: 9 };
  const holed = () =>
    engine.generate_tatami_fill(square, [5, 5, 5, 15, 15, 15, 15, 5], [4], cfg);
  const v2 = holed();
  assert.deepEqual(v2, holed());
  // The native build gives 726 vertices with these coordinate sums (mm); the module agrees.
  assert.equal(v2.length, 726 * 3);
  let sx = 0, sy = 0;
  for (let i = 0; i < v2.length; i += 3) {
    sx += v2[i];
    sy += v2[i + 1];
  }
  assert.ok(Math.abs(sx - 7221.355930002) < 726e-6, `${sx}`);
  assert.ok(Math.abs(sy - 7303.532958275) < 726e-6, `${sy}`);
});

test("generate_tatami_fill refuses bad input with a message", () => {
  assert.equal(
    thrownBy(() => engine.generate_tatami_fill([0, 0, 1, 1], [], [], { angleDeg: 0, rowSpacingMm: 0.4 })),
    "polygon needs at least 3 points",
  );
  assert.equal(
    thrownBy(() => engine.generate_tatami_fill(square, [], [], { angleDeg: 0, rowSpacingMm: 0 })),
    "invalid input: tatami fill: row_spacing is 0, expected a finite value above zero",
  );
  assert.equal(
    thrownBy(() => engine.generate_tatami_fill(square, [], [], { angleDeg: 0 })),
    "Error: missing field `rowSpacingMm`",
  );
});

test("generate_tatami_blend answers runs counted in vertices", () => {
  const cfg = {
    angleDeg: 0,
    rowSpacingMm: 0.4,
    gradient: { denseMm: 0.4, openMm: 2, profile: { kind: "linear" } },
  };
  const out = engine.generate_tatami_blend(square, [], [], cfg);
  const runs = out[0];
  assert.equal(runs, 2);
  let total = 0;
  for (let r = 0; r < runs; r++) {
    assert.equal(out[1 + 2 * r], r);
    total += out[2 + 2 * r];
  }
  assert.equal(out.length, 1 + 2 * runs + 3 * total);
  assert.equal(
    thrownBy(() => engine.generate_tatami_blend(square, [], [], { angleDeg: 0, rowSpacingMm: 0.4 })),
    "invalid input: a colour blend needs a gradient",
  );
});
