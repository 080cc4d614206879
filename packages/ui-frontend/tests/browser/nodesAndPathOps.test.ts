// Node editing, booleans and the cutter on the real application, driven as a person would.
import path from "node:path";
import { type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, expect, test } from "vitest";
import { chooseRailTool, launchAppBrowser, type AppBrowser } from "./harness";

let app: AppBrowser;
let context: BrowserContext;
let page: Page;
const SHOTS = process.env.NODE_SHOTS_DIR;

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
  await page.goto(new URL("/", app.url("/")).href);
  await page.getByRole("button", { name: "New Design" }).click();
  await page.locator("[data-testid=design-canvas]").waitFor();
});

const shot = async (name: string) => {
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `${name}.png`) });
};
const layerRows = () => page.locator("[data-panel=layers] [data-layer-id]");
const anchors = () => page.locator("[data-testid=node-edit-layer] [data-node]");
const mod = process.platform === "darwin" ? "Meta" : "Control";

async function centre() {
  const box = (await page.locator("[data-testid=design-canvas]").boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}
async function drag(from: { x: number; y: number }, to: { x: number; y: number }) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await page.mouse.up();
}
/** Draws a shape with the named tool over the box (dx, dy) from the centre, w by h pixels. */
async function draw(tool: string, dx: number, dy: number, w: number, h: number) {
  await chooseRailTool(page, tool);
  const c = await centre();
  await drag({ x: c.x + dx, y: c.y + dy }, { x: c.x + dx + w, y: c.y + dy + h });
}
async function anchorAt(i: number) {
  const b = (await anchors().nth(i).boundingBox())!;
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}
const anchorPositions = async () => {
  const out: string[] = [];
  for (let i = 0; i < (await anchors().count()); i++) {
    const p = await anchorAt(i);
    out.push(`${Math.round(p.x)},${Math.round(p.y)}`);
  }
  return out;
};

test("node editing: drag an anchor, bend a segment, delete nodes, each one undo step; Discard restores all", async () => {
  await draw("Rectangle", -80, -60, 160, 120);
  const c = await centre();
  await page.mouse.dblclick(c.x, c.y);
  await expect.poll(() => anchors().count()).toBe(4);
  const start = await anchorPositions();

  const a0 = await anchorAt(0);
  await drag(a0, { x: a0.x - 40, y: a0.y + 30 });
  await expect.poll(async () => (await anchorPositions())[0]).not.toBe(start[0]);
  await shot("node-anchor-dragged");
  await page.keyboard.press(`${mod}+z`);
  await expect.poll(anchorPositions).toEqual(start);

  // Bend the top or bottom edge: a press on the middle of a segment drags it into a curve.
  const a1 = await anchorAt(1),
    a2 = await anchorAt(2);
  const mid = { x: (a1.x + a2.x) / 2, y: (a1.y + a2.y) / 2 };
  await drag(mid, { x: mid.x + 40, y: mid.y });
  await shot("node-segment-bent");
  const bent = await page.locator("[data-testid=node-edit-layer] path").first().getAttribute("d");
  expect(bent).toContain("C");
  await page.keyboard.press(`${mod}+z`);
  await expect
    .poll(() => page.locator("[data-testid=node-edit-layer] path").first().getAttribute("d"))
    .not.toContain("C");

  // A square becomes a triangle; a triangle refuses.
  await page.mouse.click((await anchorAt(0)).x, (await anchorAt(0)).y);
  await page.keyboard.press("Delete");
  await expect.poll(() => anchors().count()).toBe(3);
  await shot("node-triangle");
  await page.keyboard.press("Delete");
  await page.waitForTimeout(200);
  expect(await anchors().count()).toBe(3);
  expect(await layerRows().count()).toBe(1);
  await page.keyboard.press(`${mod}+z`);
  await expect.poll(() => anchors().count()).toBe(4);
  await expect.poll(anchorPositions).toEqual(start);

  // Several moves, then Discard: the design is as before and nothing is left to redo.
  for (const k of [0, 2]) {
    const a = await anchorAt(k);
    await drag(a, { x: a.x + 25, y: a.y - 20 });
  }
  await expect.poll(async () => (await anchorPositions()).join()).not.toBe(start.join());
  await page.locator("[data-action=discard]").click();
  await expect.poll(() => anchors().count()).toBe(0);
  expect(await page.getByRole("button", { name: "Redo", exact: true }).isDisabled()).toBe(true);
  await page.mouse.dblclick(c.x, c.y);
  await expect.poll(anchorPositions).toEqual(start);
});

