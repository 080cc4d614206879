// lettering_layout of 1,000 characters of DejaVu Sans through the WebAssembly engine under Node
// (bytes copied in, result records built), the module side of bench/lettering.cpp.
// Target: at most 3 times the native figure (native target 15 ms).
// Usage: ENGINE_DIR=build/wasm/apps/web node bench/lettering.mjs
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const engineDir = process.env.ENGINE_DIR ?? "build/wasm/apps/web";
const { createEngine } = await import(
  pathToFileURL(path.resolve(engineDir, "fennorbeck-engine.mjs")).href
);
const engine = await createEngine();
const font = fs.readFileSync(
  new URL("../fennorbeck-lettering/fuzz/corpus/font_layout/dejavu-sans.ttf", import.meta.url),
);

let text = "";
while (text.length < 1000) text += "The quick brown fox jumps over the lazy dog. ";
text = text.slice(0, 1000);

function time(name, fn, minMs = 2000) {
  fn(); // warm up
  const samples = [];
  const start = performance.now();
  do {
    const t = performance.now();
    fn();
    samples.push(performance.now() - t);
  } while (performance.now() - start < minMs);
  samples.sort((a, b) => a - b);
  const median = samples[Math.floor(samples.length / 2)];
  console.log(`${name.padEnd(40)} median ${median.toFixed(2)} ms, min ${samples[0].toFixed(2)} ms  (${samples.length} runs)`);
}

time("wasm lettering_layout 1000 characters", () =>
  engine.lettering_layout(font, 0, text, 10, 0, null, "left"),
);
