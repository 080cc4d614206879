import type { DesignState } from "../document/model";
import { resolveSceneVisibility } from "../scene/resolve";
import { splitObjectByColor } from "../scene/colorParts";
import { appliqueStops, APPLIQUE_STOP_MESSAGE_KEYS } from "../stitch-settings/accessors";
import {
  buildSewPlan,
  buildSyncedVertexMap,
  connectorRunPoints,
  countStitches,
  inferConnections,
  pixelPartId,
  type Connection,
  type ConnectionThresholds,
} from "./plan";

export const GENERIC_STOP_KEY = "applique.stopGeneric";

export interface TimelineItem {
  id: string;
  kind: "block" | "vector";
  color: string;
  colorName: string;
  stitchCount: number;
  vertices: ArrayLike<number>;
}

export interface TimelineStop {
  at: number;
  messageKey: string;
  itemId: string;
}

export interface SewOutTimeline {
  items: TimelineItem[];
  totalStitches: number;
  stops: TimelineStop[];
}

export interface TimelineOptions {
  thresholds: ConnectionThresholds;
  runLengthMm?: number;
}

/** Stitches before each stop vertex, with the stop's message key chosen by `keyAt`. */
function stopsOf(
  vertices: ArrayLike<number>,
  start: number,
  itemId: string,
  keyAt: (i: number) => string,
  out: TimelineStop[],
): void {
  let stitches = 0;
  let n = 0;
  for (let i = 2; i < vertices.length; i += 3) {
    const t = vertices[i];
    if (t === 1) stitches++;
    else if (t === 3) out.push({ at: start + stitches, messageKey: keyAt(n++), itemId });
  }
}

export function buildSewOutTimeline(
  state: DesignState,
  order: readonly string[],
  options?: TimelineOptions,
): SewOutTimeline {
  const { hiddenIds } = resolveSceneVisibility(state);
  const connectorPoints = new Map<string, number>();
  let replaced = new Map<string, number[] | Float64Array>();
  if (options) {
    const connections = inferConnections(state, order, hiddenIds, options.thresholds);
    for (const [from, pts] of connectorRunPoints(connections, options.runLengthMm))
      connectorPoints.set(from, pts.length);
    const plan = buildSewPlan({ ...state, stitchOrder: [...order] }, hiddenIds, options.thresholds);
    replaced = buildSyncedVertexMap(plan);
  }
  const blocks = new Map(state.blocks.map((b) => [b.id, b]));
  const vectors = new Map(state.vectorObjects.map((v) => [v.id, v]));
  const nameOfHex = new Map<string, string>();
  for (const e of state.palette)
    if (!nameOfHex.has(e.hex.toLowerCase())) nameOfHex.set(e.hex.toLowerCase(), e.name);

  const items: TimelineItem[] = [];
  const stops: TimelineStop[] = [];
  let total = 0;
  for (const id of order) {
    if (hiddenIds.has(id)) continue;
    const extra = connectorPoints.get(id) ?? 0;
    const b = blocks.get(id);
    if (b) {
      const vertices = replaced.get(id) ?? b.vertices;
      const own = countStitches(vertices);
      if (own === 0) continue;
      stopsOf(vertices, total, id, () => GENERIC_STOP_KEY, stops);
      items.push({
        id,
        kind: "block",
        color: b.color,
        colorName: b.color_name,
        stitchCount: own + extra,
        vertices,
      });
      total += own + extra;
      continue;
    }
    const v = vectors.get(id);
    if (!v || !v.stitchVertices) continue;
    const parts = splitObjectByColor(v, state.palette);
    if (parts) {
      const sewn = parts
        .map((p) => {
          const partId = pixelPartId(id, p.slot);
          const vertices = replaced.get(partId) ?? p.vertices;
          return { partId, p, vertices, count: countStitches(vertices) };
        })
        .filter((s) => s.count > 0);
      sewn.forEach((s, i) => {
        const count = s.count + (i === sewn.length - 1 ? extra : 0);
        items.push({
          id: s.partId,
          kind: "vector",
          color: s.p.color,
          colorName: nameOfHex.get(s.p.color.toLowerCase()) ?? s.p.color,
          stitchCount: count,
          vertices: s.vertices,
        });
        total += count;
      });
      continue;
    }
    const vertices = replaced.get(id) ?? v.stitchVertices;
    if (vertices.length < 3) continue;
    const own = countStitches(vertices);
    if (own === 0) continue;
    const keys = appliqueStops(v.fillParams).map((s) => APPLIQUE_STOP_MESSAGE_KEYS[s]);
    stopsOf(
      vertices,
      total,
      id,
      (n) => (keys.length === 0 ? GENERIC_STOP_KEY : keys[n % keys.length]),
      stops,
    );
    items.push({
      id,
      kind: "vector",
      color: v.color,
      colorName: v.color_name,
      stitchCount: own + extra,
      vertices,
    });
    total += own + extra;
  }
  return { items, totalStitches: total, stops };
}