test("Alt+Shift+U unites two overlapping circles into one object; subtract works both ways", async () => {
  await draw("Ellipse", -90, -50, 110, 100);
  await draw("Ellipse", -20, -50, 110, 100);
  await expect.poll(() => layerRows().count()).toBe(2);
  await page.keyboard.press(`${mod}+a`);
  await page.keyboard.press("Alt+Shift+U");
  await expect.poll(() => layerRows().count()).toBe(1);
  await page.waitForTimeout(500);
  await shot("boolean-union");
  await page.keyboard.press(`${mod}+z`);
  await expect.poll(() => layerRows().count()).toBe(2);
  await page.keyboard.press(`${mod}+a`);
  await page.keyboard.press("Alt+Shift+S");
  await expect.poll(() => layerRows().count()).toBe(1);
  await shot("boolean-subtract");
});

test("the cutter splits a selected tatami square; with nothing selected it explains what to do", async () => {
  await draw("Rectangle", -60, -60, 120, 120);
  await expect.poll(() => layerRows().count()).toBe(1);
  await page.keyboard.press("k");
  const c = await centre();
  await drag({ x: c.x, y: c.y - 100 }, { x: c.x + 10, y: c.y + 100 });
  await expect.poll(() => layerRows().count()).toBe(2);
  await page.waitForTimeout(500);
  await shot("knife-cut");

  await page.keyboard.press("Escape");
  await page.keyboard.press("Escape");
  await page.keyboard.press("k");
  await drag({ x: c.x - 100, y: c.y }, { x: c.x + 100, y: c.y + 5 });
  await expect
    .poll(() => page.getByText("First select the shape you want to cut.", { exact: true }).count())
    .toBe(1);
  expect(
    await page
      .getByText(
        "Click a shape in Layers to cut it, or switch to Select and click one on the canvas.",
        { exact: true },
      )
      .count(),
  ).toBe(1);
  await shot("cut-select-first");
  expect(await layerRows().count()).toBe(2);
});

test("an Alt lasso around half a square keeps both the inside and the outside piece", async () => {
  await draw("Rectangle", -60, -60, 120, 120);
  await page.keyboard.press("k");
  const c = await centre();
  const loop = [
    { x: c.x - 100, y: c.y - 100 },
    { x: c.x, y: c.y - 100 },
    { x: c.x, y: c.y + 100 },
    { x: c.x - 100, y: c.y + 100 },
    { x: c.x - 100, y: c.y - 100 },
  ];
  await page.keyboard.down("Alt");
  await page.mouse.move(loop[0].x, loop[0].y);
  await page.mouse.down();
  for (const p of loop.slice(1)) await page.mouse.move(p.x, p.y, { steps: 10 });
  await page.mouse.up();
  await page.keyboard.up("Alt");
  await expect.poll(() => layerRows().count()).toBe(2);
  await shot("lasso-keep-inside");
});

