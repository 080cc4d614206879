// The front-end side of the redwork router: import settings and sizing, the stroke list sent
// to the router, and the conversion of its routes back into contours and stitches.
import { newUuid, type Contour, type PathNode } from "../document/model";
import {
  appendWithConnection,
  summarizeStitchVertices,
  type GeneratedStitches,
} from "../engine/generateStitches";
import { routableStrokes } from "../editor/lineArt/coverage";
import { flattenContour } from "../geometry/paths";
import type { Platform } from "../platform/types";
import { explicitRunStitchLength, getSatinSpacingMm } from "../stitch-settings/accessors";
import {
  replaceSatinSettings,
  runningParams,
  runParamsToKeep,
  stableParamsKey,
  toRunningParamsKeepingLength,
  toRunningParamsWith,
} from "../stitch-settings/conversions";
import type { FillParams, FillParamsPatch } from "../stitch-settings/fillParams";

// ---------------------------------------------------------------- settings and limits

export interface LineArtImport {
  widthMm: number;
  passes: "single" | "double";
  minDetailMm: number;
  bridgeMm: number;
}

export const DEFAULT_LINE_ART_IMPORT: Readonly<LineArtImport> = Object.freeze({
  widthMm: 100,
  passes: "double",
  minDetailMm: 3,
  bridgeMm: 2.5,
});

export const LINE_ART_IMPORT_LIMITS = Object.freeze({
  widthMm: [10, 1000] as const,
  minDetailMm: [0, 50] as const,
  bridgeMm: [0, 20] as const,
});

export const LINE_ART_LIMITS = Object.freeze({
  bridgeMm: [0, 20] as const,
  minDetailMm: [0, 50] as const,
  satinWidthMm: [0.5, 12] as const,
});

export const DEFAULT_LINE_ART_SATIN_WIDTH_MM = 2;
export const LINE_ART_HOOP_MARGIN_MM = 10;
const ASPECT_TOLERANCE = 0.001;
const RING_LEAD_MIN_TURN_DEG = 30;
const SAME_POINT_MM = 1e-6;
const DEFAULT_SEAM_OVERLAP_MM = 1.5;

/** A value clamped into [lo, hi]; anything not finite becomes lo. */
export function clampTo(v: unknown, [lo, hi]: readonly [number, number]): number {
  return typeof v === "number" && Number.isFinite(v) ? Math.min(hi, Math.max(lo, v)) : lo;
}

export function newLineArtParametric() {
  return { kind: "line_art" as const, passes: "double" as const, bridgeMm: 2.5, minDetailMm: 1 };
}

export function normaliseLineArtImport(s: Partial<LineArtImport>): LineArtImport {
  return {
    widthMm: clampTo(s.widthMm, LINE_ART_IMPORT_LIMITS.widthMm),
    passes: s.passes === "single" ? "single" : "double",
    minDetailMm: clampTo(s.minDetailMm, LINE_ART_IMPORT_LIMITS.minDetailMm),
    bridgeMm: clampTo(s.bridgeMm, LINE_ART_IMPORT_LIMITS.bridgeMm),
  };
}

export function lineArtImportParamsJson(s: Partial<LineArtImport>): string {
  const n = normaliseLineArtImport(s);
  return JSON.stringify({
    width_mm: n.widthMm,
    passes: n.passes,
    min_detail_mm: n.minDetailMm,
    bridge_mm: n.bridgeMm,
  });
}

// ---------------------------------------------------------------- trace text and sizing

export interface TraceStroke {
  points: [number, number][];
  closed: boolean;
  satin?: number;
  satinGroup?: number;
  runGroup?: number;
}

export interface TraceShape {
  width: number;
  height: number;
  strokes: TraceStroke[];
}

/** The trace text's record, or null when it is not a trace. */
export function parseTrace(text: string): TraceShape | null {
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return null;
  }
  if (!v || typeof v !== "object") return null;
  const t = v as Partial<TraceShape>;
  if (!Array.isArray(t.strokes)) return null;
  const width = Number(t.width);
  const height = Number(t.height);
  const strokes: TraceStroke[] = [];
  for (const s of t.strokes) {
    if (!s || typeof s !== "object" || !Array.isArray((s as TraceStroke).points)) continue;
    const points = (s as TraceStroke).points.filter(
      (p): p is [number, number] =>
        Array.isArray(p) && p.length >= 2 && typeof p[0] === "number" && typeof p[1] === "number",
    );
    strokes.push({ ...(s as TraceStroke), points, closed: !!(s as TraceStroke).closed });
  }
  return {
    width: Number.isFinite(width) ? width : 0,
    height: Number.isFinite(height) ? height : 0,
    strokes,
  };
}

