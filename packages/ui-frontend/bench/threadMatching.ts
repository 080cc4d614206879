// Thread matching over the shipped charts: the nearest threads to one colour among every
// thread, an injective 64-colour palette mapped onto every chart, and reduce_colors down to
// 10 colours on a 300-colour design. Reads the charts copied into public/threads.
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { performance } from "node:perf_hooks";
import { fileURLToPath } from "node:url";
import { DocumentStore } from "../src/document/store";
import { designOf, stitchBlock } from "../src/document/testFixtures";
import { assignColors, nearestColors } from "../src/palette/matching/assign";
import { reduceColorsTool } from "../src/palette/matching/tools";
import type { ThreadChart } from "../src/palette/threads/catalog";

const here = path.dirname(fileURLToPath(import.meta.url));
const threadsDir = path.resolve(here, "../public/threads");

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (v: number) => `${v.toFixed(2)} ms`;

function time(runs: number, f: () => void): number {
  const out: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    f();
    out.push(performance.now() - t0);
  }
  return median(out);
}

function hex(i: number): string {
  return `#${((i * 2654435761) >>> 8).toString(16).padStart(6, "0").slice(-6)}`;
}

export async function benchThreadMatching(): Promise<{ name: string; lines: [string, string][] }> {
  const charts: ThreadChart[] = readdirSync(threadsDir)
    .filter((f) => f.endsWith(".json") && f !== "_index.json")
    .map((f) => JSON.parse(readFileSync(path.join(threadsDir, f), "utf8")));
  const threads = charts.flatMap((c) => c.colors);
  const palette = Array.from({ length: 64 }, (_, i) => hex(i + 1));

  nearestColors("#336699", threads, 10);
  const nearest = time(50, () => nearestColors(hex(7), threads, 10));
  const nearestCold = time(5, () =>
    nearestColors(
      hex(performance.now() | 0),
      threads.map((t) => ({ hex: t.hex.toUpperCase() })),
      10,
    ),
  );
  const injective = time(5, () => {
    for (const c of charts)
      if (c.colors.length >= 64)
        assignColors(
          palette,
          c.colors.map((t) => t.hex),
          { injective: true },
        );
  });

  const blocks = Array.from({ length: 300 }, (_, i) =>
    stitchBlock(`b${i}`, new Array(30).fill(0), { color: hex(i + 100) }),
  );
  const reduceRuns: number[] = [];
  for (let r = 0; r < 5; r++) {
    const store = new DocumentStore({ genesis: designOf({ blocks }) });
    const ctx = {
      store,
      regen: { ensureGenerated: async () => {} },
      signal: new AbortController().signal,
      assets: { fetchPublic: async () => ({ ok: false, status: 404, json: async () => null }) },
      reorderObjects: () => ({ updated: [] }),
    };
    const t0 = performance.now();
    await reduceColorsTool.run(ctx, { maxColors: 10 });
    reduceRuns.push(performance.now() - t0);
  }

  return {
    name: "thread matching",
    lines: [
      [`nearestColors over ${threads.length} threads`, `${ms(nearest)} (target 5 ms)`],
      ["  same, colours not yet converted", ms(nearestCold)],
      [`injective 64 colours onto every chart`, `${ms(injective)} (target 150 ms)`],
      ["reduce_colors maxColors 10, 300 colours", `${ms(median(reduceRuns))} (target 300 ms)`],
    ],
  };
}
