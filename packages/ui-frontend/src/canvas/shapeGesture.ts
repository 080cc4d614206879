// The shape-tool outline the overlay draws while a drag is on.
import { dragRect } from "../editor/tools/dragRect";
import type { ShapeGesture } from "./paintScene";
import { radialToolCorners, type ShapeDefaults, type ShapeDrag } from "./shapes";

export function shapeGestureOf(d: ShapeDrag, defaults?: ShapeDefaults): ShapeGesture {
  if (d.shape === "rect" || d.shape === "ellipse") return { kind: d.shape, box: dragRect(d.start, d.now, d.square, d.fromCenter) };
  const radius = Math.hypot(d.now.x - d.start.x, d.now.y - d.start.y);
  const corners = radialToolCorners(d.shape, d.start, Number.isFinite(radius) ? radius : 0, defaults);
  const xs = corners.map((c) => c.x),
    ys = corners.map((c) => c.y);
  const x = Math.min(...xs),
    y = Math.min(...ys);
  return { kind: d.shape, box: { x, y, width: Math.max(...xs) - x, height: Math.max(...ys) - y }, corners };
}
