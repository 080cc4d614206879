// Builds the browser-test pages (tests/browser/pages/*.html) into dist-browser-tests/, apart
// from the shipped build; the engine module comes along from public/.
import { readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

const here = path.dirname(fileURLToPath(import.meta.url));
const pages = path.join(here, "pages");

export default defineConfig({
  root: pages,
  base: "./",
  publicDir: path.resolve(here, "../../public"),
  esbuild: { jsx: "automatic" },
  logLevel: "warn",
  build: {
    outDir: path.resolve(here, "../../dist-browser-tests"),
    emptyOutDir: true,
    // Readable stacks and profiles in test pages.
    minify: false,
    target: "es2022",
    chunkSizeWarningLimit: 10000,
    rollupOptions: {
      input: Object.fromEntries(
        readdirSync(pages)
          .filter((f) => f.endsWith(".html"))
          .map((f) => [f.replace(/\.html$/, ""), path.join(pages, f)]),
      ),
    },
  },
  worker: { format: "es" },
});
