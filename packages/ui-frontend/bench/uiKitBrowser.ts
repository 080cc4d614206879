// How soon a modal of 200 buttons has the focus after the key that opens it,
// in Chromium (median of 20). `npm run bench:ui-kit -w @fennorbeck/ui-frontend`.
import { launchTestBrowser } from "../tests/browser/harness";

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function main() {
  const browser = await launchTestBrowser("default");
  try {
    const page = await browser.open("ui-kit.html");
    await page.waitForFunction(() => "uiKitTest" in window);
    type State = { openedAt: number; focusedAt: number; mountedAt: number };
    const times: number[] = [];
    const mounts: number[] = [];
    for (let i = 0; i < 20; i++) {
      await page.getByLabel("Design title").focus();
      await page.keyboard.press("Alt+b");
      await page.waitForFunction(() => {
        const s = (window as unknown as { uiKitTest: State }).uiKitTest;
        return s.focusedAt >= s.openedAt;
      });
      const s = await page.evaluate(() => (window as unknown as { uiKitTest: State }).uiKitTest);
      times.push(s.focusedAt - s.openedAt);
      mounts.push(s.mountedAt - s.openedAt);
      await page.keyboard.press("Escape");
    }
    console.log("ui kit (Chromium)");
    console.log(
      `  ${"modal of 200 buttons: key to focus".padEnd(40)} ${median(times).toFixed(1)} ms (median of 20)`,
    );
    console.log(
      `  ${"  of which rendering (key to in page)".padEnd(40)} ${median(mounts).toFixed(1)} ms`,
    );
  } finally {
    await browser.close();
  }
}

await main();