export function traceBounds(text: string): { width: number; height: number } | null {
  const t = parseTrace(text);
  if (!t) return null;
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const s of t.strokes) {
    for (const [x, y] of s.points) {
      if (!Number.isFinite(x) || !Number.isFinite(y)) continue;
      x0 = Math.min(x0, x);
      x1 = Math.max(x1, x);
      y0 = Math.min(y0, y);
      y1 = Math.max(y1, y);
    }
  }
  return x0 === Infinity ? null : { width: x1 - x0, height: y1 - y0 };
}

export function traceAspectFactor(
  traceWidth: number,
  traceHeight: number,
  size: { widthMm: number; heightMm: number },
): number {
  if (!(traceWidth > 0) || !(traceHeight > 0)) return 1;
  const w = clampTo(size.widthMm, [10, 1000]);
  const h = clampTo(size.heightMm, [10, 1000]);
  return h / w / (traceHeight / traceWidth);
}

export function stretchTraceJson(text: string, factor: number): string {
  if (!Number.isFinite(factor) || factor <= 0 || Math.abs(factor - 1) <= ASPECT_TOLERANCE)
    return text;
  const t = parseTrace(text);
  if (!t) return text;
  return JSON.stringify({
    ...t,
    height: t.height * factor,
    strokes: t.strokes.map((s) => ({
      ...s,
      closed: !!s.closed,
      points: s.points.map(([x, y]) => [x, y * factor]),
    })),
  });
}

/** The trace stretched so that its drawn content has the aspect of the asked size. */
export function fitTraceToSize(text: string, size: { widthMm: number; heightMm: number }): string {
  const b = traceBounds(text);
  const t = parseTrace(text);
  const w = b?.width ?? t?.width ?? 0;
  const h = b?.height ?? t?.height ?? 0;
  return stretchTraceJson(text, traceAspectFactor(w, h, size));
}

const round1 = (v: number) => Math.round(v * 10) / 10;

export function fitLineArtWidth(
  hoop: { width: number; height: number },
  contentWidth: number,
  contentHeight: number,
): number {
  if (!(contentWidth > 0) || !(contentHeight > 0)) return 100;
  const byWidth = Math.max(1, hoop.width - 2 * LINE_ART_HOOP_MARGIN_MM);
  const byHeight =
    (Math.max(1, hoop.height - 2 * LINE_ART_HOOP_MARGIN_MM) * contentWidth) / contentHeight;
  return clampTo(round1(Math.min(byWidth, byHeight)), [10, 1000]);
}

export function fitSizeToHoop(
  hoop: { width: number; height: number },
  size: { widthMm: number; heightMm: number },
): { widthMm: number; heightMm: number } {
  const widthMm = fitLineArtWidth(hoop, size.widthMm, size.heightMm);
  const heightMm = size.widthMm > 0 ? round1((widthMm * size.heightMm) / size.widthMm) : widthMm;
  return { widthMm, heightMm };
}

export function fitTraceToHoop(hoop: { width: number; height: number }, text: string) {
  const b = traceBounds(text);
  const t = parseTrace(text);
  return fitSizeToHoop(hoop, {
    widthMm: b?.width ?? t?.width ?? 0,
    heightMm: b?.height ?? t?.height ?? 0,
  });
}

/** The canvas width to ask the router for so that the drawn content gets the asked size. */
export function routeWidthForSize(
  text: string,
  size: { widthMm?: number; heightMm?: number },
  hoop: { width: number; height: number },
): number {
  const t = parseTrace(text);
  const b = traceBounds(text);
  const traceW = t?.width ?? 0;
  const traceH = t?.height ?? 0;
  const cw = b?.width ?? 0;
  const ch = b?.height ?? 0;
  if (size.widthMm !== undefined)
    return cw > 0 ? round1((size.widthMm * traceW) / cw) : size.widthMm;
  if (size.heightMm !== undefined) return ch > 0 ? round1((size.heightMm * traceW) / ch) : traceH;
  if (cw > 0 && ch > 0) return round1((fitLineArtWidth(hoop, cw, ch) * traceW) / cw);
  return fitLineArtWidth(hoop, traceW, traceH);
}

