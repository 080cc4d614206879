import { afterEach, describe, expect, test, vi } from "vitest";
import type { Contour, PathNode } from "../document/model";
import type { FillParams } from "../stitch-settings/fillParams";
import {
  appendWithConnection,
  approximateStitchesOnMainThread,
  generateStitches,
  splitColumnByWidth,
  stitchTextParts,
  summarizeStitchVertices,
  type StitchEngineClient,
} from "./generateStitches";
import { StitchWorkerUnavailable } from "./stitchPool";

type Call = { name: string; args: unknown[] };

/** A fake engine: each call is recorded; answers come from `answer` by call name. */
function fakeClient(
  answer: Partial<Record<keyof StitchEngineClient, (...args: never[]) => unknown>> = {},
) {
  const calls: Call[] = [];
  const defaultVertices = (): number[] => [0, 0, 1, 1, 0, 1, 2, 0, 1];
  const client = new Proxy({} as StitchEngineClient, {
    get:
      (_t, name: string) =>
      async (...args: unknown[]) => {
        calls.push({ name, args });
        const f = (answer as Record<string, (...a: unknown[]) => unknown>)[name];
        return f ? f(...args) : defaultVertices();
      },
  });
  return { client, calls };
}

let nextId = 0;
const contour = (points: PathNode[], closed = true): Contour => ({
  id: `c${nextId++}`,
  points,
  closed,
});
const square = (x0: number, y0: number, side: number) =>
  contour([
    { x: x0, y: y0 },
    { x: x0 + side, y: y0 },
    { x: x0 + side, y: y0 + side },
    { x: x0, y: y0 + side },
  ]);
const line = (x0: number, y0: number, n: number) =>
  contour(
    Array.from({ length: n }, (_, i) => ({ x: x0 + i * 2, y: y0 })),
    false,
  );
const params = (rec: Record<string, unknown>) => rec as unknown as FillParams;
const types = (v: number[]) => v.filter((_, i) => i % 3 === 2);

afterEach(() => vi.restoreAllMocks());

describe("tatami", () => {
  test("two separate squares: one request each, the second starting with a jump", async () => {
    const { client, calls } = fakeClient({ tatamiFill: () => [0, 0, 1, 1, 0, 1] });
    const out = await generateStitches(
      {
        shape: { contours: [square(0, 0, 10), square(30, 0, 10)] },
        fillParams: params({ fillType: "tatami" }),
        color: "#000",
      },
      client,
    );
    expect(calls.map((c) => c.name)).toEqual(["tatamiFill", "tatamiFill"]);
    expect(types(out.vertices)).toEqual([1, 1, 0, 1]);
    expect(calls[0].args[3]).toEqual(calls[1].args[3]);
  });

  test("one outline takes every further closed contour as a hole", async () => {
    const { client, calls } = fakeClient();
    await generateStitches(
      {
        shape: { contours: [square(0, 0, 30), square(5, 5, 5), square(15, 15, 5)] },
        fillParams: params({ fillType: "tatami" }),
        color: "#000",
      },
      client,
    );
    expect(calls).toHaveLength(1);
    expect(Array.from(calls[0].args[2] as Uint32Array)).toEqual([4, 4]);
  });

  test("a self-crossing outline is filled by the engine's even-odd regions", async () => {
    const bow = contour([
      { x: 0, y: 0 },
      { x: 10, y: 10 },
      { x: 10, y: 0 },
      { x: 0, y: 10 },
    ]);
    const piece = (x: number) => ({
      contours: [
        {
          id: "s",
          closed: true,
          points: [
            { x, y: 0 },
            { x: x + 5, y: 5 },
            { x, y: 10 },
          ],
        },
      ],
    });
    const { client, calls } = fakeClient({ simplifyEvenOdd: () => [piece(0), piece(10)] });
    await generateStitches(
      { shape: { contours: [bow] }, fillParams: params({ fillType: "tatami" }), color: "#000" },
      client,
    );
    expect(calls.map((c) => c.name)).toEqual(["simplifyEvenOdd", "tatamiFill", "tatamiFill"]);
  });

  test("a blend lists slot 0 of every region before slot 1", async () => {
    let region = 0;
    const { client } = fakeClient({
      tatamiBlend: () => {
        const r = region++;
        // Three numbers per vertex; x tells region and slot apart.
        return {
          vertices: [r * 10, 0, 1, r * 10 + 1, 0, 1, r * 10 + 1, 1, 1],
          runs: [
            { slot: 0, start: 0, length: 3 },
            { slot: 1, start: 3, length: 6 },
          ],
        };
      },
    });
    const out = await generateStitches(
      {
        shape: { contours: [square(0, 0, 10), square(30, 0, 10)] },
        fillParams: params({
          fillType: "tatami",
          tatamiGradient: true,
          tatamiBlendColor: "#ff0000",
        }),
        color: "#000",
      },
      client,
    );
    expect(out.vertices.filter((_, i) => i % 3 === 0)).toEqual([0, 10, 1, 1, 11, 11]);
    expect(out.runs).toEqual([
      { slot: 0, start: 0, length: 6 },
      { slot: 1, start: 6, length: 12 },
    ]);
  });

  test("a fill stitch wins over a colour blend", async () => {
    const { client, calls } = fakeClient();
    await generateStitches(
      {
        shape: { contours: [square(0, 0, 10)] },
        fillParams: params({
          fillType: "tatami",
          fillStitch: "spiral",
          tatamiGradient: true,
          tatamiBlendColor: "#ff0000",
        }),
        color: "#000",
      },
      client,
    );
    expect(calls.map((c) => c.name)).toEqual(["fillStitch"]);
  });

  test("fill stitches: entry to the first region only, exit to the last, appliqué rings", async () => {
    const { client, calls } = fakeClient();
    await generateStitches(
      {
        shape: { contours: [square(0, 0, 10), square(30, 0, 10)] },
        fillParams: params({
          fillType: "tatami",
          fillStitch: "applique",
          entryPoint: { x: 0, y: 0 },
          exitPoint: { x: 40, y: 10 },
        }),
        color: "#000",
      },
      client,
    );
    const configs = calls.map((c) => c.args[3] as Record<string, unknown>);
    expect(configs.map((c) => [c.entryPoint, c.exitPoint])).toEqual([
      [[0, 0], undefined],
      [undefined, [40, 10]],
    ]);
    expect((configs[0].rings as unknown[]).length).toBe(1);
  });
});

