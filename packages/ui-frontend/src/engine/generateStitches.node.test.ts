// Generation through the real pool and real engine module (Node worker threads).
import { afterAll, beforeAll, expect, test } from "vitest";
import { VertexType } from "../document/model";
import { generateStitches, type GenerateStitchesInput } from "./generateStitches";
import {
  configureStitchPool,
  requestOffsetBezierPathWithCorners,
  shutdownStitchPool,
} from "./stitchPool";
import { NodeStitchWorker } from "./testing/nodeWorkerAdapter";
import { SATIN_COLUMN, TATAMI_SQUARE } from "./testing/generationFixtures";

beforeAll(() => configureStitchPool({ Worker: NodeStitchWorker as never, processorCount: 3 }));
afterAll(() => shutdownStitchPool());

const rails = (widthMm: number): GenerateStitchesInput["shape"] => ({
  contours: [
    {
      id: "a",
      closed: false,
      points: [
        { x: 0, y: 0 },
        { x: 30, y: 0 },
      ],
    },
    {
      id: "b",
      closed: false,
      points: [
        { x: 0, y: widthMm },
        { x: 30, y: widthMm },
      ],
    },
  ],
});

function stitchSpanY(vertices: number[]): number {
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = 0; i < vertices.length; i += 3) {
    if (vertices[i + 2] !== VertexType.Stitch) continue;
    lo = Math.min(lo, vertices[i + 1]);
    hi = Math.max(hi, vertices[i + 1]);
  }
  return hi - lo;
}

test("satin pull compensation is a percentage of the width, 0.8 mm a side for 20 % of 4 mm", async () => {
  const cases: [number | undefined, number][] = [
    [undefined, 4],
    [20, 5.6],
  ];
  for (const [pct, width] of cases) {
    const fillParams = {
      fillType: "satin" as const,
      ...(pct === undefined ? {} : { satinPullCompensationPct: pct }),
    };
    const out = await generateStitches({ shape: rails(4), fillParams, color: "#000000" });
    expect(out.stitchCount).toBeGreaterThan(50);
    expect(stitchSpanY(out.vertices), `pct ${pct}`).toBeCloseTo(width, 1);
  }
}, 60_000);

test("a colour blend of a 20 mm square decodes into runs tiling its vertices", async () => {
  const out = await generateStitches({
    ...TATAMI_SQUARE,
    fillParams: { fillType: "tatami", tatamiGradient: true, tatamiBlendColor: "#ffcc00" },
  });
  const runs = out.runs!;
  expect(runs.map((r) => r.slot)).toEqual([0, 1]);
  let at = 0;
  for (const r of runs) {
    expect(r.start).toBe(at);
    expect(r.length % 3).toBe(0);
    expect(r.length).toBeGreaterThan(0);
    at += r.length;
  }
  expect(at).toBe(out.vertices.length);
  // Every run starts at a real vertex: a type in 0..3 where its first triple's type sits.
  for (const r of runs) expect([0, 1, 2, 3]).toContain(out.vertices[r.start + 2]);
}, 60_000);

test("a tatami square and a satin column come back as whole stitch lists", async () => {
  for (const input of [TATAMI_SQUARE, SATIN_COLUMN]) {
    const out = await generateStitches(input);
    expect(out.vertices.length % 3).toBe(0);
    expect(out.stitchCount).toBeGreaterThan(100);
    const [minX, , maxX] = out.boundingBox;
    expect(minX).toBeGreaterThan(-1.5);
    expect(maxX).toBeLessThan(41.5);
  }
}, 60_000);

test("a self-crossing outline is split by the engine's even-odd simplification and filled", async () => {
  const bow = {
    id: "bow",
    closed: true,
    points: [
      { x: 0, y: 0 },
      { x: 20, y: 20 },
      { x: 20, y: 0 },
      { x: 0, y: 20 },
    ],
  };
  const out = await generateStitches({
    shape: { contours: [bow] },
    fillParams: { fillType: "tatami" },
    color: "#000000",
  });
  expect(out.stitchCount).toBeGreaterThan(100);
  // Two triangles, the second reached by a jump.
  const jumps = out.vertices.filter((v, i) => i % 3 === 2 && v === 0).length;
  expect(jumps).toBeGreaterThanOrEqual(1);
  expect(out.boundingBox.map((v) => Math.round(v))).toEqual([0, 0, 20, 20]);
}, 60_000);

test("offset rails through the pool: fresh rails back, the caller's point arrays handed over", async () => {
  const anchors = new Float64Array([0, 0, 10, 0]);
  const { a, b } = await requestOffsetBezierPathWithCorners(
    anchors,
    anchors.slice(),
    anchors.slice(),
    1,
    false,
    "miter",
  );
  expect(anchors.byteLength).toBe(0);
  const ys = [...a, ...b].filter((_, i) => i % 2 === 1).map((y) => Math.abs(y));
  expect(ys.every((y) => Math.abs(y - 1) < 1e-9)).toBe(true);
  expect(a.buffer).not.toBe(b.buffer);
}, 60_000);