export function canvasSizeForContent(text: string, size: { widthMm: number; heightMm: number }) {
  const t = parseTrace(text);
  const b = traceBounds(text);
  const cw = b?.width ?? 0;
  const ch = b?.height ?? 0;
  return {
    widthMm: cw > 0 && t ? (size.widthMm * t.width) / cw : size.widthMm,
    heightMm: ch > 0 && t ? (size.heightMm * t.height) / ch : size.heightMm,
  };
}

export function traceAspect(text: string): number {
  const b = traceBounds(text);
  if (b && b.width > 0) return b.height / b.width;
  const t = parseTrace(text);
  return t && t.width > 0 ? t.height / t.width : 1;
}

// ---------------------------------------------------------------- router input

export interface SatinEntry {
  contourId: string;
  widthMm: number;
  fill?: Partial<FillParams>;
}

export interface RunEntry {
  contourId: string;
  fill: Partial<FillParams>;
}

export function buildTraceShape(
  contours: readonly Contour[],
  satins: readonly SatinEntry[] = [],
  runs: readonly RunEntry[] = [],
): { json: string; contourIds: string[]; lineFills: (Partial<FillParams> | undefined)[] } {
  const satinOf = new Map<string, SatinEntry>();
  for (const s of satins)
    if (Number.isFinite(s.widthMm) && s.widthMm > 0) satinOf.set(s.contourId, s);
  const runOf = new Map<string, Partial<FillParams>>();
  for (const r of runs) {
    const keep = runParamsToKeep({ fillType: "running", ...r.fill } as FillParams);
    if (keep && Object.keys(keep).length > 0) runOf.set(r.contourId, keep as Partial<FillParams>);
  }
  const satinGroups = new Map<string, number>();
  const runGroups = new Map<string, number>();
  const group = (groups: Map<string, number>, key: string) => {
    if (key === "") return undefined;
    if (!groups.has(key)) groups.set(key, groups.size + 1);
    return groups.get(key);
  };
  const strokes: TraceStroke[] = [];
  const contourIds: string[] = [];
  const lineFills: (Partial<FillParams> | undefined)[] = [];
  // Only strokes the coverage reading also counts are sent, so stroke numbers agree.
  for (const { contour: c } of routableStrokes(contours)) {
    const flat = flattenContour(c, 1);
    if (flat.length < 4) continue;
    const points: [number, number][] = [];
    for (let i = 0; i + 1 < flat.length; i += 2) points.push([flat[i], -flat[i + 1]]);
    const stroke: TraceStroke = { points, closed: c.closed };
    const satin = satinOf.get(c.id);
    if (satin) {
      stroke.satin = satin.widthMm;
      const fill = satin.fill && Object.keys(satin.fill).length > 0 ? satin.fill : undefined;
      const g = fill ? group(satinGroups, stableParamsKey(fill)) : undefined;
      if (g !== undefined) stroke.satinGroup = g;
      lineFills.push(fill);
    } else {
      const fill = runOf.get(c.id);
      const g = fill ? group(runGroups, stableParamsKey(fill)) : undefined;
      if (g !== undefined) stroke.runGroup = g;
      lineFills.push(fill);
    }
    strokes.push(stroke);
    contourIds.push(c.id);
  }
  return { json: JSON.stringify({ width: 1, height: 1, strokes }), contourIds, lineFills };
}

export function lineArtRouteParamsJson(
  settings: { passes?: string; bridgeMm?: number; minDetailMm?: number },
  entry?: { x: number; y: number } | null,
): string {
  const out: Record<string, unknown> = {
    width_mm: 1,
    passes: settings.passes === "single" ? "single" : "double",
    bridge_mm: clampTo(settings.bridgeMm, LINE_ART_LIMITS.bridgeMm),
    min_detail_mm: clampTo(settings.minDetailMm, LINE_ART_LIMITS.minDetailMm),
  };
  if (entry && Number.isFinite(entry.x) && Number.isFinite(entry.y)) out.entry = [entry.x, entry.y];
  return JSON.stringify(out);
}

// ---------------------------------------------------------------- router output

export interface RoutePiece {
  kind: "running" | "styled" | "satin";
  widthMm: number;
  start: number;
  end: number;
  stroke?: number;
  lockStart?: boolean;
  lockEnd?: boolean;
}

