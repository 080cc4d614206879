// PDF import on the real module: page counts, the page frame, thrown texts, encrypted copies
// (seed files written by the native tests' PDF writer) and damaged input that must only throw.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { engine, thrownBy } from "./preamble.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const seedDir = path.resolve(here, "../../../../fennorbeck-core/fuzz/corpus/pdf");
const seed = (name) => new Uint8Array(fs.readFileSync(path.join(seedDir, name)));

// A one-page document with a classic cross-reference table; `page` is put into the page
// dictionary and `content` becomes its unfiltered content stream.
function pdf(content, page = "/MediaBox [0 0 612 792] /Contents 4 0 R") {
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    `<< /Type /Page /Parent 2 0 R ${page} >>`,
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
  ];
  let out = "%PDF-1.4\n";
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const off of offsets) out += `${String(off).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return new TextEncoder().encode(out);
}

const close = (a, b) => Math.abs(a - b) <= 1e-9;

test("a 72 pt square at the lower-left corner lands at y -279.4..-254.0 mm", () => {
  const r = engine.parse_pdf_bytes(pdf("0 0 72 72 re f"), 0, false);
  assert.ok(close(r.originalWidthMm, 215.9) && close(r.originalHeightMm, 279.4));
  assert.equal(r.paths.length, 1);
  const p = r.paths[0];
  const xs = p.points.map((q) => q.x);
  const ys = p.points.map((q) => q.y);
  assert.ok(close(Math.min(...xs), 0) && close(Math.max(...xs), 25.4));
  assert.ok(close(Math.min(...ys), -279.4) && close(Math.max(...ys), -254.0));
  assert.deepEqual(p.fill, { color: "#000000", opacity: 1 });
  assert.equal(p.closed, true);
  assert.deepEqual(r.warnings, []);
});

test("stroke width follows the matrix, and warnings come once in order", () => {
  const r = engine.parse_pdf_bytes(
    pdf("BT ET 0.5 0 0 0.5 0 0 cm 2 w 0 0 m 100 0 l S BT ET /Sh sh"),
    0,
    true,
  );
  assert.equal(r.paths.length, 1);
  assert.ok(close(r.paths[0].stroke.widthMm, 25.4 / 72));
  assert.equal(r.paths[0].stroke.linejoin, "miter");
  assert.equal("fill" in r.paths[0], false);
  assert.deepEqual(r.warnings, [
    "Text not imported — outline text before export",
    "Gradient / shading not imported",
  ]);
});

test("encrypted copies and every cross-reference form read like the plain file", () => {
  const plain = seed("plain.pdf");
  assert.equal(engine.pdf_page_count(plain), 2);
  const expected = engine.parse_pdf_bytes(plain, 0, false);
  assert.ok(expected.paths.length >= 4);
  for (const name of [
    "rc4-r2.pdf",
    "rc4-r3.pdf",
    "aes128-r4.pdf",
    "aes256-r5.pdf",
    "aes256-r6.pdf",
    "xref-stream.pdf",
    "object-streams.pdf",
    "broken-offsets.pdf",
    "no-xref.pdf",
  ]) {
    assert.equal(engine.pdf_page_count(seed(name)), 2, name);
    assert.deepEqual(engine.parse_pdf_bytes(seed(name), 0, false), expected, name);
    // A bare ArrayBuffer and a plain array are read as the same bytes.
    assert.equal(engine.pdf_page_count(seed(name).buffer), 2, name);
  }
  assert.equal(engine.pdf_page_count(Array.from(seed("lzw.pdf"))), 1);
});

test("thrown texts", () => {
  const cases = [
    [() => engine.pdf_page_count(new TextEncoder().encode("GIF89a")), "Failed to parse PDF: not a PDF file"],
    [() => engine.parse_pdf_bytes(new Uint8Array(0), 0, false), "Failed to parse PDF: not a PDF file"],
    [() => engine.parse_pdf_bytes(pdf("", "/MediaBox [0 0 1 1]").subarray(0, 20), 0, false),
      "Failed to parse PDF: no document catalog"],
    [() => engine.parse_pdf_bytes(pdf("0 0 1 1 re f"), 1, false),
      "PDF page index 1 is out of range (page count 1)"],
    [() => engine.parse_pdf_bytes(pdf("", "/Contents 42"), 0, false),
      "Failed to read PDF page content: Contents is not a stream"],
  ];
  for (const [fn, text] of cases) assert.equal(thrownBy(fn), text);
  const empty = new TextEncoder().encode(
    "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [] >>\nendobj\n",
  );
  assert.equal(engine.pdf_page_count(empty), 0);
  assert.equal(thrownBy(() => engine.parse_pdf_bytes(empty, 0, false)), "PDF has no pages");
});

test("damaged seeds only ever throw plain texts", () => {
  for (const name of fs.readdirSync(seedDir)) {
    const bytes = seed(name);
    for (let cut = 0; cut < bytes.length; cut += 97) {
      const damaged = bytes.slice();
      damaged[cut] ^= 0x5a;
      for (const input of [bytes.subarray(0, cut), damaged]) {
        try {
          if (engine.pdf_page_count(input) > 0) engine.parse_pdf_bytes(input, 0, true);
        } catch (err) {
          assert.equal(typeof err, "string", `${name} at ${cut}: ${err}`);
        }
      }
    }
  }
});
