// Canvas tools inside the built application, driven as a person would: the rail's selection and
// measuring tools, placing stitches by hand, editing guides and the sew-out on the canvas.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, expect, test } from "vitest";
import { chooseRailTool, launchAppBrowser, openNewDesign, type AppBrowser } from "./harness";

let app: AppBrowser;
let page: Page;

beforeAll(async () => {
  app = await launchAppBrowser();
});
afterAll(async () => {
  await app?.close();
});
beforeEach(async () => {
  await page?.close();
  page = await openNewDesign(app);
});

const rows = () => page.locator("[data-panel=layers] [data-layer-id]");
const shot = (name: string) =>
  process.env.SHOTS_DIR
    ? page.screenshot({ path: `${process.env.SHOTS_DIR}/${name}.png` })
    : undefined;
const canvas = () => page.locator("[data-testid=design-canvas]");

/** Runs a command from the Mod+K palette once its row is the first match. */
async function runCommand(name: string) {
  await page.keyboard.press("Control+k");
  await page.getByRole("combobox", { name: "Type a command" }).pressSequentially(name);
  await expect
    .poll(() => page.getByRole("listbox").getByRole("option").first().textContent())
    .toMatch(new RegExp(`^${name}`));
  await page.keyboard.press("Enter");
  await page.getByRole("listbox").waitFor({ state: "detached" });
}