export interface RoutePath {
  points: [number, number][];
  anchors: number[];
  pieces?: RoutePiece[];
  component?: number;
}

export interface RouteStats {
  jumps: number;
  strokesIn: number;
  paths: number;
  stitchedMm: number;
  lineMm: number;
  retracedMm: number;
  pruned: number;
  prunedMm: number;
  bridges: number;
}

export interface RouteResult {
  paths: RoutePath[];
  widthMm: number;
  heightMm: number;
  stats: RouteStats;
}

const num = (v: unknown, d = 0) => (typeof v === "number" && Number.isFinite(v) ? v : d);

const checkedRoutes = new WeakSet<object>();
const EMPTY_ROUTE: RouteResult = {
  paths: [],
  widthMm: 0,
  heightMm: 0,
  stats: {
    jumps: 0,
    strokesIn: 0,
    paths: 0,
    stitchedMm: 0,
    lineMm: 0,
    retracedMm: 0,
    pruned: 0,
    prunedMm: 0,
    bridges: 0,
  },
};

/** A route result the helpers can walk: checked once, anything unusable read as an empty route. */
function routeOf(r: unknown): RouteResult {
  if (r && typeof r === "object" && checkedRoutes.has(r)) return r as RouteResult;
  return parseRouteResult(r) ?? EMPTY_ROUTE;
}

/** The router's answer (object or JSON text) as a route result; null when it is not one. */
export function parseRouteResult(raw: unknown): RouteResult | null {
  if (raw && typeof raw === "object" && checkedRoutes.has(raw)) return raw as RouteResult;
  let v = raw;
  if (typeof v === "string") {
    try {
      v = JSON.parse(v);
    } catch {
      return null;
    }
  }
  if (!v || typeof v !== "object" || !Array.isArray((v as RouteResult).paths)) return null;
  const r = v as Partial<RouteResult>;
  const paths: RoutePath[] = [];
  for (const p of r.paths ?? []) {
    if (!p || typeof p !== "object" || !Array.isArray(p.points)) continue;
    const points = p.points.filter(
      (q): q is [number, number] =>
        Array.isArray(q) && Number.isFinite(q[0]) && Number.isFinite(q[1]),
    );
    const path: RoutePath = {
      points,
      anchors: Array.isArray(p.anchors) ? p.anchors.filter(Number.isInteger) : [],
    };
    if (Array.isArray(p.pieces)) path.pieces = p.pieces.filter((x) => x && typeof x === "object");
    if (Number.isInteger(p.component)) path.component = p.component;
    paths.push(path);
  }
  const s = (r.stats ?? {}) as Partial<RouteStats>;
  const out: RouteResult = {
    paths,
    widthMm: num(r.widthMm),
    heightMm: num(r.heightMm),
    stats: {
      jumps: num(s.jumps),
      strokesIn: num(s.strokesIn),
      paths: num(s.paths),
      stitchedMm: num(s.stitchedMm),
      lineMm: num(s.lineMm),
      retracedMm: num(s.retracedMm),
      pruned: num(s.pruned),
      prunedMm: num(s.prunedMm),
      bridges: num(s.bridges),
    },
  };
  checkedRoutes.add(out);
  return out;
}

export function lineArtTraceStats(raw: unknown) {
  const r = routeOf(raw);
  return {
    stops: r.stats.jumps,
    rawStops: r.stats.strokesIn,
    paths: r.stats.paths,
    stitchedMm: r.stats.stitchedMm,
    lineMm: r.stats.lineMm,
    retracedMm: r.stats.retracedMm,
    dropped: r.stats.pruned,
    droppedMm: r.stats.prunedMm,
    bridges: r.stats.bridges,
    widthMm: r.widthMm,
    heightMm: r.heightMm,
  };
}

const corner = (x: number, y: number): PathNode => ({ x, y, nodeType: "corner" });

function validAnchors(anchors: readonly number[], count: number): number[] {
  return anchors.filter((a) => Number.isInteger(a) && a >= 0 && a < count);
}

export function lineArtResultContours(raw: unknown): Contour[] {
  const r = routeOf(raw);
  const out: Contour[] = [];
  r.paths.forEach((p, i) => {
    if (p.points.length < 2) return;
    const c: Contour = {
      id: `route-${i}`,
      closed: false,
      points: p.points.map(([x, y]) => corner(x, y)),
    };
    const anchors = validAnchors(p.anchors, p.points.length);
    if (anchors.length > 0) c.stitchAnchors = anchors;
    out.push(c);
  });
  return out;
}

