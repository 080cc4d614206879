// The boolean benchmarks of bench/geometry_booleans.cpp, run through the WebAssembly engine
// under Node (record decoding and encoding included, as the front end's workers pay them).
// Usage: ENGINE_DIR=build/wasm/apps/web node bench/geometry_booleans.mjs
import path from "node:path";
import { pathToFileURL } from "node:url";
import { time } from "./timing.mjs";

const engineDir = process.env.ENGINE_DIR ?? "build/wasm/apps/web";
const { createEngine } = await import(
  pathToFileURL(path.resolve(engineDir, "fennorbeck-engine.mjs")).href
);
const engine = await createEngine();

const shape = (pts) => ({
  contours: [
    { id: "c", closed: true, points: pts.map(([x, y]) => ({ x, y })) },
  ],
});

function smooth(cx, cy, phase) {
  const pts = [];
  for (let i = 0; i < 2000; i++) {
    const t = (2 * Math.PI * i) / 2000;
    const r =
      100 + 12 * Math.sin(7 * (t + phase)) + 5 * Math.cos(13 * (t + phase));
    pts.push([cx + r * Math.cos(t), cy + r * Math.sin(t)]);
  }
  return shape(pts);
}

function star(cx, cy) {
  const pts = [];
  for (let i = 0; i < 2000; i++) {
    const t = (2 * Math.PI * i) / 2000;
    const r = i % 2 ? 40 : 100;
    pts.push([cx + r * Math.cos(t), cy + r * Math.sin(t)]);
  }
  return shape(pts);
}

const circles = [];
for (let row = 0; row < 10; row++)
  for (let col = 0; col < 20; col++) {
    const pts = [];
    for (let k = 0; k < 64; k++) {
      const t = (2 * Math.PI * k) / 64;
      pts.push([7 * col + 10 * Math.cos(t), 7 * row + 10 * Math.sin(t)]);
    }
    circles.push(shape(pts));
  }


const a = smooth(0, 0, 0);
const b = smooth(60, 20, 0.4);
const s1 = star(0, 0);
const s2 = star(30, 10);
time("wasm boolean_op union smooth 2000", () =>
  engine.boolean_op(a, b, "union"),
);
time(
  "wasm boolean_op union dense stars",
  () => engine.boolean_op(s1, s2, "union"),
  3000,
);
time("wasm boolean_op_many 200 circles", () =>
  engine.boolean_op_many(circles, "union", 0),
);
