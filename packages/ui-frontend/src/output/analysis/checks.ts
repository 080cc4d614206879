// Checks of each object's own settings and geometry: spacing, objects sewn entirely under a
// later fill, satin widths, the hoop, and objects that sew nothing.
import type { DesignState, Point, Transform2D, VectorObject } from "../../document/model";
import { flattenContour } from "../../geometry/paths";
import { applyGroupTransforms, buildParentMap } from "../../scene/resolve";
import type { FillParams } from "../../stitch-settings/fillParams";

export type Severity = "critical" | "warn";

export interface SpacingFinding {
  severity: Severity;
  kind: "tight" | "loose";
  value: number;
  limit: number;
  pitch: number;
}

export type ObjectFinding =
  | ({ check: "spacing"; objectIds: [string] } & SpacingFinding)
  | { check: "stacked"; severity: "warn"; objectIds: [string]; underId: string }
  | { check: "narrow"; severity: Severity; objectIds: [string]; value: number; limit: number }
  | { check: "wide"; severity: "warn"; objectIds: [string]; value: number; limit: number }
  | { check: "outsideHoop"; severity: "critical"; objectIds: [string]; value: number | null }
  | { check: "noStitches"; severity: "critical"; objectIds: [string] };

export interface AnalysisHoop {
  name: string;
  shape: "rect" | "oval" | string;
  width: number;
  height: number;
}

const num = (v: unknown, fallback: number) =>
  typeof v === "number" && Number.isFinite(v) ? v : fallback;

/** The spacing warning of a settings record; null when within practice or not checked. */
export function spacingFinding(p: FillParams): SpacingFinding | null {
  let value: number;
  let limits: [number, number, number];
  let pitch: number;
  if (p.fillType === "tatami") {
    value = num(p.rowSpacing, 0.25);
    limits = [0.15, 0.2, 0.6];
    pitch = value;
  } else if (p.fillType === "satin") {
    value =
      p.satinSpacingMode === "fixed"
        ? num(p.satinSpacing, 0.4)
        : (0.4 * num(p.satinAutoSpacingPct, 100)) / 100;
    const zigzag =
      p.satinBorder === undefined || p.satinBorder === null
        ? p.satinZigzag === true
        : p.satinBorder === "zigzag";
    limits = zigzag ? [0.15, 0.2, 0.6] : [0.2, 0.3, 1];
    pitch = zigzag ? value : value / 2;
  } else return null;
  const [crit, warn, loose] = limits;
  if (value < crit) return { severity: "critical", kind: "tight", value, limit: crit, pitch };
  if (value < warn) return { severity: "warn", kind: "tight", value, limit: warn, pitch };
  if (value > loose) return { severity: "warn", kind: "loose", value, limit: loose, pitch };
  return null;
}

interface Bounds {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

interface Outline {
  id: string;
  order: number;
  /** Closed contours as flat world-coordinate rings. */
  rings: number[][];
  bounds: Bounds;
}

function transformRing(flat: number[], m: Transform2D): number[] {
  const [a, b, c, d, e, f] = m;
  const out = new Array<number>(flat.length);
  for (let i = 0; i + 1 < flat.length; i += 2) {
    const x = flat[i]!;
    const y = flat[i + 1]!;
    out[i] = a! * x + c! * y + e!;
    out[i + 1] = b! * x + d! * y + f!;
  }
  return out;
}

export function boundsOf(rings: readonly number[][]): Bounds {
  const b = { minX: Infinity, minY: Infinity, maxX: -Infinity, maxY: -Infinity };
  for (const r of rings)
    for (let i = 0; i + 1 < r.length; i += 2) {
      if (r[i]! < b.minX) b.minX = r[i]!;
      if (r[i]! > b.maxX) b.maxX = r[i]!;
      if (r[i + 1]! < b.minY) b.minY = r[i + 1]!;
      if (r[i + 1]! > b.maxY) b.maxY = r[i + 1]!;
    }
  return b;
}

function inside(rings: readonly number[][], x: number, y: number): boolean {
  let odd = false;
  for (const r of rings) {
    const n = r.length / 2;
    for (let i = 0, j = n - 1; i < n; j = i++) {
      const xi = r[2 * i]!;
      const yi = r[2 * i + 1]!;
      const xj = r[2 * j]!;
      const yj = r[2 * j + 1]!;
      if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) odd = !odd;
    }
  }
  return odd;
}

function nearEdge(rings: readonly number[][], x: number, y: number, tol: number): boolean {
  const tol2 = tol * tol;
  for (const r of rings) {
    const n = r.length / 2;
    for (let i = 0, j = n - 1; i < n; j = i++) {
      const ax = r[2 * j]!;
      const ay = r[2 * j + 1]!;
      const dx = r[2 * i]! - ax;
      const dy = r[2 * i + 1]! - ay;
      const len2 = dx * dx + dy * dy;
      const t = len2 > 0 ? Math.max(0, Math.min(1, ((x - ax) * dx + (y - ay) * dy) / len2)) : 0;
      const ex = ax + t * dx - x;
      const ey = ay + t * dy - y;
      if (ex * ex + ey * ey <= tol2) return true;
    }
  }
  return false;
}