async function canvasCentre() {
  const box = (await canvas().boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

test("the rail arms lasso, colour select, ruler and stitches, with their live shortcuts in the tooltips", async () => {
  const rail = page.getByRole("toolbar", { name: "Tools" });
  const cases: [string, string, string][] = [
    ["Lasso", "Lasso (Q)", "crosshair"],
    ["Select by color", "Select by color (C)", "pointer"],
    ["Ruler", "Ruler (\\)", "crosshair"],
    ["Individual stitches", "Individual stitches (S)", "crosshair"],
  ];
  for (const [name, title, cursor] of cases) {
    await chooseRailTool(page, name);
    const button = rail.getByRole("button", { name, exact: true });
    await expect.poll(() => button.getAttribute("aria-pressed")).toBe("true");
    expect(await canvas().evaluate((el) => (el as HTMLElement).style.cursor)).toBe(cursor);
    await page.mouse.move(600, 10);
    await button.hover();
    await expect
      .poll(async () => (await page.getByRole("tooltip").innerText()).split("\n")[0])
      .toBe(title);
  }
  await shot("rail-tools");
});

test("placing stitches by hand: clicks, a Shift jump, Backspace, then Enter makes one block; Mod+Z removes it", async () => {
  await page.getByRole("button", { name: "Individual stitches", exact: true }).click();
  const c = await canvasCentre();
  await page.mouse.click(c.x - 80, c.y);
  await page.mouse.click(c.x - 40, c.y - 30);
  await page.mouse.click(c.x, c.y);
  await page.keyboard.down("Shift");
  await page.mouse.click(c.x + 60, c.y + 20);
  await page.keyboard.up("Shift");
  await page.mouse.click(c.x + 90, c.y - 10);
  await page.mouse.click(c.x + 120, c.y + 30);
  await page.mouse.move(c.x + 140, c.y + 50);
  await shot("manual-stitch-draft");
  await page.keyboard.press("Backspace");
  expect(await rows().count()).toBe(0);
  // The drawing bar offers the same: finish, drop the last point, discard.
  const bar = page.getByRole("toolbar", { name: "Stitch path" });
  await bar.waitFor();
  await page.waitForTimeout(300);
  await shot("manual-stitch-bar");
  await bar.getByRole("button", { name: /^Delete last/ }).click();
  await page.keyboard.press("Enter");
  await expect.poll(() => rows().count()).toBe(1);
  await expect.poll(() => bar.count()).toBe(0);
  await shot("manual-stitch-block");
  await page.keyboard.press("Control+z");
  await expect.poll(() => rows().count()).toBe(0);
});

test("a double click finishes the stitches; Escape drops a draft; a press on the new block moves it", async () => {
  await page.keyboard.press("s");
  const c = await canvasCentre();
  await page.mouse.click(c.x - 50, c.y);
  await page.mouse.click(c.x, c.y - 40);
  await page.keyboard.press("Escape");
  await page.keyboard.press("Enter");
  await page.waitForTimeout(150);
  expect(await rows().count()).toBe(0);
  await page.mouse.click(c.x - 50, c.y + 40);
  await page.mouse.dblclick(c.x + 30, c.y + 40);
  await expect.poll(() => rows().count()).toBe(1);
  // The new block is selected: a press on it (away from its handles) moves it, and the select
  // tool takes over.
  const checked = () => page.locator("[data-panel=layers] input[type=checkbox]:checked");
  await page.mouse.move(c.x + 10, c.y + 40);
  await page.mouse.down();
  await page.mouse.move(c.x + 10, c.y + 100, { steps: 5 });
  await page.mouse.up();
  await expect
    .poll(() =>
      page.getByRole("button", { name: "Select", exact: true }).getAttribute("aria-pressed"),
    )
    .toBe("true");
  await page.keyboard.press("Escape");
  await expect.poll(() => checked().count()).toBe(0);
  await page.mouse.click(c.x + 10, c.y + 40);
  await page.waitForTimeout(100);
  expect(await checked().count()).toBe(0);
  await page.mouse.click(c.x + 10, c.y + 100);
  await expect.poll(() => checked().count()).toBe(1);
  await shot("manual-stitch-moved");
});

test("a guide line: drawn with the ruler, selected, dragged by its body and an end, each one undo step; Delete removes it", async () => {
  const checked = () => page.locator("[data-panel=layers] input[type=checkbox]:checked");
  const cursor = () => canvas().evaluate((el) => (el as HTMLElement).style.cursor);
  await page.getByRole("button", { name: "Ruler", exact: true }).click();
  const c = await canvasCentre();
  await page.mouse.move(c.x - 100, c.y + 100);
  await page.mouse.down();
  await page.mouse.move(c.x + 100, c.y + 100, { steps: 5 });
  await page.mouse.up();
  await expect.poll(() => rows().count()).toBe(1);
  await page.getByRole("button", { name: "Select", exact: true }).click();
  await page.mouse.click(c.x, c.y + 100);
  await expect.poll(() => checked().count()).toBe(1);
  await page.mouse.move(c.x + 100, c.y + 100);
  expect(await cursor()).toBe("move");
  await page.mouse.move(c.x + 40, c.y + 100);
  expect(await cursor()).toBe("grab");
  // The body: the whole line moves 60 px down.
  await page.mouse.down();
  await page.mouse.move(c.x + 40, c.y + 160, { steps: 5 });
  await page.mouse.up();
  // An end: the right end goes further down, the left one stays.
  await page.mouse.move(c.x + 100, c.y + 160);
  await page.mouse.down();
  await page.mouse.move(c.x + 100, c.y + 220, { steps: 5 });
  await shot("guide-edit-drag");
  await page.mouse.up();
  await page.keyboard.press("Escape");
  await expect.poll(() => checked().count()).toBe(0);
  // Nothing is left where the line was drawn; it is found where it was dragged.
  await page.mouse.click(c.x, c.y + 100);
  await page.waitForTimeout(100);
  expect(await checked().count()).toBe(0);
  await page.mouse.click(c.x - 100, c.y + 160);
  await expect.poll(() => checked().count()).toBe(1);
  await shot("guide-edit-selected");
  // Two undo steps bring the line back to where it was drawn.
  await page.keyboard.press("Control+z");
  await page.keyboard.press("Control+z");
  await page.keyboard.press("Escape");
  await page.mouse.click(c.x, c.y + 100);
  await expect.poll(() => checked().count()).toBe(1);
  await page.keyboard.press("Delete");
  await expect.poll(() => rows().count()).toBe(0);
});

test("the sew-out plays on the canvas: stitches up to the current one, the needle at the head, no paints once paused", async () => {
  const count = async () =>
    (await page.locator(".stitch-animator__count").innerText()).split(" / ").map(Number);
  const paints = () => canvas().evaluate((el) => Number((el as HTMLElement).dataset.paints ?? 0));
  await page.getByRole("button", { name: "Rectangle", exact: true }).click();
  const c = await canvasCentre();
  await page.mouse.move(c.x - 120, c.y - 80);
  await page.mouse.down();
  await page.mouse.move(c.x + 120, c.y + 80, { steps: 6 });
  await page.mouse.up();
  await page.keyboard.press("Escape");
  await page.keyboard.press("Shift+S"); // stitch mode: vector mode does not animate
  await page.getByRole("button", { name: "Animate" }).click();
  await expect.poll(async () => (await count())[1], { timeout: 20_000 }).toBeGreaterThan(200);
  const total = (await count())[1];
  // A third of the way along the lane: a third of the fill, the needle where it stopped.
  const lane = (await page.locator(".stitch-animator__lane").first().boundingBox())!;
  await page.mouse.click(lane.x + lane.width / 3, lane.y + lane.height / 2);
  await page.waitForTimeout(100);
  const third = await canvas().screenshot();
  await shot("sew-out-third");
  await page.getByRole("slider", { name: "Stitch-out timeline" }).focus();
  await page.keyboard.press("End");
  await page.waitForTimeout(100);
  const whole = await canvas().screenshot();
  expect(Buffer.compare(third, whole)).not.toBe(0);
  await page.keyboard.press("Home");
  // Playing: the canvas repaints as the player advances and the panel's count follows.
  const before = await paints();
  await page.getByRole("button", { name: "Play" }).click();
  await expect.poll(async () => (await count())[0]).toBeGreaterThan(20);
  expect(await paints()).toBeGreaterThan(before + 3);
  await shot("sew-out-playing");
  await page.getByRole("button", { name: "Pause" }).click();
  await page.waitForTimeout(100);
  const pausedAt = (await count())[0];
  const idle = await paints();
  await page.waitForTimeout(500);
  expect(await paints()).toBe(idle);
  expect((await count())[0]).toBe(pausedAt);
  expect(pausedAt).toBeLessThan(total);
});

test("a pasted picture is drawn on the canvas the right way up", async () => {
  // A picture whose top half is red and bottom half blue, pasted as a person would (Ctrl+V).
  await page.evaluate(async () => {
    const c = document.createElement("canvas");
    c.width = 80;
    c.height = 60;
    const g = c.getContext("2d")!;
    g.fillStyle = "#ff0000";
    g.fillRect(0, 0, 80, 30);
    g.fillStyle = "#0000ff";
    g.fillRect(0, 30, 80, 30);
    const blob = await new Promise<Blob>((done) => c.toBlob((b) => done(b!), "image/png"));
    const data = new DataTransfer();
    data.items.add(new File([blob], "picture.png", { type: "image/png" }));
    window.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data }));
  });
  await expect.poll(() => rows().count()).toBe(1);
  await page.keyboard.press("Escape");
  // Pixels of the design canvas 15 px above and below the picture's centre (the origin).
  const sample = () =>
    canvas().evaluate((el) => {
      const cv = el as HTMLCanvasElement;
      const g = cv.getContext("2d")!;
      const dpr = cv.width / cv.clientWidth;
      const at = (dy: number) =>
        Array.from(
          g.getImageData(
            Math.round((cv.clientWidth / 2 + 15) * dpr),
            Math.round((cv.clientHeight / 2 + dy) * dpr),
            1,
            1,
          ).data,
        );
      return { top: at(-15), bottom: at(15) };
    });
  await expect.poll(async () => (await sample()).top[0]).toBeGreaterThan(150);
  const { top, bottom } = await sample();
  expect(top[2]).toBeLessThan(100);
  expect(bottom[2]).toBeGreaterThan(150);
  expect(bottom[0]).toBeLessThan(100);
  await shot("reference-picture");
});

