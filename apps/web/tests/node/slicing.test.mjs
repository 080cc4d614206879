// Slicing exports on the real module: pieces, cut joining, thrown texts and agreement with the
// native build.
import assert from "node:assert/strict";
import { test } from "node:test";
import { engine, thrownBy } from "./preamble.mjs";

const contour = (pts, closed = true) => ({
  id: "c",
  closed,
  points: pts.map(([x, y]) => ({ x, y })),
});
const shape = (...rings) => ({ contours: rings.map((r) => contour(r)) });
const square = [
  [0, 0],
  [10, 0],
  [10, 10],
  [0, 10],
];

function areas(paths) {
  return paths
    .map((p) =>
      p.contours.reduce((total, c, i) => {
        let s = 0;
        c.points.forEach((a, k) => {
          const b = c.points[(k + 1) % c.points.length];
          s += a.x * b.y - b.x * a.y;
        });
        return total + (i === 0 ? Math.abs(s / 2) : -Math.abs(s / 2));
      }, 0),
    )
    .sort((a, b) => a - b);
}

test("slice_shape_even_odd cuts a square in two along a line", () => {
  const pieces = engine.slice_shape_even_odd(shape(square), [
    { x: 5, y: -1 },
    { x: 5, y: 11 },
  ]);
  assert.equal(pieces.length, 2);
  areas(pieces).forEach((a) => assert.ok(Math.abs(a - 50) < 1e-9, a));
  const p = pieces[0].contours[0].points[0];
  assert.equal(p.nodeType, "corner");
  assert.equal("handleIn" in p, false);
  assert.equal(typeof pieces[0].contours[0].id, "string");
  assert.deepEqual(
    engine.slice_shape_even_odd(shape(square), [
      { x: 5, y: -1 },
      { x: 5, y: -1 },
    ]),
    [],
  );
});

test("slice_shape_by_paths_even_odd joins loose cut ends within joinMm", () => {
  const cuts = {
    contours: [
      contour(
        [
          [5, -1],
          [5, 11],
        ],
        false,
      ),
      contour(
        [
          [-1, 4],
          [4.7, 4],
        ],
        false,
      ),
    ],
  };
  assert.equal(
    engine.slice_shape_by_paths_even_odd(shape(square), cuts, 0).length,
    2,
  );
  assert.equal(
    engine.slice_shape_by_paths_even_odd(shape(square), cuts, 0.2).length,
    2,
  );
  assert.equal(
    engine.slice_shape_by_paths_even_odd(shape(square), cuts, 0.5).length,
    3,
  );
});

test("slicing failures name the argument", () => {
  const cases = [
    [
      () => engine.slice_shape_even_odd({}, []),
      "shape: Error: missing field `contours`",
    ],
    [
      () => engine.slice_shape_even_odd(shape(square), 5),
      "cutLine: Error: invalid type: number `5`, expected a sequence",
    ],
    [
      () => engine.slice_shape_even_odd(shape(square), [{ x: 1 }]),
      "cutLine: Error: missing field `y`",
    ],
    [
      () =>
        engine.slice_shape_by_paths_even_odd(shape(square), { contours: 1 }, 0),
      "cuts: Error: invalid type: number `1`, expected a sequence",
    ],
  ];
  for (const [fn, text] of cases) assert.equal(thrownBy(fn), text);
});

test("slice pieces equal the native build's", () => {
  // An L with a hole cut by a zig-zag; the native build gives 4 pieces of 22 points with these
  // weighted coordinate sums (x86-64).
  const L = [
    [0, 0],
    [30, 0],
    [30, 10],
    [10, 10],
    [10, 30],
    [0, 30],
  ];
  const hole = [
    [2, 2],
    [6, 2],
    [6, 6],
    [2, 6],
  ];
  const pieces = engine.slice_shape_even_odd(shape(L, hole), [
    { x: -1, y: 4 },
    { x: 12, y: 15 },
    { x: 12, y: -3 },
    { x: 31, y: 7.5 },
  ]);
  let sx = 0;
  let sy = 0;
  let n = 0;
  for (const p of pieces)
    for (const c of p.contours)
      for (const b of c.points) {
        sx += b.x * ((n % 7) + 1);
        sy += b.y * ((n % 5) + 1);
        n++;
      }
  assert.equal(pieces.length, 4);
  assert.equal(n, 22);
  assert.ok(Math.abs(sx - 1108.000000029802) < 1e-9, sx);
  assert.ok(Math.abs(sy - 579.991902917624) < 1e-9, sy);
});
