// Where tests find the built engine module: ENGINE_DIR, the copy `make wasm` puts beside the
// page, or the WebAssembly build folder.
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../../../../..");

export function engineDir(): string {
  const candidates = [
    process.env.ENGINE_DIR,
    path.join(root, "packages/ui-frontend/public/engine"),
    path.join(root, "build/wasm/apps/web"),
  ].filter((d): d is string => !!d);
  const found = candidates.find((d) => existsSync(path.join(d, "engine.wasm")));
  if (!found)
    throw new Error(`engine module not built (looked in ${candidates.join(", ")}); run make wasm`);
  return found;
}

export function engineWrapperUrl(): string {
  return pathToFileURL(path.join(engineDir(), "fennorbeck-engine.mjs")).href;
}