export function hasStyledPieces(raw: unknown): boolean {
  const r = routeOf(raw);
  return r.paths.some((p) => (p.pieces ?? []).some((q) => q.kind !== "running"));
}

export function lineArtPathPieces(path: RoutePath): RoutePiece[] {
  if (!path.pieces || path.pieces.length === 0) {
    return [{ kind: "running", widthMm: 0, start: 0, end: path.points.length - 1 }];
  }
  return path.pieces.filter(
    (q) =>
      Number.isInteger(q.start) &&
      Number.isInteger(q.end) &&
      q.start >= 0 &&
      q.end < path.points.length &&
      q.end > q.start,
  );
}

const samePoint = (a: PathNode, b: PathNode) => Math.hypot(a.x - b.x, a.y - b.y) <= SAME_POINT_MM;

export function pieceContour(
  path: RoutePath,
  piece: RoutePiece,
  offset: { x: number; y: number },
  id: string,
): Contour {
  const points = path.points
    .slice(piece.start, piece.end + 1)
    .map(([x, y]) => corner(x + offset.x, y + offset.y));
  let closed = false;
  if (
    piece.kind === "satin" &&
    points.length >= 4 &&
    samePoint(points[0], points[points.length - 1])
  ) {
    points.pop();
    closed = true;
  }
  const c: Contour = { id, closed, points };
  const anchors = path.anchors
    .filter((a) => Number.isInteger(a) && a >= piece.start && a <= piece.end)
    .map((a) => a - piece.start)
    .filter((a) => a < points.length);
  if (anchors.length > 0) c.stitchAnchors = anchors;
  return c;
}

export function seamOverlapMm(params: FillParams): number {
  const own = params.satinSeamOverlap;
  if (typeof own === "number" && Number.isFinite(own) && own >= 0) return own;
  const s = getSatinSpacingMm(params);
  if (!(s > 0)) return DEFAULT_SEAM_OVERLAP_MM;
  return Math.min(Math.max(2, Math.floor(2 / s)), Math.max(2, Math.round(1.5 / s))) * s;
}

/** Points along the path from point index `from`, walking `step` (+1 or −1), up to `length` mm. */
function walkAlong(
  path: RoutePath,
  from: number,
  step: 1 | -1,
  length: number,
  offset: { x: number; y: number },
): PathNode[] {
  const out: PathNode[] = [];
  let left = length;
  for (let i = from; left > 0; i += step) {
    const a = path.points[i];
    const b = path.points[i + step];
    if (!a || !b) break;
    const d = Math.hypot(b[0] - a[0], b[1] - a[1]);
    if (d <= 0) continue;
    if (d >= left) {
      const f = left / d;
      out.push(corner(a[0] + (b[0] - a[0]) * f + offset.x, a[1] + (b[1] - a[1]) * f + offset.y));
      break;
    }
    out.push(corner(b[0] + offset.x, b[1] + offset.y));
    left -= d;
  }
  return out;
}

export function addSatinLocks(
  path: RoutePath,
  piece: RoutePiece,
  offset: { x: number; y: number },
  contour: Contour,
  length: number,
): Contour {
  if (contour.closed || !(length > 0)) return contour;
  const end = piece.lockEnd ? walkAlong(path, piece.end, 1, length, offset) : [];
  // The start lock is walked backwards and put back into path order.
  const start = piece.lockStart ? walkAlong(path, piece.start, -1, length, offset).reverse() : [];
  if (start.length === 0 && end.length === 0) return contour;
  const out: Contour = { ...contour, points: [...start, ...contour.points, ...end] };
  if (contour.stitchAnchors) out.stitchAnchors = contour.stitchAnchors.map((a) => a + start.length);
  return out;
}

export function closedRingLead(contour: Contour): { ring: Contour; lead: Contour } | null {
  const pts = contour.points;
  if (!contour.closed || pts.length < 3) return null;
  const first = pts[0];
  const second = pts[1];
  const last = pts[pts.length - 1];
  const a = Math.atan2(first.y - last.y, first.x - last.x);
  const b = Math.atan2(second.y - first.y, second.x - first.x);
  let turn = Math.abs(b - a);
  if (turn > Math.PI) turn = 2 * Math.PI - turn;
  if ((turn * 180) / Math.PI < RING_LEAD_MIN_TURN_DEG) return null;
  const h = corner((first.x + second.x) / 2, (first.y + second.y) / 2);
  const ring: Contour = { id: contour.id, closed: true, points: [h, ...pts.slice(1), first] };
  const lead: Contour = {
    id: contour.id + "-lead",
    closed: false,
    points: [corner(first.x, first.y), h],
  };
  return { ring, lead };
}

