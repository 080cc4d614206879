// A folder's transform as position, size and rotation over its members' bounds.
import type { BoundingBox, Transform2D } from "../document";
import {
  multiplyTransforms,
  rotateAboutPoint,
  scaleAboutPoint,
  translationMatrix,
} from "../geometry/transforms";
import { boxAnchorPoint, wrapDeg, type Anchor } from "./anchor";

export interface GroupValues {
  x: number;
  y: number;
  w: number;
  h: number;
  rotation: number;
}

export function groupTransformValues(
  transform: Transform2D | undefined,
  bounds: BoundingBox,
  anchor: Anchor = "middle-center",
): GroupValues {
  const m = transform ?? [1, 0, 0, 1, 0, 0];
  const at = boxAnchorPoint(bounds, anchor);
  return {
    x: at.x,
    y: at.y,
    w: bounds[2] - bounds[0],
    h: bounds[3] - bounds[1],
    rotation: wrapDeg((Math.atan2(m[1], m[0]) * 180) / Math.PI),
  };
}

/** The world change of new values, or null when nothing changes. */
export function groupTransformChange(
  cur: GroupValues,
  next: Partial<GroupValues>,
  bounds: BoundingBox,
  anchor: Anchor = "middle-center",
): Transform2D | null {
  const now = groupTransformValues(undefined, bounds, anchor);
  const cx = (bounds[0] + bounds[2]) / 2;
  const cy = (bounds[1] + bounds[3]) / 2;
  const parts: Transform2D[] = [];
  const dx = next.x === undefined ? 0 : next.x - now.x;
  const dy = next.y === undefined ? 0 : next.y - now.y;
  if (Math.abs(dx) > 1e-9 || Math.abs(dy) > 1e-9) parts.push(translationMatrix(dx, dy));
  const factor = (n: number | undefined, o: number) =>
    n === undefined || !Number.isFinite(n) || o < 1e-6 ? 1 : Math.max(0.01, n) / o;
  const sx = factor(next.w, cur.w);
  const sy = factor(next.h, cur.h);
  if (sx !== 1 || sy !== 1) parts.push(scaleAboutPoint(sx, sy, cx, cy));
  if (next.rotation !== undefined && Number.isFinite(next.rotation)) {
    const d = wrapDeg(next.rotation - cur.rotation);
    if (d !== 0) parts.push(rotateAboutPoint((d * Math.PI) / 180, cx, cy));
  }
  if (parts.length === 0) return null;
  // Applied in order: translate, then scale, then rotate.
  return parts.reduce((acc, m) => multiplyTransforms(m, acc));
}