test("a rectangle guide: its handles show when selected, a corner drag resizes it from the opposite corner", async () => {
  const checked = () => page.locator("[data-panel=layers] input[type=checkbox]:checked");
  await canvas().click({ position: { x: 5, y: 300 } });
  await runCommand("Rectangle guide");
  const c = await canvasCentre();
  await page.mouse.move(c.x - 100, c.y - 60);
  await page.mouse.down();
  await page.mouse.move(c.x + 100, c.y + 60, { steps: 5 });
  await page.mouse.up();
  await expect.poll(() => rows().count()).toBe(1);
  await page.getByRole("button", { name: "Select", exact: true }).click();
  await page.mouse.click(c.x, c.y + 60);
  await expect.poll(() => checked().count()).toBe(1);
  // The south-east handle: resize cursor, then a drag 60 px further out.
  await page.mouse.move(c.x + 100, c.y + 60);
  expect(await canvas().evaluate((el) => (el as HTMLElement).style.cursor)).toBe("nwse-resize");
  await page.mouse.down();
  await page.mouse.move(c.x + 160, c.y + 120, { steps: 5 });
  await shot("guide-rect-resize");
  await page.mouse.up();
  await page.keyboard.press("Escape");
  // The old bottom edge is empty now; the new one and the unmoved left edge hold the guide.
  await page.mouse.click(c.x, c.y + 60);
  await page.waitForTimeout(100);
  expect(await checked().count()).toBe(0);
  await page.mouse.click(c.x - 100, c.y);
  await expect.poll(() => checked().count()).toBe(1);
  await page.keyboard.press("Escape");
  await page.mouse.click(c.x + 30, c.y + 120);
  await expect.poll(() => checked().count()).toBe(1);
  await shot("guide-rect-selected");
});

