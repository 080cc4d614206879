// A painter frame for tests and test pages: a 400 × 300 view at zoom 2 in vector mode with grid,
// axes, rulers, guides and stitch points shown and a 100 mm square hoop; `over` replaces fields.
import type { DesignState } from "../../document";
import { resolveSceneVisibility } from "../../scene/resolve";
import { PathCache, type Frame } from "../paintScene";
import { DEFAULT_CANVAS_THEME } from "../theme";
import { DEFAULT_VIEW } from "../view";

export function testFrame(state: DesignState, over: Partial<Frame> = {}): Frame {
  return {
    state,
    stitchOrder: state.stitchOrder,
    viewport: { ...DEFAULT_VIEW, width: 400, height: 300, zoom: 2 },
    theme: DEFAULT_CANVAS_THEME,
    renderMode: "vector",
    cache: new PathCache(),
    selection: new Set(),
    hoverIds: new Set(),
    scene: resolveSceneVisibility(state),
    preview: null,
    limits: null,
    show: { grid: true, axes: true, rulers: true, guides: true, points: true },
    gpu: { stitch: false, realistic: false },
    hoop: { widthMm: 100, heightMm: 100, shape: "rect" },
    rulerUnit: "metric",
    overlays: {},
    ...over,
  };
}
