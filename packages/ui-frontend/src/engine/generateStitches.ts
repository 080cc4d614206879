// One object's shape and stitch settings → its stitches. The engine has one generator per
// stitch type; this decides which an object needs, cuts the shape into what each accepts
// (regions with holes, rail pairs, sub-paths, columns), sends the requests through the worker
// pool and joins the pieces with the right jumps, trims and connecting runs.
import {
  verticesBoundingBox,
  VertexType,
  type Contour,
  type ObjectShape,
  type Point,
  type StitchRun,
  type TextPart,
} from "../document/model";
import type { FillParams } from "../stitch-settings/fillParams";
import {
  getFillStitch,
  getRunStitchLength,
  getSatinGuides,
  getSatinPartOverlap,
  getSatinUnderlayMode,
  getWideTatamiWidth,
  hasSatinUnderlay,
} from "../stitch-settings/accessors";
import { hasGradientBlend, type BlendRun } from "../stitch-settings/gradient";
import {
  contourToArrays,
  contoursCrossThemselves,
  curveSteps,
  flattenContour,
  flattenContourWithAnchors,
  isClosedFillShape,
  isStraightSegment,
  meanRungAngle,
  nestContours,
  packContourArrays,
  pairRailsByNodes,
  resampleRails,
  segmentPoint,
  textPartEntryExit,
  type Region,
} from "../geometry";
import {
  buildFillStitchConfig,
  buildRunningConfig,
  buildSatinConfig,
  buildTatamiConfig,
  centerlineSatinSettings,
  type WireRecord,
} from "./requestBuilders";
import * as pool from "./stitchPool";
import { StitchWorkerUnavailable } from "./stitchPool";

export interface GenerateStitchesInput {
  shape: ObjectShape;
  fillParams: FillParams;
  color: string;
}

export interface GeneratedStitches {
  vertices: number[];
  stitchCount: number;
  boundingBox: number[];
  runs?: StitchRun[];
}

export type ConnectionMode = "auto" | "trim" | "jump" | "connected";

/** The engine calls dispatch makes; the pool serves them, tests pass fakes. */
export interface StitchEngineClient {
  runningStitch(points: Float64Array, config: WireRecord): Promise<ArrayLike<number>>;
  tatamiFill(
    exterior: Float64Array,
    holesFlat: Float64Array,
    holeLengths: Uint32Array,
    config: WireRecord,
  ): Promise<ArrayLike<number>>;
  tatamiBlend(
    exterior: Float64Array,
    holesFlat: Float64Array,
    holeLengths: Uint32Array,
    config: WireRecord,
  ): Promise<{ vertices: number[]; runs: BlendRun[] }>;
  fillStitch(
    exterior: Float64Array,
    holesFlat: Float64Array,
    holeLengths: Uint32Array,
    config: WireRecord,
  ): Promise<ArrayLike<number>>;
  satin(railA: Float64Array, railB: Float64Array, config: WireRecord): Promise<ArrayLike<number>>;
  satinFromCenterline(
    anchors: Float64Array,
    handlesOut: Float64Array,
    handlesIn: Float64Array,
    halfWidthMm: number,
    cornerStyle: string,
    cornerMethod: string,
    config: WireRecord,
  ): Promise<ArrayLike<number>>;
  shapeSatinColumns(
    anchors: Float64Array,
    handlesOut: Float64Array,
    handlesIn: Float64Array,
    entry: Point | null,
    exit: Point | null,
    overlap: number,
    contourLengths: Uint32Array,
    guides: Float64Array,
    angleDeg: number | null,
  ): Promise<unknown>;
  simplifyEvenOdd(shape: WireRecord): Promise<unknown[]>;
}

export const poolStitchClient: StitchEngineClient = {
  runningStitch: pool.requestRunningStitch,
  tatamiFill: pool.requestTatamiFill,
  tatamiBlend: pool.requestTatamiBlend,
  fillStitch: pool.requestFillStitch,
  satin: pool.requestSatin,
  satinFromCenterline: pool.requestSatinFromCenterline,
  shapeSatinColumns: pool.requestShapeSatinColumns,
  simplifyEvenOdd: pool.requestSimplifyEvenOdd,
};

/** What `stitchTextParts` needs of the platform: generation of one part. */
export interface StitchGenerator {
  generateStitches(input: GenerateStitchesInput): Promise<GeneratedStitches>;
}

// Flattening tolerance of fill outlines and running paths: 0.25 mm.
const FILL_RESOLUTION = 4;
const CONNECTED_MAX_MM = 3;
const JUMP_MAX_MM = 10;
const DENSITY_INSET_MM = 0.3;
const MIN_INNER_SPACING_MM = 0.2;
const CONNECTOR_MIN_SPACING_MM = 0.2;
const NEAR_DUPLICATE_MM = 0.05;
const COLUMN_END_TRIM_MM = 1;
const EXIT_CONNECTOR_MM = 0.3;
const MERGE_PART_MM = 2;
const TATAMI_PART_OVERLAP_MM = 0.5;
const INNER_MAX_STITCH_MM = 7;

// ---- vertex lists ----

