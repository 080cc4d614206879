// Running and satin exports on the real module: message texts, vertex layout, determinism.
import assert from "node:assert/strict";
import { test } from "node:test";
import { engine, thrownBy } from "./preamble.mjs";


test("generate_running_stitch sews equal stitches and reports bad input", () => {
  const v = engine.generate_running_stitch([0, 0, 10, 0], {
    stitchLengthMm: 3,
    beanRepeats: 0,
  });
  assert.ok(v instanceof Float64Array);
  assert.deepEqual(Array.from(v.slice(0, 6)), [0, 0, 0, 0, 0, 1]);
  assert.equal(v.length, 6 * 3);
  assert.equal(
    thrownBy(() =>
      engine.generate_running_stitch([0, 0, 1], { stitchLengthMm: 3, beanRepeats: 0 }),
    ),
    "InvalidInput: points must have even length (x, y pairs)",
  );
  assert.equal(
    thrownBy(() => engine.generate_running_stitch([0, 0, 1, 1], { stitchLengthMm: 3 })),
    "Error: missing field `beanRepeats`",
  );
  const motif = { name: "heart", sizeMm: 0.05, gapMm: 0 };
  assert.equal(
    thrownBy(() =>
      engine.generate_running_stitch([0, 0, 50, 0], {
        stitchLengthMm: 2.5,
        beanRepeats: 0,
        motif,
      }),
    ),
    "InvalidInput: the motif repeat (reference length plus gap) collapses at size 0.05 and gap 0",
  );
  // BigInt seeds decode; equal seeds give equal stitches.
  const cfg = { stitchLengthMm: 2.5, beanRepeats: 2, randomize: true, randomSeed: 7n };
  assert.deepEqual(
    engine.generate_running_stitch([0, 0, 40, 5, 80, 0], cfg),
    engine.generate_running_stitch([0, 0, 40, 5, 80, 0], cfg),
  );
});

test("generate_satin places rungs and throws the column messages", () => {
  const cfg = { zigzagSpacingMm: 0.4, spacingMode: "fixed", underlayMode: "manual" };
  const v = engine.generate_satin([0, 1, 10, 1], [0, -1, 10, -1], cfg);
  assert.equal(v.length, 26 * 2 * 3);
  assert.equal(v[2], 0);
  assert.deepEqual(Array.from(v.slice(3, 6)), [0, -1, 1]);
  assert.equal(
    thrownBy(() => engine.generate_satin([0, 0, 1], [0, 1, 1, 1], cfg)),
    "rails must have even length (x, y pairs)",
  );
  assert.equal(
    thrownBy(() => engine.generate_satin([0, 0, 1, 0, 2, 0], [0, 1, 1, 1], cfg)),
    "satin rails must have equal point counts (got 3 vs 2)",
  );
  assert.equal(
    thrownBy(() => engine.generate_satin([0, 0, 1, 0], [0, 1, 1, 1], { ...cfg, zigzagSpacingMm: 0 })),
    "the satin spacing must be positive and finite, got 0",
  );
  assert.equal(
    thrownBy(() =>
      engine.generate_satin([0, 0, 1, 0], [0, 1, 1, 1], { motifColumn: { name: "nope" } }),
    ),
    "unknown motif nope",
  );
});

test("satin_from_centerline checks its half width and corner names", () => {
  const anchors = [-10, 0, 0, 0, 0, 10];
  const cfg = { zigzagSpacingMm: 0.4, spacingMode: "fixed" };
  assert.equal(
    thrownBy(() => engine.satin_from_centerline(anchors, anchors, anchors, 0, "miter", cfg)),
    "half_width_mm must be positive and finite",
  );
  const mitre = engine.satin_from_centerline_with_method(
    anchors, anchors, anchors, 1.5, "miter", "MITRE", cfg);
  const miter = engine.satin_from_centerline_with_method(
    anchors, anchors, anchors, 1.5, "miter", "miter", cfg);
  assert.deepEqual(mitre, miter);
  const none = engine.satin_from_centerline(anchors, anchors, anchors, 1.5, "miter", cfg);
  assert.notDeepEqual(none, miter);
});

test("the module's stitches match the native engine's", () => {
  // Count and coordinate sums of the same three calls made natively (x86-64, RelWithDebInfo).
  const sums = (v) => {
    let sx = 0;
    let sy = 0;
    for (let i = 0; i < v.length; i += 3) {
      sx += v[i];
      sy += v[i + 1];
    }
    return [v.length / 3, sx, sy];
  };
  const close = ([n, sx, sy], [en, ex, ey]) => {
    assert.equal(n, en);
    assert.ok(Math.abs(sx - ex) <= 1e-6 * n, `${sx} vs ${ex}`);
    assert.ok(Math.abs(sy - ey) <= 1e-6 * n, `${sy} vs ${ey}`);
  };
  const pts = [];
  for (let i = 0; i <= 60; i++) pts.push(40 * (i / 60), 6 * Math.sin(2 * Math.PI * (i / 60)));
  close(
    sums(
      engine.generate_running_stitch(pts, {
        stitchLengthMm: 2.5,
        beanRepeats: 2,
        randomize: true,
        randomSeed: 11,
      }),
    ),
    [65, 1296.0637939717146, -5.3129466808047354],
  );
  const a = [];
  const b = [];
  for (let i = 0; i <= 60; i++) {
    const t = (i / 60) * Math.PI;
    a.push(20 * Math.cos(t), 20 * Math.sin(t));
    b.push(16 * Math.cos(t), 16 * Math.sin(t));
  }
  close(
    sums(
      engine.generate_satin(a, b, {
        zigzagSpacingMm: 0.4,
        pullCompensationMm: 0.15,
        maxStitchLengthMm: 3,
        splitMethod: "staggered",
      }),
    ),
    [749, 4.8321051015136156, 8536.6274888317657],
  );
  const an = [-10, 0, 0, 0, 0, 10, 10, 10];
  close(
    sums(
      engine.satin_from_centerline_with_method(an, an, an, 1.5, "round", "round", {
        zigzagSpacingMm: 0.4,
        ends: "round",
      }),
    ),
    [231, -8.8090216788900193, 1163.5050084081881],
  );
});
