// The tatami reference shapes through the WebAssembly module: milliseconds per fill and
// stitches per millisecond, to set beside bench_generators_tatami (native).
// Run: ENGINE_DIR=build/wasm/apps/web node bench/generators_tatami.mjs
import path from "node:path";
import { pathToFileURL } from "node:url";

const dir = process.env.ENGINE_DIR ?? "build/wasm/apps/web";
const { createEngine } = await import(
  pathToFileURL(path.resolve(dir, "fennorbeck-engine.mjs")).href
);
const engine = await createEngine();

function circle(cx, cy, r, n, cw) {
  const out = [];
  for (let k = 0; k < n; k++) {
    const a = ((2 * Math.PI * k) / n) * (cw ? -1 : 1);
    out.push(cx + r * Math.cos(a), cy + r * Math.sin(a));
  }
  return out;
}

const holes = [];
const lengths = [];
for (let k = 0; k < 10; k++) {
  holes.push(...circle(15 + (k % 5) * 17.5, 30 + Math.floor(k / 5) * 40, 5, 48, true));
  lengths.push(48);
}
const traced = [];
for (let i = 0; i < 2000; i++) {
  const t = (2 * Math.PI * i) / 2000;
  const r = 85 + 8 * Math.sin(7 * t) + 4 * Math.cos(13 * t) + 2 * Math.sin(31 * t);
  traced.push(100 + r * Math.cos(t), 100 + r * Math.sin(t));
}

// Ten holes in the traced outline, for underpath travel between an entry and an exit.
const tracedHoles = [];
const tracedLengths = [];
for (let k = 0; k < 10; k++) {
  tracedHoles.push(...circle(50 + (k % 5) * 25, 80 + Math.floor(k / 5) * 40, 6, 48, true));
  tracedLengths.push(48);
}

const cases = [
  ["SquareTenHoles", [0, 0, 100, 0, 100, 100, 0, 100], holes, lengths,
   { angleDeg: 30, rowSpacingMm: 0.4, maxStitchLengthMm: 4 }],
  ["TracedOutline2000", traced, [], [], { angleDeg: 0, rowSpacingMm: 0.25, maxStitchLengthMm: 4 }],
  ["TracedOutlineUnderpathTravel", traced, tracedHoles, tracedLengths,
   { angleDeg: 20, rowSpacingMm: 0.4, maxStitchLengthMm: 4, underpath: true,
     underlayUnderpath: true, entryPoint: [30, 100], exitPoint: [170, 100] }],
];

for (const [name, ext, h, l, cfg] of cases) {
  let v = engine.generate_tatami_fill(ext, h, l, cfg);  // warm-up
  const runs = 20;
  const t0 = performance.now();
  for (let i = 0; i < runs; i++) v = engine.generate_tatami_fill(ext, h, l, cfg);
  const ms = (performance.now() - t0) / runs;
  const stitches = v.length / 3;
  console.log(`${name}: ${ms.toFixed(2)} ms, ${stitches} stitches, ${(stitches / ms).toFixed(0)} stitches/ms`);
}