test("divide by drawing on an opened project: a line-art stroke across a fill makes two fills", async () => {
  const { DocumentStore } = await import("../../src/document");
  const { square, vectorAdd } = await import("../../src/document/testFixtures");
  const { writeStoreProject } = await import("../../src/files/project");
  const store = new DocumentStore();
  store.dispatch(vectorAdd("fill", "#303231", square("f", -15, -15, 30)));
  store.dispatch(
    vectorAdd("line", "#ae1725", {
      contours: [
        {
          id: "l",
          closed: false,
          points: [
            { x: 0, y: -25 },
            { x: 2, y: 25 },
          ],
        },
      ],
      parametric: { kind: "line_art", passes: "single", bridgeMm: 1, minDetailMm: 0.5 },
    }),
  );
  const bytes = Array.from(await writeStoreProject(store));
  await page.evaluate((b) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(b)], "divide.vemb"));
    for (const type of ["dragover", "drop"])
      window.dispatchEvent(new DragEvent(type, { dataTransfer: data, cancelable: true }));
  }, bytes);
  await expect.poll(() => layerRows().count()).toBe(2);
  await page.locator("[data-testid=design-canvas]").click({ position: { x: 5, y: 5 } });
  await page.keyboard.press(`${mod}+a`);
  // The object's context menu offers it.
  const c = await centre();
  await page.mouse.click(c.x - 30, c.y + 20, { button: "right" });
  await page.getByRole("menuitem", { name: "Divide by drawing" }).click();
  await expect.poll(() => layerRows().count()).toBe(3);
  await page.waitForTimeout(500);
  await shot("divide-by-drawing");
});

test("node marquee, Ctrl toggle, G/R/S transforms with readouts, Alt tangent pull, hover cursor", async () => {
  await draw("Rectangle", -80, -60, 160, 120);
  const c = await centre();
  await page.mouse.dblclick(c.x, c.y);
  await expect.poll(() => anchors().count()).toBe(4);
  const start = await anchorPositions();
  const selectedCount = () => page.locator("[data-testid=node-edit-layer] [data-selected]").count();

  // A marquee over the right half picks its two anchors; Ctrl-click toggles one off and on.
  await drag({ x: c.x + 40, y: c.y - 100 }, { x: c.x + 120, y: c.y + 100 });
  await expect.poll(selectedCount).toBe(2);
  const right = start
    .map((s, i) => ({ i, x: Number(s.split(",")[0]) }))
    .filter((a) => a.x > c.x)
    .map((a) => a.i);
  const r0 = await anchorAt(right[0]);
  await page.keyboard.down(mod);
  await page.mouse.click(r0.x, r0.y);
  await page.keyboard.up(mod);
  await expect.poll(selectedCount).toBe(1);
  await page.keyboard.down(mod);
  await page.mouse.click(r0.x, r0.y);
  await page.keyboard.up(mod);
  await expect.poll(selectedCount).toBe(2);

  // Hovering an anchor shows the grab cursor.
  await page.mouse.move(r0.x, r0.y);
  await expect
    .poll(() =>
      page.locator("[data-testid=node-edit-layer]").evaluate((e) => getComputedStyle(e).cursor),
    )
    .toBe("grab");

  // G follows the pointer with its readout; a click commits one undo step.
  await page.mouse.move(c.x + 120, c.y);
  await page.keyboard.press("g");
  await page.mouse.move(c.x + 160, c.y, { steps: 4 });
  await expect
    .poll(() => page.getByTestId("node-transform-readout").textContent())
    .toMatch(/^Move [\d.]+, 0 mm$/);
  await shot("node-grab");
  await page.mouse.click(c.x + 160, c.y);
  await expect.poll(() => page.getByTestId("node-transform").count()).toBe(0);
  const grabbed = await anchorPositions();
  for (const i of right)
    expect(Number(grabbed[i].split(",")[0])).toBeGreaterThan(Number(start[i].split(",")[0]) + 30);
  await page.keyboard.press(`${mod}+z`);
  await expect.poll(anchorPositions).toEqual(start);

  // S, X, typed 2: the right edge doubles away from its own middle along x only; Escape cancels.
  await page.keyboard.press("s");
  await page.keyboard.press("x");
  await page.keyboard.type("2");
  await expect
    .poll(() => page.getByTestId("node-transform-readout").textContent())
    .toBe("Scale X 2×");
  await shot("node-scale-typed");
  await page.keyboard.press("Escape");
  await expect.poll(anchorPositions).toEqual(start);
  expect(await anchors().count()).toBe(4);

  // R, typed 90, Enter: the right edge turns upright about its middle.
  await page.keyboard.press("r");
  await page.keyboard.type("90");
  await expect
    .poll(() => page.getByTestId("node-transform-readout").textContent())
    .toBe("Rotate 90°");
  await page.keyboard.press("Enter");
  const turned = await anchorPositions();
  const [ta, tb] = right.map((i) => turned[i].split(",").map(Number));
  expect(Math.abs(ta[1] - tb[1])).toBeLessThan(2);
  expect(Math.abs(ta[0] - tb[0])).toBeGreaterThan(100);
  await page.keyboard.press(`${mod}+z`);
  await expect.poll(anchorPositions).toEqual(start);

  // Alt-drag out of a single anchor pulls symmetric tangents: the outline gains curves.
  const a0 = await anchorAt(0);
  await page.mouse.click(a0.x, a0.y);
  await page.keyboard.down("Alt");
  await drag(a0, { x: a0.x + 40, y: a0.y - 30 });
  await page.keyboard.up("Alt");
  await expect
    .poll(() => page.locator("[data-testid=node-edit-layer] path").first().getAttribute("d"))
    .toContain("C");
  expect(await anchorPositions()).toEqual(start);
  await shot("node-tangents");
});

