// The workloads of bench_density and bench_machine_files_vp3_u01_xxx on the WebAssembly module
// under Node: analyze_density of a 300,000-stitch design over 200 × 200 mm (defaults, maps
// drawn), and VP3, U01 and XXX encodes of a 1,000,000-stitch, 20-colour design. Prints
// milliseconds per call; compare with the native figures (the module should stay within 3x).
//   ENGINE_DIR=build/wasm/apps/web node bench/density_wasm.mjs
import path from "node:path";
import { pathToFileURL } from "node:url";

const engineDir = process.env.ENGINE_DIR ?? "build/wasm/apps/web";
const { createEngine } = await import(
  pathToFileURL(path.resolve(engineDir, "fennorbeck-engine.mjs")).href
);
const engine = await createEngine();

// The native benchmarks' seeded xorshift walks, step by step the same.
function walk(stitches, colours, seed, span, colour) {
  const mask = (1n << 64n) - 1n;
  let s = seed;
  let x = 0;
  let y = 0;
  const per = Math.floor(stitches / colours);
  const blocks = [];
  for (let c = 0; c < colours; c++) {
    const v = new Float64Array(3 * per);
    for (let i = 0; i < per; i++) {
      s ^= (s << 13n) & mask;
      s ^= s >> 7n;
      s ^= (s << 17n) & mask;
      x += (Number(s % BigInt(2 * span + 1)) - span) / 10;
      y += (Number((s >> 16n) % BigInt(2 * span + 1)) - span) / 10;
      if (x > 100 || x < -100) x *= 0.5;
      if (y > 100 || y < -100) y *= 0.5;
      v[3 * i] = x;
      v[3 * i + 1] = y;
      v[3 * i + 2] = 1;
    }
    blocks.push({
      id: `object-${c}`,
      color: colour(c),
      vertices: v,
      transform: [1, 0, 0, 1, 0, 0],
    });
  }
  return blocks;
}

const hex = (r, g, b) =>
  "#" + [r, g, b].map((v) => (v & 255).toString(16).padStart(2, "0")).join("");

function measure(name, fn, minMs = 3000) {
  fn();
  let calls = 0;
  const start = performance.now();
  while (performance.now() - start < minMs) {
    fn();
    calls++;
  }
  console.log(
    `${name.padEnd(28)} ${((performance.now() - start) / calls).toFixed(1)} ms`,
  );
}

const density = walk(300000, 10, 0x9e3779b97f4a7c15n, 40, (c) =>
  hex(c * 20, 200 - c * 20, 90),
);
measure("AnalyzeDensity300k", () => engine.analyze_density(density, {}));
measure("AnalyzeDensity300kNoMaps", () =>
  engine.analyze_density(density, { maps: false }),
);

const large = walk(1000000, 20, 0x2545f4914f6cdd1dn, 30, (c) =>
  hex(c * 12, 255 - c * 12, (c * 40) % 256),
);
for (const format of ["vp3", "u01", "xxx"]) {
  measure(`Encode1M_${format}`, () => engine.encode_pattern(large, format, {}));
}