/** A plain copy; a counted loop, since `Array.from` walks typed arrays by iterator. */
function plainNumbers(v: ArrayLike<number>): number[] {
  const out = new Array<number>(v.length);
  for (let i = 0; i < v.length; i++) out[i] = v[i];
  return out;
}

/** The pieces end to end in one list; with `jumpBetween`, each later piece starts with a jump. */
function joinPieces(pieces: readonly ArrayLike<number>[], jumpBetween: boolean): number[] {
  const out = new Array<number>(pieces.reduce((s, p) => s + (p.length >= 3 ? p.length : 0), 0));
  let at = 0;
  for (const piece of pieces) {
    if (piece.length < 3) continue;
    const start = at;
    for (let i = 0; i < piece.length; i++) out[at++] = piece[i];
    if (jumpBetween && start > 0) out[start + 2] = VertexType.Jump;
  }
  return out;
}

export function summarizeStitchVertices(numbers: ArrayLike<number>): GeneratedStitches {
  return summarizeOwned(Array.isArray(numbers) ? numbers.slice() : plainNumbers(numbers));
}

/** The summary of a list this module built and hands over as it is. */
function summarizeOwned(vertices: number[]): GeneratedStitches {
  let stitchCount = 0;
  for (let i = 2; i < vertices.length; i += 3) if (vertices[i] === VertexType.Stitch) stitchCount++;
  return { vertices, stitchCount, boundingBox: verticesBoundingBox(vertices) };
}

const EMPTY: GeneratedStitches = { vertices: [], stitchCount: 0, boundingBox: [0, 0, 0, 0] };

function lastStitchIndex(v: ArrayLike<number>): number {
  for (let i = Math.floor(v.length / 3) - 1; i >= 0; i--)
    if (v[3 * i + 2] === VertexType.Stitch) return i;
  return -1;
}

function lastStitchPoint(v: ArrayLike<number>): Point | null {
  let i = lastStitchIndex(v);
  if (i < 0) i = Math.floor(v.length / 3) - 1;
  return i < 0 ? null : { x: v[3 * i], y: v[3 * i + 1] };
}

/** Appends a piece: "connected" sews straight on, "jump" and "trim" start it with a jump. */
export function appendWithConnection(
  target: number[],
  piece: ArrayLike<number>,
  mode: ConnectionMode,
  partConnection?: "trim" | "jump" | "connected",
): void {
  if (piece.length < 3) return;
  if (target.length === 0) {
    for (let i = 0; i < piece.length; i++) target.push(piece[i]);
    return;
  }
  let conn: "trim" | "jump" | "connected";
  if (mode !== "auto") conn = mode;
  else if (partConnection) conn = partConnection;
  else {
    const from = lastStitchPoint(target)!;
    const d = Math.hypot(piece[0] - from.x, piece[1] - from.y);
    conn = d <= CONNECTED_MAX_MM ? "connected" : d <= JUMP_MAX_MM ? "jump" : "trim";
  }
  if (conn === "connected") {
    const last = lastStitchIndex(target);
    if (last >= 0) target.length = 3 * (last + 1);
  } else if (conn === "trim") {
    const p = lastStitchPoint(target)!;
    target.push(p.x, p.y, VertexType.Trim);
  }
  const start = target.length;
  for (let i = 0; i < piece.length; i++) target.push(piece[i]);
  target[start + 2] = conn === "connected" ? VertexType.Stitch : VertexType.Jump;
}

function connectionMode(p: FillParams): ConnectionMode {
  const m = p.textConnection;
  return m === "trim" || m === "jump" || m === "connected" ? m : "auto";
}

// ---- regions ----

export function fillRegionsOf(shape: ObjectShape): Region[] | null {
  if (!isClosedFillShape(shape)) return null;
  const regions = nestContours(shape.contours);
  return regions.length > 0 ? regions : null;
}

/** A closed polyline without the repeated first point at its end. */
function ring(contour: Contour): number[] {
  const poly = flattenContour({ ...contour, closed: true }, FILL_RESOLUTION);
  const n = poly.length;
  if (n >= 4 && poly[0] === poly[n - 2] && poly[1] === poly[n - 1]) return poly.slice(0, n - 2);
  return poly;
}

interface FlatRegion {
  exterior: Float64Array;
  holesFlat: Float64Array;
  holeLengths: Uint32Array;
}

function flatRegion(exterior: number[], holes: number[][]): FlatRegion {
  return {
    exterior: Float64Array.from(exterior),
    holesFlat: Float64Array.from(holes.flat()),
    holeLengths: Uint32Array.from(holes, (h) => h.length / 2),
  };
}

/** Exterior with its own holes of at least 3 points; null when the exterior is too small. */
function regionRings(region: Region): FlatRegion | null {
  if (region.exterior.points.length < 3) return null;
  const ext = ring(region.exterior);
  if (ext.length < 6) return null;
  const holes = region.holes
    .filter((h) => h.points.length >= 3)
    .map(ring)
    .filter((h) => h.length >= 6);
  return flatRegion(ext, holes);
}

