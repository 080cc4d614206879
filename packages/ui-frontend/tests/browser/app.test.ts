// The real application, built as shipped (dist/), driven as a person would: start panel, editor,
// header, global error toasts, routes, theme and clipboard keys.
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, expect, test } from "vitest";
import { launchAppBrowser, settledCanvas, type AppBrowser } from "./harness";

let app: AppBrowser;
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  app = await launchAppBrowser({ width: 1280, height: 800 });
  context = app.context;
});
afterAll(async () => {
  await app?.close();
});
beforeEach(async () => {
  await page?.close();
  page = await context.newPage();
  page.on("pageerror", (err) => console.log(`[page error] ${err.message}`));
  await page.goto(app.url("/"));
  await page.evaluate(() => localStorage.clear());
});

const url = (p: string) => new URL(p, app.url("/")).href;
const layerRows = (p: Page) => p.locator("[data-panel=layers] [data-layer-id]");
const toasts = (p: Page, text: string) => p.getByText(text, { exact: true });

async function openEditor(p: Page) {
  await p.goto(url("/"));
  await p.getByRole("button", { name: "New Design" }).click();
  await p.locator("[data-testid=design-canvas]").waitFor();
}

async function drawRect(p: Page) {
  await p.getByRole("button", { name: "Rectangle", exact: true }).click();
  const box = (await p.locator("[data-testid=design-canvas]").boundingBox())!;
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await p.mouse.move(x - 60, y - 40);
  await p.mouse.down();
  await p.mouse.move(x + 40, y + 30, { steps: 6 });
  await p.mouse.up();
  return { x: x - 10, y: y - 5 };
}

test("start panel → New design → editor; renaming sets the window title", async () => {
  await page.goto(url("/"));
  expect(await page.title()).toBe("Fennorbeck");
  await page.getByRole("button", { name: "New Design" }).click();
  await expect.poll(() => new URL(page.url()).pathname).toBe("/design/new");
  await page.locator("[data-testid=design-canvas]").waitFor();
  await page.getByRole("button", { name: "Rename design" }).click();
  await page.getByRole("textbox", { name: "Rename design" }).fill("Garden");
  await page.keyboard.press("Enter");
  await expect.poll(() => page.title()).toBe("Garden — Fennorbeck");
  await expect
    .poll(() => page.locator(".save-indicator").getAttribute("data-state"))
    .toBe("unsaved");
});

test("an uncaught error shows one toast; a ResizeObserver loop error none", async () => {
  await openEditor(page);
  const text = "Something went wrong. See the browser console for details.";
  await page.evaluate(() => {
    window.dispatchEvent(
      new ErrorEvent("error", {
        message: "ResizeObserver loop completed with undelivered notifications.",
      }),
    );
  });
  await page.waitForTimeout(200);
  expect(await toasts(page, text).count()).toBe(0);
  await page.evaluate(() =>
    setTimeout(() => {
      throw new Error("boom");
    }),
  );
  await expect.poll(() => toasts(page, text).count()).toBe(1);
});

test.each([["/design/abc"], ["/share/3f2a1b4c-5d6e-6f70-8a9b-0c1d2e3f4a5b"], ["/nowhere/at/all"]])(
  "%s shows the start panel",
  async (p) => {
    await page.goto(url(p));
    await page.getByRole("button", { name: "New Design" }).waitFor();
    expect(await page.locator("[data-testid=design-canvas]").count()).toBe(0);
  },
);

test("a valid cloud design link without a cloud falls back to the editor with a notice", async () => {
  await page.goto(url("/design/3f2a1b4c-5d6e-4f70-8a9b-0c1d2e3f4a5b"));
  await page.locator("[data-testid=design-canvas]").waitFor();
  await expect.poll(() => new URL(page.url()).pathname).toBe("/design/new");
  await expect.poll(() => page.getByText(/cloud is not configured/i).count()).toBeGreaterThan(0);
});

