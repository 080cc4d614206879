// Test page: the real worker pool and dispatch, reachable from tests as `window.stitchTest`.
import { generateStitches, type GenerateStitchesInput } from "../../../src/engine/generateStitches";
import {
  configureStitchPool,
  enqueueStitchRequest,
  requestSatinGridMinCellMm,
  requestTatamiFill,
} from "../../../src/engine/stitchPool";

const api = {
  /** Milliseconds from navigation start until the first worker answered. */
  async firstReadyMs(): Promise<number> {
    await requestSatinGridMinCellMm();
    return performance.now();
  },
  /** Restarts the pool with a given processor count (the pool keeps max(1, min(4, n − 1))). */
  setProcessors(n: number): void {
    configureStitchPool({ processorCount: n });
  },
  async generate(input: GenerateStitchesInput) {
    return generateStitches(input);
  },
  async generateMany(inputs: GenerateStitchesInput[]): Promise<{ ms: number; stitches: number }> {
    const t0 = performance.now();
    const out = await Promise.all(inputs.map((i) => generateStitches(i)));
    return { ms: performance.now() - t0, stitches: out.reduce((s, o) => s + o.stitchCount, 0) };
  },
  /** Milliseconds for `count` 60 × 40 mm tatami fills sent straight to the pool. */
  async tatamiOnly(count: number): Promise<number> {
    const t0 = performance.now();
    await Promise.all(
      Array.from({ length: count }, () =>
        requestTatamiFill(
          new Float64Array([0, 0, 60, 0, 60, 40, 0, 40]),
          new Float64Array(0),
          new Uint32Array(0),
          { angleDeg: -15, rowSpacingMm: 0.25 },
        ),
      ),
    );
    return performance.now() - t0;
  },
  /** Round trips of a request the engine answers at once: median and mean (the page's clock
   * is coarsened to 0.1 ms, so the mean over many trips is the finer figure). */
  async roundTripMs(count: number): Promise<{ median: number; mean: number }> {
    const times: number[] = [];
    const t0 = performance.now();
    for (let i = 0; i < count; i++) {
      const t = performance.now();
      await enqueueStitchRequest({ type: "satinGridMinCellMm" });
      times.push(performance.now() - t);
    }
    const mean = (performance.now() - t0) / count;
    times.sort((a, b) => a - b);
    return { median: times[Math.floor(times.length / 2)], mean };
  },
};

(window as unknown as { stitchTest: typeof api }).stitchTest = api;