function shapeRecord(contours: readonly Contour[]): WireRecord {
  return {
    contours: contours.map((c) => ({
      id: c.id,
      closed: c.closed,
      points: c.points.map((p) => {
        const q: Record<string, unknown> = { x: p.x, y: p.y };
        if (p.handleIn) q.handleIn = { x: p.handleIn.x, y: p.handleIn.y };
        if (p.handleOut) q.handleOut = { x: p.handleOut.x, y: p.handleOut.y };
        if (p.nodeType) q.nodeType = p.nodeType;
        return q;
      }),
    })),
  };
}

function contourFromRecord(rec: unknown, fallbackId: string): Contour | null {
  const c = rec as { id?: unknown; closed?: unknown; points?: unknown };
  if (!c || !Array.isArray(c.points)) return null;
  const points = (c.points as Record<string, unknown>[]).flatMap((p) => {
    if (!p || typeof p.x !== "number" || typeof p.y !== "number") return [];
    const node: Contour["points"][number] = { x: p.x, y: p.y };
    const hi = p.handleIn as Point | undefined;
    const ho = p.handleOut as Point | undefined;
    if (hi && typeof hi.x === "number") node.handleIn = { x: hi.x, y: hi.y };
    if (ho && typeof ho.x === "number") node.handleOut = { x: ho.x, y: ho.y };
    return [node];
  });
  return { id: typeof c.id === "string" ? c.id : fallbackId, closed: c.closed === true, points };
}

/** The engine's even-odd regions of self-crossing contours, those starting with a closed contour. */
async function simplifiedRegions(
  client: StitchEngineClient,
  contours: readonly Contour[],
): Promise<Region[]> {
  const shapes = await client.simplifyEvenOdd(shapeRecord(contours));
  const regions: Region[] = [];
  shapes.forEach((s, i) => {
    const list = (s as { contours?: unknown[] })?.contours;
    if (!Array.isArray(list) || list.length === 0) return;
    const parsed = list.map((c, k) => contourFromRecord(c, `simplified-${i}-${k}`));
    const [exterior, ...holes] = parsed;
    if (!exterior || !exterior.closed) return;
    regions.push({ exterior, holes: holes.filter((h): h is Contour => h !== null) });
  });
  return regions;
}

// ---- tatami family ----

async function fillStitchRegions(
  client: StitchEngineClient,
  regions: Region[],
  p: FillParams,
): Promise<number[]> {
  const base = buildFillStitchConfig(p);
  const usable = regions
    .map((region) => ({ region, rings: regionRings(region) }))
    .filter((r): r is { region: Region; rings: FlatRegion } => r.rings !== null);
  const pieces = await Promise.all(
    usable.map(({ region, rings }, i) => {
      const cfg: WireRecord = { ...base };
      if (i > 0) delete cfg.entryPoint;
      if (i < usable.length - 1) delete cfg.exitPoint;
      if (cfg.kind === "applique")
        cfg.rings = [region.exterior, ...region.holes]
          .filter((c) => c.points.length >= 3)
          .map((c) => {
            const a = contourToArrays(c);
            return {
              anchors: Array.from(a.anchors),
              handlesOut: Array.from(a.handlesOut),
              handlesIn: Array.from(a.handlesIn),
            };
          });
      return client.fillStitch(rings.exterior, rings.holesFlat, rings.holeLengths, cfg);
    }),
  );
  return joinPieces(pieces, false);
}

async function blendRegions(
  client: StitchEngineClient,
  regions: Region[],
  p: FillParams,
): Promise<GeneratedStitches> {
  const cfg = buildTatamiConfig(p);
  const usable = regions.map(regionRings).filter((r): r is FlatRegion => r !== null);
  const results = await Promise.all(
    usable.map((r) => client.tatamiBlend(r.exterior, r.holesFlat, r.holeLengths, cfg)),
  );
  const slots = [...new Set(results.flatMap((r) => r.runs.map((run) => run.slot)))].sort(
    (a, b) => a - b,
  );
  const vertices: number[] = [];
  const runs: StitchRun[] = [];
  for (const slot of slots) {
    const start = vertices.length;
    for (const r of results)
      for (const run of r.runs)
        if (run.slot === slot)
          for (let i = run.start; i < run.start + run.length; i++) vertices.push(r.vertices[i]);
    runs.push({ slot, start, length: vertices.length - start });
  }
  return { ...summarizeOwned(vertices), runs };
}

async function plainTatami(
  client: StitchEngineClient,
  contours: Contour[],
  crosses: boolean,
  p: FillParams,
): Promise<number[]> {
  const cfg = buildTatamiConfig(p);
  let perRegion: FlatRegion[];
  if (crosses) {
    perRegion = (await simplifiedRegions(client, contours))
      .map(regionRings)
      .filter((r): r is FlatRegion => r !== null);
  } else {
    const regions = nestContours(contours);
    if (regions.length === 1) {
      // One outline: every further closed contour is a hole of it.
      const ext = regions[0].exterior;
      if (ext.points.length < 3) return [];
      const extRing = ring(ext);
      if (extRing.length < 6) return [];
      const holes = contours
        .filter((c) => c !== ext && c.closed && c.points.length >= 3)
        .map(ring)
        .filter((h) => h.length >= 6);
      const r = flatRegion(extRing, holes);
      return plainNumbers(await client.tatamiFill(r.exterior, r.holesFlat, r.holeLengths, cfg));
    }
    perRegion = regions.map(regionRings).filter((r): r is FlatRegion => r !== null);
  }
  const pieces = await Promise.all(
    perRegion.map((r) => client.tatamiFill(r.exterior, r.holesFlat, r.holeLengths, cfg)),
  );
  return joinPieces(pieces, true);
}

