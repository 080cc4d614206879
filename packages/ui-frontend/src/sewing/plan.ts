import {
  DEFAULT_TIE_PARAMS,
  normaliseTieParams,
  normaliseTieSetting,
  type ConnectionType,
  type DesignState,
  type StitchVertices,
  type TieParams,
  type TieSetting,
  type Transform2D,
} from "../document/model";
import { invertTransform, isIdentityTransform, transformPoint } from "../geometry/transforms";
import { splitObjectByColor, type ColorPart } from "../scene/colorParts";
import { isPixelGrid } from "../scene/pixelGrid";
import { applyGroupTransforms, buildParentMap, type ParentMap } from "../scene/resolve";

export { normaliseTieParams, normaliseTieSetting };

export interface SewItem {
  id: string;
  color: string;
  vertices: StitchVertices;
  tieParams?: TieParams;
  transform: Transform2D;
  leadConnection?: ConnectionType;
}

export interface Connection {
  fromId: string;
  toId: string;
  key: string;
  fromWorldX: number;
  fromWorldY: number;
  toWorldX: number;
  toWorldY: number;
  fromColor: string;
  type: ConnectionType;
  inferred: ConnectionType;
  isColorChange: boolean;
}

export interface ConnectionThresholds {
  connectMm: number;
  trimMm: number;
}

export const DEFAULT_CONNECTION_THRESHOLDS: Readonly<ConnectionThresholds> = Object.freeze({
  connectMm: 3,
  trimMm: 10,
});
export const DEFAULT_CONNECTOR_RUN_MM = 2;

const PART_SEPARATOR = "#px";

export function pixelPartId(objectId: string, slot: number): string {
  return objectId + PART_SEPARATOR + slot;
}

export function objectIdOfPart(id: string): string {
  const at = id.lastIndexOf(PART_SEPARATOR);
  if (at < 0) return id;
  const slot = id.slice(at + PART_SEPARATOR.length);
  return /^-?\d+$/.test(slot) ? id.slice(0, at) : id;
}

/** The number of needle stitches (type 1) of a flat vertex list. */
export function countStitches(vertices: ArrayLike<number>): number {
  let n = 0;
  for (let i = 2; i < vertices.length; i += 3) if (vertices[i] === 1) n++;
  return n;
}

const sameColor = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

export function connectionBetween(
  prev: { color: string; lastWorld: { x: number; y: number } },
  next: { color: string; firstWorld: { x: number; y: number } },
  thresholds: ConnectionThresholds = DEFAULT_CONNECTION_THRESHOLDS,
): ConnectionType {
  if (!sameColor(prev.color, next.color)) return "trim";
  const d = Math.hypot(next.firstWorld.x - prev.lastWorld.x, next.firstWorld.y - prev.lastWorld.y);
  if (d <= thresholds.connectMm) return "connected";
  if (d <= thresholds.trimMm) return "jump";
  return "trim";
}

/** One sewn object of the order: its colour parts (or itself as one part) and world transform. */
interface SewnObject {
  id: string;
  kind: "block" | "vector";
  parts: { id: string; slot: number | null; color: string; vertices: StitchVertices }[];
  transform: Transform2D;
  tieParams?: TieParams;
  pathConnection: ConnectionType;
  isPixelGrid: boolean;
}

/** The sewn objects of the order; null stands where a hidden id breaks the chain. */
function sewnObjects(
  state: DesignState,
  hidden: ReadonlySet<string>,
  parents: ParentMap,
): (SewnObject | null)[] {
  const blocks = new Map(state.blocks.map((b) => [b.id, b]));
  const vectors = new Map(state.vectorObjects.map((v) => [v.id, v]));
  const out: (SewnObject | null)[] = [];
  for (const id of state.stitchOrder) {
    if (hidden.has(id)) {
      out.push(null); // breaks the chain of connections
      continue;
    }
    const b = blocks.get(id);
    if (b) {
      if (b.vertices.length < 3) continue;
      out.push({
        id,
        kind: "block",
        parts: [{ id, slot: null, color: b.color, vertices: b.vertices }],
        transform: applyGroupTransforms(state.sceneTree, id, b.transform, parents),
        tieParams: b.tieParams,
        pathConnection: "jump",
        isPixelGrid: false,
      });
      continue;
    }
    const v = vectors.get(id);
    if (!v || !v.stitchVertices || v.stitchVertices.length < 3) continue;
    const split: ColorPart[] | null = splitObjectByColor(v, state.palette);
    const parts = split
      ? split.map((p) => ({
          id: pixelPartId(id, p.slot),
          slot: p.slot,
          color: p.color,
          vertices: p.vertices,
        }))
      : [{ id, slot: null, color: v.color, vertices: v.stitchVertices }];
    if (parts.length === 0) continue;
    out.push({
      id,
      kind: "vector",
      parts,
      transform: applyGroupTransforms(state.sceneTree, id, v.transform, parents),
      tieParams: v.tieParams,
      pathConnection: v.fillParams.pathConnection === "trim" ? "trim" : "jump",
      isPixelGrid: isPixelGrid(v.shape.parametric),
    });
  }
  return out;
}

