// The stitch worker under Node's worker_threads, for tests on the real engine module. With
// `faultHook` set, "satinGridMinCellMm" runs the module's stack-overflow hook instead, so a
// real trap of the real module can be provoked through the worker's protocol.
import { parentPort, workerData } from "node:worker_threads";
import { startStitchWorker, type StitchEngine } from "../stitchWorker";

const { wrapperUrl, faultHook } = workerData as { wrapperUrl: string; faultHook?: boolean };

async function load(): Promise<StitchEngine> {
  const wrapper = await import(wrapperUrl);
  const engine = { ...(await wrapper.createEngine()) } as StitchEngine;
  if (faultHook) {
    const raw = await wrapper.instantiateEngineModule();
    const overflow = wrapper.bindExport(raw, "__force_stack_overflow", ["any"]);
    engine.satin_grid_min_cell_mm = () => overflow(1_000_000);
  }
  return engine;
}

startStitchWorker(
  { postMessage: (m, t) => parentPort!.postMessage(m, (t ?? []) as ArrayBuffer[]) },
  (listener) => parentPort!.on("message", listener),
  load,
);