async function tatami(
  client: StitchEngineClient,
  shape: ObjectShape,
  p: FillParams,
): Promise<GeneratedStitches> {
  const contours = shape.contours.map((c, i) =>
    i === 0 && !c.closed ? { ...c, closed: true } : c,
  );
  const crosses = contoursCrossThemselves(contours);
  if (getFillStitch(p) !== "tatami" || hasGradientBlend(p)) {
    const regions = crosses ? await simplifiedRegions(client, contours) : nestContours(contours);
    // A fill stitch other than tatami has no colour blend; the blend belongs to tatami rows.
    if (getFillStitch(p) !== "tatami")
      return summarizeOwned(await fillStitchRegions(client, regions, p));
    return blendRegions(client, regions, p);
  }
  return summarizeOwned(await plainTatami(client, contours, crosses, p));
}

// ---- running ----

async function running(
  client: StitchEngineClient,
  shape: ObjectShape,
  p: FillParams,
): Promise<GeneratedStitches> {
  const length = getRunStitchLength(p);
  const out: number[] = [];
  for (let i = 0; i < shape.contours.length; i++) {
    const contour = shape.contours[i];
    if (contour.points.length < 2) continue;
    const { polyline, anchors } = flattenContourWithAnchors(contour, FILL_RESOLUTION);
    if (polyline.length < 4) continue;
    const params = i === 0 ? p : { ...p, entryPoint: undefined, exitPoint: undefined };
    const piece = await client.runningStitch(
      Float64Array.from(polyline),
      buildRunningConfig(params, length, anchors),
    );
    if (piece.length < 3) continue;
    if (i > 0 && out.length > 0) {
      if (p.pathConnection === "trim") {
        const at = lastStitchPoint(out);
        if (at) out.push(at.x, at.y, VertexType.Trim);
      }
      const start = out.length;
      for (let k = 0; k < piece.length; k++) out.push(piece[k]);
      out[start + 2] = VertexType.Jump;
    } else for (let k = 0; k < piece.length; k++) out.push(piece[k]);
  }
  return summarizeOwned(out);
}

// ---- satin ----

async function centerlineSatin(
  client: StitchEngineClient,
  contour: Contour,
  p: FillParams,
  closed: boolean,
): Promise<ArrayLike<number>> {
  const a = contourToArrays(contour);
  const s = centerlineSatinSettings(p);
  return client.satinFromCenterline(
    a.anchors,
    a.handlesOut,
    a.handlesIn,
    s.halfWidthMm,
    s.cornerStyle,
    s.cornerMethod,
    buildSatinConfig(p, closed),
  );
}

async function satin(
  client: StitchEngineClient,
  shape: ObjectShape,
  p: FillParams,
): Promise<GeneratedStitches> {
  const contours = shape.contours;
  const closedFill = isClosedFillShape(shape);
  if (closedFill && p.satinFill === "inner" && nestContours(contours).length > 0)
    return summarizeOwned(await innerSatin(client, shape, p));
  if (closedFill && contours.length >= 2) {
    const pieces = await Promise.all(
      contours.map((c) => centerlineSatin(client, { ...c, closed: true }, p, true)),
    );
    const out: number[] = [];
    for (const piece of pieces) appendWithConnection(out, piece, connectionMode(p));
    return summarizeOwned(out);
  }
  const [a, b] = contours;
  if (a && b && a.points.length >= 2 && b.points.length >= 2) {
    const paired = pairRailsByNodes(a, b, 1);
    if (paired) {
      const v = await client.satin(
        Float64Array.from(paired.railA),
        Float64Array.from(paired.railB),
        buildSatinConfig(p, a.closed),
      );
      return summarizeStitchVertices(v);
    }
    if (a.points.length !== b.points.length && !a.closed && !b.closed) {
      console.warn(
        "[stitch] satin column rails have unequal anchor counts; re-paired by arc length for this render. The object is corrupt — repair it.",
        a.points.length,
        b.points.length,
      );
      const rails = resampleRails(a, b, 1);
      if (!rails) return EMPTY;
      const v = await client.satin(
        Float64Array.from(rails.railA),
        Float64Array.from(rails.railB),
        buildSatinConfig(p, false),
      );
      return summarizeStitchVertices(v);
    }
    console.warn("[stitch] satin shape is not a pair of rails; no stitches emitted");
    return EMPTY;
  }
  if (a && a.points.length >= 2) {
    const v = await centerlineSatin(client, a, p, a.closed);
    if (v.length > 0) return summarizeStitchVertices(v);
  }
  return EMPTY;
}

// ---- inner satin: a filled shape read as columns ----

interface SatinColumn {
  left: number[];
  right: number[];
  closed: boolean;
  junction: boolean;
  endRight: boolean;
  connector: { kind: string; points: number[] };
}

interface ColumnsResult {
  columns: SatinColumn[];
  exit: Point | null;
}

