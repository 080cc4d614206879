// The canvas view's mapping between world millimetres (y up) and screen pixels (y down).
import type { Point } from "../../document";

export interface ViewMapping {
  centerX: number;
  centerY: number;
  /** Screen pixels per millimetre. */
  zoom: number;
  width: number;
  height: number;
}

export function worldToScreen(x: number, y: number, v: ViewMapping): Point {
  return { x: (x - v.centerX) * v.zoom + v.width / 2, y: -(y - v.centerY) * v.zoom + v.height / 2 };
}

/** The inverse of `worldToScreen`; a zero or broken zoom maps everything to the centre. */
export function screenToWorld(sx: number, sy: number, v: ViewMapping): Point {
  if (!(v.zoom > 0) || !Number.isFinite(v.zoom)) return { x: v.centerX, y: v.centerY };
  return {
    x: (sx - v.width / 2) / v.zoom + v.centerX,
    y: -(sy - v.height / 2) / v.zoom + v.centerY,
  };
}

/** The view centre that keeps `world` under the screen point (sx, sy) at zoom z. */
export function centerForZoomAbout(
  world: Point,
  sx: number,
  sy: number,
  z: number,
  v: Pick<ViewMapping, "width" | "height">,
): Point {
  return { x: world.x - (sx - v.width / 2) / z, y: world.y + (sy - v.height / 2) / z };
}
