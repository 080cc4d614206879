// bench_digitize_lines's workloads on the WebAssembly module under Node: the same inputs (same
// xorshift), milliseconds per call as median of repeated runs. The module should stay within
// 3x of the native figures. The band's satin check needs a satin reader, which the module does
// not take, so the band is timed as decided without it.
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

const rect = (x0, y0, x1, y1) => [[x0, y0], [x1, y0], [x1, y1], [x0, y1]];
const circle = (r, n) =>
  Array.from({ length: n }, (_, k) => [r * Math.cos((2 * Math.PI * k) / n), r * Math.sin((2 * Math.PI * k) / n)]);

function timeCall(name, fn, runs = 7) {
  const t = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    fn();
    t.push(performance.now() - t0);
  }
  t.sort((a, b) => a - b);
  console.log(`${name}: ${t[runs >> 1].toFixed(1)} ms`);
}

timeCall("stitch types 4 x 40 band", () =>
  engine.autodigitize_stitch_types(JSON.stringify([[rect(0, 0, 40, 4)]]), "{}"));
timeCall("stitch types 2-megapixel disc", () =>
  engine.autodigitize_stitch_types(JSON.stringify([[circle(88.3, 720)]]), "{}"), 5);
timeCall("stitch types 2-megapixel ring", () =>
  engine.autodigitize_stitch_types(JSON.stringify([[circle(88.3, 720), circle(82.3, 720)]]), "{}"), 5);

// The grid of 3 mm lines, united by the module's own boolean; decided as linework, so the
// figure includes the raster measures as well as the stroke extraction.
const square = (x0, y0, x1, y1) => ({
  contours: [{ id: "b", closed: true, points: rect(x0, y0, x1, y1).map(([x, y]) => ({ x, y })) }],
});
const bars = [];
for (let i = 0; i < 5; i++) bars.push(square(0, 10 + i * 20 - 1.5, 100, 10 + i * 20 + 1.5));
for (let i = 0; i < 4; i++) bars.push(square(12.5 + i * 25 - 1.5, 0, 12.5 + i * 25 + 1.5, 100));
const grid = engine.boolean_op_many(bars, "union", 0).map((p) =>
  p.contours.map((c) => c.points.map((q) => [q.x, q.y])));
timeCall("line strokes 100 mm grid (as linework)", () =>
  engine.autodigitize_stitch_types(JSON.stringify(grid), "{}"));

const outline = {
  contours: [{ id: "c", closed: true, points: circle(40, 2000).map(([x, y]) => ({ x, y })) }],
};
const neighbours = Array.from({ length: 20 }, (_, k) => {
  const cx = 45 * Math.cos((2 * Math.PI * k) / 20), cy = 45 * Math.sin((2 * Math.PI * k) / 20);
  return square(cx - 5.5, cy - 5.5, cx + 5.5, cy + 5.5);
});
timeCall("grow 2000-vertex outline into 20", () => engine.grow_shape_into(outline, neighbours, 1.0, 0.4, 0.1));