function lastSewnPoint(v: ArrayLike<number>): [number, number] {
  for (let i = v.length - 3; i >= 0; i -= 3) if (v[i + 2] === 1) return [v[i], v[i + 1]];
  return [v[v.length - 3], v[v.length - 2]];
}

export function inferConnections(
  state: DesignState,
  order: readonly string[],
  hiddenIds: ReadonlySet<string>,
  thresholds: ConnectionThresholds = DEFAULT_CONNECTION_THRESHOLDS,
): Connection[] {
  const parents = buildParentMap(state.sceneTree);
  const objects = sewnObjects({ ...state, stitchOrder: [...order] }, hiddenIds, parents);
  const out: Connection[] = [];
  let prev: SewnObject | null = null;
  for (const o of objects) {
    if (o === null) {
      prev = null;
      continue;
    }
    if (prev) {
      const last = prev.parts[prev.parts.length - 1];
      const first = o.parts[0];
      const [lx, ly] = lastSewnPoint(last.vertices);
      const from = transformPoint(prev.transform, lx, ly);
      const to = transformPoint(o.transform, first.vertices[0], first.vertices[1]);
      const inferred = connectionBetween(
        { color: last.color, lastWorld: from },
        { color: first.color, firstWorld: to },
        thresholds,
      );
      const key = prev.id + "|" + o.id;
      out.push({
        fromId: prev.id,
        toId: o.id,
        key,
        fromWorldX: from.x,
        fromWorldY: from.y,
        toWorldX: to.x,
        toWorldY: to.y,
        fromColor: last.color,
        type: state.connectionOverrides.get(key) ?? inferred,
        inferred,
        isColorChange: !sameColor(last.color, first.color),
      });
    }
    prev = o;
  }
  return out;
}

export function visibleConnectors(
  connections: readonly Connection[],
  show: { showJumps: boolean; showTrims: boolean },
  highlighted?: ReadonlySet<string>,
): Connection[] {
  return connections.filter((c) => {
    if (c.isColorChange) return false;
    if (highlighted && (highlighted.has(c.fromId) || highlighted.has(c.toId))) return true;
    if (c.type === "jump") return show.showJumps;
    if (c.type === "trim") return show.showTrims;
    return true;
  });
}

function segmentDistance(c: Connection, x: number, y: number): number {
  const dx = c.toWorldX - c.fromWorldX;
  const dy = c.toWorldY - c.fromWorldY;
  const len2 = dx * dx + dy * dy;
  const t =
    len2 > 0
      ? Math.max(0, Math.min(1, ((x - c.fromWorldX) * dx + (y - c.fromWorldY) * dy) / len2))
      : 0;
  return Math.hypot(x - (c.fromWorldX + t * dx), y - (c.fromWorldY + t * dy));
}

export function hitConnector(
  connections: readonly Connection[],
  x: number,
  y: number,
  tolerance: number,
): Connection | null {
  for (let i = connections.length - 1; i >= 0; i--) {
    if (segmentDistance(connections[i], x, y) <= tolerance) return connections[i];
  }
  return null;
}

export function buildSewPlan(
  state: DesignState,
  hiddenIds: ReadonlySet<string>,
  thresholds?: ConnectionThresholds,
): SewItem[] {
  const parents = buildParentMap(state.sceneTree);
  const objects = sewnObjects(state, hiddenIds, parents);
  const into = new Map<string, ConnectionType>();
  if (thresholds) {
    for (const c of inferConnections(state, state.stitchOrder, hiddenIds, thresholds))
      into.set(c.toId, c.type);
  }
  const items: SewItem[] = [];
  for (const o of objects) {
    if (o === null) continue;
    o.parts.forEach((p, i) => {
      const item: SewItem = {
        id: p.id,
        color: p.color,
        vertices: p.vertices,
        transform: o.transform,
      };
      if (o.tieParams !== undefined) item.tieParams = o.tieParams;
      let lead: ConnectionType | undefined;
      if (o.isPixelGrid && i > 0 && sameColor(o.parts[i - 1].color, p.color))
        lead = o.pathConnection;
      if (thresholds && lead === undefined && i === 0) lead = into.get(o.id);
      if (lead !== undefined) item.leadConnection = lead;
      items.push(item);
    });
  }
  return items;
}

