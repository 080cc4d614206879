// The GPU module as the front end loads it: the renderer core under Node.
//   GPU_DIR=build/wasm/fennorbeck-gpu node --test fennorbeck-gpu/tests/node/
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { pathToFileURL } from "node:url";

const dir = process.env.GPU_DIR ?? "build/wasm/fennorbeck-gpu";
const { default: createGpuModule } = await import(pathToFileURL(path.resolve(dir, "gpu.js")).href);
const gpu = await createGpuModule({ wasmBinary: await readFile(path.resolve(dir, "gpu.wasm")) });

function frame(overrides = {}) {
  const p = new Float32Array(33);
  p[2] = 10; // zoom
  p[21] = 2; // stitch width px
  p[23] = 3; // point radius px
  for (const [i, v] of Object.entries(overrides)) p[Number(i)] = v;
  return p;
}

test("a plan carries the uniform bytes, draws inside written buffers and their data", () => {
  const core = new gpu.GpuCore(100, 100, 4, 2);
  core.upload_block(3, new Float32Array([0, 0, 1, 1, 0, 1, 2, 0, 1]), 1, 0, 0, 1, 0, 0, 2, 0, 0, false, 0.2);
  const plan = core.plan_frame(frame());
  assert.equal(plan.camera.byteLength, 112);
  assert.equal(plan.uniforms.byteLength, 80);
  assert.equal(plan.downsample, true);
  const draws = [];
  for (let i = 0; i < plan.draws.length; i += 6) draws.push(Array.from(plan.draws.slice(i, i + 6)));
  const byHandle = new Map(plan.written.map((w) => [w.handle, w]));
  // Grid first, then the block's two capsules (pipeline 2) in uniform slot 0.
  assert.equal(draws[0][0], 0);
  const capsules = draws.find((d) => d[0] === 2);
  assert.deepEqual(capsules.slice(2), [0, 12, 0, 0]);
  assert.equal(byHandle.get(capsules[1]).label, "Wide Stitch VB");
  assert.equal(byHandle.get(capsules[1]).data.byteLength, 12 * 24);
  // An unchanged second frame copies nothing.
  assert.equal(core.plan_frame(frame()).written.length, 0);
  core.delete();
});

test("thread bitmaps decode and every program is built in", () => {
  const t = gpu.thread_textures();
  assert.equal(t.error, undefined);
  assert.deepEqual([t.albedo.width, t.albedo.height, t.normal.rgba.length], [16, 429, 16 * 429 * 4]);
  for (const p of ["grid", "patch", "stitch", "stitch_wide", "stitch_points", "realistic", "image", "downsample"]) {
    assert.match(gpu.shader_source(p), /fn fs_main/);
  }
  assert.equal(gpu.version(), "0.0.0");
});

test("bad arguments are ignored rather than thrown", () => {
  const core = new gpu.GpuCore(0, 0, 1, 1);
  core.upload_image(1, 5, 5, new Uint8Array(7));
  core.set_image_quad(1, new Float32Array(3), 1);
  core.upload_block(1, new Float32Array([1]), 0, 0, 0, 1, 0, 0, 0, 0, 0, true, NaN);
  assert.equal(core.plan_frame(new Float32Array(4)), null);
  const plan = core.plan_frame(frame({ 20: 1 }));
  assert.equal(plan.textureUploads.length, 0);
  assert.equal(plan.draws.length, 0);
  core.delete();
});
