// Loads the engine inside a worker thread and reports a few answers to the parent.
import { parentPort } from "node:worker_threads";
import { wrapperUrl } from "./engine-location.mjs";
import { PNG_1X1 } from "./fixtures.mjs";

const { createEngine } = await import(wrapperUrl);
const engine = await createEngine();
let failure;
try {
  engine.polygon_from_flat_arrays([0, 0, 1, 1], [], []);
} catch (err) {
  failure = err;
}
const picture = engine.decode_picture(PNG_1X1);
parentPort.postMessage({ version: engine.version(), failure, picture }, [
  picture.rgba.buffer,
]);
