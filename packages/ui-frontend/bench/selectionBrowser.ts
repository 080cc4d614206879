// Dragging a 300-object selection on the canvas test page in headless Chromium: the time from
// the pointer-up event to the last store update of the commit, median of 10 drags.
// `npm run bench:selection -w @fennorbeck/ui-frontend`.
import { launchTestBrowser } from "../tests/browser/harness";

type Page = {
  canvasTest: {
    store: { subscribe(fn: () => void): () => void };
    apply(actions: [string, unknown][]): void;
    setSelection(ids: string[]): void;
    editor(): {
      getViewportState(): {
        zoom: number;
        centerX: number;
        centerY: number;
        width: number;
        height: number;
      };
    } | null;
  };
  dragTiming?: { up: number; last: number };
};

async function main() {
  const browser = await launchTestBrowser("default");
  try {
    const page = await browser.open("canvas-editor.html");
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.waitForFunction(
      () => "canvasTest" in window && !!(window as unknown as Page).canvasTest.editor(),
    );
    await page.evaluate(() => {
      const w = window as unknown as Page;
      const actions: [string, unknown][] = [];
      const ids: string[] = [];
      for (let i = 0; i < 300; i++) {
        const x = (i % 20) * 4 - 40,
          y = Math.floor(i / 20) * 4 - 30;
        const id = `o${i}`;
        ids.push(id);
        const pts = [
          { x, y },
          { x: x + 3, y },
          { x: x + 3, y: y + 3 },
          { x, y: y + 3 },
        ];
        actions.push([
          "vector.add",
          {
            id,
            shape: { contours: [{ id: `${id}-c`, closed: true, points: pts }] },
            color: "#303231",
            color_name: "Thread",
            fillParams: { fillType: "tatami" },
            transform: [1, 0, 0, 1, 0, 0],
            bounding_box: [x, y, x + 3, y + 3],
            visible: true,
            locked: false,
          },
        ]);
      }
      w.canvasTest.apply(actions);
      w.canvasTest.setSelection(ids);
      w.dragTiming = { up: 0, last: 0 };
      window.addEventListener("pointerup", () => (w.dragTiming!.up = performance.now()), {
        capture: true,
      });
      w.canvasTest.store.subscribe(() => (w.dragTiming!.last = performance.now()));
    });
    await page.waitForTimeout(300);
    const box = (await page.locator("[data-testid=design-canvas]").boundingBox())!;
    const v = await page.evaluate(() =>
      (window as unknown as Page).canvasTest.editor()!.getViewportState(),
    );
    const samples: number[] = [];
    for (let i = 0; i < 10; i++) {
      // Grab the object at (−38.5, −28.5) wherever the previous drags left it.
      const dx = i * 2;
      const sx = box.x + (-38.5 + dx - v.centerX) * v.zoom + v.width / 2;
      const sy = box.y - (-28.5 - v.centerY) * v.zoom + v.height / 2;
      await page.mouse.move(sx, sy);
      await page.mouse.down();
      await page.mouse.move(sx + v.zoom, sy, { steps: 2 });
      await page.mouse.move(sx + 2 * v.zoom, sy, { steps: 2 });
      await page.mouse.up();
      await page.waitForTimeout(50);
      const t = await page.evaluate(() => (window as unknown as Page).dragTiming!);
      if (t.last >= t.up) samples.push(t.last - t.up);
    }
    samples.sort((a, b) => a - b);
    const median = samples.length ? samples[Math.floor(samples.length / 2)] : NaN;
    console.log(
      `${"drag 300 objects, pointer-up to document".padEnd(44)} ${median.toFixed(1)} ms median of ${samples.length} (target <= 50 ms)`,
    );
  } finally {
    await browser.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
