import type { DocumentStore } from "../document/store";
import {
  EMPTY_CELL,
  decodePixelCells,
  getDocumentIndex,
  type DesignState,
  type ObjectShape,
  type StitchRun,
  type StitchVertices,
  type VectorObject,
} from "../document/model";
import type { Platform } from "../platform/types";
import { markInteraction } from "../runtime/interactions";
import { getTextParts } from "../scene/colorParts";
import { cellPaletteColorId, generatePixelGridStitches, isPixelGrid } from "../scene/pixelGrid";
import { resolveSceneVisibility } from "../scene/resolve";
import type { FillParams } from "../stitch-settings/fillParams";
import {
  estimatePixelStitches,
  estimateStitches,
  formatStitchCount,
} from "../stitch-settings/estimates";
import { stitchTextParts, type GeneratedStitches } from "./generateStitches";

/** Above this estimate an object is not generated at all. */
export const MAX_ESTIMATED_STITCHES = 200_000;
export const DEFAULT_SLOW_REGEN_INDICATOR_MS = 180;

export interface RegenProgress {
  done: number;
  total: number;
  active: boolean;
}

export interface RegenSchedulerOptions {
  /** A translation key with its parameters, e.g. ("app.fillTooLarge", {count: "250k"}). */
  onError?: (messageKey: string, params?: Record<string, string | number>) => void;
  onGeneratingChange?: (generating: boolean) => void;
  onGeneratingIdsChange?: (ids: Set<string>) => void;
  onProgressChange?: (progress: RegenProgress) => void;
  slowRegenIndicatorMs?: number;
  stitchCacheBudgetBytes?: number;
}

type RegenPlatform = Pick<
  Platform,
  "generateStitches" | "crossStitchFromGrid" | "satinGridFromGrid"
>;

/**
 * Sews a line-art object (its route and pieces); the line-art conversion fills
 * it in. Without one, line art is stitched like any other object.
 */
export type LineArtStitcher = (
  platform: RegenPlatform,
  object: VectorObject,
  state: DesignState,
) => Promise<GeneratedStitches>;

let lineArtStitcher: LineArtStitcher | null = null;

export function setLineArtStitcher(stitcher: LineArtStitcher | null): void {
  lineArtStitcher = stitcher;
}

interface Tracked {
  shapeRef: ObjectShape;
  fillParamsRef: FillParams;
  pendingTicket: number;
  emptyResultShapeRef: ObjectShape | null;
  emptyResultFillRef: FillParams | null;
  writtenVertices: StitchVertices | undefined;
}

interface CachedStitches {
  vertices: number[];
  stitchCount: number;
  boundingBox: number[];
  runs?: StitchRun[];
}

/** Least-recently-used cache of generated stitches, bounded by an estimate of its bytes. */
export class StitchCache {
  private entries = new Map<string, { value: CachedStitches; cost: number }>();
  private total = 0;

  constructor(private budget = 0) {}

  static keyOf(shape: ObjectShape, params: FillParams): string {
    return JSON.stringify([shape, params]);
  }

  static costOf(key: string, value: CachedStitches): number {
    return key.length * 2 + value.vertices.length * 8;
  }

  get enabled(): boolean {
    return this.budget > 0;
  }

  get size(): number {
    return this.entries.size;
  }

  get bytes(): number {
    return this.total;
  }

  get(key: string): CachedStitches | undefined {
    const e = this.entries.get(key);
    if (!e) return undefined;
    this.entries.delete(key);
    this.entries.set(key, e);
    return e.value;
  }

  set(key: string, value: CachedStitches): void {
    if (!this.enabled) return;
    const cost = StitchCache.costOf(key, value);
    if (cost > this.budget) return;
    const old = this.entries.get(key);
    if (old) {
      this.total -= old.cost;
      this.entries.delete(key);
    }
    this.entries.set(key, { value, cost });
    this.total += cost;
    this.evict();
  }

  setBudget(bytes: number): void {
    this.budget = Math.max(0, Number.isFinite(bytes) ? bytes : 0);
    if (this.budget === 0) {
      this.entries.clear();
      this.total = 0;
    }
    this.evict();
  }

  private evict(): void {
    for (const [key, e] of this.entries) {
      if (this.total <= this.budget) break;
      this.entries.delete(key);
      this.total -= e.cost;
    }
  }
}

function nodeCount(shape: ObjectShape): number {
  return shape.contours.reduce((n, c) => n + c.points.length, 0);
}