export function timelineKey(t: SewOutTimeline): string {
  return t.items.map((it) => `${it.id.length}:${it.id}:${it.stitchCount}`).join("|");
}

// ---------------------------------------------------------------- player

export interface PlayerState {
  isPlaying: boolean;
  currentStitchIndex: number;
  totalStitches: number;
  speed: number;
  direction: 1 | -1;
}

export const PLAYER_SPEED_STEPS: readonly number[] = [10, 50, 200, 1000, 5000];
export const DEFAULT_PLAYER_SPEED = 200;

export function initialPlayerState(total: number): PlayerState {
  return {
    isPlaying: false,
    currentStitchIndex: 0,
    totalStitches: total,
    speed: DEFAULT_PLAYER_SPEED,
    direction: 1,
  };
}

export type PlayerStart =
  { kind: "stop" } | { kind: "empty" } | { kind: "start"; state: PlayerState };

export function playerStartState(isOpen: boolean, total: number): PlayerStart {
  if (isOpen) return { kind: "stop" };
  if (!(total > 0)) return { kind: "empty" };
  return { kind: "start", state: initialPlayerState(total) };
}

export function playerTick(s: PlayerState, dt: number, stops: readonly number[] = []): PlayerState {
  if (!s.isPlaying || s.totalStitches === 0) return s;
  const total = s.totalStitches;
  const step = Math.max(0, s.speed * dt) * s.direction;
  const target = Math.min(total, Math.max(0, s.currentStitchIndex + step));
  if (s.direction === 1) {
    let stop = Infinity;
    for (const at of stops) {
      if (at > s.currentStitchIndex && at <= target && at < total && at < stop) stop = at;
    }
    if (stop !== Infinity) return { ...s, isPlaying: false, currentStitchIndex: stop };
    if (target >= total) return { ...s, isPlaying: false, currentStitchIndex: total };
  } else if (target <= 0) {
    return { ...s, isPlaying: false, currentStitchIndex: 0 };
  }
  return { ...s, currentStitchIndex: target };
}

export function playerPlay(s: PlayerState): PlayerState {
  if (s.totalStitches === 0) return s;
  const index = s.currentStitchIndex >= s.totalStitches ? 0 : s.currentStitchIndex;
  return { ...s, isPlaying: true, direction: 1, currentStitchIndex: index };
}

export function playerPlayReverse(s: PlayerState): PlayerState {
  if (s.totalStitches === 0) return s;
  const index = s.currentStitchIndex <= 0 ? s.totalStitches : s.currentStitchIndex;
  return { ...s, isPlaying: true, direction: -1, currentStitchIndex: index };
}

export const playerPause = (s: PlayerState): PlayerState => ({ ...s, isPlaying: false });
export const playerReset = (s: PlayerState): PlayerState => ({
  ...s,
  isPlaying: false,
  currentStitchIndex: 0,
});

export function playerStepForward(s: PlayerState): PlayerState {
  if (s.totalStitches === 0) return s;
  return {
    ...s,
    isPlaying: false,
    currentStitchIndex: Math.min(s.totalStitches, Math.floor(s.currentStitchIndex) + 1),
  };
}

export function playerStepBack(s: PlayerState): PlayerState {
  if (s.totalStitches === 0) return s;
  return {
    ...s,
    isPlaying: false,
    currentStitchIndex: Math.max(0, Math.ceil(s.currentStitchIndex) - 1),
  };
}

export const playerSetSpeed = (s: PlayerState, speed: number): PlayerState => ({
  ...s,
  speed: Math.max(1, speed),
});

export function playerStepSpeed(s: PlayerState, step: number): PlayerState {
  const steps = PLAYER_SPEED_STEPS;
  let i = steps.indexOf(s.speed);
  if (i < 0) {
    // Snap to the nearest entry first, the lower one on a tie.
    i = 0;
    for (let k = 1; k < steps.length; k++) {
      if (Math.abs(steps[k] - s.speed) < Math.abs(steps[i] - s.speed)) i = k;
    }
  }
  const next = Math.min(steps.length - 1, Math.max(0, i + (step > 0 ? 1 : -1)));
  return { ...s, speed: steps[next] };
}