function toPoint(v: unknown): Point | null {
  if (Array.isArray(v) || ArrayBuffer.isView(v)) {
    const a = v as ArrayLike<number>;
    return a.length >= 2 && Number.isFinite(a[0]) && Number.isFinite(a[1])
      ? { x: a[0], y: a[1] }
      : null;
  }
  const p = v as Point | null;
  return p && Number.isFinite(p.x) && Number.isFinite(p.y) ? { x: p.x, y: p.y } : null;
}

function parseColumns(result: unknown): ColumnsResult {
  const r = (result ?? {}) as { columns?: unknown; exit?: unknown };
  const columns: SatinColumn[] = [];
  if (Array.isArray(r.columns))
    for (const c of r.columns as Record<string, unknown>[]) {
      if (!c) continue;
      const conn = (c.connector ?? {}) as { kind?: unknown; points?: unknown };
      columns.push({
        left: Array.from((c.left ?? []) as ArrayLike<number>),
        right: Array.from((c.right ?? []) as ArrayLike<number>),
        closed: c.closed === true,
        junction: c.junction === true,
        endRight: c.endRight === true,
        connector: {
          kind: typeof conn.kind === "string" ? conn.kind : "auto",
          points: Array.from((conn.points ?? []) as ArrayLike<number>),
        },
      });
    }
  return { columns, exit: toPoint(r.exit) };
}

const pt = (flat: ArrayLike<number>, i: number): Point => ({ x: flat[2 * i], y: flat[2 * i + 1] });
const dist = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y);

function rungWidth(c: SatinColumn, i: number): number {
  return dist(pt(c.left, i), pt(c.right, i));
}

interface ColumnPart {
  kind: "satin" | "tatami";
  from: number;
  to: number;
}

/** Rung ranges of a column (sharing their boundary rung), merged and sorted by width. */
export function splitColumnByWidth(
  left: ArrayLike<number>,
  right: ArrayLike<number>,
  closed: boolean,
  wideMm: number,
): ColumnPart[] {
  const n = Math.min(left.length, right.length) >> 1;
  if (closed || n < 2) return [{ kind: "satin", from: 0, to: Math.max(0, n - 1) }];
  const col = { left, right } as unknown as SatinColumn;
  const kindAt = (i: number): ColumnPart["kind"] =>
    rungWidth(col, i) > wideMm ? "tatami" : "satin";
  const parts: ColumnPart[] = [];
  for (let i = 0; i < n; i++) {
    const k = kindAt(i);
    const last = parts[parts.length - 1];
    if (last && last.kind === k) last.to = i;
    else if (last) {
      last.to = i;
      parts.push({ kind: k, from: i, to: i });
    } else parts.push({ kind: k, from: 0, to: 0 });
  }
  if (parts.length > 1 && parts[parts.length - 1].from === parts[parts.length - 1].to) {
    // The last rung alone closes the previous part.
    parts.pop();
    parts[parts.length - 1].to = n - 1;
  }
  const stepLength = (i: number) =>
    Math.min(dist(pt(left, i), pt(left, i + 1)), dist(pt(right, i), pt(right, i + 1)));
  const partLength = (q: ColumnPart) => {
    let s = 0;
    for (let i = q.from; i < q.to; i++) s += stepLength(i);
    return s;
  };
  const joinEqual = () => {
    for (let i = parts.length - 1; i > 0; i--)
      if (parts[i].kind === parts[i - 1].kind) {
        parts[i - 1].to = parts[i].to;
        parts.splice(i, 1);
      }
  };
  while (parts.length > 1) {
    let shortest = -1;
    let shortestLen = MERGE_PART_MM;
    parts.forEach((q, i) => {
      const len = partLength(q);
      if (len < shortestLen) {
        shortestLen = len;
        shortest = i;
      }
    });
    if (shortest < 0) break;
    const into = shortest === 0 ? 1 : shortest - 1;
    parts[shortest].kind = parts[into].kind;
    joinEqual();
  }
  return parts;
}

/** Points of a rail between two fractional rung positions. */
function railSlice(rail: ArrayLike<number>, from: number, to: number): number[] {
  const at = (f: number) => {
    const i = Math.min(Math.floor(f), (rail.length >> 1) - 2);
    const t = f - i;
    return [
      rail[2 * i] + (rail[2 * i + 2] - rail[2 * i]) * t,
      rail[2 * i + 1] + (rail[2 * i + 3] - rail[2 * i + 1]) * t,
    ];
  };
  const out = at(from);
  for (let i = Math.floor(from) + 1; i < to; i++) out.push(rail[2 * i], rail[2 * i + 1]);
  out.push(...at(to));
  return out;
}

/** A fractional rung position `mm` along the column from rung `i` towards rung `towards`. */
function stepAlong(c: SatinColumn, i: number, towards: number, mm: number): number {
  const dir = towards > i ? 1 : -1;
  let left = mm;
  let k = i;
  while (k !== towards) {
    const seg = Math.min(
      dist(pt(c.left, k), pt(c.left, k + dir)),
      dist(pt(c.right, k), pt(c.right, k + dir)),
    );
    if (seg >= left) return k + dir * (seg > 0 ? left / seg : 0);
    left -= seg;
    k += dir;
  }
  return towards;
}