/** The box of a pixel grid's sewn cells (those whose slot colour is in the palette), y up. */
function pixelGridBox(v: VectorObject, state: DesignState, fallback: number[]): number[] {
  const grid = v.shape.parametric;
  if (!isPixelGrid(grid)) return fallback;
  const cells = decodePixelCells(grid.cols, grid.rows, grid.cells);
  if (!cells) return fallback;
  const inPalette = new Set(state.palette.map((e) => e.id));
  let c0 = Infinity;
  let c1 = -Infinity;
  let r0 = Infinity;
  let r1 = -Infinity;
  for (let i = 0; i < cells.length; i++) {
    if (cells[i] === EMPTY_CELL) continue;
    const id = cellPaletteColorId(grid, cells[i]);
    if (id === null || !inPalette.has(id)) continue;
    const c = i % grid.cols;
    const r = Math.floor(i / grid.cols);
    c0 = Math.min(c0, c);
    c1 = Math.max(c1, c);
    r0 = Math.min(r0, r);
    r1 = Math.max(r1, r);
  }
  if (c0 === Infinity) return fallback;
  const s = grid.cellMm;
  return [c0 * s, (grid.rows - r1 - 1) * s, (c1 + 1) * s, (grid.rows - r0) * s];
}

const INVALID_INPUT = "InvalidInput: ";

/**
 * Keeps the stitches of vector objects in step with their shapes and settings.
 * Each generation carries a ticket; only the object's newest ticket may write.
 */
export class RegenScheduler {
  private readonly tracked = new Map<string, Tracked>();
  private readonly inFlight = new Set<number>();
  private ticketCounter = 0;
  private idleWaiters: (() => void)[] = [];
  private readonly ticketWaiters = new Map<number, (() => void)[]>();
  private readonly generatingIds = new Set<string>();
  private readonly slowTimers = new Map<number, ReturnType<typeof setTimeout>>();
  private session: { ids: Set<string>; counts: Map<string, number> } | null = null;
  private hasSettledOnce = false;
  private disposed = false;
  private started = false;
  private unsubscribe: (() => void) | null = null;
  private readonly cache: StitchCache;
  private readonly slowMs: number;

  constructor(
    private readonly store: DocumentStore,
    private readonly platform: RegenPlatform,
    private readonly options: RegenSchedulerOptions = {},
  ) {
    this.cache = new StitchCache(options.stitchCacheBudgetBytes ?? 0);
    this.slowMs = options.slowRegenIndicatorMs ?? DEFAULT_SLOW_REGEN_INDICATOR_MS;
  }

  start(): void {
    if (this.started || this.disposed) return;
    this.started = true;
    for (const v of this.store.getSnapshot().vectorObjects) {
      const t = this.track(v);
      if (hasStitches(v)) t.writtenVertices = v.stitchVertices;
      else this.kick(v.id);
    }
    this.unsubscribe = this.store.subscribe((snapshot) => this.onStoreChange(snapshot));
    if (this.inFlight.size === 0) this.settle();
  }

  stop(): void {
    this.disposed = true;
    this.unsubscribe?.();
    this.unsubscribe = null;
    for (const t of this.slowTimers.values()) clearTimeout(t);
    this.slowTimers.clear();
    if (this.generatingIds.size > 0) {
      this.generatingIds.clear();
      this.options.onGeneratingIdsChange?.(new Set());
    }
  }

  isIdle(): boolean {
    return this.inFlight.size === 0;
  }

  waitUntilIdle(): Promise<void> {
    if (this.inFlight.size === 0) return Promise.resolve();
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  }

  isInitialGenerationComplete(): boolean {
    return this.hasSettledOnce;
  }

  setStitchCacheBudgetBytes(bytes: number): void {
    this.cache.setBudget(bytes);
  }

  /** Bytes and entries the cache holds now (for diagnostics and benchmarks). */
  cacheStats(): { bytes: number; entries: number } {
    return { bytes: this.cache.bytes, entries: this.cache.size };
  }

  ensureGenerated(ids: readonly string[]): Promise<void> {
    const want = new Set(ids);
    for (const v of this.store.getSnapshot().vectorObjects) {
      if (!want.has(v.id) || hasStitches(v)) continue;
      const t = this.tracked.get(v.id) ?? this.track(v);
      if (this.inFlightFor(t) || this.knownEmpty(t, v)) continue;
      this.kick(v.id);
    }
    return this.waitUntilIdle();
  }

  flushFor(ids: readonly string[]): Promise<void> {
    const waits: Promise<void>[] = [];
    for (const id of ids) {
      const t = this.tracked.get(id);
      if (!t || !this.inFlightFor(t)) continue;
      const ticket = t.pendingTicket;
      waits.push(
        new Promise((resolve) => {
          const list = this.ticketWaiters.get(ticket) ?? [];
          list.push(resolve);
          this.ticketWaiters.set(ticket, list);
        }),
      );
    }
    return Promise.all(waits).then(() => undefined);
  }

