// The benchmarks of bench/geometry_cuts.cpp that have exports, run through the WebAssembly
// engine under Node (record decoding and result building included).
// Usage: ENGINE_DIR=build/wasm/apps/web node bench/geometry_cuts.mjs
import path from "node:path";
import { pathToFileURL } from "node:url";
import { time as timeWith } from "./timing.mjs";

const engineDir = process.env.ENGINE_DIR ?? "build/wasm/apps/web";
const { createEngine } = await import(
  pathToFileURL(path.resolve(engineDir, "fennorbeck-engine.mjs")).href
);
const engine = await createEngine();
const time = (name, fn, minMs) => timeWith(name, fn, minMs, 40);


function wavy(n, radius) {
  const pts = [];
  for (let i = 0; i < n; i++) {
    const t = (2 * Math.PI * i) / n;
    const r = radius * (1 + 0.12 * Math.sin(7 * t) + 0.05 * Math.cos(13 * t));
    pts.push([r * Math.cos(t), r * Math.sin(t)]);
  }
  return pts;
}

const outline = wavy(2000, 100);
const shape = {
  contours: [
    {
      id: "c",
      closed: true,
      points: outline.map(([x, y]) => ({ x, y, nodeType: "corner" })),
    },
  ],
};
const cut = [];
for (let i = 0; i < 50; i++)
  cut.push({ x: -130 + (260 * i) / 49, y: i % 2 ? 15 : -15 });
time("wasm slice 2000-vertex outline, 50-point cut", () =>
  engine.slice_shape_even_odd(shape, cut),
);

const exterior = new Float64Array(outline.flat());
const holes = [];
const lengths = [];
for (let h = 0; h < 20; h++) {
  const cx = -60 + 30 * (h % 5);
  const cy = -45 + 30 * Math.floor(h / 5);
  for (let k = 0; k < 16; k++) {
    const t = (-2 * Math.PI * k) / 16;
    holes.push(cx + 8 * Math.cos(t), cy + 8 * Math.sin(t));
  }
  lengths.push(16);
}
const holesFlat = new Float64Array(holes);
const holeLengths = new Uint32Array(lengths);
time("wasm triangulate 2000 vertices, 20 holes", () =>
  engine.triangulate_region(exterior, holesFlat, holeLengths),
);

const blocks = [];
for (let b = 0; b < 500; b++) {
  const v = new Float64Array(6000);
  for (let k = 0; k < 2000; k++) {
    v[3 * k] = k * 0.1 - (b % 7);
    v[3 * k + 1] = b * 0.3 + (k % 2);
    v[3 * k + 2] = 1;
  }
  blocks.push({
    id: `b${b}`,
    color: b % 50 < 40 ? "#ff0000" : "#0000ff",
    vertices: v,
    transform: [1, 0, 0, 1, b % 7, 0.5],
  });
}
time(
  "wasm sync_all_vertices 500 blocks, 1M stitches",
  () => engine.sync_all_vertices(blocks, 500, 0.5, {}),
  3000,
);