async function satinWithEndCheck(
  client: StitchEngineClient,
  left: number[],
  right: number[],
  cfg: WireRecord,
  p: FillParams,
): Promise<number[]> {
  const v = Array.from(await client.satin(Float64Array.from(left), Float64Array.from(right), cfg));
  const endsAtStart = (vs: number[]) => {
    if (vs.length < 3) return false;
    const last = { x: vs[vs.length - 3], y: vs[vs.length - 2] };
    const m = left.length >> 1;
    const toStart = Math.min(dist(last, pt(left, 0)), dist(last, pt(right, 0)));
    const toEnd = Math.min(dist(last, pt(left, m - 1)), dist(last, pt(right, m - 1)));
    return toStart < toEnd;
  };
  if (!endsAtStart(v) || cfg.closed === true || getSatinUnderlayMode(p) !== "manual") return v;
  const had = cfg.centerUnderlay === true;
  const repeats = typeof cfg.centerUnderlayRepeats === "number" ? cfg.centerUnderlayRepeats : 2;
  const retry = Array.from(
    await client.satin(Float64Array.from(left), Float64Array.from(right), {
      ...cfg,
      centerUnderlay: true,
      centerUnderlayRepeats: had ? repeats + 1 : 1,
    }),
  );
  return endsAtStart(retry) ? v : retry;
}

async function runningConnector(
  client: StitchEngineClient,
  out: number[],
  points: number[],
  next: Point | null,
  p: FillParams,
): Promise<void> {
  if (points.length < 4) return;
  const cfg = buildRunningConfig(
    { fillType: "running" },
    Math.max(CONNECTOR_MIN_SPACING_MM, getRunStitchLength(p)),
  );
  cfg.beanRepeats = 0;
  const v = await client.runningStitch(Float64Array.from(points), cfg);
  const stitches: Point[] = [];
  for (let i = 0; i + 2 < v.length; i += 3)
    if (v[i + 2] === VertexType.Stitch) stitches.push({ x: v[i], y: v[i + 1] });
  stitches.forEach((s, i) => {
    const last = lastStitchPoint(out);
    if (last && dist(last, s) <= NEAR_DUPLICATE_MM) return;
    if (i === stitches.length - 1 && next && dist(s, next) <= NEAR_DUPLICATE_MM) return;
    out.push(s.x, s.y, VertexType.Stitch);
  });
}

async function stitchColumn(
  client: StitchEngineClient,
  c: SatinColumn,
  base: WireRecord,
  p: FillParams,
  regionEnds: { entry: Point | null; exit: Point | null },
): Promise<number[]> {
  const maxStitch =
    typeof base.maxStitchLengthMm === "number" ? base.maxStitchLengthMm : INNER_MAX_STITCH_MM;
  const n = c.left.length >> 1;
  let widest = 0;
  for (let i = 0; i < n; i++) widest = Math.max(widest, rungWidth(c, i));
  const cfg: WireRecord = { ...base };
  if (widest <= maxStitch) {
    cfg.densityInsetMm = DENSITY_INSET_MM;
    cfg.minInnerSpacingMm = MIN_INNER_SPACING_MM;
  } else cfg.densityReference = "center";
  if (c.junction && !hasSatinUnderlay(p)) cfg.centerUnderlay = true;
  if (!c.closed && getSatinUnderlayMode(p) === "auto") cfg.underlayBands = "stretch";
  const parts = splitColumnByWidth(c.left, c.right, c.closed, getWideTatamiWidth(p));
  const endPoint = c.endRight ? pt(c.right, n - 1) : pt(c.left, n - 1);
  const opposite = c.endRight ? pt(c.left, n - 1) : pt(c.right, n - 1);
  if (parts.length === 1) {
    if (c.closed) {
      if (regionEnds.entry) cfg.entryPoint = [regionEnds.entry.x, regionEnds.entry.y];
      if (regionEnds.exit) cfg.exitPoint = [regionEnds.exit.x, regionEnds.exit.y];
      return Array.from(
        await client.satin(Float64Array.from(c.left), Float64Array.from(c.right), {
          ...cfg,
          closed: true,
        }),
      );
    }
    const v = await satinWithEndCheck(client, c.left, c.right, cfg, p);
    const last = lastStitchPoint(v);
    if (last && dist(last, opposite) < dist(last, endPoint))
      v.push(endPoint.x, endPoint.y, VertexType.Stitch);
    return v;
  }
  const out: number[] = [];
  for (let k = 0; k < parts.length; k++) {
    const part = parts[k];
    let from = part.from;
    let to = part.to;
    if (part.kind === "tatami") {
      if (k > 0) from = stepAlong(c, part.from, parts[k - 1].from, TATAMI_PART_OVERLAP_MM);
      if (k < parts.length - 1) to = stepAlong(c, part.to, parts[k + 1].to, TATAMI_PART_OVERLAP_MM);
    }
    const left = railSlice(c.left, from, to);
    const right = railSlice(c.right, from, to);
    let piece: number[];
    if (part.kind === "tatami") {
      const ringPts = [...left];
      for (let i = (right.length >> 1) - 1; i >= 0; i--)
        ringPts.push(right[2 * i], right[2 * i + 1]);
      const entry = lastStitchPoint(out) ?? pt(left, 0);
      const exit = k < parts.length - 1 ? pt(c.left, parts[k + 1].from) : endPoint;
      const tp: FillParams = {
        fillType: "tatami",
        angle: meanRungAngle(left, right),
        fillUnderlay: hasSatinUnderlay(p),
        entryPoint: entry,
        exitPoint: exit,
      };
      if (typeof p.pullCompensation === "number") tp.pullCompensation = p.pullCompensation;
      piece = Array.from(
        await client.tatamiFill(
          Float64Array.from(ringPts),
          new Float64Array(0),
          new Uint32Array(0),
          buildTatamiConfig(tp),
        ),
      );
    } else piece = await satinWithEndCheck(client, left, right, cfg, p);
    appendWithConnection(out, piece, "connected");
  }
  return out;
}

