// Sewing a line-art object: the engine routes its strokes into a few continuous paths, which
// are stitched here (layer by layer when it has layers), cut into separate objects on request,
// and read back for the stretches the route leaves unsewn.
import { createAction, type ActionRecord } from "../../document/actions";
import type {
  Contour,
  DesignState,
  ObjectShape,
  StitchRun,
  VectorObject,
} from "../../document/model";
import {
  appendWithConnection,
  summarizeStitchVertices,
  type GeneratedStitches,
} from "../../engine/generateStitches";
import {
  addSatinLocks,
  buildTraceShape,
  groupContoursByLayer,
  hasStyledPieces,
  isLineArt,
  layerColor,
  lineArtPathPieces,
  lineArtResultContours,
  lineArtRouteParamsJson,
  mergeRunningPieces,
  parseRouteResult,
  pieceContour,
  pieceFillParams,
  seamOverlapMm,
  stitchStyledLineArt,
  type LineArtShape,
  type RouteResult,
} from "../../lineArt";
import type { Platform } from "../../platform/types";
import { explicitRunStitchLength } from "../../stitch-settings/accessors";
import {
  replaceSatinSettings,
  toRunningParamsKeepingLength,
} from "../../stitch-settings/conversions";
import type { FillParams, FillParamsPatch } from "../../stitch-settings/fillParams";
import { shapeBounds } from "../tools/draft";
import { segmentRuns, type CoveredStretch } from "./coverage";

export type LineArtPlatform = Pick<Platform, "generateStitches" | "autodigitizeRedworkPaths">;

type LineFills = readonly (Partial<FillParams> | undefined)[];

export interface LineArtRequest {
  json: string;
  count: number;
  paramsJson: string;
  lineFills: LineFills;
}

/**
 * The router's request for some strokes of a line art: the strokes JSON (strokes of 0.05 mm
 * or less left out), and per sent stroke its own satin or running settings (the line fills).
 */
export function traceLineFills(
  contours: readonly Contour[],
  lineArt: LineArtShape,
): { json: string; lineFills: LineFills; count: number } {
  const t = buildTraceShape(contours, lineArt.satin ?? [], lineArt.runs ?? []);
  return { json: t.json, lineFills: t.lineFills, count: t.contourIds.length };
}

function lineArtRequest(
  contours: readonly Contour[],
  lineArt: LineArtShape,
  entry: { x: number; y: number } | null | undefined,
): LineArtRequest {
  return {
    ...traceLineFills(contours, lineArt),
    paramsJson: lineArtRouteParamsJson(lineArt, entry),
  };
}

const asPoint = (v: unknown): { x: number; y: number } | null => {
  const p = v as { x?: unknown; y?: unknown } | null;
  return p && Number.isFinite(p.x) && Number.isFinite(p.y)
    ? { x: p.x as number, y: p.y as number }
    : null;
};

/** The running settings a plain route is sewn with: the object's own, as a running stitch. */
function routeRunningParams(params: FillParams): FillParams {
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(toRunningParamsKeepingLength(params, params)))
    if (v !== null && v !== undefined) out[k] = v;
  out.pathConnection = params.pathConnection === "jump" ? "jump" : "trim";
  return out as FillParams;
}

/**
 * Stitches of a routed line art: styled or satin pieces through the piece stitcher, otherwise a
 * running stitch over the route's paths. An empty route gives no stitches.
 */
export async function stitchLineArtResult(
  platform: Pick<Platform, "generateStitches">,
  route: RouteResult,
  params: FillParams,
  color: string,
  lineFills: LineFills = [],
): Promise<GeneratedStitches> {
  if (route.paths.every((p) => p.points.length < 2)) return summarizeStitchVertices([]);
  if (hasStyledPieces(route))
    return stitchStyledLineArt(platform, route, { x: 0, y: 0 }, params, color, lineFills);
  const contours = lineArtResultContours(route);
  return platform.generateStitches({
    shape: { contours },
    fillParams: routeRunningParams(params),
    color,
  });
}

async function routeOf(platform: LineArtPlatform, req: LineArtRequest): Promise<RouteResult> {
  const raw = await platform.autodigitizeRedworkPaths(req.json, req.paramsJson);
  const route = parseRouteResult(raw);
  if (!route) throw new Error("line art: the router gave no usable route");
  return route;
}

