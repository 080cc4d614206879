// The stylesheet's size and what a theme switch costs. Size: the sheet minified, without the
// font; theme switch: the style pass Chromium runs after a theme is written on the editor test
// page (header, dock, inspector rows, canvas controls), over all built-in themes. `npm run bench:styles -w @fennorbeck/ui-frontend`.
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
  try {
    const page = await browser.open("styles.html");
    await page.setViewportSize({ width: 1600, height: 900 });
    await page.waitForFunction(() => (window as unknown as { stylesReady?: boolean }).stylesReady === true);
    await page.waitForSelector(".dv-groupview");
    const elements = await page.evaluate(() => document.querySelectorAll("*").length);
    // Write the theme and force the style pass the next frame would run; five rounds of all themes.
    const samples = await page.evaluate((themes) => {
      const out: number[] = [];
      for (let round = 0; round < 5; round++) {
        for (const t of themes) {
          const start = performance.now();
          (window as unknown as { stylesTest: { applyTheme(t: unknown): void } }).stylesTest.applyTheme(t);
          void getComputedStyle(document.body).backgroundColor;
          out.push(performance.now() - start);
        }
      }
      return out;
    }, BUILT_IN_THEMES.map((t) => t.tokens));
    const sorted = [...samples].sort((a, b) => a - b);
    const p90 = sorted[Math.floor(sorted.length * 0.9)];
    console.log("stylesheet");
    console.log(`  ${"size, minified, without the font".padEnd(52)} ${(size / 1024).toFixed(1)} KB (target ≤ 80 KB)`);
    console.log(
      `  ${`theme switch, style recalculation (${elements} elements)`.padEnd(52)} ${median(samples).toFixed(2)} ms median, ${p90.toFixed(2)} ms p90 of ${samples.length} (target ≤ 30 ms)`,
    );
  } finally {
    await browser.close();
  }
}

await main();
