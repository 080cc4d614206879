// What every engine test file shares: the module loaded through its wrapper and raw (for test
// hooks and unwrapped exports), the thrown-value helper, and calls of "__" test hooks.
import assert from "node:assert/strict";
import { wrapperUrl } from "./engine-location.mjs";

export { engineDir, wrapperUrl } from "./engine-location.mjs";

export const { createEngine, instantiateEngineModule, bindExport, EXPORTS } =
  await import(wrapperUrl);
export const engine = await createEngine();
export const raw = await instantiateEngineModule();

// What `fn` throws; fails the test when it returns.
export function thrownBy(fn) {
  try {
    fn();
  } catch (err) {
    return err;
  }
  assert.fail("did not throw");
}

// Calls a raw test hook the way the wrapper calls an export, every argument passed as it is.
export function hook(name, ...args) {
  return bindExport(
    raw,
    name,
    args.map(() => "any"),
  )(...args);
}
