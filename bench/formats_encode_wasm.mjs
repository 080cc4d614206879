// The WebAssembly side of bench_formats_encode: encode a 1,000,000-stitch, 20-colour design to
// DST, PES v6 and JEF through the engine module and read each back, printing ms, stitches/s and
// MB/s. Run: ENGINE_DIR=build/wasm/apps/web node bench/formats_encode_wasm.mjs
import path from "node:path";
import { pathToFileURL } from "node:url";

const engineDir = process.env.ENGINE_DIR ?? path.resolve("build/wasm/apps/web");
const { createEngine } = await import(
  pathToFileURL(path.join(engineDir, "fennorbeck-engine.mjs")).href
);
const engine = await createEngine();

// The same seeded random walk as the native benchmark: steps up to ±3 mm in a 200 mm square.
function design(stitches, colours) {
  let s = 0x2545f4914f6cdd1dn;
  const mask = (1n << 64n) - 1n;
  let x = 0;
  let y = 0;
  const per = stitches / colours;
  const blocks = [];
  for (let c = 0; c < colours; c++) {
    const v = new Float64Array(3 * per);
    for (let i = 0; i < per; i++) {
      s ^= (s << 13n) & mask;
      s ^= s >> 7n;
      s ^= (s << 17n) & mask;
      x += (Number(s % 61n) - 30) / 10;
      y += (Number((s >> 16n) % 61n) - 30) / 10;
      if (x > 100 || x < -100) x *= 0.5;
      if (y > 100 || y < -100) y *= 0.5;
      v[3 * i] = x;
      v[3 * i + 1] = y;
      v[3 * i + 2] = 1;
    }
    const hex = [c * 12, 255 - c * 12, (c * 40) % 256]
      .map((n) => n.toString(16).padStart(2, "0"))
      .join("");
    blocks.push({ id: String(c), color: `#${hex}`, vertices: v, transform: [1, 0, 0, 1, 0, 0] });
  }
  return blocks;
}

function time(fn, runs = 5) {
  fn();
  const t0 = performance.now();
  let out;
  for (let i = 0; i < runs; i++) out = fn();
  return { ms: (performance.now() - t0) / runs, out };
}

const stitches = 1_000_000;
const blocks = design(stitches, 20);
for (const [format, ext] of [["dst", "dst"], ["pes_v6", "pes"], ["jef", "jef"]]) {
  const enc = time(() => engine.encode_pattern(blocks, format, {}));
  const bytes = enc.out;
  const dec = time(() => engine.read_embroidery_file(bytes, ext));
  const rate = (ms) => `${((stitches / ms) * 1000 / 1e6).toFixed(2)} M stitches/s`;
  const mbs = (ms) => `${((bytes.length / ms) * 1000 / 1e6).toFixed(1)} MB/s`;
  console.log(
    `wasm encode ${format}: ${enc.ms.toFixed(1)} ms, ${rate(enc.ms)}, ${mbs(enc.ms)}; ` +
      `read: ${dec.ms.toFixed(1)} ms, ${rate(dec.ms)}, ${mbs(dec.ms)}`,
  );
}
