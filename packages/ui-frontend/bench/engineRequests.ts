// The main-thread work in front of every stitch request: the self-crossing test of an outline
// and the engine configs built from stitch settings.
import { performance } from "node:perf_hooks";
import type { Contour } from "../src/document/model";
import {
  buildRunningConfig,
  buildSatinConfig,
  buildTatamiConfig,
} from "../src/engine/requestBuilders";
import { contoursCrossThemselves } from "../src/geometry";
import type { FillParams } from "../src/stitch-settings/fillParams";

const EDGES = 100_000;
const OBJECTS = 10_000;

function median(times: number[]): number {
  const s = [...times].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

function timed(runs: number, f: () => unknown): number {
  f();
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    f();
    times.push(performance.now() - t0);
  }
  return median(times);
}

function ring(n: number, shape: (t: number) => [number, number]): Contour {
  return {
    id: "bench",
    closed: true,
    points: Array.from({ length: n }, (_, i) => {
      const [x, y] = shape((2 * Math.PI * (i + 0.5)) / n);
      return { x, y };
    }),
  };
}

const circle = ring(EDGES, (t) => [50 * Math.cos(t), 50 * Math.sin(t)]);
const eight = ring(EDGES, (t) => [50 * Math.sin(t), 50 * Math.sin(t) * Math.cos(t)]);

const settings: FillParams[] = Array.from({ length: OBJECTS }, (_, i) => {
  switch (i % 3) {
    case 0:
      return {
        fillType: "tatami",
        angle: i % 180,
        rowSpacing: 0.3,
        fillUnderlay: true,
        tatamiPattern: i % 2 ? "heart" : undefined,
      };
    case 1:
      return {
        fillType: "satin",
        satinPullCompensationPct: 15,
        contourUnderlay: true,
        satinColumnStitch: i % 2 ? "motif" : "satin",
      };
    default:
      return {
        fillType: "running",
        beanRepeats: 2,
        runHandStitch: true,
        entryPoint: { x: 0, y: 0 },
      };
  }
}) as FillParams[];

function buildAll(): number {
  let fields = 0;
  for (const p of settings) {
    const cfg =
      p.fillType === "tatami"
        ? buildTatamiConfig(p)
        : p.fillType === "satin"
          ? buildSatinConfig(p, false)
          : buildRunningConfig(p, 2.5);
    fields += Object.keys(cfg).length;
  }
  return fields;
}

export function benchEngineRequests(): { name: string; lines: [string, string][] } {
  return {
    name: `engine requests on the main thread (targets: <= 30 ms per ${EDGES}-edge crossing test, <= 30 ms for ${OBJECTS} configs)`,
    lines: [
      [
        `crossing test, ${EDGES}-edge circle`,
        `${timed(15, () => contoursCrossThemselves([circle])).toFixed(1)} ms (median of 15)`,
      ],
      [
        `crossing test, ${EDGES}-edge figure eight`,
        `${timed(15, () => contoursCrossThemselves([eight])).toFixed(1)} ms (median of 15)`,
      ],
      [`configs for ${OBJECTS} objects`, `${timed(15, buildAll).toFixed(1)} ms (median of 15)`],
    ],
  };
}