describe("running", () => {
  const threePaths = [line(0, 0, 3), line(0, 10, 3), line(0, 20, 3)];
  test.each([
    ["trim", [1, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1]],
    [undefined, [1, 1, 1, 0, 1, 1, 0, 1, 1]],
  ])("three sub-paths with pathConnection %s", async (pathConnection, expected) => {
    const { client, calls } = fakeClient({
      runningStitch: (points: Float64Array) => {
        const out: number[] = [];
        for (let i = 0; i < 3; i++) out.push(points[0] + i, points[1], 1);
        return out;
      },
    });
    const out = await generateStitches(
      {
        shape: { contours: threePaths },
        fillParams: params({ fillType: "running", pathConnection, entryPoint: { x: 0, y: 0 } }),
        color: "#000",
      },
      client,
    );
    expect(types(out.vertices)).toEqual(expected);
    expect(calls.map((c) => (c.args[1] as Record<string, unknown>).entryPoint)).toEqual([
      [0, 0],
      undefined,
      undefined,
    ]);
    if (pathConnection) expect(out.vertices.slice(9, 12)).toEqual([2, 0, 2]);
  });
});

describe("satin", () => {
  test("rails of 5 and 6 points are re-paired by arc length with the corrupt-object warning", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { client, calls } = fakeClient();
    await generateStitches(
      {
        shape: { contours: [line(0, 0, 5), line(0, 3, 6)] },
        fillParams: params({ fillType: "satin" }),
        color: "#000",
      },
      client,
    );
    expect(calls.map((c) => c.name)).toEqual(["satin"]);
    const [a, b, cfg] = calls[0].args as [Float64Array, Float64Array, Record<string, unknown>];
    expect(a.length).toBe(b.length);
    expect(a.length / 2).toBe(10);
    expect(cfg.closed).toBe(false);
    expect(warn.mock.calls[0][0]).toMatch(
      /^\[stitch\] satin column rails have unequal anchor counts/,
    );
    expect(warn.mock.calls[0].slice(1)).toEqual([5, 6]);
  });

  test("rails that are not a pair give nothing and a warning", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { client, calls } = fakeClient();
    const out = await generateStitches(
      {
        shape: { contours: [line(0, 0, 3), { ...line(0, 3, 3), closed: true }] },
        fillParams: params({ fillType: "satin" }),
        color: "#000",
      },
      client,
    );
    expect(calls).toHaveLength(0);
    expect(out.vertices).toEqual([]);
    expect(warn).toHaveBeenCalledWith(
      "[stitch] satin shape is not a pair of rails; no stitches emitted",
    );
  });

  test("a closed ring without inner satin is two closed centre-line satins", async () => {
    const { client, calls } = fakeClient();
    await generateStitches(
      {
        shape: { contours: [square(0, 0, 30), square(10, 10, 10)] },
        fillParams: params({ fillType: "satin", satinWidth: 4 }),
        color: "#000",
      },
      client,
    );
    expect(calls.map((c) => c.name)).toEqual(["satinFromCenterline", "satinFromCenterline"]);
    expect(calls[0].args.slice(3, 6)).toEqual([2, "miter", "none"]);
    expect((calls[0].args[6] as Record<string, unknown>).closed).toBe(true);
  });

  test("inner satin asks for columns per region and sews each column", async () => {
    const column = {
      left: [0, 0, 10, 0],
      right: [0, 3, 10, 3],
      closed: false,
      junction: false,
      endRight: false,
      connector: { kind: "auto", points: [] },
    };
    const { client, calls } = fakeClient({
      shapeSatinColumns: () => ({ columns: [column], exit: null }),
      satin: () => [0, 0, 1, 0, 3, 1, 10, 0, 1],
    });
    const out = await generateStitches(
      {
        shape: { contours: [square(0, 0, 10)] },
        fillParams: params({ fillType: "satin", satinFill: "inner" }),
        color: "#000",
      },
      client,
    );
    expect(calls.map((c) => c.name)).toEqual(["shapeSatinColumns", "satin"]);
    const cfg = calls[1].args[2] as Record<string, unknown>;
    expect(cfg).toMatchObject({
      maxStitchLengthMm: 7,
      splitMethod: "staggered",
      closed: false,
      densityInsetMm: 0.3,
      minInnerSpacingMm: 0.2,
      underlayBands: "stretch",
    });
    expect(out.stitchCount).toBe(3);
  });

  test("inner satin joins columns by their connectors and sews wide parts as tatami", async () => {
    const rails = (widths: number[], y0 = 0) => ({
      left: widths.flatMap((_, i) => [i, y0]),
      right: widths.flatMap((w, i) => [i, y0 + w]),
    });
    const narrow = { ...rails([3, 3, 3, 3, 3]), closed: false, junction: false, endRight: false };
    const wide = {
      ...rails([3, 3, 3, 3, 20, 20, 20, 20, 20, 3, 3, 3, 3], 40),
      closed: false,
      junction: false,
      endRight: false,
    };
    const { client, calls } = fakeClient({
      shapeSatinColumns: () => ({
        columns: [
          { ...narrow, connector: { kind: "auto", points: [] } },
          { ...wide, connector: { kind: "run", points: [4, 0, 4, 20, 0, 40] } },
        ],
        exit: null,
      }),
      // Each satin sews from its rails' first point to their last.
      satin: (a: Float64Array) => [a[0], a[1], 1, a[a.length - 2], a[a.length - 1], 1],
      runningStitch: (pts: Float64Array) => [
        pts[0],
        pts[1],
        1,
        pts[2],
        pts[3],
        1,
        pts[4],
        pts[5],
        1,
      ],
      tatamiFill: (ring: Float64Array) => [ring[0], ring[1], 1, ring[2], ring[3], 1],
    });
    const out = await generateStitches(
      {
        shape: { contours: [square(0, 0, 60)] },
        fillParams: params({ fillType: "satin", satinFill: "inner" }),
        color: "#000",
      },
      client,
    );
    // The second column is sewn before its connector is asked for, since the connector stops
    // short of the column's first stitch.
    expect(calls.map((c) => c.name)).toEqual([
      "shapeSatinColumns",
      "satin",
      "satin",
      "tatamiFill",
      "satin",
      "runningStitch",
    ]);
    const tatamiCfg = calls[3].args[3] as Record<string, unknown>;
    expect(tatamiCfg.angleDeg).toBeCloseTo(-90, 9);
    expect(tatamiCfg.fillUnderlay).toBe(true);
    // Connector stitches follow the first column without repeating its end, and every piece is sewn on.
    expect(out.vertices.slice(3, 9)).toEqual([4, 0, 1, 4, 20, 1]);
    expect(types(out.vertices).every((t) => t === 1)).toBe(true);
  });

  test("wide stretches of a column become tatami parts, short ones are merged", () => {
    const left: number[] = [];
    const right: number[] = [];
    const widths = [3, 3, 3, 3, 20, 20, 20, 20, 20, 3, 3, 3, 3, 3, 12, 3, 3];
    widths.forEach((w, i) => {
      left.push(i, 0);
      right.push(i, w);
    });
    expect(splitColumnByWidth(left, right, false, 10)).toEqual([
      { kind: "satin", from: 0, to: 4 },
      { kind: "tatami", from: 4, to: 9 },
      { kind: "satin", from: 9, to: 16 },
    ]);
    expect(splitColumnByWidth(left, right, true, 10)).toEqual([{ kind: "satin", from: 0, to: 16 }]);
  });
});

