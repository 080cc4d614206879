// The GPU device monitor on Chromium's real WebGPU adapter (SwiftShader): a device the page
// destroys itself is neither counted nor logged as lost, and uninstalling restores the request.
import { afterAll, beforeAll, expect, test } from "vitest";
import { launchTestBrowser, type TestBrowser } from "./harness";

type Result = {
  adapter: boolean;
  wrapped?: boolean;
  restored?: boolean;
  reason?: string;
  counts?: { lost: number };
  logs?: string[];
  notices?: unknown[];
};

let browser: TestBrowser;
beforeAll(async () => {
  browser = await launchTestBrowser("gpu");
});
afterAll(async () => {
  await browser?.close();
});

test("the monitor wraps the real adapter's device request, and a destroyed device is not a loss", async () => {
  const page = await browser.open("gpu-monitor.html");
  await page.waitForFunction(() => "gpuMonitorTest" in window);
  const r = await page.evaluate(() =>
    (
      window as unknown as { gpuMonitorTest: { destroyOneDevice(): Promise<Result> } }
    ).gpuMonitorTest.destroyOneDevice(),
  );
  // The GPU project must have an adapter; none is a failure, not a skip.
  expect(r.adapter).toBe(true);
  expect(r.wrapped).toBe(true);
  expect(r.restored).toBe(true);
  expect(r.reason).toBe("destroyed");
  expect(r.counts?.lost).toBe(0);
  expect(r.logs).toEqual([]);
  expect(r.notices).toEqual([]);
});
