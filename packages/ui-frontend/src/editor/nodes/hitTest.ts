// Which part of an outline lies under the pointer in node-edit mode.
import type { ObjectShape, Point } from "../../document";
import { cubicAt, cubicOf, nextIndex, segmentCount } from "./geometry";
import { nodeHandles, type PartRef } from "./shapeOps";

export type PointerKind = "mouse" | "touch" | "pen";

const SCALE: Record<PointerKind, number> = { mouse: 1, touch: 2.5, pen: 1.5 };
const HANDLE_PX = 8;
const ANCHOR_PX = 8;
const SEGMENT_PX = 10;
const SEGMENT_SAMPLES = 33;

/**
 * Handles of the active part first, then anchors, then segments. `zoom` is screen pixels per
 * millimetre; a mouse takes the first anchor in range, touch and pen the nearest.
 */
export function hitNodeParts(
  shape: ObjectShape,
  x: number,
  y: number,
  zoom: number,
  selectedPart: PartRef | null,
  pointerType: PointerKind = "mouse",
): PartRef | null {
  if (!(zoom > 0) || !Number.isFinite(x) || !Number.isFinite(y)) return null;
  const k = (SCALE[pointerType] ?? 1) / zoom;
  const rh = HANDLE_PX * k,
    ra = ANCHOR_PX * k,
    rs = SEGMENT_PX * k;
  const near = (p: Point | null, r: number) => !!p && Math.hypot(p.x - x, p.y - y) <= r;

  if (selectedPart) {
    const c = shape.contours[selectedPart.contour];
    if (c && selectedPart.index >= 0 && selectedPart.index < c.points.length) {
      const owners =
        selectedPart.kind === "segment"
          ? [selectedPart.index, nextIndex(c, selectedPart.index)]
          : [selectedPart.index];
      for (const i of owners) {
        const h = nodeHandles(shape, selectedPart.contour, i);
        if (near(h.handleIn, rh))
          return { kind: "handleIn", contour: selectedPart.contour, index: i };
        if (near(h.handleOut, rh))
          return { kind: "handleOut", contour: selectedPart.contour, index: i };
      }
    }
  }

  let best: PartRef | null = null;
  let bestD = Infinity;
  const r2 = ra * ra;
  for (let ci = 0; ci < shape.contours.length; ci++) {
    const pts = shape.contours[ci].points;
    for (let i = 0; i < pts.length; i++) {
      const dx = pts[i].x - x,
        dy = pts[i].y - y;
      const d = dx * dx + dy * dy;
      if (d > r2) continue;
      if (pointerType === "mouse") return { kind: "anchor", contour: ci, index: i };
      if (d < bestD) {
        bestD = d;
        best = { kind: "anchor", contour: ci, index: i };
      }
    }
  }
  if (best) return best;

  for (let ci = 0; ci < shape.contours.length; ci++) {
    const c = shape.contours[ci];
    for (let i = 0; i < segmentCount(c); i++) {
      const a = c.points[i],
        b = c.points[nextIndex(c, i)];
      // Cheap reject on the control polygon's box grown by the radius.
      const h1 = a.handleOut ?? a,
        h2 = b.handleIn ?? b;
      if (
        x < Math.min(a.x, h1.x, h2.x, b.x) - rs ||
        x > Math.max(a.x, h1.x, h2.x, b.x) + rs ||
        y < Math.min(a.y, h1.y, h2.y, b.y) - rs ||
        y > Math.max(a.y, h1.y, h2.y, b.y) + rs
      )
        continue;
      const cu = cubicOf(a, b);
      let prev = cu[0];
      for (let s = 1; s < SEGMENT_SAMPLES; s++) {
        const q = cubicAt(cu, s / (SEGMENT_SAMPLES - 1));
        if (distToSegment(x, y, prev, q) <= rs) return { kind: "segment", contour: ci, index: i };
        prev = q;
      }
    }
  }
  return null;
}

function distToSegment(x: number, y: number, a: Point, b: Point): number {
  const dx = b.x - a.x,
    dy = b.y - a.y;
  const l2 = dx * dx + dy * dy;
  const t = l2 > 0 ? Math.min(1, Math.max(0, ((x - a.x) * dx + (y - a.y) * dy) / l2)) : 0;
  return Math.hypot(a.x + dx * t - x, a.y + dy * t - y);
}
