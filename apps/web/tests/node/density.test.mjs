// Density analysis and the machine formats read and written by the second formats area, on the
// real module: the result record's shape, options decoding, map pictures, and thrown texts.
import assert from "node:assert/strict";
import { test } from "node:test";
import { engine, thrownBy } from "./preamble.mjs";


// Ten penetrations within 0.5 mm of each other: 12.7 per mm², a Warn on standard fabric.
const pile = {
  id: "pile",
  color: "#e53935",
  vertices: [
    0,
    0,
    1,
    ...Array.from({ length: 10 }, (_, i) => [i * 0.04, 0, 1]).flat(),
  ],
  transform: [1, 0, 0, 1, 0, 0],
  mergedIds: ["merged"],
};

test("analyze_density answers the report, threads, hotspot objects and maps", () => {
  const r = engine.analyze_density([pile], { encoded: false });
  assert.deepEqual(Object.keys(r), [
    "report",
    "threads",
    "hotspotObjects",
    "format",
    "maps",
  ]);
  assert.equal(r.format, "dst");
  assert.deepEqual(r.threads, ["#e53935"]);
  const rep = r.report;
  assert.equal(rep.source, "Raw");
  assert.equal(rep.grid.cell_mm, 0.5);
  assert.ok(rep.coverage.values instanceof Float32Array);
  assert.equal(rep.coverage.values.length, rep.grid.cols * rep.grid.rows);
  const per = rep.per_penetration;
  assert.ok(per.stitch instanceof Uint32Array && per.holes instanceof Uint32Array);
  assert.ok(per.density instanceof Float32Array);
  assert.equal(per.stitch.length, 10);
  assert.ok(per.stitch.every((s, i) => i === 0 || s > per.stitch[i - 1]));
  assert.equal(per.density.length, 10);
  assert.ok(Math.abs(Math.max(...per.density) - rep.penetration_summary.max) < 1e-3);
  assert.ok(Math.abs(rep.penetration_summary.max - 12.732) < 1e-3);
  assert.deepEqual(rep.thresholds, {
    coverage_warn: 4,
    coverage_crit: 6,
    coverage_floor: 0.5,
    penetration_warn: 12,
    penetration_crit: 18,
  });
  const pen = rep.hotspots.find((h) => h.channel === "Penetration");
  assert.equal(pen.severity, "Warn");
  assert.equal(pen.holes.punctures, 10);
  const i = rep.hotspots.indexOf(pen);
  assert.deepEqual(r.hotspotObjects[i], ["pile", "merged"]);
  for (const name of ["coverage", "penetration", "verdict", "stitches"]) {
    const png = r.maps[name];
    assert.ok(png instanceof Uint8Array, name);
    assert.deepEqual([...png.subarray(1, 4)], [0x50, 0x4e, 0x47]);
  }
});

test("analyze_density options: defaults, presets, custom thresholds and bad fabrics", () => {
  const absent = engine.analyze_density([pile], null);
  assert.equal(absent.report.source, "Encoded");
  const custom = engine.analyze_density([pile], {
    maps: false,
    fabric: {
      custom: {
        coverage_warn: 1,
        coverage_crit: 2,
        coverage_floor: 0.1,
        penetration_warn: 3,
        penetration_crit: 4,
      },
    },
  });
  assert.equal(custom.maps, undefined);
  assert.equal(custom.report.thresholds.penetration_crit, 4);
  const delicate = engine.analyze_density([pile], {
    fabric: "delicate",
    maps: false,
  });
  assert.equal(delicate.report.thresholds.penetration_warn, 8);
  assert.equal(
    thrownBy(() => engine.analyze_density([pile], { fabric: "Delicate" })),
    "Error: data did not match any variant of untagged enum WireFabric",
  );
});

test("VP3, U01 and XXX round trips and the read-only formats", () => {
  const F = [
    {
      id: "f",
      color: "#1e88e5",
      vertices: [0, 0, 1, 0, 5, 1, 0, 10, 1, 3, 10, 1, 6, 10, 1],
      transform: [1, 0, 0, 1, 0, 0],
    },
  ];
  for (const ext of ["vp3", "u01", "xxx"]) {
    const blocks = engine.read_embroidery_file(
      engine.encode_pattern(F, ext, {}),
      ext,
    );
    const v = blocks[blocks.length - 1].vertices;
    const ys = [];
    for (let k = 2; k < v.length; k += 3) if (v[k] === 1) ys.push(v[k - 1]);
    assert.equal(Math.max(...ys), 10, ext);
  }
  // A "100" file: one stitch 1 mm right and 0.5 mm down.
  const blocks = engine.read_embroidery_file(
    new Uint8Array([0x61, 0, 10, 5]),
    "100",
  );
  assert.deepEqual(Array.from(blocks[0].vertices.slice(-3)), [1, -0.5, 1]);
  assert.equal(
    thrownBy(() => engine.read_embroidery_file(new Uint8Array(20), "HUS")),
    "hus parse error at offset 20: truncated u32",
  );
});
