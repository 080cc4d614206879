// Right click to the open context menu on the commands test page, in Chromium (median of 20).
// `npm run bench:commands -w @fennorbeck/ui-frontend`.
import { launchTestBrowser } from "../tests/browser/harness";

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function main() {
  const browser = await launchTestBrowser("default");
  try {
    const page = await browser.open("commands.html");
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.waitForFunction(() => "commandsTest" in window);
    // From the press of the right button until the menu is in the page.
    await page.evaluate(() => {
      const w = window as unknown as { menuTimes: number[]; pressAt: number };
      w.menuTimes = [];
      w.pressAt = 0;
      window.addEventListener("mousedown", (e) => e.button === 2 && (w.pressAt = performance.now()), true);
      new MutationObserver(() => {
        if (w.pressAt && document.querySelector('[role="menu"][aria-label="Context menu"]')) {
          w.menuTimes.push(performance.now() - w.pressAt);
          w.pressAt = 0;
        }
      }).observe(document.body, { childList: true, subtree: true });
    });
    const canvas = page.locator("[data-testid=design-canvas]");
    for (let i = 0; i < 20; i++) {
      await canvas.click({ button: "right", position: { x: 200 + i, y: 200 } });
      await page.waitForSelector('[role="menu"][aria-label="Context menu"]');
      await page.keyboard.press("Escape");
      await page.waitForSelector('[role="menu"][aria-label="Context menu"]', { state: "detached" });
    }
    const times = await page.evaluate(() => (window as unknown as { menuTimes: number[] }).menuTimes);
    console.log("commands (Chromium)");
    console.log(`  ${"right click to context menu (50 ms)".padEnd(40)} ${median(times).toFixed(1)} ms (median of ${times.length})`);
  } finally {
    await browser.close();
  }
}

await main();
