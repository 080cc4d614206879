// lettering_face_index and lettering_digitize_glyph on the real module, with DejaVu Sans.
import assert from "node:assert/strict";
import fs from "node:fs";
import { test } from "node:test";
import { wrapperUrl } from "./engine-location.mjs";

const { createEngine } = await import(wrapperUrl);
const engine = await createEngine();
const dejavu = fs.readFileSync("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

const face = JSON.parse(engine.lettering_face_index(dejavu, 0));
const gidOf = (ch) => face.glyphs.find((g) => g.chars?.includes(ch)).gid;

test("face index of DejaVu Sans", () => {
  assert.deepEqual(Object.keys(face), ["family", "postscriptName", "unitsPerEm", "style", "glyphs"]);
  assert.equal(face.family, "DejaVu Sans");
  assert.equal(face.postscriptName, "DejaVuSans");
  assert.equal(face.unitsPerEm, 2048);
  assert.deepEqual(face.style, { weight: 400, width: 100, italic: false });
  const gids = face.glyphs.map((g) => g.gid);
  assert.deepEqual(gids, [...gids].sort((a, b) => a - b));
  assert.ok(!face.glyphs.some((g) => g.chars?.includes(" ")), "the space has no outline");
  for (const ch of "AZaz09") assert.ok(face.glyphs.some((g) => g.chars?.includes(ch)), ch);
});

test("digitizing a glyph: tatami, satin and satin's fallback", () => {
  const tatami = JSON.parse(engine.lettering_digitize_glyph(dejavu, 0, gidOf("B"), "tatami", 0.75));
  assert.deepEqual(Object.keys(tatami), ["glyphJson", "method", "folds", "columns", "rungs"]);
  const record = JSON.parse(tatami.glyphJson);
  assert.equal(record.chars, "B");
  assert.equal(record.origin, "derived");
  assert.deepEqual(record.objects[0].shape.contours.map((c) => c.id), ["o", "h0", "h1"]);
  // Points stay on one line in the stored text.
  assert.match(tatami.glyphJson, /\n {14}\{"x": -?[\d.]+, "y": -?[\d.]+(, "handle|\})/);

  const satin = JSON.parse(engine.lettering_digitize_glyph(dejavu, 0, gidOf("O"), "satin", 0.75));
  assert.deepEqual(Object.keys(satin), ["glyphJson", "method", "coverage", "folds", "columns", "rungs"]);
  assert.equal(satin.method, "satin");
  assert.equal(satin.columns, 1);
  assert.equal(satin.folds, 0);
  assert.ok(satin.coverage >= 0.75);
  const column = JSON.parse(satin.glyphJson).objects[0];
  assert.equal(column.shape.parametric.kind, "satin_column");
  assert.equal(column.shape.parametric.closed, true);
  assert.equal(column.shape.parametric.rungs.length, satin.rungs);

  // Asked for more coverage than the columns give: tatami, with the coverage in two decimals.
  const strict = JSON.parse(engine.lettering_digitize_glyph(dejavu, 0, gidOf("O"), "satin", 0.999));
  assert.equal(strict.method, "tatami");
  assert.equal(strict.fallback, `coverage ${satin.coverage.toFixed(2)}`);
  assert.equal(
    strict.glyphJson,
    JSON.parse(engine.lettering_digitize_glyph(dejavu, 0, gidOf("O"), "tatami", 0.75)).glyphJson,
  );
});

test("shape satin columns on the module", () => {
  const flat = (pts) => new Float64Array(pts.flat());
  const star = [];
  for (let i = 0; i < 10; i++) {
    const r = i % 2 ? 8 : 20;
    const a = Math.PI / 2 + (2 * Math.PI * i) / 10;
    star.push([r * Math.cos(a), r * Math.sin(a)]);
  }
  const s = flat(star);
  const result = engine.shape_satin_columns(s, s, s, new Uint32Array([10]), [], [], 0.3, [], NaN);
  assert.deepEqual(Object.keys(result), [
    "columns", "symmetry", "doubleCoverage", "cuts", "entry", "exit", "exitGap",
    "travelHidden", "travelVisible", "jumps", "trims",
  ]);
  assert.equal(result.symmetry, "D5");
  assert.ok(result.columns.length >= 1);
  for (const c of result.columns) {
    assert.deepEqual(Object.keys(c), ["left", "right", "closed", "endRight", "junction", "connector"]);
    assert.equal(c.left.length, c.right.length);
  }
  assert.equal(result.entry, null);
  // The same shape again comes from the cache, identically.
  assert.deepEqual(engine.shape_satin_columns(s, s, s, new Uint32Array([10]), [], [], 0.3, [], NaN), result);

  const ring = [];
  const hole = [];
  for (let i = 0; i < 64; i++) {
    const a = (2 * Math.PI * i) / 64;
    ring.push([20 * Math.cos(a), 20 * Math.sin(a)]);
    hole.unshift([12 * Math.cos(a), 12 * Math.sin(a)]);
  }
  const annulus = flat([...ring, ...hole]);
  const closed = engine.shape_satin_columns(annulus, annulus, annulus, new Uint32Array([64, 64]), [1, 2], [], 0, [], NaN);
  assert.equal(closed.columns.length, 1);
  assert.equal(closed.columns[0].closed, true);
  assert.deepEqual(closed.columns[0].connector, { kind: "none", points: [1, 2] });
  assert.deepEqual(closed.entry, [1, 2]);

  const cases = [
    [() => engine.shape_satin_columns(s, s, s, [], [], [], 0, [1, 2, 3, 4, 5, 6], NaN), "guides must be finite [x0, y0, x1, y1] quadruples"],
    [() => engine.shape_satin_columns(s, s, s, [], [1], [], 0, [], NaN), "entry point must be [x, y] or empty"],
    [() => engine.shape_satin_columns([0, 0, 1, 1, 2, 2], [0, 0, 1, 1, 2, 2], [0, 0, 1, 1, 2, 2], [], [], [], 0, [], NaN), "shape has no area to read"],
  ];
  for (const [call, text] of cases) assert.throws(call, (e) => e === text || e?.message === text, text);
});

test("refusals carry their texts", () => {
  const cases = [
    [() => engine.lettering_digitize_glyph(dejavu, 0, 65536, "tatami", 0.75), "gid out of range"],
    [
      () => engine.lettering_digitize_glyph(dejavu, 0, 36, "stitch", 0.75),
      'unknown digitize method "stitch" (expected "satin" or "tatami")',
    ],
    [() => engine.lettering_digitize_glyph(dejavu, 0, 3, "tatami", 0.75), "no outline for gid 3"],
    [() => engine.lettering_face_index(new Uint8Array(12).fill(7), 0), "font parse: unknown magic"],
    [() => engine.lettering_face_index(dejavu, 1), "font parse: face index is out of bounds"],
  ];
  for (const [call, text] of cases)
    assert.throws(call, (e) => {
      assert.equal(e, text);
      return true;
    });
});