  // ---------------------------------------------------------------- watching the store

  private track(v: VectorObject): Tracked {
    const t: Tracked = {
      shapeRef: v.shape,
      fillParamsRef: v.fillParams,
      pendingTicket: 0,
      emptyResultShapeRef: null,
      emptyResultFillRef: null,
      writtenVertices: undefined,
    };
    this.tracked.set(v.id, t);
    return t;
  }

  private inFlightFor(t: Tracked): boolean {
    return t.pendingTicket !== 0 && this.inFlight.has(t.pendingTicket);
  }

  private knownEmpty(t: Tracked, v: VectorObject): boolean {
    return t.emptyResultShapeRef === v.shape && t.emptyResultFillRef === v.fillParams;
  }

  private onStoreChange(snapshot: DesignState): void {
    if (this.disposed) return;
    const seen = new Set<string>();
    for (const v of snapshot.vectorObjects) {
      seen.add(v.id);
      const t = this.tracked.get(v.id);
      if (!t) {
        this.track(v);
        this.kick(v.id);
      } else if (t.shapeRef !== v.shape || t.fillParamsRef !== v.fillParams) {
        t.shapeRef = v.shape;
        t.fillParamsRef = v.fillParams;
        this.kick(v.id);
      } else if (this.inFlightFor(t) || this.knownEmpty(t, v)) {
        continue;
      } else if (v.stitchVertices !== t.writtenVertices || !hasStitches(v)) {
        // An undo or a replay put back older stitches, or none at all.
        this.kick(v.id);
      }
    }
    for (const id of [...this.tracked.keys()]) if (!seen.has(id)) this.tracked.delete(id);
  }

  // ---------------------------------------------------------------- one generation

  private kick(id: string): void {
    const t = this.tracked.get(id);
    if (!t || this.disposed) return;
    const ticket = ++this.ticketCounter;
    const wasIdle = this.inFlight.size === 0;
    this.inFlight.add(ticket);
    t.pendingTicket = ticket;
    this.startSlowTimer(id, ticket);
    if (this.options.onProgressChange) {
      if (wasIdle || !this.session) this.session = { ids: new Set(), counts: new Map() };
      this.session.ids.add(id);
      this.session.counts.set(id, (this.session.counts.get(id) ?? 0) + 1);
      this.reportProgress();
    }
    void this.generate(id, ticket).finally(() => this.finish(id, ticket));
  }

  private current(id: string, ticket: number, v: VectorObject): VectorObject | null {
    if (this.disposed) return null;
    const t = this.tracked.get(id);
    if (!t || t.pendingTicket !== ticket) return null;
    const now = getDocumentIndex(this.store.getSnapshot()).vectorsById.get(id);
    if (!now || now.shape !== v.shape || now.fillParams !== v.fillParams) return null;
    return now;
  }

  private async generate(id: string, ticket: number): Promise<void> {
    const state = this.store.getSnapshot();
    const v = getDocumentIndex(state).vectorsById.get(id);
    if (!v) return;
    const p = v.fillParams;
    const key = this.cache.enabled ? StitchCache.keyOf(v.shape, p) : "";
    if (this.cache.enabled) {
      const hit = this.cache.get(key);
      if (hit) {
        await Promise.resolve();
        if (this.current(id, ticket, v)) this.write(id, hit);
        return;
      }
    }

    const grid = v.shape.parametric;
    const estimate = isPixelGrid(grid)
      ? estimatePixelStitches(grid, p)
      : estimateStitches(v.shape, p);
    if (estimate > MAX_ESTIMATED_STITCHES) {
      console.warn(
        "[regen] fill too large — skipping generation",
        id,
        p.fillType,
        estimate,
        MAX_ESTIMATED_STITCHES,
      );
      this.options.onError?.(isPixelGrid(grid) ? "app.pixelTooLarge" : "app.fillTooLarge", {
        count: formatStitchCount(estimate),
      });
      this.recordEmpty(id, ticket, v);
      return;
    }

    let result: CachedStitches;
    try {
      result = await this.stitch(v, state);
    } catch (err) {
      console.warn(
        "[regen] generateStitches failed",
        id,
        p.fillType,
        v.shape.contours.length,
        nodeCount(v.shape),
        err,
      );
      const message = err instanceof Error ? err.message : String(err);
      const at = message.indexOf(INVALID_INPUT);
      const detail = at >= 0 ? message.slice(at + INVALID_INPUT.length).trim() : "";
      if (detail !== "") this.options.onError?.("app.fillSettingsInvalid", { detail });
      else if (v.customName) this.options.onError?.("app.regenFailedNamed", { name: v.customName });
      else this.options.onError?.("app.regenFailed");
      this.recordEmpty(id, ticket, v);
      return;
    }

    if (!this.current(id, ticket, v)) return;
    if (result.stitchCount === 0 || result.vertices.length === 0) this.recordEmpty(id, ticket, v);
    const box = pixelGridBox(v, state, result.boundingBox);
    const landed: CachedStitches = { ...result, boundingBox: box };
    if (this.cache.enabled && result.stitchCount > 0) this.cache.set(key, landed);
    this.write(id, landed);
  }

