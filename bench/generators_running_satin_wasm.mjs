// The running and satin workloads of bench_generators_running_satin, run on the WebAssembly
// module under Node. Prints milliseconds per call and stitches per second; compare with the
// native figures (the module should stay within 3x of them).
//   ENGINE_DIR=build/wasm/apps/web node bench/generators_running_satin_wasm.mjs
import path from "node:path";
import { pathToFileURL } from "node:url";

const engineDir = process.env.ENGINE_DIR ?? "build/wasm/apps/web";
const { createEngine } = await import(
  pathToFileURL(path.resolve(engineDir, "fennorbeck-engine.mjs")).href
);
const engine = await createEngine();

function wave(length) {
  const pts = [];
  for (let x = 0; x <= length; x += 1) pts.push(x, 8 * Math.sin((x * 2 * Math.PI) / 60));
  return pts;
}

function measure(name, fn) {
  for (let i = 0; i < 20; i++) fn();
  let n = 0;
  let calls = 0;
  const start = performance.now();
  while (performance.now() - start < 1000) {
    n = fn().length / 3;
    calls++;
  }
  const ms = (performance.now() - start) / calls;
  console.log(
    `${name.padEnd(32)} ${ms.toFixed(3)} ms  ${n} stitches  ${((n / ms) * 1000 / 1e6).toFixed(2)}M stitches/s`,
  );
}

const running = new Float64Array(wave(2000));
measure("RunningPath2mBeanRepeats", () =>
  engine.generate_running_stitch(running, { stitchLengthMm: 2.5, beanRepeats: 2 }),
);

const centre = wave(500);
const a = [];
const b = [];
for (let i = 0; i + 1 < centre.length; i += 2) {
  const j = i + 2 < centre.length ? i + 2 : i;
  const k = i >= 2 ? i - 2 : i;
  const dx = centre[j] - centre[k];
  const dy = centre[j + 1] - centre[k + 1];
  const l = Math.hypot(dx, dy);
  const nx = (-dy / l) * 2;
  const ny = (dx / l) * 2;
  a.push(centre[i] + nx, centre[i + 1] + ny);
  b.push(centre[i] - nx, centre[i + 1] - ny);
}
const railA = new Float64Array(a);
const railB = new Float64Array(b);
measure("SatinColumn500mmUnderlay", () =>
  engine.generate_satin(railA, railB, {
    zigzagSpacingMm: 0.4,
    spacingMode: "fixed",
    underlayMode: "manual",
    centerUnderlay: true,
    zigzagUnderlay: true,
  }),
);

const anchors = [];
for (let i = 0; i <= 8; i++) anchors.push(25 * i, i % 2 ? 20 : 0);
measure("CenterlineSatinCorners", () =>
  engine.satin_from_centerline_with_method(anchors, anchors, anchors, 1.5, "miter", "miter", {
    zigzagSpacingMm: 0.4,
    spacingMode: "fixed",
  }),
);
