// Machine-file exports on the real module: bytes out, blocks back in the design frame (y up),
// side files, and failures thrown as plain strings.
import assert from "node:assert/strict";
import { test } from "node:test";
import { engine, thrownBy } from "./preamble.mjs";


const F = [
  {
    id: "f",
    color: "#1e88e5",
    // A stem 10 mm up from (0, 0) with a bar 6 mm to the right at its top.
    vertices: [0, 0, 1, 0, 5, 1, 0, 10, 1, 3, 10, 1, 6, 10, 1],
    transform: [1, 0, 0, 1, 0, 0],
  },
];

test("every writable format reads back the same upright shape", () => {
  for (const [format, ext] of [
    ["dst", "dst"],
    ["exp", "exp"],
    ["jef", "jef"],
    ["pec", "pec"],
    ["pes", "pes"],
    ["pes_v6", "pes"],
  ]) {
    const bytes = engine.encode_pattern(F, format, {});
    assert.ok(bytes instanceof Uint8Array, format);
    assert.equal(bytes.buffer.byteLength, bytes.length, "a copy that owns its buffer");
    const blocks = engine.read_embroidery_file(bytes, ext);
    assert.equal(blocks.length, 1, format);
    const v = Array.from(blocks[0].vertices);
    const stitches = [];
    for (let i = 0; i < v.length; i += 3) {
      const last = stitches.at(-1);
      if (v[i + 2] === 1 && !(last && last[0] === v[i] && last[1] === v[i + 1])) {
        stitches.push([v[i], v[i + 1]]);
      }
    }
    const [x0, y0] = stitches[0];
    // The first vertex is reached by a jump; from the first stitch (5 mm up the stem) the
    // needle goes on up, then right along the top.
    assert.deepEqual(
      stitches.map(([x, y]) => [+(x - x0).toFixed(6), +(y - y0).toFixed(6)]),
      [[0, 0], [0, 5], [3, 5], [6, 5]],
      format,
    );
  }
});

test("side files: encoded from blocks and applied on reading", () => {
  assert.deepEqual(Array.from(engine.encode_color_sidecar(F, "edr")), [0x1e, 0x88, 0xe5, 0]);
  const dst = engine.encode_pattern(F, "DST", { placement: "centerDesign" });
  const col = new TextEncoder().encode("1\n0,10,20,30\n");
  const blocks = engine.read_embroidery_file_with_sidecar(dst, "dst", col, "col");
  assert.equal(blocks[0].color, "#0a141e");
});

test("failures are plain strings with the engine's texts", () => {
  assert.equal(thrownBy(() => engine.encode_pattern(F, "dts", {})), "unsupported format: dts");
  assert.equal(
    thrownBy(() => engine.read_embroidery_file([1, 2, 3], "dst")),
    "dst parse error at offset 3: file shorter than 512-byte header",
  );
  assert.equal(
    thrownBy(() => engine.encode_color_sidecar(F, "txt")),
    "unsupported format: txt",
  );
  assert.equal(
    thrownBy(() =>
      engine.read_embroidery_file_with_sidecar(engine.encode_pattern(F, "dst", {}), "dst", [1], "edr"),
    ),
    "edr parse error at offset 0: EDR file size must be a multiple of 4; got 1",
  );
  const bad = [{ ...F[0], vertices: [0, Number.NaN, 1] }];
  assert.match(thrownBy(() => engine.encode_pattern(bad, "dst", {})), /^invalid input: /);
});

test("the stitch snapshot is a gzip member of the snapshot JSON", async () => {
  const { gunzipSync } = await import("node:zlib");
  const doc = JSON.parse(gunzipSync(engine.encode_snapshot(F)).toString("utf8"));
  assert.equal(doc.schema, "fennorbeck-snapshot/1");
  assert.equal(doc.engine, "fennorbeck-stitch-engine 0.1.0");
  assert.deepEqual(doc.pattern.threads.map((t) => t.color), ["#1e88e5"]);
  assert.deepEqual(doc.pattern.stitches.at(-1), [60, 100, "END"]);
});