test("undo and redo buttons step a drawn rectangle back and forth", async () => {
  await openEditor(page);
  const undo = page.getByRole("button", { name: "Undo", exact: true });
  const redo = page.getByRole("button", { name: "Redo", exact: true });
  expect(await undo.isDisabled()).toBe(true);
  await drawRect(page);
  await expect.poll(() => layerRows(page).count()).toBe(1);
  await undo.click();
  await expect.poll(() => layerRows(page).count()).toBe(0);
  expect(await redo.isDisabled()).toBe(false);
  await redo.click();
  await expect.poll(() => layerRows(page).count()).toBe(1);
  // The header's tooltips name the command and its shortcut, never a raw command id.
  await undo.hover();
  await expect.poll(() => page.getByRole("tooltip").innerText()).toMatch(/^Undo\s*Ctrl\+Z$/);
});

test("the theme colours the page: default, then a stored choice", async () => {
  const canvasBg = () =>
    page.evaluate(() =>
      getComputedStyle(document.documentElement).getPropertyValue("--canvas-bg").trim(),
    );
  await openEditor(page);
  expect((await canvasBg()).toLowerCase()).toBe("#f0f0ee");
  // The running editor writes its whole settings record whenever one setting changes (the dock
  // layout is stored a moment after it settles), so a choice written beside it can be replaced
  // before the reload. Store it as the reloaded page starts, before any of its scripts run.
  await page.addInitScript(() =>
    localStorage.setItem(
      "fennorbeck.userSettings.v1",
      JSON.stringify({ hasCompletedSetup: true, themeId: "midnight" }),
    ),
  );
  await page.reload();
  await expect.poll(canvasBg).toBe("#0d1117");
});

test("Ctrl+V pastes exactly one copy per key press", async () => {
  await openEditor(page);
  const inside = await drawRect(page);
  await expect.poll(() => layerRows(page).count()).toBe(1);
  await page.getByRole("button", { name: "Select", exact: true }).click();
  await page.mouse.click(inside.x, inside.y);
  await page.keyboard.press("Control+c");
  await page.keyboard.press("Control+v");
  await expect.poll(() => layerRows(page).count()).toBe(2);
  await page.waitForTimeout(300);
  expect(await layerRows(page).count()).toBe(2);
  await page.keyboard.press("Control+v");
  await expect.poll(() => layerRows(page).count()).toBe(3);
});

test("the menu's Paste pastes exactly one copy", async () => {
  await openEditor(page);
  const inside = await drawRect(page);
  await page.getByRole("button", { name: "Select", exact: true }).click();
  await page.mouse.click(inside.x, inside.y);
  await page.keyboard.press("Control+c");
  await page
    .getByRole("menuitem", { name: "Edit", exact: true })
    .or(page.getByRole("button", { name: "Edit", exact: true }))
    .first()
    .click();
  await page
    .getByRole("menuitem", { name: /^Paste/ })
    .first()
    .click();
  await expect.poll(() => layerRows(page).count()).toBe(2);
  await page.waitForTimeout(300);
  expect(await layerRows(page).count()).toBe(2);
});

