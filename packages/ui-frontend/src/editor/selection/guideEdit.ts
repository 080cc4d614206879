// Editing a selected guide on the canvas: its handles, which one a press grabs, and the guide
// a drag makes (move, endpoint, scale in the guide's own rotated frame, rotate).
import type { BoxGuide, Guide, Point } from "../../document";
import { scaleHitRadius, type PointerKind } from "../tools/tolerance";
import {
  guideCenter,
  guideHalfSize,
  guideLocalToWorld,
  guideWorldToLocal,
  snapAngle,
} from "./guides";

export type GuideHandleId =
  "from" | "to" | "nw" | "n" | "ne" | "e" | "se" | "s" | "sw" | "w" | "rotate";
export type GuideGrab = GuideHandleId | "body";

/** Scale handles by their side of the box in the guide's frame (x right, y up). */
const SCALE_SIDES: Readonly<Record<string, readonly [number, number]>> = {
  nw: [-1, 1],
  n: [0, 1],
  ne: [1, 1],
  e: [1, 0],
  se: [1, -1],
  s: [0, -1],
  sw: [-1, -1],
  w: [-1, 0],
};
const SCALE_ORDER = ["nw", "n", "ne", "e", "se", "s", "sw", "w"] as const;

export const GUIDE_HANDLE_PX = 8;
export const GUIDE_ROTATE_HIT_PX = 10;
export const GUIDE_ROTATE_STEM_PX = 20;
/** A side never shrinks below this while scaling. */
export const GUIDE_MIN_SIDE_MM = 0.1;

/** Handle positions in world mm: a line's ends; a box's 8 scale handles and its rotate handle. */
export function guideHandles(g: Guide, zoom: number): { id: GuideHandleId; at: Point }[] {
  if (g.kind === "line")
    return [
      { id: "from", at: { ...g.fromMm } },
      { id: "to", at: { ...g.toMm } },
    ];
  const { hw, hh } = guideHalfSize(g);
  const out: { id: GuideHandleId; at: Point }[] = SCALE_ORDER.map((id) => {
    const [sx, sy] = SCALE_SIDES[id];
    return { id, at: guideLocalToWorld(g, sx * hw, sy * hh) };
  });
  out.push({ id: "rotate", at: guideLocalToWorld(g, 0, hh + GUIDE_ROTATE_STEM_PX / zoom) });
  return out;
}

/**
 * The handle under a press: touch and pen take the nearest handle in range; a mouse tests the
 * rotate handle first, then the others in order.
 */
export function hitGuideHandle(
  g: Guide,
  x: number,
  y: number,
  zoom: number,
  pointer: PointerKind = "mouse",
): GuideHandleId | null {
  const radius = (id: GuideHandleId) =>
    scaleHitRadius(id === "rotate" ? GUIDE_ROTATE_HIT_PX : GUIDE_HANDLE_PX, pointer) / zoom;
  const handles = guideHandles(g, zoom).map((h) => ({
    ...h,
    d: Math.hypot(h.at.x - x, h.at.y - y),
  }));
  const inRange = handles.filter((h) => h.d <= radius(h.id));
  if (!inRange.length) return null;
  if (pointer !== "mouse") return inRange.reduce((a, b) => (b.d < a.d ? b : a)).id;
  return (inRange.find((h) => h.id === "rotate") ?? inRange[0]).id;
}

export interface GuideEdit {
  grab: GuideGrab;
  start: Point;
  guide: Guide;
}

export function startGuideEdit(guide: Guide, grab: GuideGrab, start: Point): GuideEdit {
  return { guide, grab, start: { ...start } };
}

/** (−180°, 180°] */
export function normalizeDeg(d: number): number {
  let r = ((d % 360) + 360) % 360;
  if (r > 180) r -= 360;
  return r;
}

const shifted = (p: Point, dx: number, dy: number): Point => ({ x: p.x + dx, y: p.y + dy });

/** The guide as the drag at `p` makes it (world mm); Shift constrains as each grab says. */
export function updateGuideEdit(e: GuideEdit, p: Point, shift: boolean): Guide {
  const g = e.guide;
  if (![p.x, p.y].every(Number.isFinite)) return g;
  if (e.grab === "body") {
    let dx = p.x - e.start.x,
      dy = p.y - e.start.y;
    if (shift) {
      if (Math.abs(dx) >= Math.abs(dy)) dy = 0;
      else dx = 0;
    }
    return g.kind === "line"
      ? { ...g, fromMm: shifted(g.fromMm, dx, dy), toMm: shifted(g.toMm, dx, dy) }
      : { ...g, minMm: shifted(g.minMm, dx, dy), maxMm: shifted(g.maxMm, dx, dy) };
  }
  if (g.kind === "line") {
    if (e.grab === "from") return { ...g, fromMm: shift ? snapAngle(g.toMm, p) : { ...p } };
    if (e.grab === "to") return { ...g, toMm: shift ? snapAngle(g.fromMm, p) : { ...p } };
    return g;
  }
  if (e.grab === "rotate") return rotateBox(g, e.start, p, shift);
  const side = SCALE_SIDES[e.grab];
  return side ? scaleBox(g, side, p, shift) : g;
}

function rotateBox(g: BoxGuide, start: Point, p: Point, shift: boolean): BoxGuide {
  const c = guideCenter(g);
  const delta =
    (Math.atan2(p.y - c.y, p.x - c.x) - Math.atan2(start.y - c.y, start.x - c.x)) * (180 / Math.PI);
  let deg = (g.rotationDeg ?? 0) + delta;
  if (shift) deg = Math.round(deg / 15) * 15;
  return { ...g, rotationDeg: normalizeDeg(deg) };
}

/** The opposite corner or edge stays where it is in the guide's frame. */
function scaleBox(
  g: BoxGuide,
  [sx, sy]: readonly [number, number],
  p: Point,
  shift: boolean,
): BoxGuide {
  const { hw, hh } = guideHalfSize(g);
  const local = guideWorldToLocal(g, p.x, p.y);
  let w = sx ? Math.max(GUIDE_MIN_SIDE_MM, sx * (local.x + sx * hw)) : 2 * hw;
  let h = sy ? Math.max(GUIDE_MIN_SIDE_MM, sy * (local.y + sy * hh)) : 2 * hh;
  if (shift && sx && sy && hw > 0 && hh > 0) {
    const f = Math.max(w / (2 * hw), h / (2 * hh));
    w = Math.max(GUIDE_MIN_SIDE_MM, 2 * hw * f);
    h = Math.max(GUIDE_MIN_SIDE_MM, 2 * hh * f);
  }
  // The new centre in the old frame: the fixed side plus half the new extent.
  const cx = sx ? -sx * hw + (sx * w) / 2 : 0;
  const cy = sy ? -sy * hh + (sy * h) / 2 : 0;
  const c = guideLocalToWorld(g, cx, cy);
  return {
    ...g,
    minMm: { x: c.x - w / 2, y: c.y - h / 2 },
    maxMm: { x: c.x + w / 2, y: c.y + h / 2 },
  };
}

/** True when the edit changed the guide. */
export function guideChanged(a: Guide, b: Guide): boolean {
  return JSON.stringify(a) !== JSON.stringify(b);
}
