// The design canvas and the dock workspace driven as a person would, on the canvas test page.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, expect, test } from "vitest";
import { launchTestBrowser, type TestBrowser } from "./harness";

type Win = {
  canvasTest: {
    store: {
      getSnapshot(): {
        vectorObjects: { id: string; customName?: string }[];
        stitchOrder: string[];
      };
      dispatch(a: unknown): void;
      pushUndo(): void;
    };
    editor(): {
      getZoomPercent(): number;
      getViewportState(): {
        zoom: number;
        centerX: number;
        centerY: number;
        width: number;
        height: number;
      };
    } | null;
    selection(): string[];
    setSelection(ids: string[]): void;
    apply(actions: [string, unknown][]): void;
  };
};

let browser: TestBrowser;
let page: Page;

async function openPage(clearStorage = true): Promise<Page> {
  const p = await browser.open("canvas-editor.html");
  await p.setViewportSize({ width: 1280, height: 800 });
  if (clearStorage) {
    await p.evaluate(() => localStorage.clear());
    await p.reload();
  }
  await p.waitForFunction(
    () => "canvasTest" in window && !!(window as unknown as Win).canvasTest.editor(),
  );
  return p;
}

async function canvasBox(p: Page) {
  const box = await p.locator("[data-testid=design-canvas]").boundingBox();
  if (!box) throw new Error("no canvas");
  return box;
}

/** Screen point of a world point (mm, y up) on the canvas. */
async function screenOf(p: Page, x: number, y: number) {
  const box = await canvasBox(p);
  const v = await p.evaluate(() =>
    (window as unknown as Win).canvasTest.editor()!.getViewportState(),
  );
  return {
    x: box.x + (x - v.centerX) * v.zoom + v.width / 2,
    y: box.y - (y - v.centerY) * v.zoom + v.height / 2,
  };
}

async function drag(p: Page, from: { x: number; y: number }, to: { x: number; y: number }) {
  await p.mouse.move(from.x, from.y);
  await p.mouse.down();
  await p.mouse.move(to.x, to.y, { steps: 6 });
  await p.mouse.up();
}

async function drawRect(p: Page, x0: number, y0: number, x1: number, y1: number) {
  await p.getByRole("button", { name: "Rectangle", exact: true }).click();
  await drag(p, await screenOf(p, x0, y0), await screenOf(p, x1, y1));
}

const objectCount = (p: Page) =>
  p.evaluate(() => (window as unknown as Win).canvasTest.store.getSnapshot().vectorObjects.length);
const layerRows = (p: Page) => p.locator("[data-panel=layers] [data-layer-id]");

beforeAll(async () => {
  browser = await launchTestBrowser("default");
});
afterAll(async () => {
  await browser?.close();
});
beforeEach(async () => {
  await page?.close();
  page = await openPage();
});

test("dragging a rectangle adds one Layers row and Mod+Z removes it", async () => {
  await expect.poll(() => page.getByText("No layers yet.").count()).toBe(1);
  await drawRect(page, -20, 20, 10, -5);
  expect(await objectCount(page)).toBe(1);
  await expect.poll(() => layerRows(page).count()).toBe(1);
  await expect
    .poll(() =>
      page.getByRole("button", { name: "Select", exact: true }).getAttribute("aria-pressed"),
    )
    .toBe("true");
  await page.locator("[data-testid=design-canvas]").click({ position: { x: 5, y: 400 } });
  await page.keyboard.press("Control+z");
  expect(await objectCount(page)).toBe(0);
  await expect.poll(() => layerRows(page).count()).toBe(0);
  await page.keyboard.press("Control+Shift+z");
  await expect.poll(() => layerRows(page).count()).toBe(1);
});

test("Ctrl+wheel −16 at 106 % zooms to 116 %", async () => {
  await expect.poll(() => page.getByLabel("Zoom").textContent()).toBe("106 %");
  const c = await screenOf(page, 0, 0);
  await page.mouse.move(c.x, c.y);
  await page.keyboard.down("Control");
  await page.mouse.wheel(0, -16);
  await page.keyboard.up("Control");
  await expect.poll(() => page.getByLabel("Zoom").textContent()).toBe("116 %");
});

test("a marquee under 0.5 mm keeps the selection, a larger one replaces it", async () => {
  await drawRect(page, -20, 20, -5, 5);
  const id = await page.evaluate(() => (window as unknown as Win).canvasTest.selection()[0]);
  expect(id).toBeTruthy();
  // Zoom 4: 0.4 mm is 1.6 px.
  const a = await screenOf(page, 30, 30);
  await drag(page, a, { x: a.x + 1.6, y: a.y + 1.6 });
  expect(await page.evaluate(() => (window as unknown as Win).canvasTest.selection())).toEqual([
    id,
  ]);
  await drag(page, a, { x: a.x + 20, y: a.y + 20 });
  expect(await page.evaluate(() => (window as unknown as Win).canvasTest.selection())).toEqual([]);
});

