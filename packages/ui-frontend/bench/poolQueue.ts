// The pool's own bookkeeping: 10,000 requests queued at once (a large design regenerating)
// through four workers that answer at once, so only the queue, pump and replies are timed.
import { performance } from "node:perf_hooks";
import {
  configureStitchPool,
  enqueueStitchRequest,
  shutdownStitchPool,
  type StitchWorkerLike,
} from "../src/engine/stitchPool";

const REQUESTS = 10_000;

class InstantWorker implements StitchWorkerLike {
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: ((event: { message?: string }) => void) | null = null;
  constructor() {
    queueMicrotask(() => this.onmessage?.({ data: { type: "ready" } }));
  }
  postMessage(message: unknown): void {
    const { id } = message as { id: number };
    queueMicrotask(() => this.onmessage?.({ data: { type: "satinGridMinCellMm", id, mm: 1 } }));
  }
  terminate(): void {}
}

async function drain(): Promise<number> {
  configureStitchPool({ Worker: InstantWorker as never, processorCount: 5, workerUrl: "bench" });
  const t0 = performance.now();
  await Promise.all(
    Array.from({ length: REQUESTS }, (_, i) =>
      enqueueStitchRequest({ type: "satinGridMinCellMm" }, i % 4 === 0 ? { keeps: [`k${i}`] } : {}),
    ),
  );
  const ms = performance.now() - t0;
  shutdownStitchPool();
  return ms;
}

export async function benchPoolQueue(): Promise<{ name: string; lines: [string, string][] }> {
  await drain();
  const times: number[] = [];
  for (let i = 0; i < 5; i++) times.push(await drain());
  times.sort((a, b) => a - b);
  return {
    name: `stitch pool bookkeeping: ${REQUESTS} queued requests, 4 instant workers`,
    lines: [["queue drained", `${times[2].toFixed(1)} ms (median of 5)`]],
  };
}
