import { describe, expect, it } from "vitest";
import type { Contour } from "../../document/model";
import { routableStrokes, segmentRuns } from "./coverage";

const line = (id: string, pts: [number, number][], closed = false): Contour => ({
  id,
  closed,
  points: pts.map(([x, y]) => ({ x, y })),
});

describe("segmentRuns", () => {
  const ring = line(
    "ring",
    [
      [0, 0],
      [10, 0],
      [10, 10],
      [0, 10],
    ],
    true,
  );
  const bar = line("bar", [
    [0, 20],
    [10, 20],
  ]);

  it.each([
    ["fully covered", [{ stroke: 0, fromMm: 0, toMm: 40 }], []],
    [
      "a middle stretch left",
      [
        { stroke: 0, fromMm: 0, toMm: 10 },
        { stroke: 0, fromMm: 20, toMm: 40 },
      ],
      [[0.25, 0.5]],
    ],
    ["a stretch wrapping the seam", [{ stroke: 0, fromMm: 30, toMm: 10 }], [[0.25, 0.75]]],
    ["gaps of 0.05 mm or less are ignored", [{ stroke: 0, fromMm: 0.04, toMm: 39.97 }], []],
    ["nothing covered", [], [[0, 1]]],
  ])("closed stroke, %s", (_n, covered, want) => {
    expect(segmentRuns([ring], covered).get("ring")).toEqual(want);
  });

  it("a zero-length first stroke is not sent and shifts no stretch", () => {
    const dot = line("dot", [
      [5, 5],
      [5, 5],
    ]);
    expect(routableStrokes([dot, ring, bar]).map((s) => s.contour.id)).toEqual(["ring", "bar"]);
    const runs = segmentRuns(
      [dot, ring, bar],
      [
        { stroke: 0, fromMm: 0, toMm: 40 },
        { stroke: 1, fromMm: 0, toMm: 5 },
      ],
    );
    expect(runs.get("ring")).toEqual([]);
    expect(runs.get("bar")).toEqual([[0.5, 1]]);
    expect(runs.has("dot")).toBe(false);
  });

  it("an open stroke does not wrap a reversed stretch", () => {
    expect(segmentRuns([bar], [{ stroke: 0, fromMm: 8, toMm: 2 }]).get("bar")).toEqual([[0, 1]]);
  });
});
