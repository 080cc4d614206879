// Benchmark page: 2D repaint cost of large designs, hover repaints over a kept design layer,
// and the layers panel's re-render after a rename. Reachable as `window.canvasBench`.
import { createRoot } from "react-dom/client";
import { flushSync } from "react-dom";
import { DocumentStore, createAction, type ActionRecord } from "../../../src/document";
import "../../../src/i18n";
import { DesignLayerCache, paintScene } from "../../../src/canvas/paintScene";
import { SewOutCache } from "../../../src/canvas/sewOut";
import { LayersPanel } from "../../../src/panels/LayersPanel";
import { wanderingDesign } from "./wanderingDesign";
import { frameCanvas, stitchFrame } from "./stitchFrame";

const design = (stitches: number) => wanderingDesign(stitches, 7);

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function timed(run: () => void, ctx: CanvasRenderingContext2D, n: number): number {
  const out: number[] = [];
  for (let i = 0; i < n; i++) {
    const t0 = performance.now();
    run();
    ctx.getImageData(0, 0, 1, 1); // forces the raster work to finish
    out.push(performance.now() - t0);
  }
  return median(out);
}

const api = {
  /** Full repaints (design changed every time) with the path cache warm. */
  fullRepaint(stitches: number) {
    const store = design(stitches);
    const ctx = frameCanvas().getContext("2d")!;
    const f = stitchFrame(store);
    paintScene(ctx, f);
    return timed(
      () =>
        paintScene(ctx, { ...f, viewport: { ...f.viewport, centerX: f.viewport.centerX + 1e-6 } }),
      ctx,
      9,
    );
  },
  /** Hover changes over an unchanged design with the design layer kept as a bitmap. */
  hoverRepaint(stitches: number) {
    const store = design(stitches);
    const ctx = frameCanvas().getContext("2d")!;
    const f = stitchFrame(store, { designLayer: new DesignLayerCache() });
    paintScene(ctx, f);
    let k = 0;
    return timed(() => paintScene(ctx, { ...f, hoverIds: new Set([`b${k++ % 20}`]) }), ctx, 15);
  },
  /**
   * Frames of a playing sew-out halfway through the design: each frame is 4 stitches further on
   * (about 200 stitches a second), so the active block is cut anew and the design layer redrawn.
   */
  playFrame(stitches: number) {
    const store = design(stitches);
    const ctx = frameCanvas().getContext("2d")!;
    const state = store.getSnapshot();
    const sewOut = new SewOutCache();
    const timeline = sewOut.timelineFor(state, state.stitchOrder, { connectMm: 2, trimMm: 5 });
    let index = Math.floor(timeline.totalStitches / 2);
    const f = stitchFrame(store, { designLayer: new DesignLayerCache(), playerRunning: true });
    const at = () => sewOut.at(state, timeline, (index += 4));
    paintScene(ctx, { ...f, limits: at().limits });
    return timed(() => {
      const now = at();
      paintScene(ctx, { ...f, limits: now.limits, needle: now.needle });
    }, ctx, 15);
  },
  /**
   * Renders a layers panel of `rows` rows, renames one row again and again and reports the median
   * time from the dispatch until the new text is in the DOM, and the most rows any rename changed.
   */
  async renameRender(rows: number) {
    const store = new DocumentStore();
    for (let i = 0; i < rows; i++)
      store.dispatch(
        createAction("vector.add", {
          id: `v${i}`,
          shape: {
            contours: [
              {
                id: `c${i}`,
                closed: true,
                points: [
                  { x: 0, y: 0 },
                  { x: 5, y: 0 },
                  { x: 5, y: 5 },
                ],
              },
            ],
          },
          color: "#303231",
          color_name: "T",
          fillParams: { fillType: "tatami" },
          transform: [1, 0, 0, 1, 0, 0],
          bounding_box: [0, 0, 5, 5],
          visible: true,
          locked: false,
        }) as ActionRecord,
      );
    const host = document.getElementById("root")!;
    host.style.height = "800px";
    const root = createRoot(host);
    flushSync(() =>
      root.render(<LayersPanel store={store} selection={[]} setSelection={() => {}} />),
    );
    await new Promise((r) => setTimeout(r, 300));
    // Several renames, each after the panel's refresh interval, so the figure is a median of warm runs.
    const times: number[] = [];
    let rowsChanged = 0;
    for (let k = 0; k < 15; k++) {
      const name = `Renamed ${k}`;
      const changedRows = new Set<Element>();
      let doneAt = 0;
      const seen = new Promise<void>((resolve) => {
        const mo = new MutationObserver((records) => {
          for (const r of records) {
            const row = (r.target instanceof Element ? r.target : r.target.parentElement)?.closest("[data-layer-id]");
            if (row) changedRows.add(row);
          }
          if (!doneAt && host.textContent?.includes(name)) {
            doneAt = performance.now();
            setTimeout(() => {
              mo.disconnect();
              resolve();
            }, 150);
          }
        });
        mo.observe(host, { subtree: true, childList: true, characterData: true, attributes: true });
      });
      const t0 = performance.now();
      store.dispatch(createAction("object.rename", { id: "v10", customName: name }) as ActionRecord);
      await seen;
      times.push(doneAt - t0);
      rowsChanged = Math.max(rowsChanged, changedRows.size);
    }
    times.sort((a, b) => a - b);
    root.unmount();
    return { ms: times[times.length >> 1], max: times[times.length - 1], rowsChanged };
  },
};

(window as unknown as { canvasBench: typeof api }).canvasBench = api;
