// parse_svg_bytes on the real module: the record's fields, absent fields left out, warnings,
// overlap resolution and the thrown texts of unreadable files.
import assert from "node:assert/strict";
import { test } from "node:test";
import { engine, thrownBy } from "./preamble.mjs";

const MM = 25.4 / 96;

const svg = (w, h, body) =>
  new TextEncoder().encode(
    `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}">${body}</svg>`,
  );

function ringArea(points) {
  let s = 0;
  for (let k = 0; k < points.length; k++) {
    const a = points[k];
    const b = points[(k + 1) % points.length];
    s += a.x * b.y - b.x * a.y;
  }
  return Math.abs(s / 2);
}

test("a 96 px rectangle comes back in millimetres, y up, with its paints", () => {
  const r = engine.parse_svg_bytes(
    svg(96, 96, `<rect width="96" height="48" fill="#F00" fill-opacity=".5" stroke="blue" stroke-width="2"/>`),
    false,
  );
  assert.equal(r.originalWidthMm, 25.4);
  assert.equal(r.originalHeightMm, 25.4);
  assert.deepEqual(r.warnings, []);
  assert.equal(r.paths.length, 1);
  const p = r.paths[0];
  assert.equal(p.closed, true);
  assert.deepEqual(p.holes, []);
  const corners = p.points.map((q) => [q.x, q.y]);
  const want = [[0, 0], [25.4, 0], [25.4, -12.7], [0, -12.7]];
  corners.forEach(([x, y], i) => {
    assert.ok(Math.abs(x - want[i][0]) < 1e-9 && Math.abs(y - want[i][1]) < 1e-9, `${x},${y}`);
  });
  assert.equal("handleIn" in p.points[0], false);
  assert.equal(p.points[0].nodeType, "corner");
  assert.deepEqual(p.fill, { color: "#ff0000", opacity: 0.5 });
  assert.equal(p.stroke.color, "#0000ff");
  assert.ok(Math.abs(p.stroke.widthMm - 2 * MM) < 1e-12);
  assert.equal(p.stroke.linejoin, "miter");
  assert.equal(p.stroke.linecap, "butt");
  // Field names and order as the native encoder's (apps/web/tests/records/svg_records_test.cpp).
  assert.deepEqual(Object.keys(r), ["paths", "originalWidthMm", "originalHeightMm", "warnings"]);
  assert.deepEqual(Object.keys(p), ["points", "closed", "holes", "fill", "stroke"]);
  assert.deepEqual(Object.keys(p.stroke), ["color", "widthMm", "opacity", "linejoin", "linecap", "outline"]);
  assert.deepEqual(Object.keys(p.stroke.outline[0]), ["points", "holes"]);
  // The outline is the stroke's band around the rectangle (cut at the canvas edge).
  assert.equal(p.stroke.outline.length, 1);
  assert.equal(p.stroke.outline[0].holes.length, 1);
});

test("curves keep their handles; unfilled paths leave the fill out; warnings come once", () => {
  const r = engine.parse_svg_bytes(
    svg(
      100,
      100,
      `<defs><linearGradient id="g"><stop stop-color="#123456"/></linearGradient></defs>
       <path d="M10 10 C 20 0 30 0 40 10" stroke="black" fill="none"/>
       <rect width="5" height="5" fill="url(#g)"/><rect x="10" width="5" height="5" fill="url(#g)"/>
       <image href="x.png"/><text x="1" y="1">Hi</text>`,
    ),
    false,
  );
  // The three shapes, then the text in the compiled-in font: "H" and the two parts of "i".
  assert.equal(r.paths.length, 6);
  for (const p of r.paths.slice(3)) assert.equal(p.closed, true);
  const line = r.paths[0];
  assert.equal(line.closed, false);
  assert.equal("fill" in line, false);
  assert.ok(Math.abs(line.points[0].handleOut.x - 20 * MM) < 1e-12);
  assert.ok(Math.abs(line.points[1].handleIn.y + 0) < 1e-12);
  assert.equal(r.paths[1].fill.color, "#123456");
  assert.equal("stroke" in r.paths[1], false);
  assert.deepEqual(r.warnings, [
    "Gradient flattened to first stop color",
    "Embedded raster images ignored",
    "Text elements rendered as outlines (font fidelity not guaranteed)",
  ]);
});

test("resolveOverlaps cuts earlier filled shapes by later ones", () => {
  const bytes = svg(
    100,
    100,
    `<rect width="40" height="40" fill="red"/><rect x="20" width="40" height="40" fill="blue"/>`,
  );
  const plain = engine.parse_svg_bytes(bytes, false);
  const resolved = engine.parse_svg_bytes(bytes, true);
  assert.ok(Math.abs(ringArea(plain.paths[0].points) - 1600 * MM * MM) < 1e-9);
  assert.ok(Math.abs(ringArea(resolved.paths[0].points) - 800 * MM * MM) < 1e-6);
  assert.deepEqual(resolved.paths[1], plain.paths[1]);
});

test("bytes arrive as any array-like or an ArrayBuffer", () => {
  const bytes = svg(10, 10, `<rect width="5" height="5"/>`);
  const expected = engine.parse_svg_bytes(bytes, false);
  assert.deepEqual(engine.parse_svg_bytes(Array.from(bytes), false), expected);
  assert.deepEqual(engine.parse_svg_bytes(bytes.buffer, false), expected);
});

test("unreadable files throw their texts", () => {
  let bomb = '<!DOCTYPE svg [<!ENTITY e0 "xxxxxxxxxx">';
  for (let i = 1; i <= 10; i++) bomb += `<!ENTITY e${i} "${`&e${i - 1};`.repeat(10)}">`;
  bomb += "]><svg><title>&e10;</title></svg>";
  const cases = [
    [new Uint8Array(0), "Failed to parse SVG: no root element (line 1)"],
    [new TextEncoder().encode("<svg><g></svg>"),
      "Failed to parse SVG: closing tag </svg> does not match <g> (line 1)"],
    [new TextEncoder().encode("<html/>"), "Failed to parse SVG: the root element is <html>, not <svg>"],
    [new TextEncoder().encode(bomb), "Failed to parse SVG: entity expansion exceeds 1048576 bytes (line 1)"],
    [new TextEncoder().encode("<svg>" + "<g>".repeat(1000) + "</g>".repeat(1000) + "</svg>"),
      "Failed to parse SVG: elements nested deeper than 256 (line 1)"],
    [new Uint8Array(64 * 1024 * 1024 + 1), "Failed to parse SVG: the file is larger than 64 MiB"],
  ];
  for (const [bytes, text] of cases) assert.equal(thrownBy(() => engine.parse_svg_bytes(bytes, false)), text);
});

test("a long use chain ends with a warning, not a trap", () => {
  let body = "<defs>";
  for (let i = 0; i < 3000; i++) body += `<g id="g${i}"><use href="#g${i + 1}"/></g>`;
  body += '<rect id="g3000" width="1" height="1"/></defs><use href="#g0"/>';
  const r = engine.parse_svg_bytes(svg(10, 10, body), false);
  assert.deepEqual(r.paths, []);
  assert.deepEqual(r.warnings, ["Drawing too complex; the rest skipped"]);
});