describe("failures", () => {
  test("no worker at all: a closed 10 mm square at 2.5 mm gives 17 stitches on the main thread", async () => {
    const { client } = fakeClient({
      tatamiFill: () => {
        throw new StitchWorkerUnavailable("Worker constructor is not available");
      },
    });
    const out = await generateStitches(
      {
        shape: { contours: [square(0, 0, 10)] },
        fillParams: params({ fillType: "tatami", runStitchLength: 2.5 }),
        color: "#000",
      },
      client,
    );
    expect(out.stitchCount).toBe(17);
    expect(out.boundingBox).toEqual([0, 0, 10, 10]);
  });

  test("engine errors pass on with a log line", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { client } = fakeClient({
      tatamiFill: () => {
        throw new Error("polygon needs at least 3 points");
      },
    });
    await expect(
      generateStitches(
        {
          shape: { contours: [square(0, 0, 10)] },
          fillParams: params({ fillType: "tatami" }),
          color: "#000",
        },
        client,
      ),
    ).rejects.toThrow("polygon needs at least 3 points");
    expect(warn.mock.calls[0][0]).toBe(
      "[stitch] worker generation failed; not falling back to the main thread:",
    );
    expect(warn.mock.calls[0].slice(1, 3)).toEqual(["tatami", 1]);
  });
});

