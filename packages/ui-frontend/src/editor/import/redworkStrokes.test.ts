import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { placeStrokes, readStrokesJson } from "./redworkStrokes";

describe("readStrokesJson", () => {
  const good = {
    strokes: [
      {
        points: [
          [0, 0],
          [10, 0],
        ],
        closed: false,
      },
    ],
    width: 100,
    height: 50,
  };
  it.each([
    ["the top level", good, 1],
    ["the output member", { output: good }, 1],
    ["JSON text", JSON.stringify(good), 1],
    ["zero width", { ...good, width: 0 }, null],
    ["non-finite height", { ...good, height: Infinity }, null],
    [
      "strokes of one valid point only",
      { ...good, strokes: [{ points: [[0, 0], [NaN, 1], "x"] }] },
      null,
    ],
    ["no strokes", { ...good, strokes: [] }, null],
    ["broken text", "{", null],
    ["a number", 7, null],
  ])("%s", (_n, raw, count) => {
    const r = readStrokesJson(raw);
    if (count === null) expect(r).toBeNull();
    else expect(r!.strokes).toHaveLength(count);
  });

  it("never throws on arbitrary input", () => {
    fc.assert(fc.property(fc.jsonValue(), (v) => void readStrokesJson(v)));
    fc.assert(fc.property(fc.string(), (v) => void readStrokesJson(v)));
  });
});

describe("placeStrokes", () => {
  let n = 0;
  const id = () => `s${++n}`;
  it("maps pixels to mm with y up and snaps a near end onto the other stroke", () => {
    const rec = readStrokesJson({
      strokes: [
        {
          points: [
            [0, 50],
            [100, 50],
          ],
        },
        // Its top end stops 0.4 px (0.4 mm) short of the first stroke.
        {
          points: [
            [50, 50.4],
            [50, 100],
          ],
        },
      ],
      width: 100,
      height: 100,
    })!;
    const [a, b] = placeStrokes(rec, { w: 100, h: 100 }, { x: 0, y: 0 }, id);
    expect(a.points).toEqual([
      { x: -50, y: 0 },
      { x: 50, y: 0 },
    ]);
    expect(b.points[0].x).toBeCloseTo(0, 9);
    expect(b.points[0].y).toBeCloseTo(0, 9);
    expect(b.points[1]).toEqual({ x: 0, y: -50 });
  });
});