export function playerSeek(s: PlayerState, index: number): PlayerState {
  const i = Number.isFinite(index) ? index : 0;
  return { ...s, isPlaying: false, currentStitchIndex: Math.min(s.totalStitches, Math.max(0, i)) };
}

export function stopAtCursor(stops: readonly TimelineStop[], s: PlayerState): TimelineStop | null {
  if (s.isPlaying) return null;
  return stops.find((st) => st.at === s.currentStitchIndex) ?? null;
}

/** The player state after the timeline was rebuilt. */
export function playerAfterRebuild(
  s: PlayerState,
  oldKey: string,
  next: SewOutTimeline,
): PlayerState {
  if (timelineKey(next) !== oldKey)
    return { ...s, currentStitchIndex: 0, totalStitches: next.totalStitches };
  if (next.totalStitches !== s.totalStitches) {
    return {
      ...s,
      totalStitches: next.totalStitches,
      currentStitchIndex: Math.min(s.currentStitchIndex, next.totalStitches),
    };
  }
  return s;
}

export function locateStitch(
  t: SewOutTimeline,
  index: number,
): { activeItemIndex: number; stitchesInActiveItem: number } {
  let n = Math.max(0, Math.floor(index));
  for (let i = 0; i < t.items.length; i++) {
    if (n <= t.items[i].stitchCount) return { activeItemIndex: i, stitchesInActiveItem: n };
    n -= t.items[i].stitchCount;
  }
  return { activeItemIndex: -1, stitchesInActiveItem: 0 };
}

export function visibleStitchCounts(t: SewOutTimeline, index: number): Map<string, number> {
  const { activeItemIndex, stitchesInActiveItem } = locateStitch(t, index);
  const out = new Map<string, number>();
  t.items.forEach((it, i) => {
    if (activeItemIndex < 0 || i < activeItemIndex) out.set(it.id, Infinity);
    else if (i === activeItemIndex) out.set(it.id, stitchesInActiveItem);
  });
  return out;
}

// ---------------------------------------------------------------- timeline bar

export interface TimelineSegment {
  id: string;
  color: string;
  colorName: string;
  startIndex: number;
  stitchCount: number;
  offset: number;
  width: number;
}

export interface TimelineMarker {
  kind: "jump" | "trim" | "stop";
  atFraction: number;
  source: "in_buffer" | "boundary";
  segmentId: string;
}

export interface TimelineTracks {
  segments: TimelineSegment[];
  markers: TimelineMarker[];
  totalStitches: number;
  stops: TimelineStop[];
}

export function buildTimelineTracks(
  t: SewOutTimeline,
  connections: readonly Connection[],
): TimelineTracks {
  const total = t.totalStitches;
  const frac = (n: number) => (total > 0 ? n / total : 0);
  const leaving = new Map<string, "trim" | "jump">();
  for (const c of connections)
    if (c.type === "trim" || c.type === "jump") leaving.set(c.fromId, c.type);
  const segments: TimelineSegment[] = [];
  const markers: TimelineMarker[] = [];
  let start = 0;
  for (const it of t.items) {
    segments.push({
      id: it.id,
      color: it.color,
      colorName: it.colorName,
      startIndex: start,
      stitchCount: it.stitchCount,
      offset: frac(start),
      width: frac(it.stitchCount),
    });
    let stitches = 0;
    const v = it.vertices;
    for (let i = 2; i < v.length; i += 3) {
      const type = v[i];
      if (type === 1) stitches++;
      else if ((type === 0 || type === 2) && stitches > 0 && stitches < it.stitchCount) {
        markers.push({
          kind: type === 0 ? "jump" : "trim",
          atFraction: frac(start + stitches),
          source: "in_buffer",
          segmentId: it.id,
        });
      }
    }
    const out = leaving.get(it.id);
    if (out)
      markers.push({
        kind: out,
        atFraction: frac(start + it.stitchCount),
        source: "boundary",
        segmentId: it.id,
      });
    start += it.stitchCount;
  }
  for (const s of t.stops)
    markers.push({
      kind: "stop",
      atFraction: frac(s.at),
      source: "in_buffer",
      segmentId: s.itemId,
    });
  return { segments, markers, totalStitches: total, stops: t.stops };
}
