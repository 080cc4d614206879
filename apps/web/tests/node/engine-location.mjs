// Where the built engine module lives: ENGINE_DIR, or the Makefile's WebAssembly build.
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const engineDir =
  process.env.ENGINE_DIR ??
  path.resolve(here, "../../../../build/wasm/apps/web");
export const wrapperUrl = pathToFileURL(
  path.join(engineDir, "fennorbeck-engine.mjs"),
).href;