const COVER_TOL_MM = 0.05;

/** Whether `over` covers every point of `under` (inside, even-odd, or on its edge). */
export function outlineCovers(over: Outline, under: Outline): boolean {
  const b = over.bounds;
  const u = under.bounds;
  const t = COVER_TOL_MM;
  if (u.minX < b.minX - t || u.maxX > b.maxX + t || u.minY < b.minY - t || u.maxY > b.maxY + t)
    return false;
  for (const r of under.rings)
    for (let i = 0; i + 1 < r.length; i += 2) {
      const x = r[i]!;
      const y = r[i + 1]!;
      if (!inside(over.rings, x, y) && !nearEdge(over.rings, x, y, t)) return false;
    }
  return true;
}

function canCover(o: VectorObject): boolean {
  const p = o.fillParams;
  if (p.fillType === "tatami") return true;
  return (
    p.fillType === "satin" &&
    (o.shape.parametric?.kind === "satin_column" || p.satinFill === "inner")
  );
}

/** For each outline, the first later covering outline; candidates rejected by bounds first. */
export function findStacked(
  outlines: readonly Outline[],
  covers: ReadonlySet<string>,
): Map<string, string> {
  const t = COVER_TOL_MM;
  // Covering candidates sorted by their left edge: only those starting left of the object's
  // left edge (plus tolerance) can hold it.
  const cands = outlines.filter((o) => covers.has(o.id) && o.rings.length > 0);
  cands.sort((a, b) => a.bounds.minX - b.bounds.minX);
  const minXs = cands.map((c) => c.bounds.minX);
  const out = new Map<string, string>();
  for (const under of outlines) {
    if (under.rings.length === 0) continue;
    const u = under.bounds;
    // Index of the first candidate whose left edge lies right of the object's.
    let l = 0;
    let r = minXs.length;
    while (l < r) {
      const m = (l + r) >> 1;
      if (minXs[m]! <= u.minX + t) l = m + 1;
      else r = m;
    }
    let best: Outline | null = null;
    for (let k = 0; k < l; k++) {
      const c = cands[k]!;
      if (c.order <= under.order || (best && c.order >= best.order)) continue;
      const b = c.bounds;
      if (u.maxX > b.maxX + t || u.minY < b.minY - t || u.maxY > b.maxY + t) continue;
      if (outlineCovers(c, under)) best = c;
    }
    if (best) out.set(under.id, best.id);
  }
  return out;
}

/** The same as `findStacked`, pair by pair: the reference the bounds sweep must agree with. */
export function findStackedNaive(
  outlines: readonly Outline[],
  covers: ReadonlySet<string>,
): Map<string, string> {
  const out = new Map<string, string>();
  const sorted = [...outlines].sort((a, b) => a.order - b.order);
  for (const under of sorted) {
    if (under.rings.length === 0) continue;
    const hit = sorted.find(
      (c) =>
        c.order > under.order && covers.has(c.id) && c.rings.length > 0 && outlineCovers(c, under),
    );
    if (hit) out.set(under.id, hit.id);
  }
  return out;
}

function columnWidths(
  rungs: readonly [Point, Point][],
  m: Transform2D,
): { narrowest: number; widest: number } | null {
  if (rungs.length === 0) return null;
  const [a, b, c, d, e, f] = m;
  const tp = (p: Point) => ({ x: a! * p.x + c! * p.y + e!, y: b! * p.x + d! * p.y + f! });
  const world = rungs.map(([p, q]) => [tp(p), tp(q)] as const);
  const widths = world.map(([p, q]) => Math.hypot(q.x - p.x, q.y - p.y));
  const mids = world.map(([p, q]) => ({ x: (p.x + q.x) / 2, y: (p.y + q.y) / 2 }));
  const along = [0];
  for (let i = 1; i < mids.length; i++)
    along.push(
      along[i - 1]! + Math.hypot(mids[i]!.x - mids[i - 1]!.x, mids[i]!.y - mids[i - 1]!.y),
    );
  const total = along[along.length - 1]!;
  const middle: number[] = [];
  for (let i = 1; i < widths.length - 1; i++) {
    const s = total > 0 ? along[i]! / total : 0;
    if (s >= 0.15 && s <= 0.85) middle.push(widths[i]!);
  }
  return {
    narrowest: Math.min(...(middle.length > 0 ? middle : widths)),
    widest: Math.max(...widths),
  };
}