test("cursors follow the tool and the handle under the pointer", async () => {
  const cursor = () =>
    page.locator("[data-testid=design-canvas]").evaluate((el) => (el as HTMLElement).style.cursor);
  await drawRect(page, -20, 20, -5, 5);
  await page.getByRole("button", { name: "Rectangle", exact: true }).click();
  expect(await cursor()).toBe("crosshair");
  await page.getByRole("button", { name: "Select", exact: true }).click();
  const se = await screenOf(page, -5, 5);
  await page.mouse.move(se.x, se.y);
  await expect.poll(cursor).toBe("nwse-resize");
  const mid = await screenOf(page, -12, 12);
  await page.mouse.move(mid.x, mid.y);
  await expect.poll(cursor).toBe("grab");
});

test("Show all brings hidden layers back in one undo step; rows carry their sew number", async () => {
  await drawRect(page, -20, 20, -5, 5);
  await drawRect(page, 0, 20, 15, 5);
  await expect.poll(() => layerRows(page).count()).toBe(2);
  const rows = layerRows(page);
  // Last sewn on top: the first row is sew number 2.
  expect(await rows.nth(0).locator("[title^='Stitch order']").getAttribute("title")).toBe(
    "Stitch order #2 (1 = sewn first, sewn under later layers)",
  );
  await rows.nth(0).getByRole("button", { name: "Hide layer" }).click();
  await rows.nth(1).getByRole("button", { name: "Hide layer" }).click();
  await expect
    .poll(() => layerRows(page).getByRole("button", { name: "Show layer" }).count())
    .toBe(2);
  const showAll = page.locator("[data-panel=layers] [role=toolbar] button").first();
  await showAll.hover();
  await expect
    .poll(() => page.locator("[role=tooltip]").textContent())
    .toBe("Show allReveal every hidden layer (⇧⌘H / Ctrl+Shift+H)");
  expect(await showAll.getAttribute("aria-describedby")).toBe(
    await page.locator("[role=tooltip]").getAttribute("id"),
  );
  await showAll.click();
  await expect
    .poll(() => layerRows(page).getByRole("button", { name: "Show layer" }).count())
    .toBe(0);
  await page.locator("[data-testid=design-canvas]").click({ position: { x: 5, y: 700 } });
  await page.keyboard.press("Control+z");
  await expect
    .poll(() => layerRows(page).getByRole("button", { name: "Show layer" }).count())
    .toBe(2);
});

