// Strokes found in a picture (pixel coordinates, y down) placed as line-art contours in
// millimetres, with nearly touching open ends snapped onto neighbouring strokes.
import type { Contour, Point } from "../../document/model";
import { moveNodeTo, snapToPathPoint } from "../lineArt/geometry";

export interface StrokesRecord {
  strokes: { points: Point[]; closed: boolean }[];
  width: number;
  height: number;
}

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** The strokes record at the top level or under `output`; null when unusable. */
export function readStrokesJson(raw: unknown): StrokesRecord | null {
  let v = raw;
  if (typeof v === "string") {
    try {
      v = JSON.parse(v);
    } catch {
      return null;
    }
  }
  if (!v || typeof v !== "object") return null;
  const top = v as Record<string, unknown>;
  const o = (Array.isArray(top.strokes) ? top : top.output) as Record<string, unknown> | undefined;
  if (!o || typeof o !== "object" || !Array.isArray(o.strokes)) return null;
  if (!finite(o.width) || !finite(o.height) || o.width <= 0 || o.height <= 0) return null;
  const strokes: StrokesRecord["strokes"] = [];
  for (const s of o.strokes) {
    const pts = (s as { points?: unknown } | null)?.points;
    if (!Array.isArray(pts)) continue;
    const points: Point[] = [];
    for (const p of pts)
      if (Array.isArray(p) && finite(p[0]) && finite(p[1])) points.push({ x: p[0], y: p[1] });
    if (points.length >= 2)
      strokes.push({ points, closed: (s as { closed?: unknown }).closed === true });
  }
  if (strokes.length === 0) return null;
  return { strokes, width: o.width, height: o.height };
}

const END_GROUP_MM = 0.3;

/**
 * Places the strokes at w × h mm centred at `centre` (y up) as corner-node contours, then moves
 * each group of open ends (within 0.3 mm of each other) onto the nearest other stroke within
 * the snap distance, max(0.3, min(1, 10 · w / width)) mm.
 */
export function placeStrokes(
  rec: StrokesRecord,
  size: { w: number; h: number },
  centre: Point,
  newId: () => string,
): Contour[] {
  const left = centre.x - size.w / 2,
    top = centre.y + size.h / 2;
  const sx = size.w / rec.width,
    sy = size.h / rec.height;
  const contours: Contour[] = rec.strokes.map((s) => ({
    id: newId(),
    closed: s.closed,
    points: s.points.map((p) => ({ x: left + p.x * sx, y: top - p.y * sy })),
  }));
  const snap = Math.max(0.3, Math.min(1, 10 * sx));
  type End = { c: number; i: number };
  const ends: End[] = [];
  contours.forEach((c, ci) => {
    if (c.closed) return;
    ends.push({ c: ci, i: 0 }, { c: ci, i: c.points.length - 1 });
  });
  const done = new Set<number>();
  for (let k = 0; k < ends.length; k++) {
    if (done.has(k)) continue;
    const p0 = contours[ends[k].c].points[ends[k].i];
    const group = ends
      .map((e, j) => ({ e, j }))
      .filter(
        ({ e, j }) =>
          !done.has(j) &&
          Math.hypot(contours[e.c].points[e.i].x - p0.x, contours[e.c].points[e.i].y - p0.y) <=
            END_GROUP_MM,
      );
    group.forEach(({ j }) => done.add(j));
    const own = new Set(group.map(({ e }) => contours[e.c].id));
    const others = contours.filter((c) => !own.has(c.id));
    const hit = snapToPathPoint(others, p0, snap);
    if (!hit) continue;
    for (const { e } of group)
      contours[e.c].points[e.i] = moveNodeTo(contours[e.c].points[e.i], hit.x, hit.y);
  }
  return contours;
}
