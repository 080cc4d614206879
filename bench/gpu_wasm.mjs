// The GPU module under Node: upload_block of 100,000 stitches (capsules and realistic quads)
// and the plan of a 2,000-block frame, as bench_gpu does natively. Prints milliseconds per call.
//   GPU_DIR=build/wasm/fennorbeck-gpu node bench/gpu_wasm.mjs
import { readFile } from "node:fs/promises";
import path from "node:path";
import { pathToFileURL } from "node:url";

const dir = process.env.GPU_DIR ?? "build/wasm/fennorbeck-gpu";
const { default: createGpuModule } = await import(pathToFileURL(path.resolve(dir, "gpu.js")).href);
const gpu = await createGpuModule({ wasmBinary: await readFile(path.resolve(dir, "gpu.wasm")) });

function zigzag(n, shift) {
  const v = new Float32Array(3 * n);
  for (let i = 0; i < n; i++) {
    v[3 * i] = (i % 200) * 0.5 + shift;
    v[3 * i + 1] = Math.floor(i / 200) * 0.4 + (i % 2) * 0.2;
    v[3 * i + 2] = 1;
  }
  return v;
}

function median(fn, runs) {
  const t = [];
  for (let i = 0; i < runs; i++) {
    const s = performance.now();
    fn(i);
    t.push(performance.now() - s);
  }
  t.sort((a, b) => a - b);
  return t[Math.floor(t.length / 2)];
}

for (const realistic of [false, true]) {
  const core = new gpu.GpuCore(1280, 800, 4, 1);
  const verts = [zigzag(100000, 0), zigzag(100000, 0.001)];
  const ms = median((i) => core.upload_block(1, verts[i % 2], 1, 0, 0, 1, 0, 0, 100, 200, 0, realistic, 0.2), 30);
  console.log(`upload_block 100,000 stitches${realistic ? " realistic" : ""}: ${ms.toFixed(2)} ms`);
  core.delete();
}

const core = new gpu.GpuCore(1280, 800, 4, 1);
for (let b = 0; b < 2000; b++) {
  core.upload_block(b, zigzag(50, b % 40), 1, 0, 0, 1, b % 40, 0, (b % 40) + 25, 0.6, 0, false, 0.2);
}
const params = new Float32Array(33);
params[2] = 10;
params[21] = 2;
core.plan_frame(params);
const ms = median((i) => {
  params[0] = i % 2; // a moved view: the grid is rebuilt as when panning
  core.plan_frame(params);
}, 200);
console.log(`plan_frame of 2,000 blocks: ${ms.toFixed(3)} ms`);
core.delete();