test.each([
  ["notes.txt", "hello", /notes\.txt/, false],
  ["design.vemb.zip", "PK", /design\.vemb\.zip/, false],
  [
    "plain.vemb",
    "not a zip",
    /"plain\.vemb" claims to be a \.vemb project but is not a ZIP archive/,
    false,
  ],
  // A project file is read only after the unsaved design may be discarded.
  ["broken.vemb", "PK\u0003\u0004 and then nothing useful", /Couldn't open "broken\.vemb"/, true],
])(
  "dropping %s is refused with a message and the design stays",
  async (name, body, message, asks) => {
    await openEditor(page);
    await page.getByRole("button", { name: "Rename design" }).click();
    await page.getByRole("textbox", { name: "Rename design" }).fill("Kept");
    await page.keyboard.press("Enter");
    await page.evaluate(
      ([n, b]) => {
        const data = new DataTransfer();
        data.items.add(new File([b], n));
        for (const type of ["dragover", "drop"])
          window.dispatchEvent(new DragEvent(type, { dataTransfer: data, cancelable: true }));
      },
      [name, body],
    );
    if (asks) {
      await page.getByText("Open this project?").waitFor();
      await page.getByRole("button", { name: "Discard", exact: true }).click();
    }
    await expect.poll(() => page.getByText(message).count()).toBeGreaterThan(0);
    expect(await page.title()).toBe("Kept — Fennorbeck");
  },
);

test("a project dropped on a design with objects asks: add it as a group, or open it", async () => {
  await openEditor(page);
  await drawRect(page);
  await page.getByRole("button", { name: "Rename design" }).click();
  await page.getByRole("textbox", { name: "Rename design" }).fill("Garden");
  await page.keyboard.press("Enter");
  await page.locator("[data-testid=design-canvas]").click({ position: { x: 5, y: 5 } });
  const download = page.waitForEvent("download");
  await page.keyboard.press("Control+s");
  const saved = path.join(mkdtempSync(path.join(tmpdir(), "fennorbeck-drop-")), "Garden.vemb");
  await (await download).saveAs(saved);
  const bytes = Array.from(readFileSync(saved));

  // A second design with its own shape takes the drop.
  await page.getByRole("button", { name: "Rename design" }).click();
  await page.getByRole("textbox", { name: "Rename design" }).fill("Meadow");
  await page.keyboard.press("Enter");
  const drop = () =>
    page.evaluate((b) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(b)], "Garden.vemb"));
      for (const type of ["dragover", "drop"])
        window.dispatchEvent(new DragEvent(type, { dataTransfer: data, cancelable: true }));
    }, bytes);
  await drop();
  const dialog = page.getByRole("dialog").filter({ hasText: "Open or add this project?" });
  await dialog.waitFor();
  await page.screenshot({ path: "/tmp/root3-open-or-add.png" });
  await dialog.getByRole("button", { name: "Add to design" }).click();
  await toasts(page, "Added 1 object from Garden.").waitFor();
  // The shape of the dropped file sits in a new group named after it, which is selected.
  const layers = page.locator("[data-panel=layers]");
  await layers.getByText("Garden", { exact: true }).waitFor();
  await expect.poll(() => layerRows(page).count()).toBe(2);
  expect(await page.locator("[data-panel=inspector], .dv-view").getByText("1 member").count()).toBe(1);
  expect(await page.title()).toBe("Meadow — Fennorbeck");
  await page.screenshot({ path: "/tmp/root3-merged.png" });
  // One step back takes the whole merge.
  await page.locator("[data-testid=design-canvas]").click({ position: { x: 5, y: 5 } });
  await page.keyboard.press("Control+z");
  await expect.poll(() => layerRows(page).count()).toBe(1);

  // Open instead: unsaved changes ask first, then the file replaces the design.
  await drop();
  await dialog.waitFor();
  await dialog.getByRole("button", { name: "Open", exact: true }).click();
  await page.getByRole("button", { name: "Discard", exact: true }).click();
  await expect.poll(() => page.title()).toBe("Garden — Fennorbeck");
  await expect.poll(() => layerRows(page).count()).toBe(1);
});

test("a quick series of arrow presses is undone by one Mod+Z", async () => {
  await openEditor(page);
  const inside = await drawRect(page);
  await page.getByRole("button", { name: "Select", exact: true }).click();
  await page.mouse.click(inside.x, inside.y);
  const before = await settledCanvas(page);
  for (let i = 0; i < 4; i++) await page.keyboard.press("Shift+ArrowRight");
  const moved = await settledCanvas(page);
  expect(moved.equals(before)).toBe(false);
  await page.keyboard.press("Control+z");
  expect((await settledCanvas(page)).equals(before)).toBe(true);
  expect(await layerRows(page).count()).toBe(1);
  // The next undo takes the drawing itself: the nudges left no steps of their own.
  await page.keyboard.press("Control+z");
  await expect.poll(() => layerRows(page).count()).toBe(0);
});

