// autodigitize_redwork_paths on the real module: the record's fields in order, y up, and the
// thrown texts with their prefixes.
import assert from "node:assert/strict";
import { test } from "node:test";
import { wrapperUrl } from "./engine-location.mjs";

const { createEngine } = await import(wrapperUrl);
const engine = await createEngine();

function thrownBy(fn) {
  try {
    fn();
  } catch (err) {
    return err;
  }
  assert.fail("did not throw");
}

const cross = JSON.stringify({
  width: 100,
  height: 100,
  strokes: [
    { points: [[0, 10], [20, 10]], satin: 2 },
    { points: [[10, 0], [10, 20]] },
  ],
});

test("a cross routes as one path in millimetres with y up", () => {
  const r = engine.autodigitize_redwork_paths(cross, "{}");
  assert.deepEqual(Object.keys(r), ["widthMm", "heightMm", "paths", "stats", "segments"]);
  assert.equal(r.widthMm, 100);
  assert.equal(r.heightMm, 100);
  assert.equal(r.paths.length, 1);
  const p = r.paths[0];
  assert.deepEqual(Object.keys(p), ["points", "anchors", "lengthMm", "retracedMm", "component", "pieces"]);
  for (const [x, y] of p.points) assert.ok(x >= 0 && x <= 20 && y <= 0 && y >= -20, `${x},${y}`);
  assert.equal(p.anchors[0], 0);
  assert.equal(p.anchors.at(-1), p.points.length - 1);
  assert.ok(Math.abs(p.lengthMm - 80) < 1e-9);
  assert.deepEqual(Object.keys(p.pieces[0]).slice(0, 5), ["kind", "widthMm", "start", "end", "stroke"]);
  assert.ok(p.pieces.some((pc) => pc.kind === "satin" && pc.widthMm === 2 && pc.stroke === 0));
  assert.equal(r.stats.crossings, 1);
  assert.equal(r.stats.jumps, 0);
  assert.ok(Math.abs(r.stats.stitchedMm - 2 * r.stats.lineMm) < 1e-9);
  assert.deepEqual(Object.keys(r.stats), [
    "strokesIn", "crossings", "pruned", "prunedMm", "bridges", "bridgedMm", "components", "paths",
    "jumps", "jumpMm", "lineMm", "stitchedMm", "retracedMm", "satinMm",
  ]);
  assert.deepEqual(r.segments.map((s) => [s.stroke, s.fromMm, s.toMm, s.satinMm]), [
    [0, 0, 10, 2], [0, 10, 20, 2], [1, 0, 10, null], [1, 10, 20, null],
  ]);
});

test("SVG input and single passes", () => {
  const svg = `<svg viewBox="0,0,200,100"><polyline points="0 0 200 0"/></svg>`;
  const r = engine.autodigitize_redwork_paths(svg, JSON.stringify({ passes: "single", width_mm: 50 }));
  assert.equal(r.heightMm, 25);
  assert.equal(r.paths.length, 1);
  assert.ok(Math.abs(r.stats.stitchedMm - 50) < 1e-9);
});

test("failures are thrown as texts with their prefixes", () => {
  const cases = [
    [cross, `{"width_mm":0}`, "redwork parameter error: width_mm must be positive, got 0"],
    [cross, `{"join_mm":-1}`, "redwork parameter error: join_mm must not be negative, got -1"],
    ["  ", "{}", "redwork input error: empty input"],
    [`<svg viewBox="0 0 1 1"><path d="M0 0 c1 1 2 2 3 3"/></svg>`, "{}",
      "redwork parse error: unsupported path command `c`"],
    [`{"width":1,"height":1}`, "{}", "redwork parse error: strokes JSON has no `strokes` array"],
  ];
  for (const [input, params, message] of cases) {
    assert.equal(thrownBy(() => engine.autodigitize_redwork_paths(input, params)), message);
  }
  assert.match(thrownBy(() => engine.autodigitize_redwork_paths(cross, `{"passes":"triple"}`)),
    /^redwork parameter error: /);
});
