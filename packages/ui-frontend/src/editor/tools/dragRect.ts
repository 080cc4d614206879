// The box of a drag gesture: Shift makes it square, Alt grows it from the press point.
import type { Point } from "../../document";

export interface DragRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export function dragRect(start: Point, end: Point, square = false, fromCenter = false): DragRect {
  let dx = end.x - start.x;
  let dy = end.y - start.y;
  if (square) {
    const m = Math.max(Math.abs(dx), Math.abs(dy));
    dx = Math.sign(dx || 1) * m;
    dy = Math.sign(dy || 1) * m;
  }
  if (fromCenter)
    return {
      x: start.x - Math.abs(dx),
      y: start.y - Math.abs(dy),
      width: 2 * Math.abs(dx),
      height: 2 * Math.abs(dy),
    };
  return {
    x: Math.min(start.x, start.x + dx),
    y: Math.min(start.y, start.y + dy),
    width: Math.abs(dx),
    height: Math.abs(dy),
  };
}