test("the floating bar's symmetry popover flips the selection; Mod+Z restores it", async () => {
  await openEditor(page);
  const box = (await page.locator("[data-testid=design-canvas]").boundingBox())!;
  const cx = box.x + box.width / 2;
  const cy = box.y + box.height / 2;
  // A wide rectangle on the left and a small one on the right: mirrored, they cover other pixels.
  for (const [x0, y0, x1, y1] of [
    [-150, -60, -20, 40],
    [40, -20, 80, 10],
  ]) {
    await page.getByRole("button", { name: "Rectangle", exact: true }).click();
    await page.mouse.move(cx + x0, cy + y0);
    await page.mouse.down();
    await page.mouse.move(cx + x1, cy + y1, { steps: 5 });
    await page.mouse.up();
  }
  await expect.poll(() => layerRows(page).count()).toBe(2);
  await page.getByRole("button", { name: "Select", exact: true }).click();
  await page.mouse.click(cx - 100, cy - 10);
  await page.keyboard.press("Control+a");
  const before = await settledCanvas(page);
  await page.getByRole("button", { name: "Symmetry", exact: true }).click();
  await page.getByRole("menuitem", { name: "Flip horizontally" }).click();
  await expect.poll(() => toasts(page, "Flipped horizontally").count()).toBe(1);
  expect((await settledCanvas(page)).equals(before)).toBe(false);
  await page.keyboard.press("Control+z");
  expect((await settledCanvas(page)).equals(before)).toBe(true);
  expect(await layerRows(page).count()).toBe(2);
});

test("centre on hoop from the context menu moves the shape in one step, says so, and Mod+Z puts it back", async () => {
  await openEditor(page);
  const inside = await drawRect(page);
  await page.getByRole("button", { name: "Select", exact: true }).click();
  await page.mouse.click(inside.x, inside.y);
  const before = await settledCanvas(page);
  await page.mouse.click(inside.x, inside.y, { button: "right" });
  await page.getByRole("menuitem", { name: "Center on hoop" }).click();
  await toasts(page, "Centered on the hoop.").waitFor();
  await page.screenshot({ path: "/tmp/root3-centered.png" });
  expect((await settledCanvas(page)).equals(before)).toBe(false);
  // Centred already: a second run changes nothing and stays quiet.
  await page.mouse.click(inside.x + 10, inside.y + 5, { button: "right" });
  await page.getByRole("menuitem", { name: "Center on hoop" }).click();
  await page.waitForTimeout(300);
  expect(await toasts(page, "Centered on the hoop.").count()).toBe(1);
  await page.keyboard.press("Control+z");
  expect((await settledCanvas(page)).equals(before)).toBe(true);
  expect(await layerRows(page).count()).toBe(1);
});

test("Ctrl+S downloads the project, and the download opens again with its shape", async () => {
  await openEditor(page);
  await drawRect(page);
  await expect.poll(() => layerRows(page).count()).toBe(1);
  await page.getByRole("button", { name: "Rename design" }).click();
  await page.getByRole("textbox", { name: "Rename design" }).fill("Garden");
  await page.keyboard.press("Enter");
  await page.locator("[data-testid=design-canvas]").click({ position: { x: 5, y: 5 } });
  const download = page.waitForEvent("download");
  await page.keyboard.press("Control+s");
  const file = await download;
  expect(file.suggestedFilename()).toBe("Garden.vemb");
  await toasts(page, "Project downloaded").waitFor();
  await page.screenshot({ path: "/tmp/root2-saved.png" });
  const saved = path.join(mkdtempSync(path.join(tmpdir(), "fennorbeck-save-")), "Garden.vemb");
  await file.saveAs(saved);

  // Saved, so a new design starts without asking; the header's Save downloads once per click.
  await page
    .getByRole("menuitem", { name: "File", exact: true })
    .or(page.getByRole("button", { name: "File", exact: true }))
    .first()
    .click();
  await page.getByRole("menuitem", { name: /^New/ }).first().click();
  await expect.poll(() => layerRows(page).count()).toBe(0);
  await page.locator("[data-testid=project-file-input]").setInputFiles(saved);
  await expect.poll(() => layerRows(page).count()).toBe(1);
  await expect.poll(() => page.title()).toBe("Garden — Fennorbeck");
  const again = page.waitForEvent("download");
  await page.getByRole("button", { name: "Save", exact: true }).click();
  expect((await again).suggestedFilename()).toBe("Garden.vemb");
});