function lastRoutePoint(route: RouteResult): { x: number; y: number } | null {
  for (let i = route.paths.length - 1; i >= 0; i--) {
    const pts = route.paths[i].points;
    if (pts.length > 0) return { x: pts[pts.length - 1][0], y: pts[pts.length - 1][1] };
  }
  return null;
}

function unionBox(a: number[] | null, b: number[]): number[] {
  if (!a) return [...b];
  return [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[2], b[2]), Math.max(a[3], b[3])];
}

/**
 * Sews a line-art object: layer by layer in order, each layer's route entering where the
 * previous one ended, stitches concatenated with one run per sewn layer.
 */
export async function stitchLineArtLayers(
  platform: LineArtPlatform,
  object: VectorObject,
  state: Pick<DesignState, "palette">,
): Promise<GeneratedStitches> {
  const lineArt = object.shape.parametric;
  if (!isLineArt(lineArt)) throw new Error("line art: the object is not line art");
  const groups = groupContoursByLayer(object.shape.contours, lineArt);
  const vertices: number[] = [];
  const runs: StitchRun[] = [];
  let box: number[] | null = null;
  let entry = asPoint(object.fillParams.entryPoint);
  const between = object.fillParams.pathConnection === "jump" ? "jump" : "trim";
  for (const g of groups) {
    const req = lineArtRequest(g.contours, lineArt, entry);
    if (req.count === 0) continue;
    const route = await routeOf(platform, req);
    const color = layerColor(lineArt.layers?.[g.slot], state.palette, object.color);
    const sewn = await stitchLineArtResult(
      platform,
      route,
      object.fillParams,
      color,
      req.lineFills,
    );
    entry = lastRoutePoint(route) ?? entry;
    if (sewn.vertices.length === 0) continue;
    const start = vertices.length;
    appendWithConnection(vertices, sewn.vertices, between);
    runs.push({ slot: g.slot, start, length: vertices.length - start });
    box = unionBox(box, sewn.boundingBox);
  }
  const out = summarizeStitchVertices(vertices);
  if (box) out.boundingBox = box;
  if (lineArt.layers && lineArt.layers.length > 0) out.runs = runs;
  return out;
}

// ---------------------------------------------------------------- cutting into objects

interface PieceObject {
  contours: Contour[];
  fillParams: FillParams;
  color: string;
}

const objectBox = (shape: ObjectShape) => shapeBounds(shape) ?? [0, 0, 0, 0];

/** Running pieces grouped by stitch length, styled and satin pieces one object each. */
function piecesOfRoute(
  route: RouteResult,
  params: FillParams,
  lineFills: LineFills,
  color: string,
  newId: () => string,
): PieceObject[] {
  const out: PieceObject[] = [];
  const runningByLength = new Map<string, PieceObject>();
  for (const path of route.paths) {
    if (path.points.length < 2) continue;
    for (const piece of mergeRunningPieces(lineArtPathPieces(path), lineFills)) {
      let contour = pieceContour(path, piece, { x: 0, y: 0 }, newId());
      if (contour.points.length < 2) continue;
      const own = (piece.stroke !== undefined ? lineFills[piece.stroke] : undefined) ?? {};
      if (piece.kind === "satin" && (piece.lockStart || piece.lockEnd)) {
        const satin = replaceSatinSettings(params, own as FillParamsPatch);
        contour = addSatinLocks(path, piece, { x: 0, y: 0 }, contour, seamOverlapMm(satin));
      }
      const fillParams = pieceFillParams(params, piece, contour, lineFills);
      if (piece.kind === "running") {
        const key = String(explicitRunStitchLength(own as FillParams) ?? "");
        const known = runningByLength.get(key);
        if (known) {
          known.contours.push(contour);
          continue;
        }
        const obj = { contours: [contour], fillParams, color };
        runningByLength.set(key, obj);
        out.push(obj);
      } else out.push({ contours: [contour], fillParams, color });
    }
  }
  return out;
}

/**
 * Actions cutting a line-art object into the objects its route sews: the first piece replaces
 * the object's shape and settings, every further piece becomes a new object placed right after
 * it in the sewing order. Null when the route yields nothing.
 */