function strokeFill(piece: RoutePiece, fills: readonly (Partial<FillParams> | undefined)[]) {
  return piece.stroke !== undefined && Number.isInteger(piece.stroke)
    ? fills[piece.stroke]
    : undefined;
}

export function mergeRunningPieces(
  pieces: readonly RoutePiece[],
  fills: readonly (Partial<FillParams> | undefined)[] = [],
): RoutePiece[] {
  const len = (p: RoutePiece) =>
    explicitRunStitchLength((strokeFill(p, fills) ?? {}) as FillParams);
  const out: RoutePiece[] = [];
  for (const p of pieces) {
    const prev = out[out.length - 1];
    if (
      prev &&
      prev.kind === "running" &&
      p.kind === "running" &&
      prev.end === p.start &&
      len(prev) === len(p)
    ) {
      out[out.length - 1] = { ...prev, end: p.end };
    } else out.push({ ...p });
  }
  return out;
}

export function pieceFillParams(
  params: FillParams,
  piece: RoutePiece,
  contour: Contour,
  fills: readonly (Partial<FillParams> | undefined)[] = [],
): FillParams {
  const fill = (strokeFill(piece, fills) ?? {}) as FillParams;
  if (piece.kind === "running") return dropNulls(toRunningParamsKeepingLength(params, fill));
  if (piece.kind === "styled")
    return dropNulls(toRunningParamsWith(params, fill as FillParamsPatch));
  const pts = contour.points;
  const first = pts[0];
  const exit = contour.closed ? first : pts[pts.length - 1];
  return {
    ...replaceSatinSettings(params, fill as FillParamsPatch),
    fillType: "satin",
    satinFill: "contour",
    satinWidth: piece.widthMm,
    entryPoint: { x: first.x, y: first.y },
    exitPoint: { x: exit.x, y: exit.y },
  } as FillParams;
}

/** A patch used as a record: null entries (meaning "remove") are dropped. */
function dropNulls(patch: FillParamsPatch): FillParams {
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(patch)) if (v !== null && v !== undefined) out[k] = v;
  return out as FillParams;
}

export function centredPoint(r: RouteResult, [x, y]: [number, number]): [number, number] {
  return [x - r.widthMm / 2, y + r.heightMm / 2];
}

export async function stitchStyledLineArt(
  platform: Pick<Platform, "generateStitches">,
  raw: unknown,
  offset: { x: number; y: number },
  params: FillParams,
  color: string,
  fills: readonly (Partial<FillParams> | undefined)[] = [],
): Promise<GeneratedStitches> {
  const r = routeOf(raw);
  const between = params.pathConnection === "jump" ? "jump" : "trim";
  const out: number[] = [];
  for (let pi = 0; pi < r.paths.length; pi++) {
    const path = r.paths[pi];
    if (path.points.length < 2) continue;
    const pieces = mergeRunningPieces(lineArtPathPieces(path), fills);
    for (let k = 0; k < pieces.length; k++) {
      const piece = pieces[k];
      let contour = pieceContour(path, piece, offset, `route-${pi}-${k}`);
      if (contour.points.length < 2) continue;
      if (piece.kind === "satin" && (piece.lockStart || piece.lockEnd)) {
        const satin = replaceSatinSettings(
          params,
          (strokeFill(piece, fills) ?? {}) as FillParamsPatch,
        );
        contour = addSatinLocks(path, piece, offset, contour, seamOverlapMm(satin));
      }
      const connection = k === 0 ? between : "connected";
      if (k === pieces.length - 1) {
        const lead = closedRingLead(contour);
        if (lead) {
          contour = lead.ring;
          if (k > 0) {
            const runPiece: RoutePiece = { ...piece, kind: "running" };
            const leadStitches = await platform.generateStitches({
              shape: { contours: [lead.lead] },
              fillParams: pieceFillParams(params, runPiece, lead.lead, fills),
              color,
            });
            appendWithConnection(out, leadStitches.vertices, "connected");
          }
        }
      }
      const sewn = await platform.generateStitches({
        shape: { contours: [contour] },
        fillParams: pieceFillParams(params, piece, contour, fills),
        color,
      });
      appendWithConnection(out, sewn.vertices, connection);
    }
  }
  return summarizeStitchVertices(out);
}

