// Guides: lines, rectangles and ellipses drawn on the canvas as construction aids.
import { newUuid, type BoxGuide, type Guide, type Point } from "../../document";
import type { Box } from "./boxes";

export const GUIDE_MIN_MM = 1e-6;

/** A new visible, unlocked guide from two points; null when it would be degenerate. */
export function createGuide(kind: Guide["kind"], a: Point, b: Point): Guide | null {
  if (![a.x, a.y, b.x, b.y].every(Number.isFinite)) return null;
  const id = `gde_${newUuid()}`;
  if (kind === "line") {
    if (Math.hypot(b.x - a.x, b.y - a.y) < GUIDE_MIN_MM) return null;
    return { id, kind, visible: true, locked: false, fromMm: { ...a }, toMm: { ...b } };
  }
  if (Math.abs(b.x - a.x) < GUIDE_MIN_MM || Math.abs(b.y - a.y) < GUIDE_MIN_MM) return null;
  return {
    id,
    kind,
    visible: true,
    locked: false,
    minMm: { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y) },
    maxMm: { x: Math.max(a.x, b.x), y: Math.max(a.y, b.y) },
  };
}

export function guideCenter(g: Guide): Point {
  return g.kind === "line"
    ? { x: (g.fromMm.x + g.toMm.x) / 2, y: (g.fromMm.y + g.toMm.y) / 2 }
    : { x: (g.minMm.x + g.maxMm.x) / 2, y: (g.minMm.y + g.maxMm.y) / 2 };
}

export function guideHalfSize(g: BoxGuide): { hw: number; hh: number } {
  return { hw: (g.maxMm.x - g.minMm.x) / 2, hh: (g.maxMm.y - g.minMm.y) / 2 };
}

export function guideRotationRad(g: Guide): number {
  const d = g.kind === "line" ? 0 : (g.rotationDeg ?? 0);
  return Number.isFinite(d) ? (d * Math.PI) / 180 : 0;
}

/** The world point at offset (dx, dy) in the guide's rotated frame. */
export function guideLocalToWorld(g: Guide, dx: number, dy: number): Point {
  const c = guideCenter(g);
  const a = guideRotationRad(g);
  const cos = Math.cos(a),
    sin = Math.sin(a);
  return { x: c.x + cos * dx - sin * dy, y: c.y + sin * dx + cos * dy };
}

export function guideWorldToLocal(g: Guide, x: number, y: number): Point {
  const c = guideCenter(g);
  const a = -guideRotationRad(g);
  const cos = Math.cos(a),
    sin = Math.sin(a);
  return { x: cos * (x - c.x) - sin * (y - c.y), y: sin * (x - c.x) + cos * (y - c.y) };
}

export function guideCorners(g: BoxGuide): Point[] {
  const { hw, hh } = guideHalfSize(g);
  return [
    guideLocalToWorld(g, -hw, -hh),
    guideLocalToWorld(g, hw, -hh),
    guideLocalToWorld(g, hw, hh),
    guideLocalToWorld(g, -hw, hh),
  ];
}

export function guideBounds(g: Guide): Box {
  const pts = g.kind === "line" ? [g.fromMm, g.toMm] : guideCorners(g);
  const xs = pts.map((p) => p.x),
    ys = pts.map((p) => p.y);
  return [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)];
}

export function distToSegment(
  px: number,
  py: number,
  ax: number,
  ay: number,
  bx: number,
  by: number,
): number {
  const dx = bx - ax,
    dy = by - ay;
  const l2 = dx * dx + dy * dy;
  const t = l2 > 0 ? Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / l2)) : 0;
  return Math.hypot(px - ax - t * dx, py - ay - t * dy);
}

const ELLIPSE_SEGMENTS = 64;

/** Within `tol` of the guide's line or outline (rect and ellipse in their rotated frame). */
export function hitGuide(g: Guide, x: number, y: number, tol: number): boolean {
  if (g.kind === "line")
    return distToSegment(x, y, g.fromMm.x, g.fromMm.y, g.toMm.x, g.toMm.y) <= tol;
  const { x: lx, y: ly } = guideWorldToLocal(g, x, y);
  const { hw, hh } = guideHalfSize(g);
  if (g.kind === "rect") {
    const near = Math.abs(lx) <= hw + tol && Math.abs(ly) <= hh + tol;
    const deep = Math.abs(lx) < hw - tol && Math.abs(ly) < hh - tol;
    return near && !deep;
  }
  let px = hw,
    py = 0;
  for (let i = 1; i <= ELLIPSE_SEGMENTS; i++) {
    const t = (i / ELLIPSE_SEGMENTS) * Math.PI * 2;
    const qx = Math.cos(t) * hw,
      qy = Math.sin(t) * hh;
    if (distToSegment(lx, ly, px, py, qx, qy) <= tol) return true;
    px = qx;
    py = qy;
  }
  return false;
}

/** Keeps the length from the origin and rounds the direction to a multiple of 45°. */
export function snapAngle(origin: Point, p: Point): Point {
  const dx = p.x - origin.x,
    dy = p.y - origin.y;
  const len = Math.hypot(dx, dy);
  if (len === 0) return { ...p };
  const step = Math.PI / 4;
  const a = Math.round(Math.atan2(dy, dx) / step) * step;
  return { x: origin.x + Math.cos(a) * len, y: origin.y + Math.sin(a) * len };
}

/** Both extents become the larger one, keeping their signs. */
export function squareConstraint(origin: Point, p: Point): Point {
  const dx = p.x - origin.x,
    dy = p.y - origin.y;
  const m = Math.max(Math.abs(dx), Math.abs(dy));
  return { x: origin.x + Math.sign(dx || 1) * m, y: origin.y + Math.sign(dy || 1) * m };
}