test("the editor opens the analysis panel, the design palettes and the run sheet dialog", async () => {
  await openEditor(page);
  await drawRect(page);
  await page.getByRole("button", { name: "Analysis", exact: true }).click();
  const analysis = page.getByRole("dialog").filter({ hasText: /Analyze/ });
  await analysis.waitFor();
  await analysis.getByRole("button", { name: /^Analyze/ }).click();
  await analysis
    .getByText(/professional practice|Worth a look/)
    .first()
    .waitFor({ timeout: 30_000 });
  await page.screenshot({ path: "/tmp/root2-analysis.png" });
  await analysis.getByRole("button", { name: /close/i }).first().click();
  await analysis.waitFor({ state: "hidden" });

  await page
    .getByRole("menuitem", { name: "Settings", exact: true })
    .or(page.getByRole("button", { name: "Settings", exact: true }))
    .first()
    .click();
  await page
    .getByRole("menuitem", { name: /Design palettes/ })
    .first()
    .click();
  const palettes = page.getByRole("dialog").filter({ hasText: /palette/i });
  await palettes.waitFor();
  await page.screenshot({ path: "/tmp/root2-palettes.png" });
  await page.keyboard.press("Escape");
  await palettes.waitFor({ state: "hidden" });

  await page.keyboard.press("Control+Shift+e");
  const pdf = page.getByRole("dialog").filter({ hasText: /PDF|Run sheet|run sheet/ });
  await pdf.waitFor();
  await page.screenshot({ path: "/tmp/root2-runsheet.png" });
  const download = page.waitForEvent("download", { timeout: 30_000 });
  await pdf
    .getByRole("button", { name: /Export|Save/ })
    .last()
    .click();
  expect((await download).suggestedFilename()).toMatch(/\.pdf$/);
});

test("a pasted picture becomes one selected reference picture; pasting into a text field does not", async () => {
  await openEditor(page);
  const paste = (selector: string | null) =>
    page.evaluate(async (sel) => {
      const c = document.createElement("canvas");
      c.width = 40;
      c.height = 20;
      const g = c.getContext("2d")!;
      g.fillStyle = "#2a6";
      g.fillRect(0, 0, 40, 20);
      const blob = await new Promise<Blob>((r) => c.toBlob((b) => r(b!), "image/png"));
      const data = new DataTransfer();
      data.items.add(new File([blob], "shot.png", { type: "image/png" }));
      const target = sel ? document.querySelector(sel)! : document.body;
      target.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true }));
    }, selector);
  await paste(null);
  await expect.poll(() => layerRows(page).count()).toBe(1);
  await page.screenshot({ path: "/tmp/root2-pasted-picture.png" });
  await page.getByRole("button", { name: "Rename design" }).click();
  await paste("input");
  await page.waitForTimeout(300);
  expect(await layerRows(page).count()).toBe(1);
});

test("context menu labels and the fabric list show in full", async () => {
  await openEditor(page);
  const inside = await drawRect(page);
  await page.getByRole("button", { name: "Select", exact: true }).click();
  await page.mouse.click(inside.x, inside.y, { button: "right" });
  const menu = page.getByRole("menu").first();
  await menu.waitFor();
  await page.screenshot({ path: "/tmp/root2-context-menu.png" });
  const cut = await menu
    .locator(".dropdown-menu__label")
    .evaluateAll((els) =>
      els.filter((e) => e.scrollWidth > e.clientWidth).map((e) => e.textContent),
    );
  expect(cut).toEqual([]);
  await page.keyboard.press("Escape");
  await page.getByRole("button", { name: "Fabric" }).first().click();
  await page.getByRole("listbox").waitFor();
  await page.screenshot({ path: "/tmp/root2-fabric-list.png" });
});
