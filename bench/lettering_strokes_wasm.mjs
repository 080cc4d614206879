// The stroke analysis through the engine module's test hook under Node, on the recorded block
// letters and the 2,000-point comb of bench/lettering_strokes.cpp (BM_BlockLetters and
// BM_Comb2000 there give the native figures).
// Usage: ENGINE_DIR=build/wasm/apps/web node bench/lettering_strokes_wasm.mjs
import { readFileSync } from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { time } from "./timing.mjs";

const engineDir = process.env.ENGINE_DIR ?? "build/wasm/apps/web";
const { instantiateEngineModule, bindExport } = await import(
  pathToFileURL(path.resolve(engineDir, "fennorbeck-engine.mjs")).href
);
const raw = await instantiateEngineModule();
const strokes = bindExport(raw, "__glyph_outline_to_strokes", ["any"]);

const letters = JSON.parse(
  readFileSync(new URL("../fennorbeck-lettering/tests/strokestyle/data/block_letters.json", import.meta.url)),
);
time("block letters (each of T H X O)", () => {
  for (const c of letters) strokes(c.rings);
}, 2000);

// The same comb as the native benchmark: 40 teeth on a 150-wide spine, ~2,000 points.
function comb() {
  const r = [[0, 0], [150, 0]];
  const pitch = 150 / 40;
  for (let k = 39; k >= 0; k--) {
    const x = k * pitch;
    r.push([x + pitch, 150], [x + pitch * 0.5, 150], [x + pitch * 0.5, 30], [x, 30]);
  }
  r[r.length - 1] = [0, 150];
  let len = 0;
  for (let i = 0; i < r.length; i++) {
    const [ax, ay] = r[i];
    const [bx, by] = r[(i + 1) % r.length];
    len += Math.hypot(bx - ax, by - ay);
  }
  // Uniform resampling along the closed outline.
  const step = len / 2000;
  const out = [];
  let carry = 0;
  for (let i = 0; i < r.length; i++) {
    const [ax, ay] = r[i];
    const [bx, by] = r[(i + 1) % r.length];
    const seg = Math.hypot(bx - ax, by - ay);
    let t = carry;
    while (t < seg) {
      out.push([ax + ((bx - ax) * t) / seg, ay + ((by - ay) * t) / seg]);
      t += step;
    }
    carry = t - seg;
  }
  return [out];
}
const combRings = comb();
time(`comb (${combRings[0].length} points)`, () => strokes(combRings), 3000);
