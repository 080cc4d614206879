// The face index of DejaVu Sans and the tatami records of A-Z, a-z, 0-9 through the WebAssembly
// engine under Node, the module side of bench/lettering_satin.cpp.
// Target: at most 3 times the native figure (native target 15 ms for the face index).
// Usage: ENGINE_DIR=build/wasm/apps/web node bench/lettering_satin.mjs
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { time } from "./timing.mjs";

const engineDir = process.env.ENGINE_DIR ?? "build/wasm/apps/web";
const { createEngine } = await import(
  pathToFileURL(path.resolve(engineDir, "fennorbeck-engine.mjs")).href
);
const engine = await createEngine();
const font = fs.readFileSync(
  new URL("../fennorbeck-lettering/fuzz/corpus/font_layout/dejavu-sans.ttf", import.meta.url),
);

time("wasm lettering_face_index DejaVu Sans", () => engine.lettering_face_index(font, 0));

const index = JSON.parse(engine.lettering_face_index(font, 0));
const wanted = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const gids = [...wanted].map((ch) => index.glyphs.find((g) => g.chars?.includes(ch)).gid);
time("wasm lettering_digitize_glyph tatami x62", () => {
  for (const gid of gids) engine.lettering_digitize_glyph(font, 0, gid, "tatami", 0.75);
});

const satinMs = [];
for (const gid of gids) {
  const t0 = performance.now();
  engine.lettering_digitize_glyph(font, 0, gid, "satin", 0.75);
  satinMs.push(performance.now() - t0);
}
satinMs.sort((a, b) => a - b);
console.log(
  `wasm lettering_digitize_glyph satin x62: median ${satinMs[31].toFixed(1)} ms, slowest ${satinMs[61].toFixed(1)} ms`,
);

const star = [];
for (let i = 0; i < 10; i++) {
  const r = i % 2 ? 8 : 20;
  const a = Math.PI / 2 + (2 * Math.PI * i) / 10;
  star.push(r * Math.cos(a), r * Math.sin(a));
}
const letterE = [0, 0, 30, 0, 30, 6, 6, 6, 6, 17, 24, 17, 24, 23, 6, 23, 6, 34, 30, 34, 30, 40, 0, 40];
for (const [name, pts] of [["star", star], ["E", letterE]]) {
  const a = new Float64Array(pts);
  const t0 = performance.now();
  engine.shape_satin_columns(a, a, a, [], [], [], 0, [], NaN);
  const first = performance.now() - t0;
  time(`wasm shape_satin_columns ${name} cached repeat`, () =>
    engine.shape_satin_columns(a, a, a, [], [], [], 0, [], NaN),
  );
  console.log(`wasm shape_satin_columns ${name} first call: ${first.toFixed(1)} ms`);
}