export async function stitchLineArtObject(
  platform: LineArtPlatform,
  object: VectorObject,
  newId: () => string,
  snapshot: Pick<DesignState, "palette" | "stitchOrder">,
): Promise<ActionRecord[] | null> {
  const lineArt = object.shape.parametric;
  if (!isLineArt(lineArt)) return null;
  const pieces: PieceObject[] = [];
  let entry = asPoint(object.fillParams.entryPoint);
  for (const g of groupContoursByLayer(object.shape.contours, lineArt)) {
    const req = lineArtRequest(g.contours, lineArt, entry);
    if (req.count === 0) continue;
    const route = await routeOf(platform, req);
    entry = lastRoutePoint(route) ?? entry;
    const color = layerColor(lineArt.layers?.[g.slot], snapshot.palette, object.color);
    pieces.push(...piecesOfRoute(route, object.fillParams, req.lineFills, color, newId));
  }
  if (pieces.length === 0) return null;
  const nameOf = (hex: string) =>
    snapshot.palette.find((e) => e.hex.toLowerCase() === hex.toLowerCase())?.name ?? hex;
  const [first, ...rest] = pieces;
  const firstShape: ObjectShape = { contours: first.contours };
  const actions: ActionRecord[] = [
    createAction("vector.update_shape", {
      id: object.id,
      shape: firstShape,
      fillParams: first.fillParams,
      bounding_box: objectBox(firstShape),
    }),
  ];
  if (first.color.toLowerCase() !== object.color.toLowerCase())
    actions.push(
      createAction("object.set_color", {
        id: object.id,
        color: first.color,
        colorName: nameOf(first.color),
      }),
    );
  const added: string[] = [];
  for (const p of rest) {
    const id = newId();
    const shape: ObjectShape = { contours: p.contours };
    actions.push(
      createAction("vector.add", {
        id,
        shape,
        fillParams: p.fillParams,
        color: p.color,
        color_name: nameOf(p.color),
        transform: [...object.transform],
        bounding_box: objectBox(shape),
        visible: object.visible,
        locked: object.locked,
      }),
    );
    added.push(id);
  }
  if (added.length > 0) {
    const at = snapshot.stitchOrder.indexOf(object.id);
    const beforeId = at >= 0 ? (snapshot.stitchOrder[at + 1] ?? null) : null;
    actions.push(createAction("stitch.reorder_many", { ids: added, beforeId }));
  }
  return actions;
}

// ---------------------------------------------------------------- unsewn stretches

export type SegmentRuns = Map<string, [number, number][]>;

const SEGMENT_RUNS_DELAY_MS = 400;

function coveredStretches(raw: unknown): CoveredStretch[] {
  let v = raw;
  if (typeof v === "string") {
    try {
      v = JSON.parse(v);
    } catch {
      return [];
    }
  }
  const list = (v as { segments?: unknown } | null)?.segments;
  if (!Array.isArray(list)) return [];
  const out: CoveredStretch[] = [];
  for (const s of list) {
    const r = s as Partial<CoveredStretch> | null;
    if (r && Number.isInteger(r.stroke) && Number.isFinite(r.fromMm) && Number.isFinite(r.toMm))
      out.push({ stroke: r.stroke!, fromMm: r.fromMm!, toMm: r.toMm! });
  }
  return out;
}

/**
 * The unsewn stretches per shape, computed once per shape 400 ms after it is first asked for;
 * `get` answers null until then, and null for a shape whose computation failed.
 */
export function createSegmentRunsCache(
  platform: Pick<Platform, "autodigitizeRedworkPaths">,
  onReady: (shape: ObjectShape) => void,
  delayMs = SEGMENT_RUNS_DELAY_MS,
) {
  const known = new WeakMap<ObjectShape, SegmentRuns | null>();
  const pending = new WeakSet<ObjectShape>();
  const timers = new Set<ReturnType<typeof setTimeout>>();
  async function compute(shape: ObjectShape): Promise<void> {
    let runs: SegmentRuns | null = null;
    try {
      const lineArt = shape.parametric;
      if (isLineArt(lineArt)) {
        const req = lineArtRequest(shape.contours, lineArt, null);
        const raw =
          req.count > 0
            ? await platform.autodigitizeRedworkPaths(req.json, req.paramsJson)
            : { segments: [] };
        runs = segmentRuns(shape.contours, coveredStretches(raw));
      }
    } catch {
      runs = null;
    }
    known.set(shape, runs);
    onReady(shape);
  }
  return {
    get(shape: ObjectShape): SegmentRuns | null {
      if (known.has(shape)) return known.get(shape) ?? null;
      if (!pending.has(shape)) {
        pending.add(shape);
        const timer = setTimeout(() => {
          timers.delete(timer);
          void compute(shape);
        }, delayMs);
        timers.add(timer);
      }
      return null;
    },
    dispose(): void {
      for (const t of timers) clearTimeout(t);
      timers.clear();
    },
  };
}
