// Record conversion between script values and the module: whole objects and arrays are read in
// one step and outlines built in one step, and either must see exactly what a field-by-field
// reading would. Also the contour ids drawn from pooled random bytes.
import assert from "node:assert/strict";
import { test } from "node:test";
import { engine, thrownBy, hook } from "./preamble.mjs";


const roundtrip = (shapes) => hook("__roundtrip_shapes", shapes);

test("outlines come back field for field: texts, handles, node types, odd numbers", () => {
  const shapes = [
    {
      contours: [
        {
          id: "a\u0000b – ü 🧵",
          closed: false,
          points: [
            { x: -0, y: 1e-300, nodeType: "" },
            { x: Number.MAX_VALUE, y: -5.5, handleOut: { x: 1, y: 2 } },
            {
              x: 3,
              y: 4,
              handleIn: { x: -1, y: -2 },
              handleOut: { x: 7, y: 8 },
              nodeType: "symmetric\u0000x",
            },
          ],
        },
        { id: "", closed: true, points: [] },
        ...Array.from({ length: 40 }, (_, i) => ({
          id: `c${i}`,
          closed: i % 2 === 0,
          points: Array.from({ length: i }, (_, k) => ({ x: k / 3, y: -k })),
        })),
      ],
    },
    { contours: [] },
  ];
  const out = roundtrip(shapes);
  assert.deepEqual(out, shapes);
  // Key order as the field-by-field builder sets it.
  assert.deepEqual(Object.keys(out[0].contours[0]), ["id", "points", "closed"]);
  assert.deepEqual(Object.keys(out[0].contours[0].points[2]), [
    "x",
    "y",
    "handleIn",
    "handleOut",
    "nodeType",
  ]);
  assert.ok(Object.is(out[0].contours[0].points[0].x, -0));
});

test("records are read as their own fields, live where inherited, with the same failures", () => {
  const point = (x, y) => ({ x, y });
  const contour = (points, extra = {}) => ({
    id: "c",
    closed: true,
    points,
    ...extra,
  });
  // Getters run and their values are used.
  let reads = 0;
  const withGetter = {
    id: "g",
    closed: true,
    get points() {
      reads++;
      return [point(1, 2)];
    },
  };
  assert.deepEqual(
    roundtrip([{ contours: [withGetter] }])[0].contours[0].points,
    [{ x: 1, y: 2 }],
  );
  assert.ok(reads >= 1);
  // Many keys (unknown ones are ignored), the required ones last.
  const wide = Object.fromEntries(
    Array.from({ length: 50 }, (_, i) => [`k${i}`, i]),
  );
  Object.assign(wide, { id: "w", points: [point(0, 0)], closed: false });
  assert.equal(roundtrip([{ contours: [wide] }])[0].contours[0].id, "w");
  // The tag of a tagged record may be inherited; the record's own fields may not.
  const rect = Object.assign(Object.create({ kind: "rectangle" }), {
    x: 0,
    y: 0,
    width: 2,
    height: 1,
  });
  const cases = [
    [{ contours: [contour([point(0, 0)])], parametric: rect }, null],
    [
      {
        contours: [contour([Object.assign(Object.create({ y: 1 }), { x: 0 })])],
      },
      "Error: missing field `y`",
    ],
    [
      { contours: [contour([point(0, "1")])] },
      'Error: invalid type: string "1", expected a number',
    ],
    [
      { contours: [contour([point(0, 1), null])] },
      /^Error: invalid type: null/,
    ],
    [
      { contours: [{ ...contour([]), closed: undefined }] },
      "Error: missing field `closed`",
    ],
    [
      { contours: [contour([], { points: new Map([["x", 1]]) })] },
      /^Error: invalid type/,
    ],
    [{ contours: [contour([], { extra: 1n })] }, null],
  ];
  for (const [shape, failure] of cases) {
    if (failure === null) {
      const out = roundtrip([shape]);
      if (shape.parametric) assert.equal(out[0].parametric.kind, "rectangle");
      continue;
    }
    const err = thrownBy(() => roundtrip([shape]));
    assert.equal(typeof err, "string");
    if (typeof failure === "string") assert.equal(err, `shapes: ${failure}`);
    else assert.match(err.replace(/^shapes: /, ""), failure);
  }
  // Booleans, numbers and BigInt seeds read from inside records and directly.
  hook(
    "__decode_record",
    "running",
    { stitchLengthMm: 2.5, beanRepeats: 0, debug: {} },
    "",
  );
  assert.equal(hook("__read_seed", 42), "42");
  assert.equal(hook("__read_seed", 2n ** 63n), "9223372036854775808");
});

test("new contours get distinct version-4 ids, past one block of random bytes", () => {
  // Forty separate squares: forty new contours, more than one pooled block serves.
  const squares = Array.from({ length: 40 }, (_, i) => ({
    contours: [
      {
        id: "s",
        closed: true,
        points: [
          { x: 3 * i, y: 0 },
          { x: 3 * i + 1, y: 0 },
          { x: 3 * i + 1, y: 1 },
          { x: 3 * i, y: 1 },
        ],
      },
    ],
  }));
  const ids = engine
    .boolean_op_many(squares, "union", 0)
    .flatMap((p) => p.contours.map((c) => c.id));
  assert.equal(ids.length, 40);
  assert.equal(new Set(ids).size, 40);
  for (const id of ids)
    assert.match(
      id,
      /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
    );
});