async function innerSatinRegions(
  client: StitchEngineClient,
  regions: Region[],
  p: FillParams,
  fallback: boolean,
): Promise<number[]> {
  const base = buildSatinConfig(p, false);
  delete base.entryPoint;
  delete base.exitPoint;
  base.maxStitchLengthMm =
    typeof p.satinMaxStitchLength === "number" ? p.satinMaxStitchLength : INNER_MAX_STITCH_MM;
  base.splitMethod = typeof p.satinSplitMethod === "string" ? p.satinSplitMethod : "staggered";
  base.closed = false;
  const guides = Float64Array.from(getSatinGuides(p).flatMap(([a, b]) => [a.x, a.y, b.x, b.y]));
  const angle =
    typeof p.satinAngle === "number" && Number.isFinite(p.satinAngle) ? p.satinAngle : null;
  const entry = toPoint(p.entryPoint);
  const exit = toPoint(p.exitPoint);
  const out: number[] = [];
  for (let r = 0; r < regions.length; r++) {
    const packed = packContourArrays(regions[r]);
    let result: ColumnsResult;
    try {
      result = parseColumns(
        await client.shapeSatinColumns(
          packed.anchors,
          packed.handlesOut,
          packed.handlesIn,
          r === 0 ? entry : null,
          r === regions.length - 1 ? exit : null,
          getSatinPartOverlap(p),
          packed.contourLengths,
          guides.slice(),
          angle,
        ),
      );
    } catch (err) {
      if (fallback && String((err as Error)?.message ?? err).includes("no area to read")) continue;
      throw err;
    }
    const region: number[] = [];
    let prevOpenEnd: Point | null = null;
    for (const c of result.columns) {
      const n = c.left.length >> 1;
      if (n < 2 || c.left.length !== c.right.length) continue;
      const piece = await stitchColumn(client, c, base, p, {
        entry: r === 0 ? entry : null,
        exit: r === regions.length - 1 ? exit : null,
      });
      const kind = c.connector.kind;
      const connPts = c.connector.points;
      if (kind === "auto") appendWithConnection(region, piece, connectionMode(p));
      else {
        if (region.length === 0 && connPts.length >= 2)
          region.push(connPts[0], connPts[1], VertexType.Jump);
        const last = lastStitchPoint(region);
        const farFromEnd =
          last !== null && prevOpenEnd !== null && dist(last, prevOpenEnd) > COLUMN_END_TRIM_MM;
        if ((kind === "run" || kind === "none") && farFromEnd)
          appendWithConnection(region, piece, "trim");
        else if (kind === "run") {
          await runningConnector(
            client,
            region,
            connPts,
            piece.length >= 3 ? { x: piece[0], y: piece[1] } : null,
            p,
          );
          appendWithConnection(region, piece, "connected");
        } else if (kind === "none")
          appendWithConnection(region, piece, region.length === 0 ? "auto" : "connected");
        else
          appendWithConnection(
            region,
            piece,
            kind === "trim" || kind === "jump" || kind === "connected" ? kind : "auto",
          );
      }
      // Where this column was meant to end, to tell whether its satin got there.
      if (!c.closed) prevOpenEnd = c.endRight ? pt(c.right, n - 1) : pt(c.left, n - 1);
    }
    const last = lastStitchPoint(region);
    if (result.exit && last && dist(last, result.exit) > EXIT_CONNECTOR_MM)
      await runningConnector(
        client,
        region,
        [last.x, last.y, result.exit.x, result.exit.y],
        null,
        p,
      );
    appendWithConnection(out, region, connectionMode(p));
  }
  return out;
}

async function innerSatin(
  client: StitchEngineClient,
  shape: ObjectShape,
  p: FillParams,
): Promise<number[]> {
  if (contoursCrossThemselves(shape.contours))
    return innerSatinRegions(client, await simplifiedRegions(client, shape.contours), p, true);
  let v: number[] = [];
  try {
    v = await innerSatinRegions(client, nestContours(shape.contours), p, false);
  } catch (err) {
    if (!String((err as Error)?.message ?? err).includes("no area to read")) throw err;
  }
  if (v.length > 0) return v;
  return innerSatinRegions(client, await simplifiedRegions(client, shape.contours), p, true);
}

// ---- entry points ----

