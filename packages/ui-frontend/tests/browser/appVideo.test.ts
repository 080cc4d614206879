// The sew-out video from the editor's animator in the real built application: a shape is added,
// the animator opens the video dialog, and the saved MP4 holds every planned frame.
import path from "node:path";
import { ALL_FORMATS, BufferSource, EncodedPacketSink, Input } from "mediabunny";
import type { Download } from "playwright-core";
import { afterAll, beforeAll, expect, test } from "vitest";
import { launchAppBrowser, type AppBrowser } from "./harness";

let app: AppBrowser;
const SHOTS = process.env.SHOTS_DIR;

beforeAll(async () => {
  app = await launchAppBrowser({ width: 1280, height: 860 });
});
afterAll(async () => {
  await app?.close();
});

test("Animate → Export video saves an MP4 of the design's sew-out", async () => {
  const page = await app.context.newPage();
  page.on("pageerror", (err) => console.log(`[page error] ${err.message}`));
  await page.goto(app.url("/"));
  await page.getByRole("button", { name: "New Design" }).click();
  await page.locator("[data-testid=design-canvas]").waitFor();
  await page.locator('[data-action="add_shape"]').click();
  const picker = page.getByRole("dialog", { name: "Add shape" });
  await picker.getByRole("button", { name: "Create" }).click();
  await picker.waitFor({ state: "detached" });

  await page.getByRole("button", { name: "Animate" }).click();
  await page.getByRole("button", { name: "Export video…" }).click();
  const dialog = page.getByTestId("video-export");
  await dialog.waitFor();
  await dialog.getByLabel("Size").selectOption("720");
  await dialog.getByLabel("Custom speed").fill("5000");
  await expect.poll(() => page.getByTestId("video-duration").textContent()).toMatch(/ [1-9]\d* frames$/);
  const planned = Number(/(\d+) frames/.exec((await page.getByTestId("video-duration").textContent())!)![1]);
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, "app-video.png") });
  const [d] = (await Promise.all([
    page.waitForEvent("download", { timeout: 60_000 }),
    dialog.getByRole("button", { name: "Export" }).click(),
  ])) as [Download, void];
  expect(d.suggestedFilename()).toMatch(/\.mp4$/);
  const chunks: Buffer[] = [];
  for await (const c of await d.createReadStream()) chunks.push(c as Buffer);
  const input = new Input({ source: new BufferSource(new Uint8Array(Buffer.concat(chunks))), formats: ALL_FORMATS });
  const track = (await input.getPrimaryVideoTrack())!;
  let frames = 0;
  for await (const packet of new EncodedPacketSink(track).packets()) if (packet) frames++;
  expect(frames).toBe(planned);
  await page.close();
}, 120_000);