test("cutter modes from the inspector: a pen loop closed with Alt keeps the inside; a snapped click-click line cuts", async () => {
  await draw("Rectangle", -60, -60, 120, 120);
  await expect.poll(() => layerRows().count()).toBe(1);
  await page.keyboard.press("k");
  await page.getByTestId("cutter-section").getByRole("radio", { name: "Pen" }).click();
  await expect
    .poll(() => page.locator("[data-testid=cutter-layer]").getAttribute("data-mode"))
    .toBe("pen");
  const c = await centre();
  const loop = [
    { x: c.x - 100, y: c.y - 100 },
    { x: c.x, y: c.y - 100 },
    { x: c.x + 20, y: c.y },
    { x: c.x, y: c.y + 100 },
    { x: c.x - 100, y: c.y + 100 },
  ];
  // The third node bends on its own (right click).
  for (const [i, p] of loop.entries())
    await page.mouse.click(p.x, p.y, { button: i === 2 ? "right" : "left" });
  await page.mouse.move(c.x - 40, c.y - 20);
  await expect.poll(() => page.locator("[data-knife-node]").count()).toBe(5);
  await shot("knife-pen-draft");
  await page.keyboard.down("Alt");
  await page.mouse.click(loop[0].x, loop[0].y);
  await page.keyboard.up("Alt");
  await expect.poll(() => layerRows().count()).toBe(2);
  await page.waitForTimeout(400);
  await shot("knife-pen-cut");
  await page.keyboard.press(`${mod}+z`);
  await expect.poll(() => layerRows().count()).toBe(1);

  // Line mode: hovering the outline shows the snap target; click, move, click cuts.
  await page.getByTestId("cutter-section").getByRole("radio", { name: "Line" }).click();
  await page.locator("[data-panel=layers] [data-layer-id]").first().click();
  await page.mouse.move(c.x - 10, c.y - 58);
  await expect.poll(() => page.getByTestId("knife-snap").getAttribute("data-kind")).toBe("edge");
  await page.mouse.click(c.x - 10, c.y - 58);
  await page.mouse.move(c.x + 10, c.y + 100, { steps: 5 });
  await shot("knife-line-click-click");
  await page.mouse.click(c.x + 10, c.y + 100);
  await expect.poll(() => layerRows().count()).toBe(2);
});

