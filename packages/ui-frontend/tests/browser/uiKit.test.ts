// The kit and the fabric dialogs in Chromium, driven by keyboard and pointer.
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { launchTestBrowser, type TestBrowser } from "./harness";

let browser: TestBrowser;
let page: Page;
const shots = process.env.UI_KIT_SCREENSHOTS;
beforeAll(async () => {
  browser = await launchTestBrowser("default");
  page = await browser.open("ui-kit.html");
  await page.waitForFunction(() => "uiKitTest" in window);
});
afterAll(async () => {
  await browser?.close();
});

const focusedLabel = () =>
  page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    return el?.getAttribute("aria-label") ?? el?.textContent ?? null;
  });

test("the calibration dialog opened over a text field keeps Tab inside and gives the focus back on Escape", async () => {
  await page.getByLabel("Design title").focus();
  await page.keyboard.press("Alt+c");
  const dialog = page.getByRole("dialog", { name: /^Calibrate/ });
  await dialog.waitFor();
  if (shots) await page.screenshot({ path: `${shots}/calibration.png`, fullPage: true });
  await page.waitForFunction(() => document.activeElement?.closest('[role="dialog"]') !== null);
  const count = await dialog.evaluate(
    (d) => d.querySelectorAll('button:not([disabled]), input:not([type="hidden"]), select').length,
  );
  for (let i = 0; i < count + 2; i++) {
    await page.keyboard.press("Tab");
    expect(
      await page.evaluate(() => document.activeElement?.closest('[role="dialog"]') !== null),
    ).toBe(true);
  }
  await page.keyboard.press("Shift+Tab");
  expect(
    await page.evaluate(() => document.activeElement?.closest('[role="dialog"]') !== null),
  ).toBe(true);
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  expect(await focusedLabel()).toBe("Design title");
});

test("measurements typed into the calibration dialog save the record", async () => {
  await page.getByLabel("Design title").focus();
  await page.keyboard.press("Alt+c");
  await page.getByRole("button", { name: "Download swatch" }).click();
  await page.getByRole("button", { name: "Downloaded" }).waitFor();
  const values: Record<string, [string, string]> = {
    A: ["23,4", "24,4"],
    B: ["23.4", "24.4"],
    C: ["3.8", "30"],
    D: ["3.8", "30"],
  };
  for (const [letter, [along, across]] of Object.entries(values)) {
    await page.getByLabel(`Piece ${letter} along the stitches`).fill(along);
    await page.getByLabel(`Piece ${letter} across the stitches`).fill(across);
  }
  if (shots) await page.screenshot({ path: `${shots}/calibration-filled.png`, fullPage: true });
  await page.getByRole("button", { name: /^Save for/ }).click();
  const saved = await page.evaluate(
    () => (window as unknown as { uiKitTest: { saved: unknown[]; downloads: string[] } }).uiKitTest,
  );
  expect(saved.downloads).toEqual(["dst"]);
  expect(saved.saved).toEqual([
    {
      tatamiPullCompensation: 0.3,
      satinPullCompensation: 0.1,
      tatamiPush: 0.2,
      satinPush: 0,
      measuredOn: expect.stringMatching(/^\d{4}-\d{2}-\d{2}$/),
    },
  ]);
});

test("a number row restores nonsense and commits a typed number on Enter", async () => {
  const field = page.getByRole("spinbutton", { name: "Width" });
  await field.fill("");
  await field.press("Enter");
  expect(await field.inputValue()).toBe("2.5");
  await field.fill("7.25");
  await field.press("Enter");
  expect(await field.inputValue()).toBe("7.25");
});

test("the menu works by keyboard and the picker opens with Arrow Down", async () => {
  await page.getByLabel("Design title").focus();
  await page.keyboard.press("Alt+m");
  await page.getByRole("menu", { name: "Edit" }).waitFor();
  if (shots) await page.screenshot({ path: `${shots}/menu.png` });
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  expect(
    await page.evaluate(
      () => (window as unknown as { uiKitTest: { menuPicks: string[] } }).uiKitTest.menuPicks,
    ),
  ).toEqual(["dup"]);
  await page.getByRole("button", { name: "Fabric" }).focus();
  await page.keyboard.press("ArrowDown");
  await page.getByRole("listbox", { name: "Fabric" }).waitFor();
  if (shots) await page.screenshot({ path: `${shots}/picker.png` });
  await page.keyboard.press("Escape");
  expect(await focusedLabel()).toBe("Fabric");
});

test("a modal of 200 buttons takes the focus", async () => {
  await page.getByLabel("Design title").focus();
  await page.keyboard.press("Alt+b");
  await page.waitForFunction(() => document.activeElement?.textContent === "b0");
  await page.keyboard.press("Escape");
  expect(await focusedLabel()).toBe("Design title");
});
