// Satin direction guides on the real application, drawn as a person would: arm the tool from the
// essentials bar or the action bar, drag edge to edge across an inner satin, Alt+click a guide
// away, undo, and leave the tool.
import path from "node:path";
import { type Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, expect, test } from "vitest";
import {
  canvasCentre,
  chooseRailTool,
  launchAppBrowser,
  mouseDrag,
  openNewDesign,
  settledCanvas,
  stitchesSettled,
  type AppBrowser,
} from "./harness";

let app: AppBrowser;
let page: Page;
const SHOTS = process.env.GUIDES_SHOTS;
const mod = process.platform === "darwin" ? "Meta" : "Control";

beforeAll(async () => {
  app = await launchAppBrowser({ width: 1280, height: 860 });
});
afterAll(() => app?.close());
beforeEach(async () => {
  await page?.close();
  page = await openNewDesign(app);
});

const shot = async (name: string) => {
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `${name}.png`) });
};
const canvas = () => page.locator("[data-testid=design-canvas]");
const bar = () => page.locator("[data-testid=essentials-bar]");
const guidesButton = () => bar().getByRole("button", { name: /^Draw satin guides/ });
const badge = () => bar().getByTestId("satin-guides-count");
const badgeText = async () => ((await badge().count()) ? await badge().textContent() : null);
const editBar = () => page.locator(".edit-mode-bar");
/** The rail's pressed tool; null while an armed tool without a rail button is active. */
const activeTool = () =>
  page.evaluate(
    () =>
      document.querySelector("[data-tool][aria-pressed=true]")?.getAttribute("data-tool") ?? null,
  );

const centre = () => canvasCentre(page);
const drag = (from: { x: number; y: number }, to: { x: number; y: number }) =>
  mouseDrag(page, from, to);

const settled = () => stitchesSettled(page);
const settledDesign = async () => {
  await settled();
  return settledCanvas(page);
};

/** A 160 × 120 px rectangle of inner satin in the middle, selected; its edges in page pixels. */
async function innerSatin() {
  const c = await centre();
  const r = { left: c.x - 80, right: c.x + 80, top: c.y - 60, bottom: c.y + 60 };
  await page.getByRole("button", { name: "Rectangle", exact: true }).click();
  await drag({ x: r.left, y: r.top }, { x: r.right, y: r.bottom });
  await page
    .locator("[data-testid=object-inspector]")
    .getByRole("button", { name: "Satin column", exact: true })
    .click();
  await bar()
    .getByRole("button", { name: /^Inner/ })
    .first()
    .click();
  await guidesButton().waitFor();
  return { ...r, c };
}

test("a guide drawn edge to edge re-sews the inner satin; one Mod+Z takes it back; Escape leaves the tool", async () => {
  const r = await innerSatin();
  await page.keyboard.press("Shift+S"); // stitch view
  await page.keyboard.press("Escape"); // nothing selected: only stitches on the canvas
  const before = await settledDesign();

  await page.mouse.click(r.c.x, r.c.y);
  await guidesButton().click();
  expect(await guidesButton().getAttribute("aria-pressed")).toBe("true");
  await expect.poll(() => editBar().getAttribute("aria-label")).toBe("Satin guides");
  expect(await editBar().textContent()).toContain("Finish Satin guides");
  expect(await canvas().evaluate((el) => (el as HTMLElement).style.cursor)).toBe("crosshair");
  await bar().getByText("Drag edge to edge to add a guide; Alt+click one to remove it.").waitFor();

  // From the left edge to the bottom edge, a little off both: the ends snap onto the outline.
  await page.mouse.move(r.left - 4, r.top + 30);
  await page.mouse.down();
  await page.mouse.move(r.c.x, r.bottom + 3, { steps: 10 });
  await shot("guides-draft");
  await page.mouse.up();
  await expect.poll(badgeText).toBe("1");
  await settled();
  await shot("guides-armed");
  if (SHOTS) await bar().screenshot({ path: path.join(SHOTS, "guides-bar.png") });

  // A drag that ends inside the shape adds nothing.
  await drag({ x: r.right + 2, y: r.c.y }, { x: r.c.x + 10, y: r.c.y - 10 });
  await page.waitForTimeout(200);
  expect(await badgeText()).toBe("1");

  await page.keyboard.press("Escape"); // no draft: leaves the tool
  await expect.poll(activeTool).toBe("select");
  await expect.poll(() => editBar().count()).toBe(0);
  expect(await guidesButton().getAttribute("aria-pressed")).toBe("false");
  await page.keyboard.press("Escape"); // clears the selection
  const guided = await settledDesign();
  expect(guided.equals(before)).toBe(false);

  await page.keyboard.press(`${mod}+z`);
  expect((await settledDesign()).equals(before)).toBe(true);
  await page.mouse.click(r.c.x, r.c.y);
  await guidesButton().waitFor();
  expect(await badgeText()).toBeNull();
});

