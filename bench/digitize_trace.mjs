// The workloads of bench_digitize_trace on the WebAssembly module under Node: the 600 x 400
// logo at the defaults, as colour layers and again with another final size (cache hit), a
// 2000 x 2000 photo at 16 colours (also as colour layers), a 1000 x 1000 mask, photo stitch
// of an 800 x 600 photo at the defaults, its reconnect, and photo stitch at the largest
// settings. Prints milliseconds per call; compare with the native figures (the module should
// stay within 3x).
//   ENGINE_DIR=build/wasm/apps/web node bench/digitize_trace.mjs
import path from "node:path";
import { pathToFileURL } from "node:url";

const engineDir = process.env.ENGINE_DIR ?? "build/wasm/apps/web";
const { createEngine } = await import(
  pathToFileURL(path.resolve(engineDir, "fennorbeck-engine.mjs")).href
);
const engine = await createEngine();

function photo(w, h, channels) {
  const out = new Uint8Array(w * h * channels);
  const clamp = (v) => Math.min(255, Math.max(0, Math.round(v)));
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      const u = x / w,
        v = y / h;
      const i = (y * w + x) * channels;
      out[i] = clamp(128 + 100 * Math.sin(u * 9.1 + 1.3) * Math.cos(v * 7.3));
      out[i + 1] = clamp(128 + 90 * Math.sin(u * 4.7 - v * 6.1) + 20 * Math.sin(x * 0.31));
      out[i + 2] = clamp(128 + 110 * Math.cos(u * 3.3 + v * 11.7) * Math.sin(y * 0.05));
      if (channels === 4) out[i + 3] = 255;
    }
  return out;
}

// The tests' logo: red disc, blue rounded rectangle with a round hole, black ring, 50 specks.
function logo() {
  const w = 600,
    h = 400,
    rgba = new Uint8Array(w * h * 4).fill(255);
  const inDisc = (x, y) => Math.hypot(x - 130, y - 130) <= 80;
  const inRing = (x, y) => Math.abs(Math.hypot(x - 130, y - 300) - 60) <= 3;
  const inRect = (x, y) => {
    const qx = Math.max(330 - x, x - 530, 0),
      qy = Math.max(90 - y, y - 310, 0);
    return x >= 300 && x <= 560 && y >= 60 && y <= 340 && Math.hypot(qx, qy) <= 30 &&
      Math.hypot(x - 430, y - 200) > 55;
  };
  const paint = (inside, c) => {
    for (let y = 0; y < h; y++)
      for (let x = 0; x < w; x++) {
        let hits = 0;
        for (let sy = 0; sy < 4; sy++)
          for (let sx = 0; sx < 4; sx++) hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
        if (!hits) continue;
        const a = hits / 16,
          i = (y * w + x) * 4;
        for (let k = 0; k < 3; k++) rgba[i + k] = Math.round(rgba[i + k] * (1 - a) + c[k] * a);
      }
  };
  paint(inDisc, [220, 30, 30]);
  paint(inRect, [30, 60, 200]);
  paint(inRing, [0, 0, 0]);
  for (let k = 0; k < 50; k++) {
    const x = 20 + ((k * 37) % 560),
      y = 370 + (k % 3) * 8;
    rgba.set([40, 40, 40], (y * w + x) * 4);
  }
  return rgba;
}

function time(label, fn, runs = 3) {
  const ms = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    fn(i);
    ms.push(performance.now() - t);
  }
  ms.sort((a, b) => a - b);
  console.log(`${label}: ${ms[Math.floor(ms.length / 2)].toFixed(1)} ms (median of ${runs})`);
}

const logoRgba = logo();
time("trace logo, defaults", (i) =>
  engine.autodigitize_trace_image_to_svg(logoRgba, 600, 400, `{"seed": ${i + 1}}`));
time("trace logo as colour layers", () =>
  engine.autodigitize_trace_image_to_svg(logoRgba, 600, 400, '{"shared_borders": false}'));
engine.autodigitize_trace_image_to_svg(logoRgba, 600, 400, "{}");
time("trace logo, another final size", (i) =>
  engine.autodigitize_trace_image_to_svg(logoRgba, 600, 400, `{"final_size_mm": [${61 + i}, 40]}`));
const big = photo(2000, 2000, 4);
time("trace 2000 x 2000 photo, 16 colours", (i) =>
  engine.autodigitize_trace_image_to_svg(big, 2000, 2000, `{"n_colors": 16, "seed": ${i + 1}}`), 1);
time("trace 2000 x 2000 photo, 16 colours as layers", () =>
  engine.autodigitize_trace_image_to_svg(
    big, 2000, 2000, '{"n_colors": 16, "shared_borders": false, "min_region_mm2": 0}'), 1);
const mask = new Uint8Array(1000 * 1000);
for (let y = 0; y < 1000; y++)
  for (let x = 0; x < 1000; x++) {
    const r = Math.hypot(x - 500, y - 500);
    mask[y * 1000 + x] = (r < 420 && r > 150) || (Math.abs(x - 500) < 40 && y > 100) ? 1 : 0;
  }
time("trace 1000 x 1000 mask", () => engine.autodigitize_trace_mask(mask, 1000, 1000, "{}"));
const rgb = photo(800, 600, 3);
let plan;
time("photo stitch 800 x 600, defaults", () => {
  plan = engine.autodigitize_photostitch_plan(rgb, 800, 600, "{}");
});
time("photo stitch reconnect", () =>
  engine.autodigitize_photostitch_reconnect(plan.plan_json, '{"connector": "Wavy"}'));
const largest = photo(2048, 1536, 3);
time("photo stitch, largest settings", () =>
  engine.autodigitize_photostitch_plan(largest, 2048, 1536,
    '{"size_mm": 300, "budget": {"Density": 20}, "min_stitch_mm": 0.1, "iterations": 40}'), 1);