describe("joining pieces", () => {
  const piece = (x: number) => [x, 0, 1, x + 1, 0, 1];
  test.each([
    ["auto", undefined, 2, [1, 1, 1, 1]],
    ["auto", undefined, 5, [1, 1, 0, 1]],
    ["auto", undefined, 15, [1, 1, 2, 0, 1]],
    ["auto", "jump", 2, [1, 1, 0, 1]],
    ["trim", undefined, 2, [1, 1, 2, 0, 1]],
    ["connected", undefined, 50, [1, 1, 1, 1]],
  ] as const)("mode %s, part connection %s, gap %d mm", (mode, part, gap, expected) => {
    const target = [0, 0, 1, 1, 0, 1];
    appendWithConnection(target, piece(1 + gap), mode, part);
    expect(types(target)).toEqual(expected);
  });

  test("connected cuts what follows the last stitch; empty pieces change nothing", () => {
    const target = [0, 0, 1, 0, 0, 2];
    appendWithConnection(target, piece(1), "connected");
    expect(target).toEqual([0, 0, 1, 1, 0, 1, 2, 0, 1]);
    appendWithConnection(target, [], "trim");
    expect(target).toHaveLength(9);
  });

  test("summaries count stitches and box every vertex", () => {
    expect(summarizeStitchVertices([5, 5, 0, 1, 2, 1, 3, -1, 2])).toEqual({
      vertices: [5, 5, 0, 1, 2, 1, 3, -1, 2],
      stitchCount: 1,
      boundingBox: [1, -1, 5, 5],
    });
    expect(summarizeStitchVertices([]).boundingBox).toEqual([0, 0, 0, 0]);
  });
});

describe("main-thread approximation", () => {
  test("a closed contour starts at the point nearest the entry; an open one turns toward it", () => {
    const closed = approximateStitchesOnMainThread(
      { contours: [square(0, 0, 10)] },
      params({ fillType: "tatami", stitchLength: 5, entryPoint: { x: 10, y: 10 } }),
    );
    expect(closed.vertices.slice(0, 2)).toEqual([10, 10]);
    expect(closed.vertices.slice(-3, -1)).toEqual([10, 10]);
    const open = approximateStitchesOnMainThread(
      { contours: [line(0, 0, 3)] },
      params({ fillType: "running", entryPoint: { x: 5, y: 0 } }),
    );
    expect(open.vertices.slice(0, 2)).toEqual([4, 0]);
  });
});

test("text parts are generated part by part and joined by their connection", async () => {
  const contours = [line(0, 0, 3), line(20, 0, 3)];
  const seen: FillParams[] = [];
  const platform = {
    generateStitches: async ({
      fillParams,
      shape,
    }: {
      fillParams: FillParams;
      shape: { contours: Contour[] };
    }) => {
      seen.push(fillParams);
      const x = shape.contours[0].points[0].x;
      return summarizeStitchVertices([x, 0, 1, x + 4, 0, 1]);
    },
  };
  const out = await stitchTextParts(
    platform,
    { contours },
    params({ fillType: "running", textConnection: "auto" }),
    "#000",
    [
      { fillType: "running", contourIndices: [0] },
      { fillType: "satin", contourIndices: [1], params: { satinSpacing: 0.3 }, connection: "trim" },
    ],
  );
  expect(types(out.vertices)).toEqual([1, 1, 2, 0, 1]);
  expect(seen[0]).toMatchObject({ fillType: "running", exitPoint: { x: 4, y: 0 } });
  expect(seen[1]).toMatchObject({
    fillType: "satin",
    satinSpacing: 0.3,
    satinSpacingMode: "fixed",
    entryPoint: { x: 20, y: 0 },
  });
});
