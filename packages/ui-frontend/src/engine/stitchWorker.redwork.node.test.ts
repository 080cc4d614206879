// The redwork request through the stitch worker on the real engine module.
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