export function placeLineArtResult(
  raw: unknown,
  { center }: { center: { x: number; y: number } },
): { contours: Contour[]; boundingBox: number[] } {
  const r = routeOf(raw);
  const dx = center.x - r.widthMm / 2;
  const dy = center.y + r.heightMm / 2;
  let box: number[] | null = null;
  const contours: Contour[] = [];
  for (const p of r.paths) {
    if (p.points.length < 2) continue;
    const points = p.points.map(([x, y]) => corner(x + dx, y + dy));
    for (const q of points) {
      box = box
        ? [
            Math.min(box[0], q.x),
            Math.min(box[1], q.y),
            Math.max(box[2], q.x),
            Math.max(box[3], q.y),
          ]
        : [q.x, q.y, q.x, q.y];
    }
    const c: Contour = { id: newUuid(), closed: false, points };
    const anchors = validAnchors(p.anchors, points.length);
    if (anchors.length > 0) c.stitchAnchors = anchors;
    contours.push(c);
  }
  return { contours, boundingBox: box ?? [0, 0, 0, 0] };
}

export function pathConnectors(raw: unknown): { from: [number, number]; to: [number, number] }[] {
  const r = routeOf(raw);
  const paths = r.paths.filter((p) => p.points.length >= 2);
  const out: { from: [number, number]; to: [number, number] }[] = [];
  for (let i = 0; i + 1 < paths.length; i++) {
    out.push({ from: paths[i].points[paths[i].points.length - 1], to: paths[i + 1].points[0] });
  }
  return out;
}

export const DISTINCT_COLORS: readonly string[] = [
  "#e6194b",
  "#3cb44b",
  "#4363d8",
  "#f58231",
  "#911eb4",
  "#42a5b8",
  "#f032e6",
  "#9a6324",
  "#469990",
  "#800000",
  "#808000",
  "#000075",
];

export function distinctColorAt(i: number): string {
  const n = DISTINCT_COLORS.length;
  const k = Math.floor(Number.isFinite(i) ? i : 0) % n;
  return DISTINCT_COLORS[(k + n) % n];
}

export function splitResultByComponent(raw: unknown): RouteResult[] {
  const r = routeOf(raw);
  const ids = [...new Set(r.paths.map((p) => p.component ?? 0))].sort((a, b) => a - b);
  return ids.map((id) => ({ ...r, paths: r.paths.filter((p) => (p.component ?? 0) === id) }));
}

export interface LineArtBlock {
  color: string;
  vertices: number[];
  bbox: number[];
  stitch_count: number;
}

export async function stitchLineArtBlocks(
  platform: Pick<Platform, "generateStitches">,
  raw: unknown,
  opts: {
    color: string;
    stopAction: "trim" | "jump";
    byComponent: boolean;
    fillParams?: FillParams;
  },
): Promise<LineArtBlock[]> {
  const r = routeOf(raw);
  const params: FillParams = {
    ...(opts.fillParams ?? runningParams(opts.stopAction)),
    pathConnection: opts.stopAction,
  };
  const parts = opts.byComponent
    ? splitResultByComponent(r).map((part) => ({
        part,
        color: distinctColorAt(part.paths[0]?.component ?? 0),
      }))
    : [{ part: r, color: opts.color }];
  const out: LineArtBlock[] = [];
  for (const { part, color } of parts) {
    let sewn: GeneratedStitches;
    if (hasStyledPieces(part)) {
      sewn = await stitchStyledLineArt(
        platform,
        part,
        { x: -part.widthMm / 2, y: part.heightMm / 2 },
        params,
        color,
      );
    } else {
      const { contours } = placeLineArtResult(part, { center: { x: 0, y: 0 } });
      if (contours.length === 0) continue;
      sewn = await platform.generateStitches({ shape: { contours }, fillParams: params, color });
    }
    if (sewn.vertices.length === 0) continue;
    out.push({
      color,
      vertices: sewn.vertices,
      bbox: sewn.boundingBox,
      stitch_count: sewn.stitchCount,
    });
  }
  return out;
}
