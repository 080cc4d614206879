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

// autodigitize_stitch_types: one decision per region, fields in order, strokes of thin lines.
const rect = (x0, y0, x1, y1) => [[x0, y0], [x1, y0], [x1, y1], [x0, y1]];

test("stitch types: decisions in input order with their measures", () => {
  const regions = [[rect(0, 0, 30, 0.5)], [rect(0, 0, 40, 4)], [rect(0, 0, 20, 20)], [[[0, 0], [1, 1]]]];
  const out = engine.autodigitize_stitch_types(JSON.stringify(regions), "{}");
  assert.deepEqual(out.map((d) => [d.kind, d.reason]), [
    ["running", "thin"], ["satin", "band"], ["tatami", "tooWide"], ["tatami", "empty"],
  ]);
  assert.deepEqual(Object.keys(out[0]), [
    "kind", "reason", "widthMm", "widestMm", "meanWidthMm", "ratio", "thinShare", "holes", "pieces",
    "crossing", "strokes", "failedColumns", "filledPieces", "pockets",
  ]);
  const [thin] = out[0].strokes;
  assert.deepEqual(Object.keys(thin), ["kind", "center", "left", "right", "closed", "holes", "widthMm", "lengthMm"]);
  assert.equal(thin.kind, "running");
  assert.ok(Math.abs(thin.widthMm - 0.5) < 1e-6);
  assert.ok(Math.abs(out[1].ratio - 10) < 1.5);
  // The same numbers as natively: the 0.5 mm line's centre line, 0.05 mm short of both ends.
  const ends = [thin.center[0], thin.center.at(-1)].sort((a, b) => a[0] - b[0]);
  assert.ok(Math.abs(ends[0][0] - 0.05) < 1e-6 && Math.abs(ends[1][0] - 29.95) < 1e-6, `${ends}`);
  for (const [, y] of thin.center) assert.ok(Math.abs(y - 0.25) < 1e-6);
  assert.equal(out[3].widthMm, 0);
  // A record is read as its JSON text.
  assert.equal(engine.autodigitize_stitch_types(regions, { dot_max_mm: 0 }).length, 4);
});

test("stitch types: the four messages", () => {
  const band = JSON.stringify([[rect(0, 0, 40, 4)]]);
  const cases = [
    [band, `{"px_per_mm":8,"px_per_mm":8}`, "invalid stitch type params: duplicate field `px_per_mm`"],
    [band, `{"min_ratio":null}`, "invalid stitch type params: invalid type: null, expected f64"],
    [band, `{"running_max_mm":-1}`, "stitch type thresholds must be finite and not negative"],
    [band, `{"px_per_mm":0}`, "stitch type resolution must be positive"],
    [band, `{"max_pixels":1000}`, "stitch type resolution must be positive"],
    ["{}", "{}", "invalid stitch type regions: invalid type: object, expected a list of regions"],
  ];
  for (const [regions, params, message] of cases) {
    assert.equal(thrownBy(() => engine.autodigitize_stitch_types(regions, params)), message);
  }
});

// grow_shape_into: growth under the neighbour only, and the decoding prefixes.
const square = (x0, y0, x1, y1) => ({
  contours: [{ id: "s", closed: true, points: [{ x: x0, y: y0 }, { x: x1, y: y0 }, { x: x1, y: y1 }, { x: x0, y: y1 }] }],
});

function ringArea(points) {
  let s = 0;
  for (let k = 0; k < points.length; k++) {
    const a = points[k];
    const b = points[(k + 1) % points.length];
    s += a.x * b.y - b.x * a.y;
  }
  return Math.abs(s / 2);
}

test("grow_shape_into grows under the neighbour and keeps the shape otherwise", () => {
  const grown = engine.grow_shape_into(square(0, 0, 10, 10), [square(9, 0, 20, 10)], 0.5, 0, 0.1);
  assert.equal(grown.length, 1);
  const xs = grown[0].contours[0].points.map((p) => p.x);
  assert.ok(Math.abs(Math.max(...xs) - 10.5) < 1e-6);
  assert.ok(Math.abs(ringArea(grown[0].contours[0].points) - 105) < 0.1);
  for (const [into, mm] of [[[], 0.5], [[square(9, 0, 20, 10)], 0]]) {
    const same = engine.grow_shape_into(square(0, 0, 10, 10), into, mm, 0.4, 0.1);
    assert.equal(same.length, 1);
    assert.ok(Math.abs(ringArea(same[0].contours[0].points) - 100) < 1e-9);
  }
});

test("grow_shape_into names the argument that does not decode", () => {
  assert.match(thrownBy(() => engine.grow_shape_into({}, [], 1, 0, 0)), /^shape: Error: /);
  assert.match(thrownBy(() => engine.grow_shape_into(square(0, 0, 1, 1), {}, 1, 0, 0)), /^into: Error: /);
});

test("stitch types: linework strokes match the native build", () => {
  const frame = [rect(0, 0, 20, 8), rect(2, 2, 6, 6), rect(8, 2, 12, 6), rect(14, 2, 18, 6)];
  const [d] = engine.autodigitize_stitch_types(JSON.stringify([frame]), "{}");
  assert.equal(d.reason, "linework");
  // kind, points, first point, last point, length: as the native build computes them.
  const native = [
    ["satin", 3, 7.000000099, 1.599999989, 6.999999935, 6.400000011, 4.800000022],
    ["satin", 3, 13.000000033, 6.400000011, 13.000000079, 1.599999989, 4.800000022],
    ["satin", 16, 9.750000187, 0.999999946, 1.750000125, 1.000000114, 46.853405914],
  ];
  assert.equal(d.strokes.length, native.length);
  d.strokes.forEach((s, i) => {
    const [kind, n, x0, y0, x1, y1, len] = native[i];
    assert.equal(s.kind, kind);
    assert.equal(s.center.length, n);
    const got = [s.center[0][0], s.center[0][1], s.center.at(-1)[0], s.center.at(-1)[1], s.lengthMm];
    [x0, y0, x1, y1, len].forEach((v, k) => assert.ok(Math.abs(got[k] - v) < 1e-6, `${i}:${k} ${got[k]} vs ${v}`));
  });
});

test("stitch types: the satin check reads a band with the shape-satin reader", () => {
  const band = JSON.stringify([[rect(0, 0, 40, 4)]]);
  const [checked] = engine.autodigitize_stitch_types(band, { verify_satin: true });
  assert.deepEqual([checked.kind, checked.reason], ["satin", "band"]);
  assert.ok(checked.strokes.length >= 1);
  const column = checked.strokes.find((s) => s.kind === "satin");
  assert.ok(column, JSON.stringify(checked.strokes.map((s) => s.kind)));
  // Rails run along the band's long sides, inside it.
  for (const [x, y] of [...column.left, ...column.right]) {
    assert.ok(x >= -0.05 && x <= 40.05 && y >= -0.05 && y <= 4.05, `${x},${y}`);
  }
});
