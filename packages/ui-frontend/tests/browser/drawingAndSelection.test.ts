// The pen and satin tools, marquee and click selection, and handle drags on the canvas test
// page, driven with the mouse and keyboard as a person would.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, expect, test } from "vitest";
import { launchTestBrowser, type TestBrowser } from "./harness";

type Node = { x: number; y: number; nodeType?: string; handleIn?: unknown; handleOut?: unknown };
type Obj = {
  id: string;
  locked: boolean;
  rotationDeg: number;
  fillParams: { fillType: string };
  bounding_box: number[];
  transform: number[];
  shape: {
    contours: { closed: boolean; points: Node[] }[];
    parametric?: { kind: string; rungs?: unknown[] };
  };
};
type Win = {
  canvasTest: {
    store: { getSnapshot(): { vectorObjects: Obj[] } };
    editor(): {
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
    warnings: string[];
  };
};

let browser: TestBrowser;
let page: Page;

beforeAll(async () => {
  browser = await launchTestBrowser("default");
});
afterAll(async () => {
  await browser?.close();
});
beforeEach(async () => {
  await page?.close();
  page = await browser.open("canvas-editor.html");
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await page.waitForFunction(
    () => "canvasTest" in window && !!(window as unknown as Win).canvasTest.editor(),
  );
});

const objects = () =>
  page.evaluate(() => (window as unknown as Win).canvasTest.store.getSnapshot().vectorObjects);
const selection = () => page.evaluate(() => (window as unknown as Win).canvasTest.selection());
const tool = (name: string) => page.getByRole("button", { name, exact: true }).click();

async function screenOf(x: number, y: number) {
  const box = (await page.locator("[data-testid=design-canvas]").boundingBox())!;
  const v = await page.evaluate(() =>
    (window as unknown as Win).canvasTest.editor()!.getViewportState(),
  );
  return {
    x: box.x + (x - v.centerX) * v.zoom + v.width / 2,
    y: box.y - (y - v.centerY) * v.zoom + v.height / 2,
  };
}
async function clickAt(x: number, y: number, modifiers: ("Shift" | "Alt")[] = []) {
  const s = await screenOf(x, y);
  for (const m of modifiers) await page.keyboard.down(m);
  await page.mouse.click(s.x, s.y);
  for (const m of modifiers) await page.keyboard.up(m);
}
async function dragWorld(
  from: [number, number],
  to: [number, number],
  modifiers: ("Shift" | "Alt")[] = [],
) {
  const a = await screenOf(...from);
  const b = await screenOf(...to);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  for (const m of modifiers) await page.keyboard.down(m);
  await page.mouse.move(b.x, b.y, { steps: 8 });
  await page.mouse.up();
  for (const m of modifiers) await page.keyboard.up(m);
}
/** The canvas pixel at a world point, as [r, g, b]. */
async function pixel(x: number, y: number) {
  const box = (await page.locator("[data-testid=design-canvas]").boundingBox())!;
  const s = await screenOf(x, y);
  await page.waitForTimeout(80);
  return page.locator("[data-testid=design-canvas]").evaluate(
    (el, at) => {
      const c = el as HTMLCanvasElement;
      const dpr = c.width / c.clientWidth;
      return Array.from(
        c
          .getContext("2d")!
          .getImageData(Math.round(at.x * dpr), Math.round(at.y * dpr), 1, 1)
          .data.slice(0, 3),
      );
    },
    { x: s.x - box.x, y: s.y - box.y },
  );
}
const addSquare = (id: string, x: number, y: number, locked = false) =>
  page.evaluate(
    ([id, x, y, locked]) => {
      const pts = [
        { x, y },
        { x: x + 10, y },
        { x: x + 10, y: y + 10 },
        { x, y: y + 10 },
      ];
      (window as unknown as Win).canvasTest.apply([
        [
          "vector.add",
          {
            id,
            shape: { contours: [{ id: `${id}-c`, closed: true, points: pts }] },
            color: "#303231",
            color_name: "Thread",
            fillParams: { fillType: "tatami" },
            transform: [1, 0, 0, 1, 0, 0],
            bounding_box: [x, y, x + 10, y + 10],
            visible: true,
            locked,
          },
        ],
      ]);
    },
    [id, x, y, locked] as const,
  );

test("four pen clicks and Enter make an open path of corner nodes, drawn on the canvas", async () => {
  await tool("Pen");
  const before = await pixel(5, 0);
  for (const [x, y] of [
    [-10, 0],
    [20, 0],
    [20, 15],
    [-10, 15],
  ] as const)
    await clickAt(x, y);
  await page.keyboard.press("Enter");
  const [o] = await objects();
  expect(o.shape.contours[0].closed).toBe(false);
  expect(
    o.shape.contours[0].points.map((p) => [
      Math.round(p.x),
      Math.round(p.y),
      p.nodeType,
      !!p.handleOut,
    ]),
  ).toEqual([
    [-10, 0, "corner", false],
    [20, 0, "corner", false],
    [20, 15, "corner", false],
    [-10, 15, "corner", false],
  ]);
  // An open path under the "default" pen choice sews as satin.
  expect(o.fillParams.fillType).toBe("satin");
  expect(await selection()).toEqual([o.id]);
  expect(await pixel(5, 0)).not.toEqual(before);
});

test("dragging from a pen press makes a curved segment", async () => {
  await tool("Pen");
  await clickAt(-20, 0);
  await dragWorld([0, 0], [10, 10]);
  await page.keyboard.press("Enter");
  const [o] = await objects();
  const second = o.shape.contours[0].points[1];
  expect(second.handleOut).toMatchObject({ x: expect.closeTo(10, 0), y: expect.closeTo(10, 0) });
  expect(second.handleIn).toMatchObject({ x: expect.closeTo(-10, 0), y: expect.closeTo(-10, 0) });
  // The first node got the inferred handle, so the segment bows off the straight line.
  expect(o.shape.contours[0].points[0].handleOut).toBeDefined();
});

test("satin: alternate clicks make a column; one node per rail warns and adds nothing", async () => {
  await tool("Satin");
  for (const [x, y] of [
    [-20, 0],
    [-20, 6],
    [10, 0],
    [10, 6],
  ] as const)
    await clickAt(x, y);
  await page.keyboard.press("Enter");
  const [o] = await objects();
  expect(o.shape.parametric?.kind).toBe("satin_column");
  expect(o.shape.parametric?.rungs).toHaveLength(2);
  expect(o.fillParams.fillType).toBe("satin");

  await tool("Satin");
  await clickAt(-20, 30);
  await clickAt(-20, 36);
  await page.keyboard.press("Enter");
  expect(await objects()).toHaveLength(1);
  expect(await page.evaluate(() => (window as unknown as Win).canvasTest.warnings)).toEqual([
    "app.satinNeedsTwoAnchors",
  ]);
});

test("marquee selects, Shift-click toggles, a click on a locked object selects nothing", async () => {
  await addSquare("a", -30, -5);
  await addSquare("b", 0, -5);
  await addSquare("c", 30, -5, true);
  await dragWorld([-40, 20], [15, -20]);
  expect((await selection()).sort()).toEqual(["a", "b"]);
  await clickAt(5, 0, ["Shift"]);
  expect(await selection()).toEqual(["a"]);
  await page.keyboard.press("Escape");
  expect(await selection()).toEqual([]);
  await clickAt(35, 0);
  expect(await selection()).toEqual([]);
  // The locked object is not hit at all: a marquee around it takes nothing either.
  await dragWorld([25, 20], [45, -20]);
  expect(await selection()).toEqual([]);
});

test("Alt+Shift on a corner handle scales uniformly about the centre", async () => {
  await addSquare("a", -10, -10);
  await page.evaluate(() => (window as unknown as Win).canvasTest.setSelection(["a"]));
  // The "ne" handle sits on (0, 0) of the box (−10..0); drag it out to (10, 6).
  await dragWorld([0, 0], [10, 6], ["Alt", "Shift"]);
  const [o] = await objects();
  const pts = o.shape.contours[0].points;
  const xs = pts.map((p) => p.x),
    ys = pts.map((p) => p.y);
  const cx = (Math.min(...xs) + Math.max(...xs)) / 2,
    cy = (Math.min(...ys) + Math.max(...ys)) / 2;
  expect(cx).toBeCloseTo(-5, 1);
  expect(cy).toBeCloseTo(-5, 1);
  expect(Math.max(...xs) - Math.min(...xs)).toBeCloseTo(Math.max(...ys) - Math.min(...ys), 6);
  expect(Math.max(...xs) - Math.min(...xs)).toBeGreaterThan(20);
});

test("the rotate handle with Shift turns in 15° steps and one Mod+Z undoes it", async () => {
  await addSquare("a", -10, -10);
  await page.evaluate(() => (window as unknown as Win).canvasTest.setSelection(["a"]));
  const v = await page.evaluate(() =>
    (window as unknown as Win).canvasTest.editor()!.getViewportState(),
  );
  const handleY = 0 + 20 / v.zoom;
  await dragWorld([-5, handleY], [-20, 3], ["Shift"]);
  const [o] = await objects();
  expect(Math.abs(o.rotationDeg) % 15).toBeCloseTo(0, 6);
  expect(o.rotationDeg).not.toBe(0);
  await page.keyboard.press("Control+z");
  const [back] = await objects();
  expect(back.rotationDeg).toBe(0);
  expect(back.shape.contours[0].points[0]).toMatchObject({ x: -10, y: -10 });
});
