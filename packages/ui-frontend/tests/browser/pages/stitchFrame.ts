// One painter frame of a stitch design at 1280×800 for the canvas pages: stitch view at zoom 6,
// grid, axes and rulers, a 200 × 130 mm hoop; fields of `over` replace these.
import type { DocumentStore } from "../../../src/document";
import type { Frame } from "../../../src/canvas/paintScene";
import { testFrame } from "../../../src/canvas/testing/frame";

export const FRAME_W = 1280,
  FRAME_H = 800;

export function stitchFrame(store: DocumentStore, over: Partial<Frame> = {}): Frame {
  return testFrame(store.getSnapshot(), {
    viewport: { centerX: 0, centerY: 0, zoom: 6, dpr: 1, width: FRAME_W, height: FRAME_H },
    renderMode: "stitch",
    show: { grid: true, axes: true, rulers: true, guides: true, points: false },
    hoop: { widthMm: 200, heightMm: 130, shape: "rect" },
    ...over,
  });
}

/** A canvas of the frame's size, added to the page. */
export function frameCanvas(): HTMLCanvasElement {
  const c = document.createElement("canvas");
  c.width = FRAME_W;
  c.height = FRAME_H;
  document.body.appendChild(c);
  return c;
}