test("first start shows Layers, Properties and Chat; a closed Chat stays closed after a reload", async () => {
  const tab = (name: string) => page.locator(".dv-tab", { hasText: name });
  await expect.poll(() => tab("Layers").count()).toBe(1);
  expect(await tab("Properties").count()).toBe(1);
  expect(await tab("Chat").count()).toBe(1);
  await page.getByRole("button", { name: "Close Chat" }).click();
  await expect.poll(() => tab("Chat").count()).toBe(0);
  // Let the 300 ms persistence run before reloading.
  await expect
    .poll(() => page.evaluate(() => localStorage.getItem("fk.testPage.layout") ?? ""))
    .toMatch(/^\{"v":1,"layout":\{(?!.*"assistant").*\}$/);
  await page.reload();
  await page.waitForFunction(() => "canvasTest" in window);
  await expect.poll(() => page.locator(".dv-tab", { hasText: "Layers" }).count()).toBe(1);
  expect(await page.locator(".dv-tab", { hasText: "Chat" }).count()).toBe(0);
});

test.each([
  ["of another version", JSON.stringify({ v: 2, layout: { grid: {} } })],
  ["that fails to load", JSON.stringify({ v: 1, layout: { grid: { root: 42 }, panels: 7 } })],
  ["that is not JSON", "{v:1"],
])("a stored layout %s opens the default layout", async (_, text) => {
  await page.evaluate((t) => {
    localStorage.setItem("fk.testPage.layout", t);
    localStorage.setItem("fk.chatPanelSeeded.v2", "1");
  }, text);
  await page.reload();
  await page.waitForFunction(() => "canvasTest" in window);
  await expect.poll(() => page.locator(".dv-tab", { hasText: "Layers" }).count()).toBe(1);
  expect(await page.locator(".dv-tab", { hasText: "Viewport" }).count()).toBe(1);
  expect(await page.locator(".dv-tab", { hasText: "Properties" }).count()).toBe(1);
  expect(await page.locator(".dv-tab", { hasText: "Chat" }).count()).toBe(1);
});

test("a side group offers the missing panels through Add a panel here", async () => {
  await expect.poll(() => page.locator(".dv-fk-add-panel").count()).toBe(0);
  await page.getByRole("button", { name: "Close Properties" }).click();
  const add = page.getByRole("button", { name: "Add a panel here" });
  await expect.poll(() => add.count()).toBeGreaterThan(0);
  await add.first().click();
  const menu = page.getByRole("menu", { name: "Add a panel to this region" });
  expect(await menu.getByRole("menuitem").allTextContents()).toEqual(["Properties"]);
  await menu.getByRole("menuitem", { name: "Properties" }).click();
  await expect.poll(() => page.locator(".dv-tab", { hasText: "Properties" }).count()).toBe(1);
  await expect.poll(() => page.locator(".dv-fk-add-panel").count()).toBe(0);
});

test("the scene panel says when there are no objects", async () => {
  await page.evaluate(() => {
    const dock = (
      window as unknown as { canvasTest: { dock(): { addPanel(o: unknown): void } } }
    ).canvasTest.dock();
    dock.addPanel({
      id: "scene",
      component: "scene",
      title: "Scene",
      position: { referencePanel: "layers", direction: "within" },
    });
  });
  await expect
    .poll(() => page.locator("[data-panel=scene]").getByText("No objects yet.").count())
    .toBe(1);
});

test("the hoop turns to its warning colour when a folder carries its square outside", async () => {
  const hoopPixel = async () => {
    const p = await screenOf(page, -50, 30);
    const box = await canvasBox(page);
    return page.locator("[data-testid=design-canvas]").evaluate(
      (el, at) => {
        const c = el as HTMLCanvasElement;
        const ctx = c.getContext("2d")!;
        const dpr = c.width / c.clientWidth;
        // The dashed outline: look along a short vertical run for the most saturated pixel.
        let best = [0, 0, 0];
        for (let dy = -6; dy <= 6; dy++)
          for (let dx = -1; dx <= 1; dx++) {
            const d = ctx.getImageData(
              Math.round((at.x + dx) * dpr),
              Math.round((at.y + dy) * dpr),
              1,
              1,
            ).data;
            if (
              Math.max(d[0], d[1], d[2]) - Math.min(d[0], d[1], d[2]) >
              Math.max(...best) - Math.min(...best)
            )
              best = [d[0], d[1], d[2]];
          }
        return best;
      },
      { x: p.x - box.x, y: p.y - box.y },
    );
  };
  await drawRect(page, -10, 10, 10, -10);
  await page.waitForTimeout(100);
  const before = await hoopPixel();
  await page.evaluate(() => {
    const t = (window as unknown as Win).canvasTest;
    const id = t.store.getSnapshot().vectorObjects[0].id;
    t.apply([
      ["scene.create", { id: "scene-f", name: "Folder", parentId: null, insertIndex: 0 }],
      ["scene.reparent", { ids: [id], newParentId: "scene-f", newIndex: 0 }],
      ["scene.set_transform", { id: "scene-f", transform: [1, 0, 0, 1, 80, 0] }],
    ]);
  });
  await page.waitForTimeout(150);
  const after = await hoopPixel();
  // The boundary is grey; the warning colour is a saturated orange.
  expect(Math.max(...before) - Math.min(...before)).toBeLessThan(40);
  expect(after[0] - after[2]).toBeGreaterThan(100);
});

test("two fingers pinch-zoom about their midpoint; a held finger opens the object menu once", async () => {
  const c = await canvasBox(page);
  const fire = (type: string, id: number, x: number, y: number) =>
    page.locator("[data-testid=design-canvas]").dispatchEvent(type, {
      pointerId: id,
      pointerType: "touch",
      isPrimary: id === 1,
      clientX: c.x + x,
      clientY: c.y + y,
      button: 0,
      buttons: type === "pointerup" ? 0 : 1,
      bubbles: true,
    });
  const cx = c.width / 2,
    cy = c.height / 2;
  await fire("pointerdown", 1, cx - 50, cy);
  await fire("pointerdown", 2, cx + 50, cy);
  await fire("pointermove", 1, cx - 100, cy);
  await fire("pointermove", 2, cx + 100, cy);
  await fire("pointerup", 1, cx - 100, cy);
  await fire("pointerup", 2, cx + 100, cy);
  const v = await page.evaluate(() =>
    (window as unknown as Win).canvasTest.editor()!.getViewportState(),
  );
  expect(v.zoom).toBeCloseTo(8);
  expect(v.centerX).toBeCloseTo(0);
  expect(v.centerY).toBeCloseTo(0);

  await fire("pointerdown", 3, cx + 10, cy + 10);
  await page.waitForTimeout(700);
  await fire("pointerup", 3, cx + 10, cy + 10);
  await page.locator("[data-testid=design-canvas]").dispatchEvent("contextmenu", {
    clientX: c.x + cx + 10,
    clientY: c.y + cy + 10,
    bubbles: true,
    cancelable: true,
  });
  const menus = await page.evaluate(
    () => (window as unknown as { canvasTest: { menus: { hit: unknown }[] } }).canvasTest.menus,
  );
  expect(menus).toHaveLength(1);
  expect(menus[0].hit).toBeNull();
});

test("Escape drops a shape drag without adding anything, then clears the selection", async () => {
  await drawRect(page, -20, 20, -5, 5);
  await page.getByRole("button", { name: "Rectangle", exact: true }).click();
  const a = await screenOf(page, 10, 10);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(a.x + 60, a.y + 60, { steps: 4 });
  await page.keyboard.press("Escape");
  await page.mouse.up();
  expect(await objectCount(page)).toBe(1);
  expect(await page.evaluate(() => (window as unknown as Win).canvasTest.selection())).toHaveLength(
    1,
  );
  await page.keyboard.press("Escape");
  expect(await page.evaluate(() => (window as unknown as Win).canvasTest.selection())).toEqual([]);
});

test("right-clicking a connector offers its type, and picking one overrides it in one undo step", async () => {
  await page.goto(page.url().split("?")[0] + "?mode=stitch");
  await page.waitForFunction(
    () => "canvasTest" in window && !!(window as unknown as Win).canvasTest.editor(),
  );
  await page.evaluate(() => {
    const block = (id: string, x: number, patternIndex: number) =>
      [
        "block.add",
        {
          id,
          color: "#303231",
          color_name: "Charcoal",
          vertices: [x, 0, 1, x + 1, 0, 1, x + 2, 0, 1],
          transform: [1, 0, 0, 1, 0, 0],
          bounding_box: [x, 0, x + 2, 0],
          stitch_count: 3,
          visible: true,
          locked: false,
          patternIndex,
        },
      ] as [string, unknown];
    (window as unknown as Win).canvasTest.apply([block("b1", 0, 0), block("b2", 6, 1)]);
  });
  const mid = await screenOf(page, 4, 0);
  await page.mouse.click(mid.x, mid.y, { button: "right" });
  const menu = page.getByRole("menu", { name: "Connector type" });
  await expect.poll(() => menu.count()).toBe(1);
  expect((await menu.boundingBox())!.width).toBe(200);
  expect(await menu.getByRole("menuitemradio", { checked: true }).textContent()).toContain("Jump");
  await menu.getByRole("menuitemradio", { name: "Trim" }).click();
  const overrides = await page.evaluate(() =>
    (
      window as unknown as { canvasTest: { overrides(): [string, string][] } }
    ).canvasTest.overrides(),
  );
  expect(overrides).toEqual([["b1|b2", "trim"]]);
  await page.keyboard.press("Control+z");
  expect(
    await page.evaluate(() =>
      (window as unknown as { canvasTest: { overrides(): unknown[] } }).canvasTest.overrides(),
    ),
  ).toEqual([]);

  // In German the menu, its kinds and the clear entry speak German.
  const lang = (code: string) =>
    page.evaluate(
      (c) =>
        (
          window as unknown as { canvasTest: { language(c: string): Promise<unknown> } }
        ).canvasTest.language(c),
      code,
    );
  await lang("de");
  try {
    await page.mouse.click(mid.x, mid.y, { button: "right" });
    const german = page.getByRole("menu", { name: "Verbindungsart" });
    await expect.poll(() => german.count()).toBe(1);
    expect(await german.getByRole("menuitemradio").allTextContents()).toEqual([
      "Schnitt",
      "✓Sprung",
      "Verbunden",
    ]);
    await german.getByRole("menuitemradio", { name: "Schnitt" }).click();
    await page.mouse.click(mid.x, mid.y, { button: "right" });
    await german.getByRole("menuitem", { name: "Automatisch wählen" }).waitFor();
    await page.screenshot({ path: "/tmp/connector-menu-de.png" });
    await german.getByRole("menuitem", { name: "Automatisch wählen" }).click();
    expect(
      await page.evaluate(() =>
        (window as unknown as { canvasTest: { overrides(): unknown[] } }).canvasTest.overrides(),
      ),
    ).toEqual([]);
  } finally {
    await lang("en");
  }
});
