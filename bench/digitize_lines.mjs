// bench_digitize_lines's redwork workloads on the WebAssembly module under Node: the same texts
// (same xorshift), milliseconds per call as median of repeated runs. The module should stay
// within 3x of the native figures.
//   ENGINE_DIR=build/wasm/apps/web node bench/digitize_lines.mjs
import path from "node:path";
import { pathToFileURL } from "node:url";
import { performance } from "node:perf_hooks";

const engineDir = process.env.ENGINE_DIR ?? "build/wasm/apps/web";
const { createEngine } = await import(pathToFileURL(path.resolve(engineDir, "fennorbeck-engine.mjs")).href);
const engine = await createEngine();

let s = 2463534242;
const rnd = () => {
  s = (s ^ (s << 13)) >>> 0;
  s = (s ^ (s >>> 17)) >>> 0;
  s = (s ^ (s << 5)) >>> 0;
  return s / 4294967296;
};
const num = (v) => v.toFixed(4);

function crossingStrokes() {
  const parts = [];
  for (let i = 0; i < 1000; i++) {
    const x = rnd() * 86, y = rnd() * 86, c = rnd() * 100;
    const h = i % 2 === 0;
    const [x0, y0, x1, y1] = h ? [x, c, x + 14, c] : [c, y, c, y + 14];
    parts.push(`{"points":[[${num(x0)},${num(y0)}],[${num(x1)},${num(y1)}]]}`);
  }
  return `{"width":100,"height":100,"strokes":[${parts.join(",")}]}`;
}

function separateStrokes() {
  const parts = [];
  for (let i = 0; i < 3000; i++) {
    const x = (i % 50) * 6.2, y = Math.floor(i / 50) * 3.0;
    parts.push(`{"points":[[${num(x)},${num(y)}],[${num(x + 3.2)},${num(y)}]]}`);
  }
  return `{"width":310,"height":180,"strokes":[${parts.join(",")}]}`;
}

function time(name, input, params, runs = 7) {
  const t = [];
  let r;
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    r = engine.autodigitize_redwork_paths(input, params);
    t.push(performance.now() - t0);
  }
  t.sort((a, b) => a - b);
  console.log(`${name}: ${t[runs >> 1].toFixed(1)} ms (crossings ${r.stats.crossings}, paths ${r.stats.paths})`);
}

const crossing = crossingStrokes();
time("redwork 1000 strokes double", crossing, `{"passes":"double"}`);
time("redwork 1000 strokes single", crossing, `{"passes":"single"}`, 3);
time("redwork 3000 separate single", separateStrokes(), `{"passes":"single","width_mm":310}`);