function satinWidths(o: VectorObject, world: Transform2D) {
  const p = o.shape.parametric;
  if (p?.kind === "satin_column") return columnWidths(p.rungs, world);
  if (o.fillParams.satinFill === "inner") return null;
  const [a, b, c, d] = world;
  const w = num(o.fillParams.satinWidth, 3) * Math.sqrt(Math.abs(a! * d! - b! * c!));
  return { narrowest: w, widest: w };
}

function outsideHoop(b: Bounds, hoop: AnalysisHoop): number | null | false {
  const hw = hoop.width / 2;
  const hh = hoop.height / 2;
  if (hoop.shape === "oval") {
    const corners: [number, number][] = [
      [b.minX, b.minY],
      [b.minX, b.maxY],
      [b.maxX, b.minY],
      [b.maxX, b.maxY],
    ];
    const out = corners.some(([x, y]) => (x / hw) ** 2 + (y / hh) ** 2 > 1 + 1e-9);
    return out ? null : false;
  }
  const reach = Math.max(b.maxX - hw, -hw - b.minX, b.maxY - hh, -hh - b.minY);
  return reach > 1e-6 ? reach : false;
}

/** World outlines of the visible vector objects in sewing order. */
export function visibleOutlines(
  state: DesignState,
  hiddenIds: ReadonlySet<string>,
): { objects: VectorObject[]; outlines: Outline[]; worlds: Map<string, Transform2D> } {
  const byId = new Map(state.vectorObjects.map((o) => [o.id, o]));
  const parents = buildParentMap(state.sceneTree);
  const seen = new Set<string>();
  const objects: VectorObject[] = [];
  for (const id of [...state.stitchOrder, ...state.vectorObjects.map((o) => o.id)]) {
    const o = byId.get(id);
    if (!o || seen.has(id) || hiddenIds.has(id) || !o.visible) continue;
    seen.add(id);
    objects.push(o);
  }
  const worlds = new Map<string, Transform2D>();
  const outlines = objects.map((o, order) => {
    const world = applyGroupTransforms(state.sceneTree, o.id, o.transform, parents);
    worlds.set(o.id, world);
    const rings = o.shape.contours
      .filter((c) => c.closed && c.points.length >= 3)
      .map((c) => transformRing(flattenContour(c), world));
    return { id: o.id, order, rings, bounds: boundsOf(rings) };
  });
  return { objects, outlines, worlds };
}

export function checkObjects(
  state: DesignState,
  hiddenIds: ReadonlySet<string>,
  hoop: AnalysisHoop | null,
): ObjectFinding[] {
  const { objects, outlines, worlds } = visibleOutlines(state, hiddenIds);
  const spacing: ObjectFinding[] = [];
  for (const o of objects) {
    const f = spacingFinding(o.fillParams);
    if (f) spacing.push({ check: "spacing", objectIds: [o.id], ...f });
  }
  const covers = new Set(objects.filter(canCover).map((o) => o.id));
  const stacked: ObjectFinding[] = [];
  for (const [under, over] of findStacked(outlines, covers))
    stacked.push({ check: "stacked", severity: "warn", objectIds: [under], underId: over });

  const geometry: ObjectFinding[] = [];
  objects.forEach((o) => {
    if (o.fillParams.fillType === "satin") {
      const w = satinWidths(o, worlds.get(o.id)!);
      if (w) {
        if (w.narrowest < 0.6)
          geometry.push({
            check: "narrow",
            severity: "critical",
            objectIds: [o.id],
            value: w.narrowest,
            limit: 0.6,
          });
        else if (w.narrowest < 1)
          geometry.push({
            check: "narrow",
            severity: "warn",
            objectIds: [o.id],
            value: w.narrowest,
            limit: 1,
          });
        if (w.widest > 10)
          geometry.push({
            check: "wide",
            severity: "warn",
            objectIds: [o.id],
            value: w.widest,
            limit: 10,
          });
      }
    }
    if (hoop) {
      // Open contours (running lines) count too: they sew where they lie.
      const world = worlds.get(o.id)!;
      const all = o.shape.contours
        .filter((c) => c.points.length > 0)
        .map((c) => transformRing(flattenContour(c), world));
      const b = boundsOf(all);
      if (Number.isFinite(b.minX)) {
        const out = outsideHoop(b, hoop);
        if (out !== false)
          geometry.push({
            check: "outsideHoop",
            severity: "critical",
            objectIds: [o.id],
            value: out,
          });
      }
    }
    if (o.stitchCount === 0 && o.shape.contours.some((c) => c.points.length >= 2))
      geometry.push({ check: "noStitches", severity: "critical", objectIds: [o.id] });
  });
  const rank = (f: ObjectFinding) => (f.severity === "critical" ? 0 : 1);
  geometry.sort((a, b) => rank(a) - rank(b));
  return [...spacing, ...stacked, ...geometry];
}
