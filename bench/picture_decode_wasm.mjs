// The WebAssembly side of bench_picture_decode: small files that claim a 65,373 x 253 picture
// (from the committed fuzz corpus) must fail at once. Prints the median ms per decode_picture
// call and the error text. Run: ENGINE_DIR=build/wasm/apps/web node bench/picture_decode_wasm.mjs
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const engineDir = process.env.ENGINE_DIR ?? path.resolve("build/wasm/apps/web");
const { createEngine } = await import(
  pathToFileURL(path.join(engineDir, "fennorbeck-engine.mjs")).href
);
const engine = await createEngine();

const corpus = path.resolve("fennorbeck-stitch-engine/fuzz/corpus/decode_picture");
for (const name of ["truncated_scan_65373x253.jpg", "tiny_idat_65373x253.png"]) {
  const bytes = new Uint8Array(fs.readFileSync(path.join(corpus, name)));
  const times = [];
  let message = "decoded";
  for (let i = 0; i < 21; i++) {
    const start = performance.now();
    try {
      engine.decode_picture(bytes);
    } catch (error) {
      message = String(error);
    }
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  console.log(
    `${name} (${bytes.length} bytes): median ${times[10].toFixed(3)} ms, max ${times[20].toFixed(3)} ms: ${message}`,
  );
}
