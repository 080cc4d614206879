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

test("digitizing a glyph: tatami, and satin's fallback", () => {
  const tatami = JSON.parse(engine.lettering_digitize_glyph(dejavu, 0, gidOf("B"), "tatami", 0.75));
  assert.deepEqual(Object.keys(tatami), ["glyphJson", "method", "folds", "columns", "rungs"]);
  const record = JSON.parse(tatami.glyphJson);
  assert.equal(record.chars, "B");
  assert.equal(record.origin, "derived");
  assert.deepEqual(record.objects[0].shape.contours.map((c) => c.id), ["o", "h0", "h1"]);
  // Points stay on one line in the stored text.
  assert.match(tatami.glyphJson, /\n {14}\{"x": -?[\d.]+, "y": -?[\d.]+(, "handle|\})/);

  const satin = JSON.parse(engine.lettering_digitize_glyph(dejavu, 0, gidOf("B"), "satin", NaN));
  assert.equal(satin.method, "tatami");
  assert.equal(satin.fallback, "no column");
  assert.equal(satin.glyphJson, tatami.glyphJson);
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
