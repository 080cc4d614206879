// The SVG import benchmark of bench/svg_import.cpp through the WebAssembly engine under Node
// (byte copy and record building included, as the front end's workers pay them).
// Usage: ENGINE_DIR=build/wasm/apps/web node bench/svg_import.mjs
import path from "node:path";
import { pathToFileURL } from "node:url";

const engineDir = process.env.ENGINE_DIR ?? "build/wasm/apps/web";
const { createEngine } = await import(
  pathToFileURL(path.resolve(engineDir, "fennorbeck-engine.mjs")).href
);
const engine = await createEngine();

// The same documents as the native benchmark: 5,000 blobs of 8 cubics on a 20 px grid, radius
// 12.5 px, so each overlaps its right and lower neighbours; filled, or stroked 3 px wide.
function blobDocument(stroked) {
  const cols = 100, rows = 50, segments = 8, spacing = 20, radius = 12.5;
  const hex = (v) => v.toString(16).padStart(2, "0");
  let out = '<svg xmlns="http://www.w3.org/2000/svg" width="2000" height="1000">\n';
  for (let row = 0; row < rows; row++)
    for (let col = 0; col < cols; col++) {
      const i = row * cols + col;
      const cx = 10 + col * spacing, cy = 10 + row * spacing;
      const colour = `#${hex((i * 37) % 256)}${hex((i * 91) % 256)}${hex((i * 53) % 256)}`;
      out += stroked
        ? `<path fill="none" stroke="${colour}" stroke-width="3" stroke-linejoin="round" d="`
        : `<path fill="${colour}" d="`;
      let px = 0, py = 0, tx = 0, ty = 0;
      for (let k = 0; k <= segments; k++) {
        const t = (2 * Math.PI * (k % segments)) / segments;
        const r = radius * (1 + 0.08 * Math.sin(3 * t + i));
        const x = cx + r * Math.cos(t), y = cy + r * Math.sin(t);
        const h = ((r * 4) / 3) * Math.tan(Math.PI / (2 * segments));
        const dx = -Math.sin(t) * h, dy = Math.cos(t) * h;
        out += k === 0
          ? `M${x.toFixed(2)} ${y.toFixed(2)}`
          : `C${(px + tx).toFixed(2)} ${(py + ty).toFixed(2)} ${(x - dx).toFixed(2)} ${(y - dy).toFixed(2)} ${x.toFixed(2)} ${y.toFixed(2)}`;
        px = x; py = y; tx = dx; ty = dy;
      }
      out += 'Z"/>\n';
    }
  return new TextEncoder().encode(out + "</svg>\n");
}

function time(label, fn, runs) {
  fn();
  const samples = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    fn();
    samples.push(performance.now() - t0);
  }
  samples.sort((a, b) => a - b);
  console.log(`${label}: median ${samples[runs >> 1].toFixed(1)} ms, min ${samples[0].toFixed(1)} ms`);
}

const bytes = blobDocument(false);
const stroked = blobDocument(true);
console.log(`document: ${(bytes.length / 1e6).toFixed(2)} MB`);
time("parse_svg_bytes, 5,000 blobs", () => engine.parse_svg_bytes(bytes, false), 9);
time("parse_svg_bytes, 5,000 blobs, resolveOverlaps", () => engine.parse_svg_bytes(bytes, true), 5);
time("parse_svg_bytes, 5,000 stroked blobs", () => engine.parse_svg_bytes(stroked, false), 5);
