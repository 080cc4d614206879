// Copies the shipped thread charts and machine catalog from the shared data
// folder beside the repository into public/, byte for byte, before Vite or
// the tests run. The copies are git-ignored; a missing source stops the build.
import { copyFileSync, existsSync, mkdirSync, readdirSync, statSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const frontend = resolve(here, "..");
const repoRoot = resolve(frontend, "../..");
const shared = resolve(repoRoot, "../shared/data");

const COPIES = [
  { from: join(shared, "threads"), to: join(frontend, "public/threads") },
  { from: join(shared, "machines"), to: join(frontend, "public/data/machines") },
];

for (const { from, to } of COPIES) {
  if (!existsSync(from) || !statSync(from).isDirectory()) {
    console.error(`Shipped data folder missing: ${from}`);
    process.exit(1);
  }
  mkdirSync(to, { recursive: true });
  for (const name of readdirSync(from)) {
    const src = join(from, name);
    if (statSync(src).isFile()) copyFileSync(src, join(to, name));
  }
}
