// Browser tests: Vitest drives Chromium through playwright-core (see harness.ts); the pages
// are built first by tests/browser/vite.config.ts.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

const here = path.dirname(fileURLToPath(import.meta.url));

export default defineConfig({
  root: path.resolve(here, "../.."),
  test: {
    environment: "node",
    include: ["tests/browser/**/*.test.ts"],
    // One browser at a time: the machine is shared and the tests measure nothing.
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // Polled page states (a reload, a worker's answer) can take seconds on a loaded machine.
    expect: { poll: { timeout: 10_000 } },
  },
});
