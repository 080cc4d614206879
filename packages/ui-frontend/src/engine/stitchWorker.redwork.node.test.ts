// The line-art requests (redwork, stitch types, growth) through the stitch worker on the real
// engine module.
import { afterAll, beforeAll, expect, test } from "vitest";
import { NodeStitchWorker } from "./testing/nodeWorkerAdapter";

type Reply = Record<string, unknown>;

let worker: NodeStitchWorker;
const inbox: Reply[] = [];
let wake: (() => void) | undefined;

async function next(): Promise<Reply> {
  while (inbox.length === 0) await new Promise<void>((r) => (wake = r));
  return inbox.shift()!;
}

beforeAll(async () => {
  worker = new NodeStitchWorker();
  worker.onmessage = ({ data }) => {
    inbox.push(data as Reply);
    wake?.();
  };
  expect(await next()).toEqual({ type: "ready" });
}, 30_000);
afterAll(() => worker.terminate());

test("autodigitizeRedworkPaths answers the route record", { timeout: 30_000 }, async () => {
  const input = JSON.stringify({
    width: 100,
    height: 100,
    strokes: [{ points: [[0, 10], [20, 10]] }, { points: [[10, 0], [10, 20]] }],
  });
  worker.postMessage({ type: "autodigitizeRedworkPaths", id: 1, input, paramsJson: "{}" });
  const reply = await next();
  expect(reply.type).toBe("redworkPaths");
  const result = reply.result as { paths: { points: number[][] }[]; stats: Record<string, number> };
  expect(result.paths).toHaveLength(1);
  expect(result.stats.crossings).toBe(1);
  expect(result.stats.stitchedMm).toBeCloseTo(80, 9);

  worker.postMessage({ type: "autodigitizeRedworkPaths", id: 2, input: " ", paramsJson: "{}" });
  expect(await next()).toMatchObject({
    type: "error",
    id: 2,
    message: "redwork input error: empty input",
  });
});

test("autodigitizeStitchTypes answers one decision per region", { timeout: 30_000 }, async () => {
  const rect = (x0: number, y0: number, x1: number, y1: number) => [
    [x0, y0], [x1, y0], [x1, y1], [x0, y1],
  ];
  const regionsJson = JSON.stringify([[rect(0, 0, 30, 0.5)], [rect(0, 0, 40, 4)]]);
  worker.postMessage({ type: "autodigitizeStitchTypes", id: 3, regionsJson, paramsJson: "{}" });
  const reply = await next();
  expect(reply.type).toBe("stitchTypes");
  const decisions = reply.decisions as { kind: string; reason: string; strokes: unknown[] }[];
  expect(decisions.map((d) => [d.kind, d.reason])).toEqual([
    ["running", "thin"],
    ["satin", "band"],
  ]);
  expect(decisions[0].strokes).toHaveLength(1);

  worker.postMessage({
    type: "autodigitizeStitchTypes",
    id: 4,
    regionsJson,
    paramsJson: `{"px_per_mm":0}`,
  });
  expect(await next()).toMatchObject({
    type: "error",
    id: 4,
    message: "stitch type resolution must be positive",
  });
});

test("growInto answers the grown shape", { timeout: 30_000 }, async () => {
  const square = (x0: number, y0: number, x1: number, y1: number) => ({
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
  worker.postMessage({
    type: "growInto",
    id: 5,
    shape: square(0, 0, 10, 10),
    into: [square(9, 0, 20, 10)],
    mm: 0.5,
    minWidthMm: 0,
    weldMm: 0.1,
  });
  const reply = await next();
  expect(reply.type).toBe("growIntoResult");
  const shapes = reply.result as { contours: { points: { x: number }[] }[] }[];
  expect(shapes).toHaveLength(1);
  expect(Math.max(...shapes[0].contours[0].points.map((p) => p.x))).toBeCloseTo(10.5, 6);
});
