// The run-sheet summary of a 1,000,000-stitch design in 20 colours with a trim between blocks:
// colour steps, totals and the convex hull. Prints the median of 9 runs.
import { performance } from "node:perf_hooks";

import { createEmptyDesign } from "../src/document/model";
import { type SewBlock, summarizeRunSheet } from "../src/pictures/runSheet";

export function benchRunSheet(): { name: string; lines: [string, string][] } {
  const blocks: SewBlock[] = [];
  let seed = 12345;
  const rand = () => (seed = (seed * 1103515245 + 12345) >>> 0) / 4294967296;
  for (let c = 0; c < 20; c++) {
    const v = new Float64Array(3 * 50_000);
    for (let i = 0; i < 50_000; i++) {
      v[3 * i] = rand() * 200;
      v[3 * i + 1] = rand() * 200;
      v[3 * i + 2] = i === 49_999 ? 2 : 1;
    }
    blocks.push({
      id: `b${c}`,
      vertices: v,
      transform: [1, 0, 0, 1, 0, 0],
      color: `#${(c * 611).toString(16).padStart(6, "0")}`,
    });
  }
  const state = createEmptyDesign("bench");
  const times: number[] = [];
  for (let r = 0; r < 9; r++) {
    const t0 = performance.now();
    summarizeRunSheet(blocks, state, null);
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return {
    name: "run sheet",
    lines: [["summarizeRunSheet 1,000,000 stitches", `${times[4]!.toFixed(1)} ms`]],
  };
}