test("the scene panel's path-operation footer unites a folder's contents and subtracts two selected objects", async () => {
  await draw("Ellipse", -90, -50, 110, 100);
  await draw("Ellipse", -20, -50, 110, 100);
  await expect.poll(() => layerRows().count()).toBe(2);
  await page.keyboard.press(`${mod}+a`);
  await page
    .locator("[data-panel=layers]")
    .getByRole("button", { name: "Group", exact: true })
    .click();
  await page
    .getByRole("menuitem", { name: "Window", exact: true })
    .or(page.getByRole("button", { name: "Window", exact: true }))
    .first()
    .click();
  await page
    .getByRole("menuitemcheckbox", { name: /^Scene panel/ })
    .or(page.getByRole("menuitem", { name: /^Scene panel/ }))
    .first()
    .click();
  const scene = page.locator("[data-panel=scene]");
  await scene.waitFor();
  const footer = scene.getByRole("group", { name: "Path operations" });
  const sceneObjects = scene.locator("[role=row][aria-label^='Object ']");
  await scene.getByRole("checkbox", { name: /^Select group / }).check();
  await expect.poll(() => footer.getByRole("button", { name: "Union" }).isEnabled()).toBe(true);
  const subtract = footer.getByRole("button", { name: "Subtract" });
  expect(await subtract.isDisabled()).toBe(true);
  expect(await subtract.getAttribute("title")).toBe("Subtract. Select two closed paths first");
  await shot("scene-footer-folder");
  await footer.getByRole("button", { name: "Union" }).click();
  await expect.poll(() => sceneObjects.count()).toBe(1);
  await page.keyboard.press(`${mod}+z`);
  await expect.poll(() => sceneObjects.count()).toBe(2);

  const objects = scene.getByRole("checkbox", { name: /^Select (?!group)/ });
  await expect.poll(() => objects.count()).toBe(2);
  await page.keyboard.press("Escape");
  for (let i = 0; i < 2; i++) await objects.nth(i).check();
  await expect.poll(() => subtract.isEnabled()).toBe(true);
  await subtract.click();
  await expect.poll(() => sceneObjects.count()).toBe(1);
  await page.waitForTimeout(400);
  await shot("scene-footer-subtract");
});

test("the node panel acts on the picked parts, one undo step each; a triangle's node cannot be deleted", async () => {
  await draw("Rectangle", -80, -60, 160, 120);
  const c = await centre();
  await page.mouse.dblclick(c.x, c.y);
  await expect.poll(() => anchors().count()).toBe(4);
  const panel = page.getByTestId("node-panel");
  // Nothing picked: the curve view.
  await expect.poll(() => panel.getByText("4 nodes", { exact: true }).count()).toBe(1);

  // A segment: insert an anchor at its middle from the panel.
  const a1 = await anchorAt(1),
    a2 = await anchorAt(2);
  await page.mouse.click((a1.x + a2.x) / 2, (a1.y + a2.y) / 2);
  await panel.getByRole("button", { name: "Insert anchor at midpoint" }).click();
  await expect.poll(() => anchors().count()).toBe(5);
  await shot("node-panel-inserted");
  await page.keyboard.press(`${mod}+z`);
  await expect.poll(() => anchors().count()).toBe(4);

  // A double click on a segment inserts a node there and picks it.
  await page.mouse.dblclick((a1.x + a2.x) / 2, (a1.y + a2.y) / 2);
  await expect.poll(() => anchors().count()).toBe(5);
  await expect.poll(() => panel.getByRole("button", { name: "Delete node" }).count()).toBe(1);
  await page.keyboard.press(`${mod}+z`);
  await expect.poll(() => anchors().count()).toBe(4);

  // A node: its type from the panel, then delete it from the panel.
  const a0 = await anchorAt(0);
  await page.mouse.click(a0.x, a0.y);
  // Rectangle corners start smooth; make this one a corner.
  await panel.getByRole("radio", { name: "Corner" }).click();
  await expect
    .poll(() => panel.getByRole("radio", { name: "Corner" }).getAttribute("aria-checked"))
    .toBe("true");
  const node0 = page.locator("[data-testid=node-edit-layer] [data-node='0:0']");
  await expect.poll(() => node0.getAttribute("data-node-type")).toBe("corner");
  await panel.getByRole("button", { name: "Delete node" }).click();
  await expect.poll(() => anchors().count()).toBe(3);
  // The next part is picked; on a triangle Delete node is unavailable and says why.
  const del = panel.getByRole("button", { name: "Delete node" });
  await expect.poll(() => del.getAttribute("aria-disabled")).toBe("true");
  expect(await del.getAttribute("disabled")).toBeNull();
  await expect
    .poll(() => panel.getByText("Can't delete: the contour is at its minimum point count").count())
    .toBe(1);
  await del.click({ force: true });
  expect(await anchors().count()).toBe(3);
  await shot("node-panel-triangle");
  await page.keyboard.press(`${mod}+z`);
  await expect.poll(() => anchors().count()).toBe(4);
  await page.keyboard.press(`${mod}+z`);
  await expect.poll(() => node0.getAttribute("data-node-type")).toBe("smooth");
  expect(await anchors().count()).toBe(4);
});

