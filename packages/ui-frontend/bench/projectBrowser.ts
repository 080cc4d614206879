// Project-file, automatic-save, machine-file import and paste figures in Chromium.
// `npm run bench:project -w @fennorbeck/ui-frontend` (needs the engine module in public/engine).
import { launchTestBrowser } from "../tests/browser/harness";

const ms = (v: number) => `${v.toFixed(1)} ms`;

type Bench = {
  project(): Promise<{
    write: number;
    read: number;
    bytes: number;
    saveMs: number;
    worstTask: number;
  }>;
  machineFile(): Promise<{ decode: number; add: number; stitches: number }>;
  paste(): number;
};

async function main() {
  const browser = await launchTestBrowser("default");
  try {
    const page = await browser.open("project-bench.html");
    await page.waitForFunction(() => "projectBench" in window);
    const bench = <K extends keyof Bench>(k: K): Promise<Awaited<ReturnType<Bench[K]>>> =>
      page.evaluate(
        (key) =>
          (window as unknown as { projectBench: Record<string, () => unknown> }).projectBench[
            key
          ](),
        k as string,
      ) as Promise<Awaited<ReturnType<Bench[K]>>>;
    const p = await bench("project");
    const paste = await bench("paste");
    const lines: [string, string][] = [
      [
        "writeProjectFile (2,000 objects, 20,000 actions)",
        `${ms(p.write)} median, ${(p.bytes / 1024).toFixed(0)} KiB (target <= 300 ms)`,
      ],
      ["readProjectFile (same file)", `${ms(p.read)} median (target <= 400 ms)`],
      [
        "automatic save of it",
        `${ms(p.saveMs)}; longest main-thread task ${ms(p.worstTask)} (target <= 150 ms)`,
      ],
      ["pasting 500 objects", `${ms(paste)} median (target <= 100 ms)`],
    ];
    try {
      const m = await bench("machineFile");
      lines.push(
        [
          "decodeEmbroideryFile (DST, main thread)",
          `${ms(m.decode)} median, ${m.stitches} stitches (target <= 150 ms)`,
        ],
        ["addStitchBlocks of it", `${ms(m.add)} median (target <= 100 ms)`],
      );
    } catch (err) {
      lines.push([
        "machine-file import",
        `not measured: ${err instanceof Error ? err.message : String(err)}`,
      ]);
    }
    console.log("project files, automatic saving and import in Chromium");
    for (const [label, value] of lines) console.log(`  ${label.padEnd(50)} ${value}`);
  } finally {
    await browser.close();
  }
}

await main();
