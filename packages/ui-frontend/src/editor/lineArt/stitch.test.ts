import { afterEach, describe, expect, it, vi } from "vitest";
import { applyAction } from "../../document/reducer";
import type { Contour, ObjectShape, VectorObject } from "../../document/model";
import { designOf, vectorObject } from "../../document/testFixtures";
import type { GenerateStitchesInput } from "../../platform/types";
import { newLineArtParametric } from "../../lineArt/route";
import {
  createSegmentRunsCache,
  stitchLineArtLayers,
  stitchLineArtObject,
  stitchLineArtResult,
  type LineArtPlatform,
} from "./stitch";
import { parseRouteResult } from "../../lineArt/route";

const stroke = (id: string, pts: [number, number][], closed = false): Contour => ({
  id,
  closed,
  points: pts.map(([x, y]) => ({ x, y })),
});

/** Stitches every contour point as a stitch, contours joined by a jump. */
async function fakeStitches(input: GenerateStitchesInput) {
  const vertices: number[] = [];
  input.shape.contours.forEach((c, ci) =>
    c.points.forEach((p, i) => vertices.push(p.x, p.y, ci > 0 && i === 0 ? 1 : 0)),
  );
  const xs = vertices.filter((_, i) => i % 3 === 0),
    ys = vertices.filter((_, i) => i % 3 === 1);
  return {
    vertices,
    stitchCount: vertices.length / 3,
    boundingBox: xs.length
      ? [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)]
      : [0, 0, 0, 0],
  };
}

/** A router that walks the sent strokes in order (y flipped back, as the engine answers). */
function fakePlatform(extra: { segments?: unknown[]; fail?: boolean } = {}) {
  const requests: { strokes: { points: [number, number][] }[]; params: Record<string, unknown> }[] =
    [];
  const platform: LineArtPlatform = {
    generateStitches: vi.fn(fakeStitches),
    autodigitizeRedworkPaths: vi.fn(async (input: unknown, paramsJson: string) => {
      if (extra.fail) throw new Error("not available yet: autodigitizeRedworkPaths");
      const rec = JSON.parse(String(input));
      requests.push({ strokes: rec.strokes, params: JSON.parse(paramsJson) });
      const paths = rec.strokes.map((s: { points: [number, number][] }) => ({
        points: s.points.map(([x, y]) => [x, 0 - y]),
        anchors: [],
      }));
      return { widthMm: 1, heightMm: 1, paths, stats: {}, segments: extra.segments ?? [] };
    }),
  };
  return { platform, requests };
}

function lineArtObject(contours: Contour[], over: Partial<VectorObject> = {}): VectorObject {
  return vectorObject("la", {
    shape: { contours, parametric: newLineArtParametric() },
    fillParams: { fillType: "running", runStitchLength: 2.5, pathConnection: "trim" },
    ...over,
  });
}

describe("stitchLineArtResult", () => {
  it("sews a plain route as running stitch and an empty route as nothing", async () => {
    const { platform } = fakePlatform();
    const route = parseRouteResult({
      paths: [
        {
          points: [
            [0, 0],
            [5, 0],
            [5, 5],
          ],
          anchors: [],
        },
      ],
    })!;
    const out = await stitchLineArtResult(platform, route, { fillType: "tatami" }, "#112233");
    expect(out.stitchCount).toBe(3);
    const call = vi.mocked(platform.generateStitches).mock.calls[0][0];
    expect(call.fillParams.fillType).toBe("running");
    expect(call.color).toBe("#112233");
    const empty = await stitchLineArtResult(
      platform,
      parseRouteResult({ paths: [] })!,
      { fillType: "running" },
      "#000",
    );
    expect(empty.vertices).toEqual([]);
    expect(platform.generateStitches).toHaveBeenCalledTimes(1);
  });
});

describe("stitchLineArtLayers", () => {
  it("routes layer by layer, each entering where the last ended, with one run per layer", async () => {
    const { platform, requests } = fakePlatform();
    const a = stroke("a", [
      [0, 0],
      [10, 0],
    ]);
    const b = stroke("b", [
      [20, 5],
      [30, 5],
    ]);
    const obj = lineArtObject([a, b], {
      shape: {
        contours: [a, b],
        parametric: {
          ...newLineArtParametric(),
          layers: [
            { id: "L1", contourIds: ["a"], colorId: "p1" },
            { id: "L2", contourIds: ["b"], colorId: "p2" },
          ],
        },
      },
      fillParams: { fillType: "running", entryPoint: { x: 1, y: 2 } },
    });
    const palette = [
      { id: "p1", hex: "#ff0000", name: "Red" },
      { id: "p2", hex: "#0000ff", name: "Blue" },
    ];
    const out = await stitchLineArtLayers(platform, obj, { palette });
    expect(requests.map((r) => r.params.entry)).toEqual([
      [1, 2],
      [10, 0],
    ]);
    // The router works y down: the y of every sent point is negated.
    expect(requests[1].strokes[0].points[0]).toEqual([20, -5]);
    const colors = vi.mocked(platform.generateStitches).mock.calls.map((c) => c[0].color);
    expect(colors).toEqual(["#ff0000", "#0000ff"]);
    expect(out.runs).toEqual([
      { slot: 0, start: 0, length: 6 },
      { slot: 1, start: 6, length: 9 },
    ]);
    expect(out.boundingBox).toEqual([0, 0, 30, 5]);
  });

  it("sends only strokes longer than 0.05 mm and sews nothing for none", async () => {
    const { platform, requests } = fakePlatform();
    const obj = lineArtObject([
      stroke("dot", [
        [3, 3],
        [3.01, 3],
      ]),
      stroke("a", [
        [0, 0],
        [4, 0],
      ]),
    ]);
    await stitchLineArtLayers(platform, obj, { palette: [] });
    expect(requests[0].strokes).toHaveLength(1);
    const none = await stitchLineArtLayers(
      platform,
      lineArtObject([
        stroke("dot", [
          [0, 0],
          [0, 0.02],
        ]),
      ]),
      {
        palette: [],
      },
    );
    expect(none.vertices).toEqual([]);
    expect(requests).toHaveLength(1);
  });
});

