// Front-end figures measured in Chromium: one object's regeneration in a 300-object design,
// sew plan and timeline over 1,000,000 stitches, scene resolution, translation start-up.
// `npm run bench:browser -w @fennorbeck/ui-frontend` (needs the engine module in public/engine).
import { launchTestBrowser } from "../tests/browser/harness";

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (v: number) => `${v.toFixed(1)} ms`;

async function main() {
  const browser = await launchTestBrowser("default");
  try {
    const regen = await browser.open("regen.html");
    await regen.waitForFunction(() => "regenTest" in window);
    type Regen = {
      setup(n: number): Promise<{ ms: number; stitches: number }>;
      edit(id: string, angle: number): Promise<{ ms: number }>;
    };
    const setup = await regen.evaluate(() =>
      (window as unknown as { regenTest: Regen }).regenTest.setup(300),
    );
    const edits: number[] = [];
    for (let i = 0; i < 25; i++) {
      const r = await regen.evaluate(
        ([id, angle]) => (window as unknown as { regenTest: Regen }).regenTest.edit(id, angle),
        [`o${(i * 37) % 300}`, 10 + i] as [string, number],
      );
      edits.push(r.ms);
    }

    const page = await browser.open("platform-bench.html");
    await page.waitForFunction(() => "platformBench" in window);
    type Bench = {
      sewing(o: number, s: number): { plan: number; laid: number; timeline: number };
      scene(i: number, f: number): number;
      translations(): { median: number; first: number };
    };
    const sewing = await page.evaluate(() =>
      (window as unknown as { platformBench: Bench }).platformBench.sewing(2000, 1_000_000),
    );
    const scene = await page.evaluate(() =>
      (window as unknown as { platformBench: Bench }).platformBench.scene(10_000, 1000),
    );
    const i18n = await page.evaluate(() =>
      (window as unknown as { platformBench: Bench }).platformBench.translations(),
    );

    const lines: [string, string][] = [
      ["300 objects generated (first wave)", `${ms(setup.ms)}, ${setup.stitches} stitches`],
      [
        "one object's edit → stitches landed",
        `${ms(median(edits))} median of ${edits.length} (target <= 40 ms)`,
      ],
      [
        "sew plan + connections + tie placements",
        `${ms(sewing.plan)} (2,000 objects, 1M stitches; target <= 60 ms)`,
      ],
      ["ties laid into copies of the vertices", `${ms(sewing.laid)} (same design)`],
      ["sew-out timeline", `${ms(sewing.timeline)} (same design; target <= 40 ms)`],
      ["scene resolution", `${ms(scene)} (10,000 items, 1,000 folders; target <= 10 ms)`],
      [
        "translation start-up",
        `${ms(i18n.first)} first, ${ms(i18n.median)} median (target <= 20 ms)`,
      ],
    ];
    console.log("platform, sewing and regeneration in Chromium");
    for (const [label, value] of lines) console.log(`  ${label.padEnd(38)} ${value}`);
  } finally {
    await browser.close();
  }
}

await main();