// ---------------------------------------------------------------- connector runs

export function connectorRunPoints(
  connections: readonly Connection[],
  spacing = DEFAULT_CONNECTOR_RUN_MM,
): Map<string, [number, number][]> {
  const out = new Map<string, [number, number][]>();
  for (const c of connections) {
    if (c.type !== "connected" || c.isColorChange) continue;
    const dx = c.toWorldX - c.fromWorldX;
    const dy = c.toWorldY - c.fromWorldY;
    const steps = spacing > 0 ? Math.floor(Math.hypot(dx, dy) / spacing) : 0;
    const pts: [number, number][] = [];
    for (let i = 1; i < steps; i++)
      pts.push([c.fromWorldX + (dx * i) / steps, c.fromWorldY + (dy * i) / steps]);
    pts.push([c.toWorldX, c.toWorldY]);
    out.set(c.fromId, pts);
  }
  return out;
}

type Boxed = SewItem & { bounding_box?: number[] };
const runCache = new WeakMap<
  object,
  { transform: Transform2D; box?: number[]; run: [number, number][]; out: Boxed }[]
>();

/** Items whose connected successor is reached by a run of stitches after their last needle stitch. */
export function addConnectorRuns<T extends Boxed>(
  items: readonly T[],
  connections: readonly Connection[],
  spacing = DEFAULT_CONNECTOR_RUN_MM,
): T[] {
  const runs = connectorRunPoints(connections, spacing);
  // A connection leaves an object from its last item (its last colour part).
  const lastItemOf = new Map<string, number>();
  items.forEach((it, i) => lastItemOf.set(objectIdOfPart(it.id), i));
  const out = items.slice();
  for (const [fromId, run] of runs) {
    const i = lastItemOf.get(fromId);
    if (i === undefined) continue;
    const it = items[i];
    const key = it.vertices as object;
    const cached = runCache
      .get(key)
      ?.find(
        (e) => e.transform === it.transform && e.box === it.bounding_box && sameRun(e.run, run),
      );
    if (cached) {
      out[i] = {
        ...it,
        vertices: cached.out.vertices,
        ...(cached.out.bounding_box ? { bounding_box: cached.out.bounding_box } : {}),
      };
      continue;
    }
    const v = it.vertices;
    let cut = v.length;
    for (let k = v.length - 3; k >= 0; k -= 3) {
      if (v[k + 2] === 1) {
        cut = k + 3;
        break;
      }
    }
    const inv = isIdentityTransform(it.transform) ? null : invertTransform(it.transform);
    const next = Array.from(v.slice(0, cut) as ArrayLike<number>);
    const box = it.bounding_box ? [...it.bounding_box] : undefined;
    for (const [wx, wy] of run) {
      const p = inv ? transformPoint(inv, wx, wy) : { x: wx, y: wy };
      next.push(p.x, p.y, 1);
      if (box) {
        box[0] = Math.min(box[0], p.x);
        box[1] = Math.min(box[1], p.y);
        box[2] = Math.max(box[2], p.x);
        box[3] = Math.max(box[3], p.y);
      }
    }
    const made = { ...it, vertices: next, ...(box ? { bounding_box: box } : {}) };
    const list = runCache.get(key) ?? [];
    list.push({ transform: it.transform, box: it.bounding_box, run, out: made });
    if (list.length > 4) list.shift();
    runCache.set(key, list);
    out[i] = made;
  }
  return out;
}

function sameRun(a: [number, number][], b: [number, number][]): boolean {
  return a.length === b.length && a.every((p, i) => p[0] === b[i][0] && p[1] === b[i][1]);
}

// ---------------------------------------------------------------- ties

export function tieParamsOrDefault(params: TieParams | undefined): TieParams {
  return params ?? DEFAULT_TIE_PARAMS;
}

