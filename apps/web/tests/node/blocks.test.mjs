// sync_all_vertices on the real module: overrides as a Map or an object, bridges, thrown texts
// and agreement with the native build.
import assert from "node:assert/strict";
import { test } from "node:test";
import { engine, thrownBy } from "./preamble.mjs";

const block = (id, color, vertices, transform = [1, 0, 0, 1, 0, 0]) => ({
  id,
  color,
  vertices,
  transform,
});
const a = block("a", "#ff0000", [0, 0, 1, 5, 0, 1, 10, 0, 1]);
const b = block("b", "#ff0000", [10.4, 0, 1, 20, 0, 1]);

test("overrides may be a Map or a plain object", () => {
  assert.equal(engine.sync_all_vertices([a, b], 0.5, 3, undefined).length, 1);
  assert.equal(engine.sync_all_vertices([a, b], 0.3, 3, null).length, 2);
  for (const trim of [new Map([["a|b", "trim"]]), { "a|b": "trim" }])
    assert.equal(engine.sync_all_vertices([a, b], 5, 3, trim).length, 2);
  const far = block("b", "#ff0000", [50, 0, 1, 60, 0, 1]);
  for (const joined of [
    new Map([["a|b", "connected"]]),
    { "a|b": "connected" },
  ]) {
    const out = engine.sync_all_vertices([a, far], 0, 3, joined);
    assert.equal(out.length, 1);
    assert.deepEqual(out[0].mergedIds, ["b"]);
    assert.deepEqual(out[0].transform, [1, 0, 0, 1, 0, 0]);
    assert.equal(out[0].id, "a");
  }
  // Spacing 0 returns the blocks unchanged, overrides or not.
  const same = engine.sync_all_vertices([a, far], 0, 0, { "a|b": "connected" });
  assert.equal(same.length, 2);
  assert.deepEqual(Array.from(same[1].vertices), far.vertices);
});

test("a 10 mm gap at spacing 3 gets two bridge stitches, and a trailing stop stays", () => {
  const first = block("a", "#00ff00", [0, 0, 1, 10, 0, 1, 10, 0, 3, 12, 0, 0]);
  const second = block("b", "#00ff00", [20, 0, 0, 30, 0, 1]);
  const [out] = engine.sync_all_vertices([first, second], 11, 3, {});
  assert.deepEqual(
    Array.from(out.vertices).map((v) => Math.round(v * 1e9) / 1e9),
    [
      0, 0, 1, 10, 0, 1, 10, 0, 3, 13.333333333, 0, 1, 16.666666667, 0, 1, 20,
      0, 1, 30, 0, 1,
    ],
  );
});

test("decoding failures are thrown as texts", () => {
  const cases = [
    [
      () => engine.sync_all_vertices(5, 1, 1, {}),
      "Error: invalid type: number `5`, expected a sequence",
    ],
    [
      () => engine.sync_all_vertices([a, b], 1, 1, { "a|b": "sew" }),
      "Error: unknown variant `sew`, expected one of `trim`, `jump`, `connected`",
    ],
    [
      () => engine.sync_all_vertices([a, b], 1, 1, new Map([["a|b", 3]])),
      "Error: invalid type: number `3`, expected a string",
    ],
    [
      () => engine.sync_all_vertices([a, b], 1, 1, 7),
      "Error: invalid type: number `7`, expected a map",
    ],
    [
      () => engine.sync_all_vertices([{ color: "#ff0000" }], 1, 1, {}),
      "Error: missing field `vertices`",
    ],
  ];
  for (const [fn, text] of cases) assert.equal(thrownBy(fn), text);
});

test("merged vertices equal the native build's", () => {
  // Three blocks in rotated and scaled frames; the native build gives 2 blocks, 54 numbers and
  // this weighted sum.
  const blocks = [
    block(
      "a",
      "#ff0000",
      [0, 0, 1, 5, 0, 1, 10, 0, 1, 11, 0, 0],
      [0.8, 0.6, -0.6, 0.8, 3, 4],
    ),
    block(
      "b",
      "#ff0000",
      [20, 5, 0, 25, 5, 1, 30, 5, 2, 35, 5, 1],
      [1.5, 0, 0, 1.5, -2, 1],
    ),
    block("c", "#ff0000", [60, 60, 1, 70, 60, 1]),
  ];
  const out = engine.sync_all_vertices(blocks, 0, 1.7, { "a|b": "connected" });
  assert.equal(out.length, 2);
  let sum = 0;
  let n = 0;
  for (const blk of out)
    blk.vertices.forEach((v, i) => ((sum += v * ((i % 7) + 1)), n++));
  assert.equal(n, 54);
  assert.ok(Math.abs(sum - 1418.67) < 1e-9, sum);
});
