// Fill-family and grid exports on the real module: vertex layout, message texts, determinism,
// and the native engine's numbers.
import assert from "node:assert/strict";
import { test } from "node:test";
import { engine, raw, bindExport, thrownBy } from "./preamble.mjs";

const F64 = "f64",
  U32 = "u32",
  U8 = "u8",
  UINT = "uint",
  ANY = "any";
const call = {
  generate_fill_stitch: bindExport(raw, "generate_fill_stitch", [
    F64,
    F64,
    U32,
    ANY,
  ]),
  applique_cut_shape: bindExport(raw, "applique_cut_shape", [
    F64,
    F64,
    U32,
    ANY,
  ]),
  cross_stitch_from_grid: bindExport(raw, "cross_stitch_from_grid", [
    U32,
    UINT,
    UINT,
    U8,
    ANY,
  ]),
  satin_grid: bindExport(raw, "satin_grid", [U32, UINT, UINT, U8, ANY]),
  cross_stitch_from_image: bindExport(raw, "cross_stitch_from_image", [
    U8,
    ANY,
  ]),
};

const square = [0, 0, 20, 0, 20, 20, 0, 20];

test("generate_fill_stitch sews every kind, deterministically, and reports bad input", () => {
  for (const kind of [
    "offset",
    "spiral",
    "radial",
    "maze",
    "stipple",
    "motif",
    "applique",
  ]) {
    const v = call.generate_fill_stitch(square, [], [], { kind, seed: 3 });
    assert.ok(v instanceof Float64Array, kind);
    assert.ok(v.length > 30, kind);
    assert.equal(v[2], 0, kind);
    assert.deepEqual(
      v,
      call.generate_fill_stitch(square, [], [], { kind, seed: 3 }),
      kind,
    );
    for (let i = 0; i < v.length; i += 3) {
      assert.ok(
        v[i] > -2.2 && v[i] < 22.2 && v[i + 1] > -2.2 && v[i + 1] < 22.2,
        kind,
      );
    }
  }
  const stops = call
    .generate_fill_stitch(square, [], [], { kind: "applique" })
    .filter((x, i) => i % 3 === 2 && x === 3);
  assert.equal(stops.length, 2);
  assert.equal(
    thrownBy(() => call.generate_fill_stitch(square, [], [], { kind: "lace" })),
    "InvalidInput: unknown fill stitch lace",
  );
  assert.equal(
    thrownBy(() =>
      call.generate_fill_stitch(square, [], [], {
        kind: "offset",
        spacingMm: 0,
      }),
    ),
    "InvalidInput: offset fill: spacing must be positive and finite, got 0",
  );
});

test("applique_cut_shape returns ring counts and the grown outline", () => {
  const cut = call.applique_cut_shape(square, [], [], { kind: "applique" });
  assert.equal(cut[0], 1);
  assert.equal(cut[1], 4);
  const xs = Array.from(cut.slice(2)).filter((_, i) => i % 2 === 0);
  assert.equal(Math.min(...xs), -1);
  assert.equal(Math.max(...xs), 21);
});

test("grid exports give one block per slot and the grid messages", () => {
  const E = 0xffffffff;
  const blocks = call.cross_stitch_from_grid(
    [E, 0, E, E],
    2,
    2,
    [0xab, 0xcd, 0xef],
    2,
  );
  assert.equal(blocks.length, 1);
  assert.equal(blocks[0].slot, 0);
  assert.equal(blocks[0].color, "#abcdef");
  assert.ok(blocks[0].stitch_count > 0);
  assert.deepEqual(blocks[0].bbox, [2, 2, 4, 4]);
  assert.equal(
    thrownBy(() => call.cross_stitch_from_grid([E, E], 2, 1, [1, 2, 3], 2)),
    "invalid input: cross_stitch_from_grid: grid has no painted cells (every cell is EMPTY_CELL)",
  );
  const satin = call.satin_grid([0, 1, 1, 0], 2, 2, [255, 0, 0, 0, 0, 255], {
    cellSizeMm: 1,
  });
  assert.deepEqual(
    satin.map((b) => b.slot),
    [0, 1],
  );
  assert.match(
    thrownBy(() => call.satin_grid([0], 1, 1, [1, 2, 3], { cellSizeMm: 0.9 })),
    /^invalid input: satin_grid: cell_size must be a finite number of at least MIN_SATIN_GRID_CELL_SIZE/,
  );
});

test("module output matches the native engine's to 1e-6 mm", () => {
  // Weighted coordinate sums of the native build for the 20 mm square (seed 3).
  const native = {
    offset: [390, 4957.999999048055, 3701.999999363096],
    spiral: [534, 7290.809908558761, 5121.403758916269],
    maze: [759, 10300.834105267606, 7188.187078279992],
    stipple: [678, 8630.157902586716, 6539.877714932095],
  };
  for (const [kind, [len, sx, sy]] of Object.entries(native)) {
    const v = call.generate_fill_stitch(square, [], [], { kind, seed: 3 });
    assert.equal(v.length, len, kind);
    let x = 0,
      y = 0;
    for (let i = 0; i < v.length; i += 3) {
      x += v[i] * (1 + (i % 7));
      y += v[i + 1] * (1 + (i % 5));
    }
    assert.ok(
      Math.abs(x - sx) < 1e-6 * len * 7 && Math.abs(y - sy) < 1e-6 * len * 5,
      kind,
    );
  }
});