async function dispatch(
  input: GenerateStitchesInput,
  client: StitchEngineClient,
): Promise<GeneratedStitches> {
  const { shape, fillParams: p } = input;
  if (p.fillType === "satin") return satin(client, shape, p);
  const first = shape.contours[0];
  if (!first || first.points.length < 2) return EMPTY;
  if (p.fillType === "tatami") return tatami(client, shape, p);
  return running(client, shape, p);
}

/**
 * The stitches of one object. Only when no worker can run at all does it fall back to a rough
 * outline computed here; engine errors and time-outs pass on to the caller.
 */
export async function generateStitches(
  input: GenerateStitchesInput,
  client: StitchEngineClient = poolStitchClient,
): Promise<GeneratedStitches> {
  try {
    return await dispatch(input, client);
  } catch (err) {
    if (err instanceof StitchWorkerUnavailable)
      return approximateStitchesOnMainThread(input.shape, input.fillParams);
    console.warn(
      "[stitch] worker generation failed; not falling back to the main thread:",
      input.fillParams.fillType,
      input.shape.contours.length,
      err,
    );
    throw err;
  }
}

/** The stitches of a text object part by part, joined by the text's connection rule. */
export async function stitchTextParts(
  platform: StitchGenerator,
  shape: ObjectShape,
  params: FillParams,
  color: string,
  parts: readonly TextPart[],
): Promise<GeneratedStitches> {
  const points = textPartEntryExit(shape.contours, parts);
  const pieces = await Promise.all(
    parts.map(async (part, i) => {
      const own = part.contourIndices.map((k) => shape.contours[k]);
      if (own.length === 0 || own.some((c) => !c)) return null;
      let partShape: ObjectShape;
      if (part.fillType !== "satin") partShape = { contours: own };
      else if (own.length === 1) partShape = { contours: own };
      else if (own.length >= 2 && (part.rungs?.length ?? 0) >= 2)
        partShape = {
          contours: own.slice(0, 2),
          parametric: {
            kind: "satin_column",
            leftRailContourId: own[0].id,
            rightRailContourId: own[1].id,
            rungs: part.rungs!,
            closed: part.closed === true,
          },
        };
      else return null;
      const partParams = { ...(part.params ?? {}) } as Record<string, unknown>;
      if (partParams.satinSpacing !== undefined && partParams.satinSpacingMode === undefined)
        partParams.satinSpacingMode = "fixed";
      if (
        (partParams.centerUnderlay !== undefined ||
          partParams.contourUnderlay !== undefined ||
          partParams.zigzagUnderlay !== undefined) &&
        partParams.satinUnderlayMode === undefined
      )
        partParams.satinUnderlayMode = "manual";
      const fillParams = {
        ...params,
        entryPoint: points[i]?.entryPoint,
        exitPoint: points[i]?.exitPoint,
        ...partParams,
        fillType: part.fillType,
      } as FillParams;
      for (const key of ["entryPoint", "exitPoint"])
        if (fillParams[key] === undefined) delete fillParams[key];
      return platform.generateStitches({ shape: partShape, fillParams, color });
    }),
  );
  const out: number[] = [];
  pieces.forEach((piece, i) => {
    if (piece)
      appendWithConnection(out, piece.vertices, connectionMode(params), parts[i].connection);
  });
  return summarizeOwned(out);
}

// ---- main-thread approximation ----

function sampleContour(contour: Contour, step: number): Point[] {
  const pts = contour.points;
  if (pts.length === 0) return [];
  const out: Point[] = [{ x: pts[0].x, y: pts[0].y }];
  const segs = pts.length < 2 ? 0 : contour.closed ? pts.length : pts.length - 1;
  for (let s = 0; s < segs; s++) {
    const p = pts[s];
    const q = pts[(s + 1) % pts.length];
    const n = isStraightSegment(p, q)
      ? Math.max(1, Math.round(Math.hypot(q.x - p.x, q.y - p.y) / step) || 1)
      : curveSteps(p, q, step);
    for (let i = 1; i <= n; i++) out.push(segmentPoint(p, q, i / n));
  }
  return out;
}

/** A rough running outline of every contour, for when no worker can run. */
export function approximateStitchesOnMainThread(
  shape: ObjectShape,
  p: FillParams,
): GeneratedStitches {
  const step = Math.max(0.5, getRunStitchLength(p));
  const entry = toPoint(p.entryPoint);
  const exit = toPoint(p.exitPoint);
  const out: number[] = [];
  for (const contour of shape.contours) {
    let pts = sampleContour(contour, step);
    if (pts.length === 0) continue;
    if (contour.closed && pts.length > 1) {
      const ringPts = pts.slice(0, -1);
      if (entry) {
        let best = 0;
        ringPts.forEach((q, i) => {
          if (dist(q, entry) < dist(ringPts[best], entry)) best = i;
        });
        pts = [...ringPts.slice(best), ...ringPts.slice(0, best)];
        pts.push(pts[0]);
      }
    } else if (pts.length > 1) {
      const first = pts[0];
      const last = pts[pts.length - 1];
      const reverse = entry
        ? dist(last, entry) < dist(first, entry)
        : exit
          ? dist(first, exit) < dist(last, exit)
          : false;
      if (reverse) pts = pts.reverse();
    }
    for (const q of pts) out.push(q.x, q.y, VertexType.Stitch);
  }
  return summarizeOwned(out);
}