  private async stitch(v: VectorObject, state: DesignState): Promise<CachedStitches> {
    const grid = v.shape.parametric;
    if (isPixelGrid(grid)) {
      const out = await generatePixelGridStitches(
        this.platform,
        v.shape,
        grid,
        v.fillParams,
        v.color,
        state.palette,
      );
      if (!out) return { vertices: [], stitchCount: 0, boundingBox: [0, 0, 0, 0] };
      return { ...out.result, runs: out.runs };
    }
    if (grid?.kind === "line_art" && lineArtStitcher)
      return lineArtStitcher(this.platform, v, state);
    const parts = getTextParts(v.shape);
    if (parts) return stitchTextParts(this.platform, v.shape, v.fillParams, v.color, parts);
    return this.platform.generateStitches({
      shape: v.shape,
      fillParams: v.fillParams,
      color: v.color,
    });
  }

  private write(id: string, r: CachedStitches): void {
    const t = this.tracked.get(id);
    if (!t) return;
    markInteraction(this.hasSettledOnce ? "regen" : "load");
    // Remembered before writing: the store notifies synchronously.
    t.writtenVertices = r.vertices;
    this.store.setDerivedStitchCache(id, r.vertices, r.stitchCount, r.boundingBox, r.runs);
  }

  private recordEmpty(id: string, ticket: number, v: VectorObject): void {
    const t = this.tracked.get(id);
    if (!t || t.pendingTicket !== ticket) return;
    t.emptyResultShapeRef = v.shape;
    t.emptyResultFillRef = v.fillParams;
  }

  private finish(id: string, ticket: number): void {
    this.inFlight.delete(ticket);
    const timer = this.slowTimers.get(ticket);
    if (timer !== undefined) {
      clearTimeout(timer);
      this.slowTimers.delete(ticket);
    }
    const t = this.tracked.get(id);
    if ((!t || t.pendingTicket === ticket) && this.generatingIds.delete(id)) {
      this.options.onGeneratingIdsChange?.(new Set(this.generatingIds));
    }
    if (this.session) {
      const n = (this.session.counts.get(id) ?? 1) - 1;
      if (n <= 0) this.session.counts.delete(id);
      else this.session.counts.set(id, n);
    }
    const waiters = this.ticketWaiters.get(ticket);
    if (waiters) {
      this.ticketWaiters.delete(ticket);
      for (const w of waiters) w();
    }
    if (this.inFlight.size === 0) this.settle();
    if (this.options.onProgressChange && this.session && !this.disposed) this.reportProgress();
  }

  private settle(): void {
    const waiters = this.idleWaiters;
    this.idleWaiters = [];
    for (const w of waiters) w();
    if (!this.hasSettledOnce) {
      this.hasSettledOnce = true;
      if (!this.disposed) this.options.onGeneratingChange?.(false);
    }
  }

  private reportProgress(): void {
    const s = this.session;
    if (!s) return;
    this.options.onProgressChange?.({
      done: s.ids.size - s.counts.size,
      total: s.ids.size,
      active: this.inFlight.size > 0,
    });
  }

  private startSlowTimer(id: string, ticket: number): void {
    const timer = setTimeout(() => {
      this.slowTimers.delete(ticket);
      const t = this.tracked.get(id);
      if (this.disposed || !this.inFlight.has(ticket) || t?.pendingTicket !== ticket) return;
      this.generatingIds.add(id);
      this.options.onGeneratingIdsChange?.(new Set(this.generatingIds));
    }, this.slowMs);
    this.slowTimers.set(ticket, timer);
  }
}

function hasStitches(v: VectorObject): boolean {
  return !!v.stitchVertices && v.stitchVertices.length > 0;
}

/** The listed vector objects that are shown, have no stitches and have a contour of at least 2 nodes. */
export function unstitchedObjectIds(state: DesignState, ids: readonly string[]): string[] {
  const want = new Set(ids);
  const { hiddenIds } = resolveSceneVisibility(state);
  return state.vectorObjects
    .filter(
      (v) =>
        want.has(v.id) &&
        !hiddenIds.has(v.id) &&
        v.stitchCount === 0 &&
        v.shape.contours.some((c) => c.points.length >= 2),
    )
    .map((v) => v.id);
}