test("Alt+click removes a guide, Remove all guides clears them, and leaving returns to the tool before", async () => {
  const r = await innerSatin();
  await page.getByRole("button", { name: "Select", exact: true }).click();
  await page.mouse.click(r.c.x, r.c.y);

  // Armed from the floating action bar.
  await page.locator('[data-action="vector.satin_guides"]').click();
  await expect.poll(activeTool).toBe(null);
  await drag({ x: r.left, y: r.top + 20 }, { x: r.right, y: r.top + 40 });
  await drag({ x: r.left, y: r.bottom - 20 }, { x: r.right, y: r.bottom - 30 });
  await expect.poll(badgeText).toBe("2");

  // Alt+click near the first guide's middle removes that one only.
  await page.keyboard.down("Alt");
  await page.mouse.click(r.c.x, r.top + 34);
  await page.keyboard.up("Alt");
  await expect.poll(badgeText).toBe("1");
  // Alt+click away from every guide changes nothing.
  await page.keyboard.down("Alt");
  await page.mouse.click(r.c.x, r.c.y);
  await page.keyboard.up("Alt");
  await page.waitForTimeout(200);
  expect(await badgeText()).toBe("1");
  await page.keyboard.press(`${mod}+z`);
  await expect.poll(badgeText).toBe("2");

  // Remove all guides is offered once the drawing is done.
  expect(await bar().getByRole("button", { name: "Remove all guides" }).count()).toBe(0);
  await page.keyboard.press("Escape");
  await expect.poll(activeTool).toBe("select");
  await shot("guides-idle");
  await bar().getByRole("button", { name: "Remove all guides" }).click();
  await expect.poll(badgeText).toBe(null);
  expect(await bar().getByRole("button", { name: "Remove all guides" }).count()).toBe(0);
  await page.keyboard.press(`${mod}+z`);
  await expect.poll(badgeText).toBe("2");

  // Armed from the pan tool, choosing Guides again returns to the pan tool; so does Finish.
  await page.getByRole("button", { name: "Select", exact: true }).click();
  await page.locator("[data-tool=pan]").click();
  await expect.poll(activeTool).toBe("pan");
  await guidesButton().click();
  await expect.poll(activeTool).toBe(null);
  await guidesButton().click();
  await expect.poll(activeTool).toBe("pan");
  await guidesButton().click();
  await editBar().locator("[data-action=finish]").click();
  await expect.poll(activeTool).toBe("pan");
  expect(await badgeText()).toBe("2");

  // The fill-angle tool returns the same way.
  await chooseRailTool(page, "Rectangle");
  await drag({ x: r.right + 40, y: r.top }, { x: r.right + 120, y: r.top + 60 });
  await page.locator("[data-tool=pan]").click();
  // The fill angle has no rail slot: its shortcut arms it, and again leaves it.
  await page.keyboard.press("Shift+A");
  const angleHint = () => page.getByText("Drag a line on the canvas to set the angle").count();
  await expect.poll(angleHint).toBe(1);
  await page.keyboard.press("Shift+A");
  await expect.poll(activeTool).toBe("pan");
  // Escape during an angle drag drops it and leaves the tool.
  const angle = () => bar().getByLabel("Angle", { exact: true }).inputValue();
  const was = await angle();
  await page.keyboard.press("Shift+A");
  await page.mouse.move(r.c.x, r.bottom + 60);
  await page.mouse.down();
  await page.mouse.move(r.c.x + 80, r.bottom + 20, { steps: 6 });
  await page.keyboard.press("Escape");
  await page.mouse.up();
  await expect.poll(activeTool).toBe("pan");
  expect(await angle()).toBe(was);
});

test("node editing follows pans and zooms of the canvas", async () => {
  await page.getByRole("button", { name: "Rectangle", exact: true }).click();
  const c = await centre();
  await drag({ x: c.x - 60, y: c.y - 40 }, { x: c.x + 60, y: c.y + 40 });
  await page.mouse.dblclick(c.x, c.y);
  const anchors = page.locator("[data-testid=node-edit-layer] [data-node]");
  await expect.poll(() => anchors.count()).toBe(4);
  const first = async () => {
    const b = (await anchors.first().boundingBox())!;
    return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
  };
  const start = await first();

  // A plain wheel pans: the anchors move with the drawing.
  await page.mouse.move(c.x + 200, c.y + 150);
  await page.mouse.wheel(0, 100);
  await expect.poll(async () => Math.round((await first()).y - start.y)).toBe(-100);
  expect(Math.round((await first()).x - start.x)).toBe(0);

  // Ctrl+wheel zooms about the pointer: an anchor under it stays, the others spread out.
  const panned = await first();
  await page.mouse.move(panned.x, panned.y);
  await page.keyboard.down("Control");
  await page.mouse.wheel(0, -160);
  await page.keyboard.up("Control");
  await page.waitForTimeout(100);
  const zoomed = await first();
  expect(Math.abs(zoomed.x - panned.x)).toBeLessThan(1.5);
  expect(Math.abs(zoomed.y - panned.y)).toBeLessThan(1.5);
  const spread = async () => {
    const [p, q] = [(await anchors.nth(0).boundingBox())!, (await anchors.nth(2).boundingBox())!];
    return Math.hypot(q.x - p.x, q.y - p.y);
  };
  const wide = await spread();
  expect(wide).toBeGreaterThan(Math.hypot(120, 80) * 2);

  // The zoom-out command: the layer follows without any pointer movement.
  await page.keyboard.press(`${mod}+-`);
  await expect.poll(async () => Math.abs((await spread()) * 1.25 - wide) < 2).toBe(true);
});
