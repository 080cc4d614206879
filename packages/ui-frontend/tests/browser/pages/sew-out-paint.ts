// Test page: the sew-out painted at a series of stitch indices through one kept design layer (as
// the canvas does while scrubbing), each compared with a fresh paint at the same index.
// Reachable as `window.sewOutPaint`.
import { DesignLayerCache, paintScene } from "../../../src/canvas/paintScene";
import { SewOutCache } from "../../../src/canvas/sewOut";
import { wanderingDesign } from "./wanderingDesign";
import { frameCanvas, stitchFrame } from "./stitchFrame";

const api = {
  /**
   * For each index in turn: how many pixels of the kept-layer paint differ from a paint through a
   * new layer and from a paint without any layer, and what the kept sewn layer did so far.
   */
  compare(stitches: number, indices: number[]) {
    const store = wanderingDesign(stitches, 5);
    const state = store.getSnapshot();
    const sewOut = new SewOutCache();
    const timeline = sewOut.timelineFor(state, state.stitchOrder, { connectMm: 2, trimMm: 5 });
    const kept = new DesignLayerCache();
    const base = stitchFrame(store, { playerRunning: true });
    const [a, b, c] = [frameCanvas(), frameCanvas(), frameCanvas()].map((cv) =>
      cv.getContext("2d", { willReadFrequently: true }),
    );
    const pixels = (ctx: CanvasRenderingContext2D) =>
      ctx.getImageData(0, 0, ctx.canvas.width, ctx.canvas.height).data;
    // The editor has painted the whole design before any sew-out: its stitch paths are cached.
    paintScene(a!, { ...base, playerRunning: false, designLayer: kept });
    const differing = (x: Uint8ClampedArray, y: Uint8ClampedArray) => {
      let n = 0;
      for (let i = 0; i < x.length; i += 4)
        if (
          x[i] !== y[i] ||
          x[i + 1] !== y[i + 1] ||
          x[i + 2] !== y[i + 2] ||
          x[i + 3] !== y[i + 3]
        )
          n++;
      return n;
    };
    return indices.map((index) => {
      const at = sewOut.at(state, timeline, index);
      const f = { ...base, limits: at.limits, needle: at.needle };
      paintScene(a!, { ...f, designLayer: kept });
      paintScene(b!, { ...f, designLayer: new DesignLayerCache() });
      paintScene(c!, f);
      const p = pixels(a!);
      return {
        index,
        total: timeline.totalStitches,
        vsNewLayer: differing(p, pixels(b!)),
        vsNoLayer: differing(p, pixels(c!)),
        stroked: kept.sewn?.stroked ?? 0,
        restarts: kept.sewn?.restarts ?? 0,
      };
    });
  },
};

(window as unknown as { sewOutPaint: typeof api }).sewOutPaint = api;
