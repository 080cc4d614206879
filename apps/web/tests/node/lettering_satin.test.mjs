// Glyph satin and shape satin on the real module reproduce the native results recorded by
// fennorbeck-lettering/tests/shape/golden_test.cpp: shape columns within 1e-6 mm, glyph
// records equal or one 0.001 step apart.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { wrapperUrl } from "./engine-location.mjs";

const { createEngine } = await import(wrapperUrl);
const engine = await createEngine();

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../..");
const golden = JSON.parse(
  fs.readFileSync(path.join(root, "fennorbeck-lettering/tests/shape/data/satin_golden.json"), "utf8"),
);
const dejavu = fs.readFileSync("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

function assertClose(actual, expected, tol, where = "") {
  if (typeof expected === "number") {
    assert.equal(typeof actual, "number", where);
    assert.ok(Math.abs(actual - expected) <= tol, `${where}: ${actual} vs ${expected}`);
    return;
  }
  if (expected === null || typeof expected !== "object") {
    assert.equal(actual, expected, where);
    return;
  }
  assert.equal(Array.isArray(actual), Array.isArray(expected), where);
  assert.deepEqual(Object.keys(actual), Object.keys(expected), where);
  for (const key of Object.keys(expected)) assertClose(actual[key], expected[key], tol, `${where}.${key}`);
}

test("glyph satin records match the native ones", () => {
  const index = JSON.parse(engine.lettering_face_index(dejavu, 0));
  for (const { char, result } of golden.glyphs) {
    const gid = index.glyphs.find((g) => g.chars?.includes(char)).gid;
    const now = JSON.parse(engine.lettering_digitize_glyph(dejavu, 0, gid, "satin", 0));
    const { glyphJson: a, ...restA } = now;
    const { glyphJson: b, ...restB } = result;
    assertClose(restA, restB, 1e-9, char);
    assertClose(JSON.parse(a), JSON.parse(b), 0.0011, char);
  }
});

test("shape satin columns match the native ones", () => {
  for (const c of golden.shapes) {
    const a = new Float64Array(c.anchors);
    const result = engine.shape_satin_columns(
      a,
      a,
      a,
      new Uint32Array(c.contourLengths),
      c.entry,
      c.exit,
      c.overlap,
      c.guides,
      c.angleDeg ?? NaN,
    );
    assertClose(result, c.result, 1e-6, c.name);
  }
});
