// lettering_layout on the real module: the layouts recorded by the native lettering tests
// (fennorbeck-lettering/tests/layout/data) must come back the same, key order included, and
// the export's own argument handling.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { wrapperUrl } from "./engine-location.mjs";

const { createEngine } = await import(wrapperUrl);
const engine = await createEngine();

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../..");
const lettering = path.join(root, "fennorbeck-lettering");
const golden = JSON.parse(
  fs.readFileSync(path.join(lettering, "tests/layout/data/layout_golden.json"), "utf8"),
);
const font = (name) =>
  fs.readFileSync(path.join(lettering, "fuzz/corpus/font_layout", name));

// Deep equality with numbers equal up to rounding in their last bits.
function assertSame(actual, expected, where = "") {
  if (typeof expected === "number") {
    assert.equal(typeof actual, "number", where);
    const tol = 1e-9 * Math.max(1, Math.abs(expected));
    assert.ok(Math.abs(actual - expected) <= tol, `${where}: ${actual} vs ${expected}`);
    return;
  }
  if (expected === null || typeof expected !== "object") {
    assert.equal(actual, expected, where);
    return;
  }
  assert.equal(Array.isArray(actual), Array.isArray(expected), where);
  assert.deepEqual(Object.keys(actual), Object.keys(expected), where);
  for (const key of Object.keys(expected)) assertSame(actual[key], expected[key], `${where}.${key}`);
}

function layout(c, fontBytes = font(c.font)) {
  return engine.lettering_layout(
    fontBytes, c.face, c.text, c.fontSizeMm, c.letterSpacingMm, c.lineHeightMm, c.align,
  );
}

test("module layouts equal the native ones", () => {
  assert.ok(golden.length >= 6);
  for (const c of golden) {
    const name = `${c.font} ${JSON.stringify(c.text)}`;
    if (c.error !== undefined) {
      assert.throws(() => layout(c), (err) => err === c.error, name);
    } else {
      assertSame(layout(c), c.result, name);
    }
  }
});

test("argument forms the worker may send", () => {
  const c = golden.find((g) => g.font === "minimal.ttf" && g.result);
  const bytes = font(c.font);
  // Bytes as an ArrayBuffer or a plain array; undefined line height like null.
  assertSame(layout(c, bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length)), c.result);
  assertSame(layout(c, Array.from(bytes)), c.result);
  assertSame(
    engine.lettering_layout(bytes, 0, c.text, c.fontSizeMm, c.letterSpacingMm, undefined, c.align),
    c.result,
  );
  // A size that is not a number fails before the (missing) font is looked at.
  for (const size of [undefined, "10", NaN, -1, Infinity])
    assert.throws(
      () => engine.lettering_layout(new Uint8Array(0), 0, "A", size, 0, null, "left"),
      (err) => err === "font_size_mm must be finite and greater than zero",
    );
  assert.throws(
    () => engine.lettering_layout(new Uint8Array([0, 1, 0, 0]), 0, "A", 10, 0, null, "left"),
    (err) => err === "could not parse font face at index 0",
  );
});

test("SVG text is imported as outlines in the compiled-in font", () => {
  const MM = 25.4 / 96;
  const svg = new TextEncoder().encode(
    '<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">' +
      '<text x="100" y="60" font-size="40" text-anchor="end">I</text></svg>',
  );
  const result = engine.parse_svg_bytes(svg, false);
  assert.deepEqual(result.warnings, [
    "Text elements rendered as outlines (font fidelity not guaranteed)",
  ]);
  assert.equal(result.paths.length, 1);
  // DejaVu Sans "I": x 201..403 of a 604 advance, cap height 1493, 2048 units per em; the
  // line ends at x = 100.
  const s = 40 / 2048;
  const xs = result.paths[0].points.map((p) => p.x);
  const ys = result.paths[0].points.map((p) => p.y);
  const near = (a, b) => assert.ok(Math.abs(a - b) < 1e-6, `${a} vs ${b}`);
  near(Math.min(...xs), (100 - 604 * s + 201 * s) * MM);
  near(Math.max(...xs), (100 - 604 * s + 403 * s) * MM);
  near(Math.min(...ys), -60 * MM);
  near(Math.max(...ys), -(60 - 1493 * s) * MM);
});