/** Fractions along the tie's reach: out and back, ending on the anchor. */
export function tieFractions(count: number): number[] {
  const n = Math.max(1, Math.round(count));
  if (n === 2) return [0.33, 0.66, 0.33, 0];
  const out: number[] = [];
  for (let i = 1; i <= n; i++) out.push(i / (n + 1));
  for (let i = n - 1; i >= 1; i--) out.push(i / (n + 1));
  out.push(0);
  return out;
}

/** Needle-stitch runs of one vertex list: vertex indices of first, second, penultimate and last stitch. */
interface TieRun {
  first: number;
  second: number;
  penultimate: number;
  last: number;
}

const tieRunCache = new WeakMap<object, TieRun[]>();

function tieRuns(v: StitchVertices): TieRun[] {
  const hit = tieRunCache.get(v as object);
  if (hit) return hit;
  const runs: TieRun[] = [];
  let cur: number[] | null = null;
  const close = () => {
    if (cur && cur.length > 0) {
      const n = cur.length;
      runs.push({
        first: cur[0],
        second: n > 1 ? cur[1] : -1,
        penultimate: n > 1 ? cur[n - 2] : -1,
        last: cur[n - 1],
      });
    }
    cur = null;
  };
  // Only the first two and last two stitches of a run matter: keep those.
  let count = 0;
  for (let i = 0, k = 0; i + 2 < v.length; i += 3, k++) {
    const t = v[i + 2];
    if (t === 2) {
      close();
      count = 0;
    } else if (t === 1) {
      if (!cur) cur = [];
      if (count < 2) cur.push(k);
      else {
        if (cur.length === 4) {
          cur[2] = cur[3];
          cur[3] = k;
        } else cur.push(k);
      }
      count++;
    }
  }
  close();
  tieRunCache.set(v as object, runs);
  return runs;
}

export interface TiePlacement {
  block: number;
  vertex: number;
  points: [number, number][];
}

interface GlobalRun {
  item: number;
  run: TieRun;
  startsAtBreak: boolean;
  endsAtBreak: boolean;
}

function globalRuns(items: readonly SewItem[]): GlobalRun[] {
  const out: GlobalRun[] = [];
  items.forEach((it, i) => {
    const runs = tieRuns(it.vertices);
    const prev = i > 0 ? items[i - 1] : null;
    const itemBreak =
      !prev ||
      !sameColor(prev.color, it.color) ||
      !(it.leadConnection === "jump" || it.leadConnection === "connected");
    runs.forEach((run, r) => {
      // Within an item runs are separated only by trims, so every later run starts after a break.
      const startsAtBreak = out.length === 0 || r > 0 || itemBreak;
      if (startsAtBreak && out.length > 0) out[out.length - 1].endsAtBreak = true;
      out.push({ item: i, run, startsAtBreak, endsAtBreak: false });
    });
  });
  if (out.length > 0) out[out.length - 1].endsAtBreak = true;
  return out;
}

function wants(setting: TieSetting, atBreak: boolean, distance: number): boolean {
  switch (setting.mode) {
    case "off":
      return false;
    case "always":
      return true;
    case "after_break":
      return atBreak;
    case "after_long_connector":
      return atBreak || distance > setting.connectorMm;
  }
}

function tiePoints(
  p: { x: number; y: number },
  q: { x: number; y: number },
  setting: TieSetting,
): [number, number][] {
  let rx = q.x;
  let ry = q.y;
  const d = Math.hypot(q.x - p.x, q.y - p.y);
  if (d > setting.lengthMm) {
    rx = p.x + ((q.x - p.x) * setting.lengthMm) / d;
    ry = p.y + ((q.y - p.y) * setting.lengthMm) / d;
  }
  return tieFractions(setting.count).map((f) => [p.x + (rx - p.x) * f, p.y + (ry - p.y) * f]);
}

