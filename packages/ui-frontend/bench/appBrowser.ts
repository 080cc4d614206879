// Application root figures in headless Chromium at 1280×800, on the built app (dist/) served
// from 127.0.0.1: "/design/new" to a painted canvas and a clickable header (warm cache), and the
// time a theme change takes to restyle the page. `npm run bench:app -w @fennorbeck/ui-frontend`.
import { launchAppBrowser } from "../tests/browser/harness";
import { resolveTheme, defaultUserSettings } from "../src/settings";
import { themeVariables } from "../src/runtime/theme";

const RUNS = 9;
const median = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const ms = (v: number) => `${v.toFixed(1)} ms`;

async function main() {
  const app = await launchAppBrowser({ width: 1280, height: 800 });
  const { context } = app;
  try {
    const page = await context.newPage();
    const target = app.url("/design/new");
    // Warm the cache once.
    await page.goto(target);
    await page.locator("[data-testid=design-canvas]").waitFor();

    const ready: number[] = [];
    for (let i = 0; i < RUNS; i++) {
      await page.goto(target);
      // Milliseconds since navigation start when the canvas has painted and Export can be clicked.
      const at = await page.waitForFunction(
        () => {
          const canvas = document.querySelector<HTMLElement>("[data-testid=design-canvas]");
          const button = [...document.querySelectorAll<HTMLButtonElement>("header button")].find(
            (b) => b.textContent?.trim() === "Export",
          );
          const painted = Number(canvas?.dataset.paints ?? 0) > 0;
          return painted && button && !button.disabled && button.getBoundingClientRect().width > 0
            ? performance.now()
            : 0;
        },
        undefined,
        { polling: "raf", timeout: 10_000 },
      );
      ready.push((await at.jsonValue()) as number);
    }

    // A theme change: the page's style variables replaced, then styles and layout recomputed and
    // the next frame reached.
    const themes = ["midnight", "fennorbeck", "forest", "sand"].map((id) =>
      themeVariables(resolveTheme(id, defaultUserSettings()).tokens).filter(([n]) =>
        n.startsWith("--"),
      ),
    );
    const restyle: number[] = [];
    for (let i = 0; i < RUNS; i++) {
      restyle.push(
        await page.evaluate(
          (vars) =>
            new Promise<number>((resolve) => {
              const t0 = performance.now();
              const root = document.documentElement;
              for (const [name, value] of vars) root.style.setProperty(name, value);
              void document.body.getBoundingClientRect();
              for (const el of document.querySelectorAll("header, button, .dv-tab"))
                void getComputedStyle(el).backgroundColor;
              requestAnimationFrame(() => resolve(performance.now() - t0));
            }),
          themes[i % themes.length],
        ),
      );
    }
    console.log(
      `${"/design/new to painted canvas and clickable header".padEnd(52)} ${ms(median(ready))} median of ${RUNS} (target <= 1000 ms)`,
    );
    console.log(
      `${"theme change restyle (to the next frame)".padEnd(52)} ${ms(median(restyle))} median of ${RUNS} (target <= 50 ms)`,
    );
  } finally {
    await app.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
