// The fill-family and grid workloads of bench_generators_fills through the WebAssembly module:
// milliseconds per call, to set beside the native figures.
// Run: ENGINE_DIR=build/wasm/apps/web node bench/generators_fills.mjs
import path from "node:path";
import { pathToFileURL } from "node:url";

const dir = process.env.ENGINE_DIR ?? "build/wasm/apps/web";
const { instantiateEngineModule, bindExport } = await import(
  pathToFileURL(path.resolve(dir, "fennorbeck-engine.mjs")).href
);
const raw = await instantiateEngineModule();
const fill = bindExport(raw, "generate_fill_stitch", [
  "f64",
  "f64",
  "u32",
  "any",
]);
const cross = bindExport(raw, "cross_stitch_from_grid", [
  "u32",
  "uint",
  "uint",
  "u8",
  "any",
]);
const satin = bindExport(raw, "satin_grid", [
  "u32",
  "uint",
  "uint",
  "u8",
  "any",
]);

function circle(cx, cy, r, n) {
  const out = [];
  for (let k = 0; k < n; k++) {
    const a = (-2 * Math.PI * k) / n;
    out.push(cx + r * Math.cos(a), cy + r * Math.sin(a));
  }
  return out;
}
// Millimetres: the same outline and holes as the native benchmark.
const traced = [];
for (let i = 0; i < 2000; i++) {
  const a = (2 * Math.PI * i) / 2000;
  const r = 100 + 6 * Math.sin(7 * a) + 2.5 * Math.cos(23 * a);
  traced.push(r * Math.cos(a), r * Math.sin(a));
}
const holes = [...circle(30, 0, 12, 64), ...circle(-35, 20, 8, 48)];
const lengths = [64, 48];

function time(name, fn, runs = 3) {
  fn();
  const t0 = performance.now();
  for (let i = 0; i < runs; i++) fn();
  console.log(`${name}: ${((performance.now() - t0) / runs).toFixed(1)} ms`);
}

for (const kind of ["offset", "maze", "stipple", "spiral"]) {
  time(`${kind} traced 200 mm`, () =>
    fill(traced, holes, lengths, { kind, spacingMm: 2, loopSpacingMm: 2 }),
  );
}

// Ordered dithering of a 12-colour gradient, 2 % empty cells (as the native benchmark).
const bayer = [
  [0, 8, 2, 10],
  [12, 4, 14, 6],
  [3, 11, 1, 9],
  [15, 7, 13, 5],
];
const n = 300;
const cells = new Uint32Array(n * n);
let s = 0x243f6a8885a308d3n;
const mask = (1n << 64n) - 1n;
for (let r = 0; r < n; r++)
  for (let c = 0; c < n; c++) {
    const v =
      11 * (0.5 + 0.25 * Math.sin(r * 0.02) + 0.25 * Math.cos(c * 0.015));
    const base = Math.floor(v);
    const up = (v - base) * 16 > bayer[r % 4][c % 4];
    s ^= (s << 13n) & mask;
    s ^= s >> 7n;
    s ^= (s << 17n) & mask;
    cells[r * n + c] =
      s % 50n === 0n ? 0xffffffff : Math.min(11, base + (up ? 1 : 0));
  }
const palette = [];
for (let k = 0; k < 12; k++) palette.push(k * 20, 255 - k * 20, 128);
time("cross stitch 300 x 300, 12 colours", () =>
  cross(cells, n, n, palette, 2),
);
time("satin grid 300 x 300, 12 colours", () =>
  satin(cells, n, n, palette, { cellSizeMm: 2 }),
);
