// The essentials bar, the satin block and shared settings of the real application, used as a
// person would: draw, select, change settings in the bar and the Properties panel.
import path from "node:path";
import { type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, expect, test } from "vitest";
import { launchAppBrowser, type AppBrowser } from "./harness";

let app: AppBrowser;
let context: BrowserContext;
let page: Page;
const SHOTS = process.env.INSPECTOR_SHOTS;

beforeAll(async () => {
  app = await launchAppBrowser({ width: 1280, height: 900 });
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
  await page.getByRole("button", { name: "New Design" }).click();
  await page.locator("[data-testid=design-canvas]").waitFor();
});

const panel = () => page.locator("[data-testid=object-inspector]");
const bar = () => page.locator("[data-testid=essentials-bar]");
const shot = async (name: string) => {
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `${name}.png`) });
};

async function canvasCentre() {
  const box = (await page.locator("[data-testid=design-canvas]").boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function drawRect(dx: number, dy = 0, w = 140, h = 100) {
  await page.getByRole("button", { name: "Rectangle", exact: true }).click();
  const c = await canvasCentre();
  const x = c.x + dx;
  const y = c.y + dy;
  await page.mouse.move(x - w / 2, y - h / 2);
  await page.mouse.down();
  await page.mouse.move(x + w / 2, y + h / 2, { steps: 6 });
  await page.mouse.up();
  return { x, y };
}

async function settled() {
  await page.waitForTimeout(150);
  await expect
    .poll(() => page.getByText("Generating stitches…").count(), { timeout: 20_000 })
    .toBe(0);
}

/** Canvas pixels close to the colour of the bar's swatch (the selected object's thread). */
async function threadPixels(): Promise<number> {
  const colour = await bar()
    .locator(".ess-swatch")
    .evaluate((el) => getComputedStyle(el).backgroundColor);
  return page.locator("[data-testid=design-canvas]").evaluate((el, colour) => {
    const want = colour.match(/\d+/g)!.slice(0, 3).map(Number);
    const g = (el as HTMLCanvasElement).getContext("2d")!;
    const d = g.getImageData(
      0,
      0,
      (el as HTMLCanvasElement).width,
      (el as HTMLCanvasElement).height,
    ).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4)
      if (
        Math.abs(d[i]! - want[0]!) +
          Math.abs(d[i + 1]! - want[1]!) +
          Math.abs(d[i + 2]! - want[2]!) <
        60
      )
        n++;
    return n;
  }, colour);
}

test("a pen line sews as satin; Width in the bar widens it; the E stitch border switches the spacing", async () => {
  const c = await canvasCentre();
  await page.mouse.click(c.x + 300, c.y - 200); // focus the canvas
  await page.keyboard.press("p"); // the pen
  await page.mouse.click(c.x - 150, c.y);
  await page.mouse.click(c.x + 150, c.y + 20);
  await page.keyboard.press("Enter");
  await page.getByRole("button", { name: "Select", exact: true }).click();
  await page.mouse.click(c.x, c.y + 10);
  await shot("09-pen-line");
  await bar().getByLabel("Width", { exact: true }).waitFor();
  await page.keyboard.press("Shift+S"); // stitch view
  await settled();
  const narrow = await threadPixels();
  expect(narrow).toBeGreaterThan(100);
  await shot("10-satin-bar");

  const width = bar().getByLabel("Width", { exact: true });
  const before = Number(await width.inputValue());
  await width.fill(String(before * 2.5));
  await width.press("Enter");
  await settled();
  await expect.poll(threadPixels).toBeGreaterThan(narrow * 1.6);
  await shot("11-satin-wider");

  // Properties: the E stitch border stores fixed spacing 1.5; back to satin is automatic again.
  await page
    .getByRole("tab", { name: /Properties/ })
    .click()
    .catch(() => {});
  const satin = panel().locator("[data-testid=satin-settings]");
  await satin.getByLabel("Stitch", { exact: true }).selectOption("estitch");
  await expect
    .poll(() => satin.getByRole("spinbutton", { name: /^Spacing/ }).inputValue())
    .toBe("1.5");
  await expect
    .poll(() => satin.getByLabel("Spacing", { exact: true }).first().inputValue())
    .toBe("fixed");
  await shot("12-satin-estitch");
  await satin.getByLabel("Stitch", { exact: true }).selectOption("satin");
  await expect
    .poll(() => satin.getByLabel("Spacing", { exact: true }).first().inputValue())
    .toBe("auto");
});

test("Pull comp (%) is a percentage: 10 % widens a 3 mm column by about a fifth, not to 5.7 mm", async () => {
  const c = await canvasCentre();
  await page.mouse.click(c.x + 300, c.y - 200);
  await page.keyboard.press("p");
  await page.mouse.click(c.x - 150, c.y);
  await page.mouse.click(c.x + 150, c.y);
  await page.keyboard.press("Enter");
  await page.getByRole("button", { name: "Select", exact: true }).click();
  await page.mouse.click(c.x, c.y);
  const width = bar().getByLabel("Width", { exact: true });
  await width.waitFor();
  await width.fill("3");
  await width.press("Enter");
  // No pull compensation in millimetres, so the percentage alone widens the column.
  await bar().getByTestId("ess-compensation").click();
  const comp = page.getByRole("dialog", { name: "Pull compensation" });
  await comp.getByLabel("Pull compensation", { exact: true }).fill("0");
  await comp.getByLabel("Pull compensation", { exact: true }).press("Enter");
  await page.keyboard.press("Escape");
  await page.keyboard.press("Shift+S");
  await settled();
  const plain = await threadPixels();
  await bar().getByTestId("ess-compensation").click();
  await comp.getByLabel("Pull comp", { exact: true }).fill("10");
  await comp.getByLabel("Pull comp", { exact: true }).press("Enter");
  await page.keyboard.press("Escape");
  await settled();
  // 3 mm + 10 % at each side ≈ 3.6 mm: about 1.2 times the thread; an undivided 10 would
  // clamp to 5.7 mm, 1.9 times.
  await expect.poll(async () => (await threadPixels()) / plain).toBeGreaterThan(1.08);
  const ratio = (await threadPixels()) / plain;
  expect(ratio).toBeLessThan(1.45);
});

test("popovers: Reset shows after an underlay change; a grip drag is where the next one opens", async () => {
  const at = await drawRect(0);
  await page.mouse.click(at.x, at.y);
  await panel().getByRole("button", { name: "Satin column", exact: true }).click();
  await bar().getByTestId("ess-underlay").waitFor();

  await bar().getByTestId("ess-underlay").click();
  const underlay = page.getByRole("dialog", { name: "Underlay" });
  await underlay.waitFor();
  expect(await underlay.getByRole("button", { name: "Reset" }).count()).toBe(0);
  await underlay.getByLabel("Underlay", { exact: true }).selectOption("manual");
  await underlay.getByRole("button", { name: "Reset" }).waitFor();
  await shot("13-underlay-popover");

  // Drag by the grip, close, open another popover: same place.
  const grip = underlay.locator(".ess-popover__grip");
  const g = (await grip.boundingBox())!;
  await page.mouse.move(g.x + g.width / 2, g.y + g.height / 2);
  await page.mouse.down();
  await page.mouse.move(g.x - 200, g.y + 180, { steps: 5 });
  await page.mouse.up();
  const moved = (await underlay.boundingBox())!;
  await page.keyboard.press("Escape");
  await expect.poll(() => underlay.count()).toBe(0);
  await bar().getByTestId("ess-compensation").click();
  const comp = page.getByRole("dialog", { name: "Pull compensation" });
  await comp.waitFor();
  const there = (await comp.boundingBox())!;
  expect(Math.abs(there.x - moved.x)).toBeLessThan(2);
  expect(Math.abs(there.y - moved.y)).toBeLessThan(2);
  await shot("14-moved-popover");

  // A double-click on the grip puts it back under its button.
  await comp.locator(".ess-popover__grip").dblclick();
  const button = (await bar().getByTestId("ess-compensation").boundingBox())!;
  const back = (await comp.boundingBox())!;
  expect(Math.abs(back.y - (button.y + button.height + 6))).toBeLessThan(2);
  expect(Math.abs(back.x + back.width - (button.x + button.width))).toBeLessThan(2);
});

/** A satin rectangle, selected, with its essentials bar showing. */
async function selectedSatin() {
  const at = await drawRect(0);
  await page.mouse.click(at.x, at.y);
  await panel().getByRole("button", { name: "Satin column", exact: true }).click();
  await bar().getByTestId("ess-compensation").waitFor();
}

/** How far a dialog's edges sit inside the window. */
async function inset(dialog: ReturnType<Page["getByRole"]>) {
  const r = (await dialog.boundingBox())!;
  const win = page.viewportSize()!;
  return { right: win.width - (r.x + r.width), bottom: win.height - (r.y + r.height) };
}

test("a popover dragged to the corner is pulled back 8 px inside a smaller window, reopens there, and a reload forgets it", async () => {
  await selectedSatin();
  await bar().getByTestId("ess-compensation").click();
  const comp = page.getByRole("dialog", { name: "Pull compensation" });
  await comp.waitFor();
  const g = (await comp.locator(".ess-popover__grip").boundingBox())!;
  await page.mouse.move(g.x + g.width / 2, g.y + g.height / 2);
  await page.mouse.down();
  await page.mouse.move(1400, 1000, { steps: 6 });
  await page.mouse.up();
  expect(await inset(comp)).toEqual({ right: 8, bottom: 8 });

  await page.setViewportSize({ width: 1000, height: 640 });
  await expect.poll(() => inset(comp)).toEqual({ right: 8, bottom: 8 });
  await shot("15-popover-after-resize");

  // Closed and opened again in the smaller window: the kept place, still inside.
  await page.keyboard.press("Escape");
  await expect.poll(() => comp.count()).toBe(0);
  await bar().getByTestId("ess-underlay").click();
  const underlay = page.getByRole("dialog", { name: "Underlay" });
  await underlay.waitFor();
  expect(await inset(underlay)).toEqual({ right: 8, bottom: 8 });

  // The place lives in the page only: after a reload popovers open under their buttons.
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.reload();
  await page.locator("[data-testid=design-canvas]").waitFor();
  await selectedSatin();
  await bar().getByTestId("ess-compensation").click();
  await comp.waitFor();
  const button = (await bar().getByTestId("ess-compensation").boundingBox())!;
  const under = (await comp.boundingBox())!;
  expect(Math.abs(under.y - (button.y + button.height + 6))).toBeLessThan(2);
});

test("flexi split in the bar: a size below the pattern's minimum stores the minimum and the column still sews", async () => {
  await selectedSatin();
  await bar().getByTestId("ess-flexi").click();
  const flexi = page.getByRole("dialog", { name: "Flexi Split" });
  await flexi.waitFor();
  const toggle = flexi.getByRole("button", { name: /^Flexi Split/ });
  if ((await toggle.getAttribute("aria-expanded")) === "false") await toggle.click();
  await flexi.getByRole("radio", { name: "Ogee" }).click();
  // On a single line a 1 mm tall tile is fine; in rows the ogees, which interlock by 6.4 mm
  // along the column, no longer repeat, and the popover says so.
  const sizeY = flexi.getByLabel("Size Y", { exact: true });
  await sizeY.fill("1");
  await sizeY.press("Enter");
  await expect.poll(() => sizeY.inputValue()).toBe("1");
  const cannot = flexi.getByText("This pattern can't be laid on this column.");
  expect(await cannot.count()).toBe(0);
  await flexi.getByLabel("Layout", { exact: true }).selectOption("rows");
  await cannot.waitFor();
  await shot("16-flexi-cannot-lay");
  // Typed in rows, a size stops at the pattern's minimum of 6.6 mm.
  await sizeY.fill("2");
  await sizeY.press("Enter");
  await expect.poll(() => sizeY.inputValue()).toBe("6.6");
  await expect.poll(() => cannot.count()).toBe(0);
  await shot("17-flexi-ogee-rows");
  await page.keyboard.press("Escape");
  await page.keyboard.press("Shift+S");
  await settled();
  expect(await threadPixels()).toBeGreaterThan(100);
});

test("two objects: a setting that differs shows Mixed; one edit sets both; one Mod+Z reverts both", async () => {
  const a = await drawRect(-120);
  const b = await drawRect(120);
  await page.mouse.click(a.x, a.y);
  const spacing = panel().getByLabel("Row spacing", { exact: true });
  await spacing.fill("0.4");
  await spacing.press("Enter");
  await page.mouse.click(b.x, b.y);
  await page.keyboard.down("Shift");
  await page.mouse.click(a.x, a.y);
  await page.keyboard.up("Shift");
  await panel().getByText("2 objects selected").waitFor();
  const shared = panel().getByLabel("Row spacing", { exact: true });
  await expect.poll(() => shared.inputValue()).toBe("");
  expect(await shared.getAttribute("placeholder")).toBe("Mixed");
  // The bar shows the same: the shared spacing field is empty with "Mixed".
  expect(await bar().getByLabel("Spacing", { exact: true }).getAttribute("placeholder")).toBe(
    "Mixed",
  );
  await shot("15-mixed");

  await shared.fill("0.3");
  await shared.press("Enter");
  await expect.poll(() => shared.inputValue()).toBe("0.3");
  await page.keyboard.press("Control+z");
  await expect.poll(() => shared.inputValue()).toBe("");
  await page.keyboard.press("Escape");
  await page.mouse.click(a.x, a.y);
  await expect
    .poll(() => panel().getByLabel("Row spacing", { exact: true }).inputValue())
    .toBe("0.4");
});

test("Combine in the bar unites two overlapping rectangles into one object", async () => {
  const a = await drawRect(-40);
  const b = await drawRect(40);
  await page.mouse.click(b.x + 50, b.y);
  await page.keyboard.down("Shift");
  await page.mouse.click(a.x - 50, a.y);
  await page.keyboard.up("Shift");
  await bar().getByText("2 objects selected").waitFor();
  await bar().getByTestId("ess-combine").click();
  const pop = page.getByRole("dialog", { name: "Combine" });
  await shot("20-combine");
  await pop.getByRole("button", { name: /^Union/ }).click();
  await settled();
  // One object is left in the Layers list.
  await expect
    .poll(() => page.getByText(/^Rectangle$|^Shape \d+$/).count(), { timeout: 15_000 })
    .toBe(1);
  await shot("21-after-union");
});

test("fill kinds, shape knobs and the satin rows on screen", async () => {
  const at = await drawRect(0, 0, 200, 160);
  await page.mouse.click(at.x, at.y);
  const fill = panel().getByLabel("Fill", { exact: true });
  await fill.selectOption("radial");
  await panel().getByTestId("fill-centre").waitFor();
  await shot("16-radial");
  await fill.selectOption("applique");
  await panel().getByTestId("applique-settings").waitFor();
  await shot("17-applique");
  await fill.selectOption("motif");
  await panel().getByTestId("motif-fill-settings").waitFor();
  await shot("18-motif-fill");
  await panel().getByRole("button", { name: "Satin column", exact: true }).click();
  await panel().getByTestId("satin-settings").waitFor();
  await shot("19-satin-properties");
});

test("node editing: the bar follows the picked part and its buttons edit the outline", async () => {
  const { x, y } = await drawRect(0);
  await page.mouse.dblclick(x, y);
  const anchors = page.locator("[data-testid=node-edit-layer] [data-node]");
  await expect.poll(() => anchors.count()).toBe(4);
  const ops = bar().locator("[data-testid=ess-node-ops]");
  await expect.poll(() => bar().textContent()).toContain("Editing nodes");
  await expect.poll(() => ops.textContent()).toContain("Select a node or a segment to edit it.");
  await shot("essentials-nodes-curve");

  const a = (await anchors.nth(0).boundingBox())!;
  await page.mouse.click(a.x + a.width / 2, a.y + a.height / 2);
  await expect.poll(() => ops.getByRole("button", { name: "Delete node" }).count()).toBe(1);
  await shot("essentials-nodes-node");
  // Icon buttons: the tooltip carries the label and the description.
  await ops.getByRole("button", { name: "Delete node" }).hover();
  await page.getByRole("tooltip").getByText("Delete the selected anchor").waitFor();
  await shot("essentials-nodes-tooltip");
  await ops.getByRole("button", { name: "Delete node" }).click();
  await expect.poll(() => anchors.count()).toBe(3);
});

test("the Pattern popover picks a fill pattern for the selected tatami", async () => {
  await drawRect(0);
  await settled();
  await bar().locator("[data-testid=ess-pattern]").click();
  const pop = page.getByRole("dialog", { name: "Pattern" });
  const tiles = pop.getByRole("radio");
  await expect.poll(() => tiles.count()).toBeGreaterThan(2);
  await tiles.nth(1).click();
  await expect.poll(() => tiles.nth(1).getAttribute("aria-checked")).toBe("true");
  await settled();
  await shot("essentials-pattern");
});

test("inner satin in the bar: One angle shows its Angle, and Draw the angle arms the canvas tool", async () => {
  const at = await drawRect(0);
  await page.mouse.click(at.x, at.y);
  await panel().getByRole("button", { name: "Satin column", exact: true }).click();
  await bar()
    .getByRole("button", { name: /^Inner/ })
    .first()
    .click();
  await bar().getByLabel("Overlap").waitFor();
  expect(await bar().getByLabel("Width").count()).toBe(0);
  await bar().getByLabel("One angle").check();
  await bar().getByLabel("Angle", { exact: true }).waitFor();
  await settled();
  await shot("essentials-inner-satin");
  await bar().getByRole("button", { name: "Draw the angle" }).click();
  await expect.poll(() => bar().getByLabel("Overlap").count()).toBe(0);
});

/** A fingerprint of what the canvas shows. */
const canvasPrint = () =>
  page.locator("[data-testid=design-canvas]").evaluate((el) => {
    const c = el as HTMLCanvasElement;
    const d = c.getContext("2d")!.getImageData(0, 0, c.width, c.height).data;
    let h = 0;
    for (let i = 0; i < d.length; i += 16) h = (h * 31 + d[i]! + d[i + 1]! * 7) | 0;
    return h;
  });

test("tatami in the bar: Angle turns the rows, a tight Spacing warns, the Pattern button shows the chosen pattern", async () => {
  const at = await drawRect(0, 0, 220, 160);
  await page.mouse.click(at.x, at.y);
  await page.keyboard.press("Shift+S");
  await settled();
  await shot("essentials-bar-tatami");
  const before = await canvasPrint();
  const angle = bar().getByLabel("Angle", { exact: true });
  await angle.fill("75");
  await angle.press("Enter");
  await settled();
  await expect.poll(canvasPrint).not.toBe(before);
  // The Properties panel reads the same key: its dial shows the angle.
  await expect.poll(() => panel().getByText("75°").count()).toBeGreaterThan(0);

  const spacing = bar().getByLabel("Spacing", { exact: true });
  await spacing.fill("0.14");
  await spacing.press("Enter");
  await bar()
    .getByRole("img", { name: /^Too tight: 0\.14 mm is under 0\.15 mm\./ })
    .waitFor();
  await shot("essentials-bar-tatami-tight");
  await spacing.fill("0.3");
  await spacing.press("Enter");
  await expect
    .poll(() =>
      bar()
        .getByRole("img", { name: /^Too tight/ })
        .count(),
    )
    .toBe(0);

  const glyph = () => bar().getByTestId("ess-pattern").innerHTML();
  const plain = await glyph();
  await bar().getByTestId("ess-pattern").click();
  const pop = page.getByRole("dialog", { name: "Pattern" });
  await pop.getByRole("radio").nth(1).click();
  await settled();
  await shot("essentials-pattern-chosen");
  await page.keyboard.press("Escape");
  await expect.poll(glyph).not.toBe(plain);
  await shot("essentials-pattern-glyph");

  // Draw the angle arms the canvas tool; the bar says what to do.
  await bar().getByRole("button", { name: "Draw the angle" }).click();
  await bar().getByText("Drag a line on the canvas to set the angle").waitFor();
});

test("appliqué in the bar: Fabric, Tack-down and Cover each change their group, and Reset appears only after a change and restores it", async () => {
  const at = await drawRect(0, 0, 220, 160);
  await page.mouse.click(at.x, at.y);
  await bar().getByLabel("Fill", { exact: true }).selectOption("applique");
  await page.keyboard.press("Shift+S");
  await settled();
  await shot("essentials-bar-applique");
  const cases = [
    ["ess-applique-fabric", "Fabric", "Cutting", "preCut", "trimInPlace"],
    ["ess-applique-tack", "Tack-down", "Stitch", "run", "zigzag"],
    ["ess-applique-cover", "Cover", "Stitch", "estitch", "satin"],
  ] as const;
  for (const [id, name, field, value, initial] of cases) {
    await bar().getByTestId(id).click();
    const pop = page.getByRole("dialog", { name });
    await pop.waitFor();
    const reset = pop.getByRole("button", { name: "Reset" });
    expect(await reset.count()).toBe(0);
    await shot(`essentials-applique-${name.toLowerCase()}`);
    const before = await canvasPrint();
    const select = pop.getByLabel(field, { exact: true });
    await select.selectOption(value);
    await reset.waitFor();
    await settled();
    // The fabric's cutting only changes the machine stops; tack and cover change the stitches.
    if (id !== "ess-applique-fabric") await expect.poll(canvasPrint).not.toBe(before);
    await shot(`essentials-applique-${name.toLowerCase()}-changed`);
    await reset.click();
    await expect.poll(() => reset.count()).toBe(0);
    await expect.poll(() => select.inputValue()).toBe(initial);
    await page.keyboard.press("Escape");
  }
});

test("satin in the bar: the compensation popover widens the column, and its Reset brings it back", async () => {
  const c = await canvasCentre();
  await page.mouse.click(c.x + 300, c.y - 200);
  await page.keyboard.press("p");
  await page.mouse.click(c.x - 150, c.y);
  await page.mouse.click(c.x + 150, c.y + 20);
  await page.keyboard.press("Enter");
  await page.getByRole("button", { name: "Select", exact: true }).click();
  await page.mouse.click(c.x, c.y + 10);
  await bar().getByLabel("Width", { exact: true }).waitFor();
  await page.keyboard.press("Shift+S");
  await settled();
  await shot("essentials-bar-satin");

  // A pen line starts with the pen's pull compensation: Reset shows and clears it, then hides
  // until the next change.
  await bar().getByTestId("ess-compensation").click();
  const pop = page.getByRole("dialog", { name: "Pull compensation" });
  const reset = pop.getByRole("button", { name: "Reset" });
  const pull = pop.getByLabel("Pull compensation", { exact: true });
  await reset.click();
  await expect.poll(() => reset.count()).toBe(0);
  await expect.poll(() => pull.inputValue()).toBe("0");
  await settled();
  const plain = await threadPixels();
  await pull.fill("0.8");
  await pull.press("Enter");
  await reset.waitFor();
  await settled();
  await expect.poll(threadPixels).toBeGreaterThan(plain * 1.2);
  await shot("essentials-satin-compensation");
  await reset.click();
  await settled();
  await expect.poll(() => reset.count()).toBe(0);
  await expect.poll(async () => Math.abs((await threadPixels()) / plain - 1)).toBeLessThan(0.05);
  await page.keyboard.press("Escape");

  await bar().getByTestId("ess-advanced").click();
  await page.getByRole("dialog", { name: "Advanced parameters" }).waitFor();
  await shot("essentials-satin-advanced");
});

test("tatami Advanced popover and the motif fill's Layout popover: a change shows Reset, Reset restores", async () => {
  const at = await drawRect(0, 0, 220, 160);
  await page.mouse.click(at.x, at.y);
  await page.keyboard.press("Shift+S");
  await settled();

  await bar().getByTestId("ess-advanced").click();
  const adv = page.getByRole("dialog", { name: "Advanced parameters" });
  const reset = adv.getByRole("button", { name: "Reset" });
  expect(await reset.count()).toBe(0);
  const length = adv.getByLabel("Stitch length", { exact: true });
  const before = await length.inputValue();
  const print = await canvasPrint();
  await length.fill("2");
  await length.press("Enter");
  await reset.waitFor();
  await settled();
  await expect.poll(canvasPrint).not.toBe(print);
  await shot("essentials-tatami-advanced");
  await reset.click();
  await expect.poll(() => length.inputValue()).toBe(before);
  await page.keyboard.press("Escape");

  await bar().getByLabel("Fill", { exact: true }).selectOption("motif");
  await settled();
  await bar().getByTestId("ess-motif-layout").click();
  const layout = page.getByRole("dialog", { name: "Layout" });
  const layoutReset = layout.getByRole("button", { name: "Reset" });
  expect(await layoutReset.count()).toBe(0);
  const rows = layout.getByLabel("Row spacing", { exact: true });
  await rows.fill("9");
  await rows.press("Enter");
  await layoutReset.waitFor();
  await settled();
  await shot("essentials-motif-layout");
  await layoutReset.click();
  await expect.poll(() => layoutReset.count()).toBe(0);
});