export function tiePlacements(items: readonly SewItem[]): TiePlacement[] {
  const runs = globalRuns(items);
  const world = (g: GlobalRun, vertex: number) => {
    const v = items[g.item].vertices;
    return transformPoint(items[g.item].transform, v[vertex * 3], v[vertex * 3 + 1]);
  };
  const out: TiePlacement[] = [];
  runs.forEach((g, k) => {
    const ties = tieParamsOrDefault(items[g.item].tieParams);
    const prev = k > 0 ? runs[k - 1] : null;
    const next = k + 1 < runs.length ? runs[k + 1] : null;
    const first = world(g, g.run.first);
    const last = world(g, g.run.last);
    const prevLast = prev ? world(prev, prev.run.last) : null;
    const nextFirst = next ? world(next, next.run.first) : null;
    const distIn = prevLast ? Math.hypot(first.x - prevLast.x, first.y - prevLast.y) : Infinity;
    const distOut = nextFirst ? Math.hypot(nextFirst.x - last.x, nextFirst.y - last.y) : Infinity;
    if (wants(ties.tieIn, g.startsAtBreak, distIn)) {
      const q = g.run.second >= 0 ? world(g, g.run.second) : nextFirst;
      if (q)
        out.push({ block: g.item, vertex: g.run.first, points: tiePoints(first, q, ties.tieIn) });
    }
    if (wants(ties.tieOff, g.endsAtBreak, distOut)) {
      const q = g.run.penultimate >= 0 ? world(g, g.run.penultimate) : prevLast;
      if (q)
        out.push({ block: g.item, vertex: g.run.last, points: tiePoints(last, q, ties.tieOff) });
    }
  });
  return out;
}

/**
 * The vertices of each item that gets tie stitches, with the ties laid in. Typed vertices
 * (the engine's) give a Float64Array, copied in slices; plain lists give a plain list.
 */
export function buildSyncedVertexMap(
  items: readonly SewItem[],
): Map<string, number[] | Float64Array> {
  const byItem = new Map<number, TiePlacement[]>();
  for (const p of tiePlacements(items)) {
    const list = byItem.get(p.block) ?? [];
    list.push(p);
    byItem.set(p.block, list);
  }
  const out = new Map<string, number[] | Float64Array>();
  for (const [i, placements] of byItem) {
    const it = items[i];
    const inv = isIdentityTransform(it.transform) ? null : invertTransform(it.transform);
    const at = new Map<number, [number, number][]>();
    for (const p of placements) at.set(p.vertex, [...(at.get(p.vertex) ?? []), ...p.points]);
    const v = it.vertices;
    // Copied in slices between anchors: a million-stitch design stays a few memory copies.
    // Typed vertices are viewed, not copied, until the one copy that joins the pieces.
    const part = (a: number, b: number): ArrayLike<number> =>
      Array.isArray(v) ? v.slice(a, b) : (v as Float64Array | Float32Array).subarray(a, b);
    const pieces: ArrayLike<number>[] = [];
    let from = 0;
    for (const k of [...at.keys()].sort((a, b) => a - b)) {
      const end = (k + 1) * 3;
      if (end > v.length) continue;
      pieces.push(part(from, end));
      const extra: number[] = [];
      for (const [wx, wy] of at.get(k)!) {
        const p = inv ? transformPoint(inv, wx, wy) : { x: wx, y: wy };
        extra.push(p.x, p.y, 1);
      }
      pieces.push(extra);
      from = end;
    }
    pieces.push(part(from, v.length - (v.length % 3)));
    out.set(
      it.id,
      Array.isArray(v) ? ([] as number[]).concat(...(pieces as number[][])) : joined(pieces),
    );
  }
  return out;
}

function joined(pieces: readonly ArrayLike<number>[]): Float64Array {
  let n = 0;
  for (const p of pieces) n += p.length;
  const out = new Float64Array(n);
  let at = 0;
  for (const p of pieces) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

export function applySyncedVertices<T extends SewItem>(items: readonly T[]): T[] {
  const map = buildSyncedVertexMap(items);
  if (map.size === 0) return items as T[];
  return items.map((it) => {
    const v = map.get(it.id);
    return v ? { ...it, vertices: v } : it;
  });
}

export function tieStitchCount(items: readonly SewItem[]): number {
  return tiePlacements(items).reduce((n, p) => n + p.points.length, 0);
}

// ---------------------------------------------------------------- file names

const FILE_NAME_MAX = 120;

/**
 * A file name without path separators, reserved characters or control
 * characters. White-space runs collapse first, so a tab run gives one "_";
 * lone surrogates are replaced and the cut never splits a surrogate pair.
 */
export function sanitizeFileName(text: string): string {
  const trimmed = text.trim();
  if (trimmed === "") return "design";
  const safe = trimmed
    .replace(/\s+/g, "_")
    .replace(/[\\/:*?"<>|\u0000-\u001f\u007f-\u009f]/g, "_")
    .replace(/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g, "_");
  if (safe.length <= FILE_NAME_MAX) return safe;
  const cut = safe.slice(0, FILE_NAME_MAX);
  return /[\ud800-\udbff]$/.test(cut) ? cut.slice(0, -1) : cut;
}
