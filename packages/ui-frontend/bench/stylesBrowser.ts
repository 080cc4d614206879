// The stylesheet's size and what a theme switch costs. Size: the sheet minified, without the
// font; theme switch: style recalculation in Chromium after writing a theme on the editor test
// page (header, dock, inspector rows), from DevTools' RecalcStyleDuration, over all built-in
// themes. `npm run bench:styles -w @fennorbeck/ui-frontend`.
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { transformWithEsbuild } from "vite";
import { BUILT_IN_THEMES } from "../src/settings/builtInThemes";
import { launchTestBrowser } from "../tests/browser/harness";

const here = path.dirname(fileURLToPath(import.meta.url));
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** index.css with its local imports inlined; the font package's faces are left out. */
function sheetText(file = path.resolve(here, "../src/styles/index.css")): string {
  return readFileSync(file, "utf8")
    .replace(/@import\s+"@fontsource[^"]*";/g, "")
    .replace(/@import\s+"(\.[^"]+)";/g, (_, rel: string) => sheetText(path.resolve(path.dirname(file), rel)));
}

async function main() {
  const { code } = await transformWithEsbuild(sheetText(), "styles.css", { loader: "css", minify: true });
  const size = Buffer.byteLength(code);

  const browser = await launchTestBrowser("default");
  const samples: number[] = [];
  try {
    const page = await browser.open("styles.html");
    await page.setViewportSize({ width: 1600, height: 900 });
    await page.waitForFunction(() => (window as unknown as { stylesReady?: boolean }).stylesReady === true);
    await page.waitForSelector(".dv-groupview");
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Performance.enable");
    const recalc = async () => {
      const { metrics } = await cdp.send("Performance.getMetrics");
      return metrics.find((m) => m.name === "RecalcStyleDuration")!.value * 1000;
    };
    const elements = await page.evaluate(() => document.querySelectorAll("*").length);
    const inPage: number[] = [];
    for (let round = 0; round < 3; round++) {
      for (const theme of BUILT_IN_THEMES) {
        const before = await recalc();
        // Write the theme and force the style pass (and layout) the next frame would run.
        inPage.push(
          await page.evaluate((t) => {
            const start = performance.now();
            (window as unknown as { stylesTest: { applyTheme(t: unknown): void } }).stylesTest.applyTheme(t);
            void getComputedStyle(document.body).backgroundColor;
            void document.body.offsetHeight;
            return performance.now() - start;
          }, theme.tokens),
        );
        samples.push((await recalc()) - before);
      }
    }
    console.log("stylesheet");
    console.log(`  ${"size, minified, without the font".padEnd(44)} ${(size / 1024).toFixed(1)} KB (target ≤ 80 KB)`);
    console.log(
      `  ${`theme switch, style recalculation (${elements} elements)`.padEnd(44)} ${median(samples).toFixed(2)} ms median, ${Math.max(...samples).toFixed(2)} ms max of ${samples.length} (target ≤ 30 ms)`,
    );
    console.log(`  ${"  the switch in the page, forced style and layout".padEnd(44)} ${median(inPage).toFixed(2)} ms median, ${Math.max(...inPage).toFixed(2)} ms max`);
  } finally {
    await browser.close();
  }
}

await main();