test("stitch editing a block from an opened file: pick a vertex, make it a jump, split there", async () => {
  const { DocumentStore } = await import("../../src/document");
  const { act, blockAdd } = await import("../../src/document/testFixtures");
  const { writeStoreProject } = await import("../../src/files/project");
  const store = new DocumentStore();
  const vertices: number[] = [];
  for (let i = 0; i < 10; i++) vertices.push((i - 2) * 6 + 1.5, i % 2 ? 2 : -2, 1);
  store.dispatch(blockAdd("blk", vertices));
  store.dispatch(
    act("block.update_vertices", { id: "blk", vertices, bounding_box: [-10.5, -2, 43.5, 2] }),
  );
  const bytes = Array.from(await writeStoreProject(store));
  await page.evaluate((b) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(b)], "stitches.vemb"));
    for (const type of ["dragover", "drop"])
      window.dispatchEvent(new DragEvent(type, { dataTransfer: data, cancelable: true }));
  }, bytes);
  await expect.poll(() => layerRows().count()).toBe(1);
  const c = await centre();
  await page.getByRole("button", { name: "Select", exact: true }).click();
  await page.mouse.dblclick(c.x + 6, c.y + 8);
  await shot("stitch-edit-enter");
  const vertex = (i: number) =>
    page.locator(`[data-testid=stitch-edit-layer] [data-vertex="${i}"]`);
  await expect.poll(() => vertex(2).count()).toBe(1);
  const panel = page.getByTestId("stitch-edit-panel");
  await expect.poll(() => panel.getByText("Click a vertex on the canvas to edit.").count()).toBe(1);
  const b = (await vertex(2).boundingBox())!;
  await page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
  await expect
    .poll(() => panel.getByText("Vertex 3 of 10: (1.50, -2.00) mm", { exact: true }).count())
    .toBe(1);
  await panel.getByRole("radio", { name: "Jump" }).click();
  await expect
    .poll(() => panel.getByRole("radio", { name: "Jump" }).getAttribute("aria-checked"))
    .toBe("true");
  await shot("stitch-edit-jump");
  await panel.getByRole("button", { name: "Split here" }).click();
  await expect.poll(() => layerRows().count()).toBe(2);
  // The new block is the one selected, and stitch editing continues on it.
  await expect
    .poll(() =>
      page.locator("[data-panel=layers] [data-layer-id] input[type=checkbox]:checked").count(),
    )
    .toBe(1);
  await expect
    .poll(() => page.locator("[data-testid=stitch-edit-layer] [data-vertex]").count())
    .toBeLessThan(10);
  await shot("stitch-edit-split");
  // One undo step each: the split, then the vertex type.
  await page.keyboard.press(`${mod}+z`);
  await expect.poll(() => layerRows().count()).toBe(1);
});
