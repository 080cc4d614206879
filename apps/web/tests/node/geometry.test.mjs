// Geometry exports on the real module: results, absent optional fields and thrown texts.
import assert from "node:assert/strict";
import { test } from "node:test";
import { engine, thrownBy } from "./preamble.mjs";


const square = (x0, y0, x1, y1) => ({
  contours: [
    {
      id: "s",
      closed: true,
      points: [
        { x: x0, y: y0 },
        { x: x1, y: y0 },
        { x: x1, y: y1 },
        { x: x0, y: y1 },
      ],
    },
  ],
});

function area(paths) {
  let total = 0;
  for (const p of paths) {
    p.contours.forEach((c, i) => {
      let s = 0;
      const pts = c.points;
      for (let k = 0; k < pts.length; k++) {
        const a = pts[k];
        const b = pts[(k + 1) % pts.length];
        s += a.x * b.y - b.x * a.y;
      }
      total += i === 0 ? Math.abs(s / 2) : -Math.abs(s / 2);
    });
  }
  return total;
}

test("boolean_op combines squares and leaves absent fields out", () => {
  const a = square(0, 0, 10, 10);
  const b = square(5, 5, 15, 15);
  const u = engine.boolean_op(a, b, "union");
  assert.equal(u.resultShapes.length, 1);
  assert.ok(Math.abs(area(u.resultShapes) - 175) < 1e-9);
  assert.equal("resultAShapes" in u, false);
  const p = u.resultShapes[0].contours[0].points[0];
  assert.equal("handleIn" in p, false);
  assert.equal(p.nodeType, "corner");
  assert.equal("parametric" in u.resultShapes[0], false);
  const x = engine.boolean_op(a, b, "symmetricDifference");
  assert.equal(x.resultShapes.length, 2);
  assert.equal(x.resultAShapes.length, 1);
  assert.equal(x.resultBShapes.length, 1);
  assert.deepEqual(
    engine.boolean_op(a, square(20, 20, 30, 30), "intersection").resultShapes,
    [],
  );
});

test("geometry exports throw the engine's texts", () => {
  const a = square(0, 0, 1, 1);
  const cases = [
    [() => engine.boolean_op(a, a, "Union"), "Unknown boolean op: Union"],
    [
      () => engine.boolean_op(undefined, a, "union"),
      /^shape A: Error: invalid type/,
    ],
    [
      () => engine.boolean_op({ contours: [] }, a, "union"),
      "Empty compound path",
    ],
    [
      () =>
        engine.boolean_op(a, { contours: [{ id: "x", points: [] }] }, "union"),
      "shape B: Error: missing field `closed`",
    ],
    [
      () => engine.boolean_op_many([a], "xor", 0),
      "boolean_op_many: unsupported op: xor",
    ],
    [
      () => engine.boolean_op_many(5, "union", 0),
      /^shapes: Error: invalid type/,
    ],
    [() => engine.simplify_shape_even_odd(null), /^shape: Error: invalid type/],
    [
      () => engine.offset_polyline_with_corners([0, 0, 1], 1, false, "bevel"),
      "polyline must have even length (x, y pairs)",
    ],
    [
      () =>
        engine.offset_polyline_with_corners([0, 0, 1, 1], 0, false, "bevel"),
      "half_width_mm must be positive and finite",
    ],
    [
      () =>
        engine.offset_bezier_path_with_corners(
          [0, 0, 1, 1],
          [0, 0],
          [0, 0, 1, 1],
          1,
          false,
          "",
        ),
      "handles_out must match anchors length",
    ],
  ];
  for (const [fn, expected] of cases) {
    const err = thrownBy(fn);
    assert.equal(typeof err, "string");
    if (expected instanceof RegExp) assert.match(err, expected);
    else assert.equal(err, expected);
  }
});

test("simplify_shape_even_odd, boolean_op_many and offsets answer plain records", () => {
  const eight = {
    contours: [
      {
        id: "e",
        closed: true,
        points: [
          { x: 0, y: 0 },
          { x: 2, y: 2 },
          { x: 2, y: 0 },
          { x: 0, y: 2 },
        ],
      },
    ],
  };
  assert.equal(engine.simplify_shape_even_odd(eight).length, 2);
  const welded = engine.boolean_op_many(
    [square(0, 0, 10, 10), square(10.2, 0, 20, 10)],
    "union",
    0.5,
  );
  assert.equal(welded.length, 2);
  const rails = engine.offset_polyline_with_corners(
    [0, 0, 10, 0],
    1,
    false,
    "ROUND",
  );
  assert.ok(rails.a instanceof Float64Array);
  assert.equal(rails.a.length, 22);
  assert.equal(rails.b.length, 22);
  const bez = engine.offset_bezier_path_with_corners(
    [0, 0, 10, 0],
    [0, 0, 10, 0],
    [0, 0, 10, 0],
    1,
    false,
    "bevel",
  );
  assert.deepEqual(Array.from(bez.a), [0, 1, 10, 1]);
  // "ROUND" joins a right angle with 5 points per rail: 1 + 9 + 5 + 9 + 1 points.
  const ell = [0, 0, 10, 0, 10, 10];
  assert.equal(
    engine.offset_polyline_with_corners(ell, 1, false, "ROUND").a.length,
    2 * 25,
  );
  assert.equal(
    engine.offset_polyline_with_corners(ell, 1, false, "square").a.length,
    2 * 21,
  );
});

test("rebuilt contours get fresh version-4 ids and parametric outlines", () => {
  const uuid4 =
    /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
  const ids = new Set();
  for (let k = 0; k < 2; k++) {
    const [shape] = engine.boolean_op_many([square(0, 0, 5, 5)], "union", 0);
    assert.match(shape.contours[0].id, uuid4);
    assert.equal(shape.contours[0].closed, true);
    ids.add(shape.contours[0].id);
  }
  assert.equal(ids.size, 2);
  // The parametric record wins over the contours: 64 ellipse points, closing point dropped.
  const ellipse = {
    contours: [],
    parametric: { kind: "ellipse", cx: 0, cy: 0, rx: 3, ry: 2 },
  };
  const [e] = engine.boolean_op_many([ellipse], "union", 0);
  assert.equal(e.contours[0].points.length, 64);
  assert.deepEqual(
    [e.contours[0].points[0].x, e.contours[0].points[0].y],
    [3, 0],
  );
});
