// The sew-out on the canvas: which stitches of each item are drawn at the player's current
// stitch, and where the needle is. The timeline and the per-index answer are cached so that
// frames at the same index reuse one limits map (the design layer keys on its identity).
import type { DesignState, Point } from "../document";
import { transformPoint } from "../geometry/transforms";
import { worldMatrix } from "../editor/selection";
import {
  buildSewOutTimeline,
  locateStitch,
  playerTick,
  visibleStitchCounts,
  type ConnectionThresholds,
  type PlayerState,
  type SewOutTimeline,
} from "../sewing";

export interface SewOutAt {
  /** Item id → stitches drawn; items after the active one are absent (not drawn). */
  limits: Map<string, number>;
  /** World position of the current stitch, or null for an empty sew-out. */
  needle: Point | null;
}

/** The world position of the stitch the player stands on. */
export function needlePosition(state: DesignState, t: SewOutTimeline, index: number): Point | null {
  if (!t.items.length) return null;
  let { activeItemIndex, stitchesInActiveItem } = locateStitch(t, index);
  if (activeItemIndex < 0) {
    activeItemIndex = t.items.length - 1;
    stitchesInActiveItem = t.items[activeItemIndex].stitchCount;
  }
  const item = t.items[activeItemIndex];
  const v = item.vertices;
  // The n-th stitch vertex (the first one before any stitch is made); connector points past the
  // item's own stitches leave the needle on its last stitch.
  let seen = 0;
  let at: Point | null = null;
  for (let i = 0; i + 2 < v.length; i += 3) {
    if (v[i + 2] !== 1 || !Number.isFinite(v[i]) || !Number.isFinite(v[i + 1])) continue;
    at = { x: v[i], y: v[i + 1] };
    seen++;
    if (seen >= Math.max(1, stitchesInActiveItem)) break;
  }
  if (!at) return null;
  const objectId = item.id.includes("#px") ? item.id.slice(0, item.id.indexOf("#px")) : item.id;
  const own =
    state.blocks.find((b) => b.id === objectId)?.transform ??
    state.vectorObjects.find((o) => o.id === objectId)?.transform;
  return own ? transformPoint(worldMatrix(state, objectId, own), at.x, at.y) : at;
}

export class SewOutCache {
  private timelineKey: unknown[] | null = null;
  private timeline: SewOutTimeline | null = null;
  private atKey: [SewOutTimeline, number] | null = null;
  private atValue: SewOutAt | null = null;

  timelineFor(
    state: DesignState,
    order: readonly string[],
    thresholds: ConnectionThresholds,
    runLengthMm?: number,
  ): SewOutTimeline {
    const key = [state, order, thresholds.connectMm, thresholds.trimMm, runLengthMm];
    if (!this.timeline || !this.timelineKey || key.some((k, i) => k !== this.timelineKey![i])) {
      this.timeline = buildSewOutTimeline(state, order, { thresholds, runLengthMm });
      this.timelineKey = key;
    }
    return this.timeline;
  }

  at(state: DesignState, t: SewOutTimeline, index: number): SewOutAt {
    const i = Math.max(0, Math.floor(Number.isFinite(index) ? index : 0));
    if (this.atValue && this.atKey && this.atKey[0] === t && this.atKey[1] === i)
      return this.atValue;
    this.atKey = [t, i];
    this.atValue = { limits: visibleStitchCounts(t, i), needle: needlePosition(state, t, i) };
    return this.atValue;
  }
}

/** The owner hears of the advancing sew-out at most this often. */
export const PLAYER_REPORT_MS = 100;

export interface PlayerClock {
  /** The time of the last frame that advanced the player; null while it is not playing. */
  last: number | null;
  /** When the owner was last told. */
  reportedAt: number;
}

/**
 * One frame of a playing sew-out at time `now` (ms): the advanced player and whether to tell the
 * owner (at most every 100 ms, and always when it stops playing).
 */
export function advancePlayer(
  player: PlayerState,
  now: number,
  clock: PlayerClock,
  stops: readonly number[],
): { next: PlayerState; report: boolean; clock: PlayerClock } {
  if (!player.isPlaying) return { next: player, report: false, clock: { ...clock, last: null } };
  const last = clock.last ?? now;
  const next = playerTick(player, Math.max(0, (now - last) / 1000), stops);
  if (next === player) return { next, report: false, clock: { ...clock, last: now } };
  const report = !next.isPlaying || now - clock.reportedAt >= PLAYER_REPORT_MS;
  return { next, report, clock: { last: now, reportedAt: report ? now : clock.reportedAt } };
}

/** The open animator's player as the canvas plays it. */
export interface SewOutPlayer {
  state: PlayerState;
  showNeedle: boolean;
}

/**
 * Carries the sew-out player between the animator panel and the canvas without re-rendering the
 * editor around them on every seek: the panel's changes (seek, pause, speed, needle) go to the
 * canvas, the canvas's ticks go back to the panel, and the editor hears only opening and closing.
 */
export class SewOutLink {
  private current: SewOutPlayer | null = null;
  private readonly canvas = new Set<(player: SewOutPlayer | null) => void>();
  private readonly panel = new Set<(state: PlayerState) => void>();
  private readonly openness = new Set<() => void>();

  /** The player as last set or ticked; null while the animator is closed. */
  get player(): SewOutPlayer | null {
    return this.current;
  }

  readonly isOpen = (): boolean => this.current !== null;

  /** The panel's change, or null as it closes. */
  set(player: SewOutPlayer | null): void {
    const wasOpen = this.current !== null;
    this.current = player;
    for (const l of this.canvas) l(player);
    if (wasOpen !== (player !== null)) for (const l of this.openness) l();
  }

  /** The canvas advanced the player: the panel hears it, the canvas is not told again. */
  tick(state: PlayerState): void {
    if (!this.current) return;
    this.current = { ...this.current, state };
    for (const l of this.panel) l(state);
  }

  /** The canvas listens to the panel's changes. */
  readonly onChange = (listener: (player: SewOutPlayer | null) => void): (() => void) =>
    subscribe(this.canvas, listener);
  /** The panel listens to the canvas's ticks. */
  readonly onTick = (listener: (state: PlayerState) => void): (() => void) =>
    subscribe(this.panel, listener);
  /** Opening and closing, for useSyncExternalStore. */
  readonly onOpenChange = (listener: () => void): (() => void) =>
    subscribe(this.openness, listener);
}

function subscribe<T>(set: Set<T>, listener: T): () => void {
  set.add(listener);
  return () => {
    set.delete(listener);
  };
}
