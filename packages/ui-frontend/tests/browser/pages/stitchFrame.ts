// One painter frame of a stitch design at 1280×800 for the canvas pages: stitch view, zoom 6,
// grid, axes, rulers and a 200 × 130 mm hoop; fields of `over` replace the defaults.
import type { DocumentStore } from "../../../src/document";
import { PathCache, type Frame } from "../../../src/canvas/paintScene";
import { DEFAULT_CANVAS_THEME } from "../../../src/canvas/theme";
import { resolveSceneVisibility } from "../../../src/scene/resolve";

export const FRAME_W = 1280,
  FRAME_H = 800;

export function stitchFrame(store: DocumentStore, over: Partial<Frame> = {}): Frame {
  const state = store.getSnapshot();
  return {
    state,
    stitchOrder: state.stitchOrder,
    viewport: { centerX: 0, centerY: 0, zoom: 6, dpr: 1, width: FRAME_W, height: FRAME_H },
    theme: DEFAULT_CANVAS_THEME,
    renderMode: "stitch",
    cache: new PathCache(),
    selection: new Set(),
    hoverIds: new Set(),
    scene: resolveSceneVisibility(state),
    preview: null,
    limits: null,
    show: { grid: true, axes: true, rulers: true, guides: true, points: false },
    gpu: { stitch: false, realistic: false },
    hoop: { widthMm: 200, heightMm: 130, shape: "rect" },
    rulerUnit: "metric",
    overlays: {},
    ...over,
  };
}

/** A canvas of the frame's size, added to the page. */
export function frameCanvas(): HTMLCanvasElement {
  const c = document.createElement("canvas");
  c.width = FRAME_W;
  c.height = FRAME_H;
  document.body.appendChild(c);
  return c;
}
