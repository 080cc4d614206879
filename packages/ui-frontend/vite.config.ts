import { configDefaults } from "vitest/config";
import { defineConfig } from "vite";

export default defineConfig({
  // Absolute asset paths, so that a deep link such as /design/new finds the bundle.
  base: "/",
  esbuild: { jsx: "automatic" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    chunkSizeWarningLimit: 10000,
    rollupOptions: {
      // The app, and the pages the desktop host's page checks load under Xvfb.
      input: {
        main: "index.html",
        "checks/platform": "checks/platform.html",
        "checks/project": "checks/project.html",
        "checks/commands": "checks/commands.html",
      },
    },
  },
  worker: { format: "es" },
  test: {
    globals: true,
    environment: "node",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "tests/**/*.test.ts"],
    // Browser tests need built pages and Chromium: `npm run test:browser`.
    exclude: [...configDefaults.exclude, "tests/browser/**"],
  },
});
