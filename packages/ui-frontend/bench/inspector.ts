// Inspector figures: the widest-inscribed-circle test on a 2,000-vertex outline (run on every
// switch to satin) and the anchor point of a rotated 2,000-node curved shape, cold and cached.
import { performance } from "node:perf_hooks";
import type { Contour } from "../src/document";
import { vectorObject } from "../src/document/testFixtures";
import { objectAnchorPoint } from "../src/inspector/anchor";
import { inscribedDiameter, worldRings } from "../src/inspector/inscribedCircle";

const median = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

function timeRuns(fn: () => unknown, runs: number): number {
  const t: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    fn();
    t.push(performance.now() - t0);
  }
  return median(t);
}

export function benchInspector() {
  const N = 2000;
  // A wavy 12 mm blob: 2,000 straight vertices.
  const points = Array.from({ length: N }, (_, i) => {
    const a = (2 * Math.PI * i) / N;
    const r = 6 + 0.8 * Math.sin(7 * a);
    return { x: r * Math.cos(a), y: r * Math.sin(a) };
  });
  const outline: Contour = { id: "w", closed: true, points };
  const rings = worldRings([outline], [1, 0, 0, 1, 0, 0]);
  const circle = timeRuns(() => inscribedDiameter(rings), 21);
  const withFlatten = timeRuns(
    () => inscribedDiameter(worldRings([outline], [1, 0, 0, 1, 0, 0])),
    21,
  );

  const curved: Contour = {
    id: "c",
    closed: true,
    points: points.map((p, i) => ({
      ...p,
      handleOut: { x: p.x + 0.1, y: p.y + (i % 2 ? 0.1 : -0.1) },
    })),
  };
  let k = 0;
  const cold = timeRuns(() => {
    const o = vectorObject("o", { shape: { contours: [curved] }, rotationDeg: 17 + k++ });
    return objectAnchorPoint(o, "top-left");
  }, 21);
  const fixed = vectorObject("o", { shape: { contours: [curved] }, rotationDeg: 17 });
  objectAnchorPoint(fixed, "top-left");
  const cached = timeRuns(() => objectAnchorPoint(fixed, "bottom-right"), 201);
  return {
    name: "inspector",
    lines: [
      ["inscribed circle, 2,000 vertices", `${circle.toFixed(2)} ms (target ≤ 10 ms)`],
      ["  with flattening", `${withFlatten.toFixed(2)} ms`],
      ["anchor point, 2,000 curves, cold", `${cold.toFixed(2)} ms`],
      ["anchor point, cached", `${(cached * 1000).toFixed(1)} µs`],
    ] as [string, string][],
  };
}