test("vector previews: a satin column fills between its rails, an open pen line is a satin band", async () => {
  const pixel = (x: number, y: number) =>
    canvas().evaluate(
      (el, [px, py]) => {
        const cv = el as HTMLCanvasElement;
        const r = cv.getBoundingClientRect();
        const dpr = cv.width / cv.clientWidth;
        return Array.from(
          cv
            .getContext("2d")!
            .getImageData(Math.round((px - r.left) * dpr), Math.round((py - r.top) * dpr), 1, 1)
            .data,
        );
      },
      [x, y] as const,
    );
  const c = await canvasCentre();
  const background = await pixel(c.x - 40, c.y - 80);
  await canvas().click({ position: { x: 5, y: 300 } });
  await runCommand("Satin column");
  for (const [dx, dy] of [
    [-120, -100],
    [-120, -60],
    [0, -100],
    [0, -60],
    [120, -100],
    [120, -60],
  ])
    await page.mouse.click(c.x + dx, c.y + dy);
  await page.keyboard.press("Enter");
  await expect.poll(() => rows().count()).toBe(1);
  await page.keyboard.press("Escape");
  // Between the rails, away from the rungs: the thread colour, not the canvas.
  expect(await pixel(c.x - 40, c.y - 80)).not.toEqual(background);
  await page.keyboard.press("p");
  await page.mouse.click(c.x - 120, c.y + 60);
  await page.mouse.click(c.x + 120, c.y + 60);
  await page.keyboard.press("Enter");
  await expect.poll(() => rows().count()).toBe(2);
  await page.keyboard.press("Escape");
  // The band is 3 mm wide (about 12 px at this zoom): filled 4 px off the line, empty 20 px off.
  await expect.poll(() => pixel(c.x + 40, c.y + 64)).not.toEqual(background);
  expect(await pixel(c.x + 40, c.y + 80)).toEqual(background);
  await shot("vector-previews");
});
