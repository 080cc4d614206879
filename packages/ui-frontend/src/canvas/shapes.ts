// Shapes made by the drag-shape tools, as document contours with their parametric record.
import type { ObjectShape } from "../document";
import { newUuid } from "../document";
import type { DragRect } from "../editor/tools/dragRect";

const KAPPA = 0.5522847498;

export function rectangleShape(r: DragRect): ObjectShape {
  const { x, y, width: w, height: h } = r;
  return {
    contours: [
      { id: newUuid(), closed: true, points: [{ x, y }, { x: x + w, y }, { x: x + w, y: y + h }, { x, y: y + h }] },
    ],
    parametric: { kind: "rectangle", x, y, width: w, height: h },
  };
}

export function ellipseShape(r: DragRect): ObjectShape {
  const cx = r.x + r.width / 2,
    cy = r.y + r.height / 2,
    rx = r.width / 2,
    ry = r.height / 2;
  const kx = rx * KAPPA,
    ky = ry * KAPPA;
  return {
    contours: [
      {
        id: newUuid(),
        closed: true,
        points: [
          { x: cx + rx, y: cy, handleIn: { x: cx + rx, y: cy - ky }, handleOut: { x: cx + rx, y: cy + ky }, nodeType: "symmetric" },
          { x: cx, y: cy + ry, handleIn: { x: cx + kx, y: cy + ry }, handleOut: { x: cx - kx, y: cy + ry }, nodeType: "symmetric" },
          { x: cx - rx, y: cy, handleIn: { x: cx - rx, y: cy + ky }, handleOut: { x: cx - rx, y: cy - ky }, nodeType: "symmetric" },
          { x: cx, y: cy - ry, handleIn: { x: cx - kx, y: cy - ry }, handleOut: { x: cx + kx, y: cy - ry }, nodeType: "symmetric" },
        ],
      },
    ],
    parametric: { kind: "ellipse", cx, cy, rx, ry },
  };
}
