// The export run in Chromium on a 200,000-stitch, 20-colour design: the eight machine formats
// plus the .inf side file, zipped, timed from the Export click to saveFile; and one format
// tile toggled on the same design. `npm run bench:export -w @fennorbeck/ui-frontend`.
import { launchTestBrowser } from "../tests/browser/harness";

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (v: number) => `${v.toFixed(1)} ms`;
type Api = { open(o: Record<string, unknown>): Promise<void>; log: { saveMs: number[] } };
type Win = { exportTest: Api };

async function main() {
  const browser = await launchTestBrowser("default");
  try {
    const page = await browser.open("export.html");
    await page.waitForFunction(() => "exportTest" in window);
    const machine = ["dst", "pes", "exp", "jef", "pec", "vp3", "u01", "xxx"];
    const runs: number[] = [];
    const toggles: number[] = [];
    for (let r = 0; r < 5; r++) {
      await page.evaluate(() =>
        (window as unknown as Win).exportTest.open({ stitches: 200_000, colors: 20 }),
      );
      await page.getByRole("dialog").waitFor();
      for (let t = 0; t < 6; t++) {
        toggles.push(
          await page.evaluate(() => {
            const box = document.querySelector<HTMLInputElement>('[data-format="svg"] input')!;
            const t0 = performance.now();
            box.click();
            return performance.now() - t0;
          }),
        );
      }
      for (const f of machine) await page.locator(`[data-format="${f}"] input`).check();
      await page.getByRole("button", { name: "Next" }).click();
      await page.locator('[data-check="sidecar"] input').check();
      const before = await page.evaluate(
        () => (window as unknown as Win).exportTest.log.saveMs.length,
      );
      await Promise.all([
        page.waitForEvent("download"),
        page.locator("footer button.primary").click(),
      ]);
      const saved = await page.evaluate(() => (window as unknown as Win).exportTest.log.saveMs);
      runs.push(saved[before]);
    }
    console.log("export in Chromium, 200,000 stitches, 20 colours");
    console.log(
      `  8 machine formats + .inf, zipped   ${ms(median(runs))} median of ${runs.length} (target 800 ms)`,
    );
    console.log(
      `  format toggle re-render            ${ms(median(toggles))} median of ${toggles.length} (target 16 ms)`,
    );
  } finally {
    await browser.close();
  }
}

await main();