describe("stitchLineArtObject", () => {
  it("cuts the route into objects: first replaces, the rest follow it in the sewing order", async () => {
    const { platform } = fakePlatform();
    const a = stroke("a", [
      [0, 0],
      [10, 0],
    ]);
    const b = stroke("b", [
      [0, 5],
      [10, 5],
    ]);
    const c = stroke("c", [
      [0, 9],
      [10, 9],
    ]);
    const obj = lineArtObject([a, b, c], {
      shape: {
        contours: [a, b, c],
        parametric: {
          ...newLineArtParametric(),
          satin: [{ contourId: "c", widthMm: 3 }],
          runs: [{ contourId: "b", fill: { runStitchLength: 1.2 } }],
        },
      },
    });
    // One path per stroke, each a single piece naming its stroke.
    vi.mocked(platform.autodigitizeRedworkPaths).mockImplementationOnce(async () => ({
      widthMm: 1,
      heightMm: 1,
      stats: {},
      paths: [a, b, a, c].map((s, i) => ({
        points: s.points.map((p) => [p.x, p.y]),
        anchors: [],
        pieces: [
          {
            kind: i === 3 ? "satin" : "running",
            widthMm: i === 3 ? 3 : 0,
            start: 0,
            end: 1,
            stroke: [0, 1, 0, 2][i],
          },
        ],
      })),
    }));
    const other = vectorObject("next");
    const snap = designOf({ vectors: [obj, other] });
    let n = 0;
    const actions = await stitchLineArtObject(platform, obj, () => `n${++n}`, snap);
    const after = actions!.reduce((s, a) => applyAction(s, a).state, snap);
    const first = after.vectorObjects.find((v) => v.id === "la")!;
    // Running pieces of the default length are one object; 1.2 mm runs and the satin their own.
    expect(first.shape.contours).toHaveLength(2);
    expect(first.shape.parametric).toBeUndefined();
    expect(after.stitchOrder).toHaveLength(4);
    expect(after.stitchOrder[0]).toBe("la");
    expect(after.stitchOrder[3]).toBe("next");
    const [, run12, satin] = after.stitchOrder.map((id) =>
      after.vectorObjects.find((v) => v.id === id)!,
    );
    expect(run12.fillParams).toMatchObject({ fillType: "running", runStitchLength: 1.2 });
    expect(satin.fillParams).toMatchObject({ fillType: "satin", satinWidth: 3 });
  });

  it("gives null when the route yields nothing", async () => {
    const { platform } = fakePlatform();
    vi.mocked(platform.autodigitizeRedworkPaths).mockResolvedValueOnce({ paths: [] });
    const obj = lineArtObject([
      stroke("a", [
        [0, 0],
        [10, 0],
      ]),
    ]);
    expect(
      await stitchLineArtObject(platform, obj, () => "x", designOf({ vectors: [obj] })),
    ).toBeNull();
  });
});

describe("segment runs cache", () => {
  afterEach(() => vi.useRealTimers());

  it("computes once per shape 400 ms after the first request; a zero-length stroke shifts nothing", async () => {
    vi.useFakeTimers();
    // Stroke 0 as the router numbers it is "a", the first stroke it was sent.
    const { platform } = fakePlatform({ segments: [{ stroke: 0, fromMm: 0, toMm: 5 }] });
    const shape: ObjectShape = {
      contours: [
        stroke("zero", [
          [1, 1],
          [1, 1],
        ]),
        stroke("a", [
          [0, 0],
          [10, 0],
        ]),
      ],
      parametric: newLineArtParametric(),
    };
    const ready = vi.fn();
    const cache = createSegmentRunsCache(platform, ready);
    expect(cache.get(shape)).toBeNull();
    expect(cache.get(shape)).toBeNull();
    await vi.advanceTimersByTimeAsync(399);
    expect(platform.autodigitizeRedworkPaths).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(platform.autodigitizeRedworkPaths).toHaveBeenCalledTimes(1);
    expect(ready).toHaveBeenCalledWith(shape);
    expect(cache.get(shape)).toEqual(new Map([["a", [[0.5, 1]]]]));
  });

  it("answers null for a shape whose routing failed, without asking again", async () => {
    vi.useFakeTimers();
    const { platform } = fakePlatform({ fail: true });
    const shape: ObjectShape = {
      contours: [
        stroke("a", [
          [0, 0],
          [10, 0],
        ]),
      ],
      parametric: newLineArtParametric(),
    };
    const ready = vi.fn();
    const cache = createSegmentRunsCache(platform, ready);
    cache.get(shape);
    await vi.advanceTimersByTimeAsync(400);
    expect(ready).toHaveBeenCalledTimes(1);
    expect(cache.get(shape)).toBeNull();
    await vi.advanceTimersByTimeAsync(1000);
    expect(platform.autodigitizeRedworkPaths).toHaveBeenCalledTimes(1);
  });
});
