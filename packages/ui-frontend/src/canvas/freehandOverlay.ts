// The freehand draft over the design: finished strokes, the stroke being drawn (dashed) and the
// close-loop hint. Painted in world space; widths are screen pixels divided by the zoom.
import { flattenContour } from "../geometry/paths";
import type { FreehandOverlay } from "../editor/tools/freehand";
import type { CanvasTheme } from "./theme";

/** Below this progress the hint is not drawn: it has faded out. */
const HINT_VISIBLE = 0.01;

export function paintFreehandOverlay(
  ctx: CanvasRenderingContext2D,
  ov: FreehandOverlay,
  zoom: number,
  theme: CanvasTheme,
): void {
  const px = 1 / zoom;
  ctx.save();
  ctx.strokeStyle = theme.accentBg;
  ctx.lineWidth = 0.8 * px;
  ctx.beginPath();
  for (const nodes of ov.strokes) {
    const flat = flattenContour({ id: "", closed: false, points: nodes.slice() }, zoom);
    for (let i = 0; i + 1 < flat.length; i += 2)
      if (i === 0) ctx.moveTo(flat[i], flat[i + 1]);
      else ctx.lineTo(flat[i], flat[i + 1]);
  }
  ctx.stroke();
  if (ov.trail && ov.trail.length > 1) {
    ctx.lineWidth = px;
    ctx.setLineDash([3 * px, 3 * px]);
    ctx.beginPath();
    ov.trail.forEach((q, i) => (i === 0 ? ctx.moveTo(q.x, q.y) : ctx.lineTo(q.x, q.y)));
    ctx.stroke();
    ctx.setLineDash([]);
  }
  const h = ov.closeHint;
  if (h && h.progress > HINT_VISIBLE) {
    ctx.fillStyle = ctx.strokeStyle = theme.snapIndicator;
    ctx.beginPath();
    ctx.arc(h.x, h.y, h.radiusMm, 0, Math.PI * 2);
    ctx.globalAlpha = 0.18 * h.progress;
    ctx.fill();
    ctx.globalAlpha = h.progress;
    ctx.lineWidth = 1.5 * px;
    ctx.stroke();
    ctx.beginPath();
    ctx.arc(h.x, h.y, 2.2 * px, 0, Math.PI * 2);
    ctx.fill();
  }
  ctx.restore();
}
