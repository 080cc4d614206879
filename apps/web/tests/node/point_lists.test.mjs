// Contour point lists are read in bulk when every record is plain and well formed, and record by
// record otherwise: both readings must give the same points and the same failures.
import assert from "node:assert/strict";
import { test } from "node:test";
import { raw, bindExport } from "./preamble.mjs";

const roundtrip = bindExport(raw, "__roundtrip_shapes", ["any"]);

const pointsOf = (points) =>
  roundtrip([{ contours: [{ id: "c", closed: true, points }] }])[0].contours[0]
    .points;

// Records the bulk reading takes: any key order, null or undefined optional fields, node type
// words shared, distinct, empty and non-ASCII.
const words = ["corner", "smooth", "", "ü 🧵", "symmetric"];
const plain = Array.from({ length: 300 }, (_, i) => {
  const p = i % 3 === 0 ? { y: i / 7, x: -i } : { x: i * 0.1, y: -0 };
  if (i % 4 === 1) p.handleIn = { y: i, x: 1e-300 };
  if (i % 5 === 2) p.handleOut = { x: Number.MAX_VALUE, y: i };
  if (i % 6 === 3) p.handleIn = null;
  if (i % 7 === 4) p.handleOut = undefined;
  if (i % 2 === 0) p.nodeType = words[i % words.length];
  if (i % 9 === 5) p.nodeType = null;
  return p;
});
const withoutAbsent = (p) =>
  Object.fromEntries(Object.entries(p).filter(([, v]) => v != null));

test("plain and unusual point lists decode to the same points", () => {
  const expected = plain.map(withoutAbsent);
  const bulk = pointsOf(plain);
  assert.deepEqual(bulk, expected);
  assert.ok(Object.is(bulk[1].y, -0));
  // One unusual but valid record sends the whole list record by record; the rest must match.
  const unusual = [
    [
      { x: 1, y: 2, extra: [] },
      { x: 1, y: 2 },
    ],
    [
      new Map([
        ["x", 1],
        ["y", 2],
      ]),
      { x: 1, y: 2 },
    ],
    [
      { x: 1, y: 2, handleIn: { x: 3, y: 4, z: 5 } },
      { x: 1, y: 2, handleIn: { x: 3, y: 4 } },
    ],
    [
      {
        x: 1,
        y: 2,
        handleOut: new Map([
          ["y", 4],
          ["x", 3],
        ]),
      },
      { x: 1, y: 2, handleOut: { x: 3, y: 4 } },
    ],
  ];
  for (const [odd, decoded] of unusual) {
    assert.deepEqual(pointsOf([...plain, odd]), [...expected, decoded]);
  }
});

test("a bad record anywhere in a long list fails with its own message", () => {
  const cases = [
    [{ x: 1 }, "missing field `y`"],
    [{ x: 1, y: null }, "missing field `y`"],
    [Object.assign(Object.create({ y: 1 }), { x: 0 }), "missing field `y`"],
    [{ x: 1n, y: 2 }, "invalid type: BigInt `1`, expected a number"],
    [{ x: 1, y: 2, handleIn: { x: 1 } }, "missing field `y`"],
    [
      { x: 1, y: 2, handleIn: [1, 2] },
      "invalid type: array, expected struct Handle",
    ],
    [
      { x: 1, y: 2, handleOut: { x: "1", y: 2 } },
      'invalid type: string "1", expected a number',
    ],
    [
      { x: 1, y: 2, nodeType: 3 },
      "invalid type: number `3`, expected a string",
    ],
    [[1, 2], "invalid type: array, expected struct BezierPoint"],
    [undefined, "invalid type: undefined, expected struct BezierPoint"],
    [
      new Float64Array(2),
      "invalid type: typed array, expected struct BezierPoint",
    ],
  ];
  for (const [bad, message] of cases) {
    for (const at of [0, 150, plain.length]) {
      const points = [...plain];
      points.splice(at, 0, bad);
      assert.throws(
        () => pointsOf(points),
        (err) => err === `shapes: Error: ${message}`,
        `${message} at ${at}`,
      );
    }
  }
  // A hole reads as undefined.
  const holed = [...plain];
  holed.length += 1;
  holed.push({ x: 0, y: 0 });
  assert.throws(
    () => pointsOf(holed),
    (err) =>
      err ===
      "shapes: Error: invalid type: undefined, expected struct BezierPoint",
  );
});
