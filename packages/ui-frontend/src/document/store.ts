import type { ActionRecord } from "./actions";
import {
  createEmptyDesign,
  type BoundingBox,
  type DesignState,
  type StitchRun,
  type StitchVertices,
  type VectorObject,
} from "./model";
import { applyAction } from "./reducer";

export type StoreListener = (
  snapshot: DesignState,
  touchedIds: readonly string[],
  action: ActionRecord | null,
) => void;

export interface Checkpoint {
  atIndex: number;
  state: DesignState;
}

export interface CheckpointCacheOptions {
  interval?: number;
  capacity?: number;
  growthPerDoubling?: number;
}

/**
 * Snapshots at multiples of `interval`, thinned towards the past so that
 * memory grows with the logarithm of the history length.
 */
export class CheckpointCache {
  readonly interval: number;
  readonly capacity: number;
  readonly growthPerDoubling: number;
  private entries: Checkpoint[] = [];

  constructor(options: CheckpointCacheOptions = {}) {
    this.interval = Math.max(1, Math.floor(options.interval ?? 50));
    this.capacity = Math.max(1, Math.floor(options.capacity ?? 20));
    this.growthPerDoubling = Math.max(0, options.growthPerDoubling ?? 2);
  }

  budget(): number {
    const last = this.entries[this.entries.length - 1];
    if (this.growthPerDoubling === 0 || !last) return this.capacity;
    return (
      this.capacity +
      this.growthPerDoubling * Math.ceil(Math.log2(Math.floor(last.atIndex / this.interval) + 2))
    );
  }

  offer(index: number, state: DesignState): void {
    if (!Number.isInteger(index) || index < 0 || index % this.interval !== 0) return;
    const existing = this.entries.findIndex((e) => e.atIndex === index);
    if (existing >= 0) {
      this.entries[existing] = { atIndex: index, state };
      return;
    }
    this.entries.push({ atIndex: index, state });
    this.entries.sort((a, b) => a.atIndex - b.atIndex);
    while (this.entries.length > this.budget()) this.evictMostRedundant();
  }

  private evictMostRedundant(): void {
    const e = this.entries;
    if (e.length <= 2) {
      e.shift();
      return;
    }
    const newest = e[e.length - 1].atIndex;
    let best = 1;
    let bestRatio = Infinity;
    for (let r = 1; r < e.length - 1; r++) {
      const ratio = (e[r + 1].atIndex - e[r - 1].atIndex) / (newest - e[r].atIndex);
      if (ratio < bestRatio) {
        bestRatio = ratio;
        best = r;
      }
    }
    e.splice(best, 1);
  }

  nearest(n: number): Checkpoint | undefined {
    for (let i = this.entries.length - 1; i >= 0; i--)
      if (this.entries[i].atIndex <= n) return this.entries[i];
    return undefined;
  }

  prune(n: number): void {
    this.entries = this.entries.filter((e) => e.atIndex <= n);
  }

  clear(): void {
    this.entries = [];
  }

  snapshot(): Checkpoint[] {
    return this.entries.slice();
  }
}

export interface DocumentStoreOptions {
  genesis?: DesignState;
  initialLog?: readonly ActionRecord[];
  initialCursor?: number;
  checkpointInterval?: number;
  checkpointCapacity?: number;
}

/**
 * One open design as an event-sourced log: the current snapshot is always
 * genesis plus the first `cursor` records.
 */
export class DocumentStore {
  private readonly genesis: DesignState;
  private log: ActionRecord[] = [];
  private cursor = 0;
  private snapshot: DesignState;
  private undoCursors: number[] = [];
  private redoCursors: number[] = [];
  private readonly checkpoints: CheckpointCache;
  private readonly listeners = new Set<StoreListener>();

  constructor(options: DocumentStoreOptions = {}) {
    this.genesis = options.genesis ?? createEmptyDesign();
    this.snapshot = this.genesis;
    this.checkpoints = new CheckpointCache({
      interval: options.checkpointInterval,
      capacity: options.checkpointCapacity,
    });
    this.checkpoints.offer(0, this.genesis);
    const initial = options.initialLog ?? [];
    if (initial.length > 0) {
      this.log = initial.slice();
      const wanted = options.initialCursor ?? this.log.length;
      this.cursor = Math.max(
        0,
        Math.min(Number.isFinite(wanted) ? Math.floor(wanted) : this.log.length, this.log.length),
      );
      this.reseedCheckpoints();
      this.snapshot = this.replayTo(this.cursor);
      this.notify([], null);
    }
  }

  getSnapshot(): DesignState {
    return this.snapshot;
  }
  getGenesis(): DesignState {
    return this.genesis;
  }
  getFullLog(): readonly ActionRecord[] {
    return this.log.slice();
  }
  getAppliedLog(): readonly ActionRecord[] {
    return this.log.slice(0, this.cursor);
  }
  getCursor(): number {
    return this.cursor;
  }
  getUndoCursors(): readonly number[] {
    return this.undoCursors.slice();
  }
  getRedoCursors(): readonly number[] {
    return this.redoCursors.slice();
  }
  canUndo(): boolean {
    return this.undoCursors.length > 0;
  }
  canRedo(): boolean {
    return this.redoCursors.length > 0;
  }
  getCheckpoints(): Checkpoint[] {
    return this.checkpoints.snapshot();
  }

  subscribe(listener: StoreListener): () => void {
    // Wrap so that subscribing the same function twice gives two independent subscriptions.
    const entry: StoreListener = (s, t, a) => listener(s, t, a);
    this.listeners.add(entry);
    return () => {
      this.listeners.delete(entry);
    };
  }

  /** Marks the start of one user-visible step. */
  pushUndo(): void {
    this.undoCursors.push(this.cursor);
    this.redoCursors = [];
  }

  dispatch(action: ActionRecord): void {
    // Reduce first: a record the reducer refuses must not cost the redo tail.
    const { state, touchedIds } = applyAction(this.snapshot, action);
    if (this.cursor < this.log.length) {
      this.log.length = this.cursor;
      this.checkpoints.prune(this.cursor);
      this.redoCursors = [];
    }
    this.snapshot = state;
    this.log.push(action);
    this.cursor = this.log.length;
    this.checkpoints.offer(this.cursor, this.snapshot);
    this.notify(touchedIds, action);
  }

  /** Writes regenerated stitches onto the current snapshot without a log entry. */
  setDerivedStitchCache(
    id: string,
    vertices: StitchVertices,
    stitchCount: number,
    boundingBox: BoundingBox,
    runs?: StitchRun[],
  ): void {
    const i = this.snapshot.vectorObjects.findIndex((v) => v.id === id);
    if (i < 0) return;
    const next: VectorObject = {
      ...this.snapshot.vectorObjects[i],
      stitchVertices: vertices,
      stitchCount,
      bounding_box: boundingBox,
    };
    if (runs) next.stitchRuns = runs;
    else delete next.stitchRuns;
    const vectorObjects = this.snapshot.vectorObjects.slice();
    vectorObjects[i] = next;
    this.snapshot = { ...this.snapshot, vectorObjects };
    this.notify([id], null);
  }

  undo(): void {
    const target = this.undoCursors.pop();
    if (target === undefined) return;
    this.redoCursors.push(this.cursor);
    this.moveTo(Math.min(target, this.log.length));
  }

  redo(): void {
    const target = this.redoCursors.pop();
    if (target === undefined) return;
    this.undoCursors.push(this.cursor);
    this.moveTo(Math.min(target, this.log.length));
  }

  /** Discards every record from n onwards. */
  rollbackTo(n: number): void {
    const target = Math.max(
      0,
      Math.min(Number.isFinite(n) ? Math.floor(n) : this.cursor, this.log.length),
    );
    if (target === this.cursor) return;
    this.log.length = target;
    this.checkpoints.prune(target);
    while (this.undoCursors.length > 0 && this.undoCursors[this.undoCursors.length - 1] >= target)
      this.undoCursors.pop();
    this.redoCursors = [];
    this.moveTo(target);
  }

  reseedCheckpoints(): void {
    this.checkpoints.clear();
    this.checkpoints.offer(0, this.genesis);
    let state = this.genesis;
    for (let i = 0; i < this.cursor; i++) {
      state = applyAction(state, this.log[i]).state;
      this.checkpoints.offer(i + 1, state);
    }
  }

  private moveTo(target: number): void {
    this.cursor = target;
    this.snapshot = this.replayTo(target);
    this.notify([], null);
  }

  private replayTo(t: number): DesignState {
    const cp = this.checkpoints.nearest(t);
    let state = cp ? cp.state : this.genesis;
    const from = cp ? cp.atIndex : 0;
    if (from === t) return state;
    for (let i = from; i < t; i++) {
      state = applyAction(state, this.log[i]).state;
    }
    return state;
  }

  private notify(touchedIds: readonly string[], action: ActionRecord | null): void {
    for (const l of [...this.listeners]) l(this.snapshot, touchedIds, action);
  }
}

type EditMethod = "dispatch" | "pushUndo" | "undo" | "redo";
const EDIT_METHODS: ReadonlySet<string> = new Set<EditMethod>([
  "dispatch",
  "pushUndo",
  "undo",
  "redo",
]);

function proxyStore(
  store: DocumentStore,
  blocked: () => boolean,
  onAttempt?: (method: EditMethod) => void,
): DocumentStore {
  return new Proxy(store, {
    get(target, prop) {
      const value = Reflect.get(target, prop, target) as unknown;
      if (typeof prop === "string" && EDIT_METHODS.has(prop)) {
        return (...args: unknown[]) => {
          if (blocked()) {
            onAttempt?.(prop as EditMethod);
            return;
          }
          return (value as (...a: unknown[]) => unknown).apply(target, args);
        };
      }
      return typeof value === "function"
        ? (value as (...a: unknown[]) => unknown).bind(target)
        : value;
    },
  });
}

/** A view whose edit methods do nothing but report the attempt. */
export function makeReadOnlyStore(
  store: DocumentStore,
  onAttempt?: (method: EditMethod) => void,
): DocumentStore {
  return proxyStore(store, () => true, onAttempt);
}

/** A view whose edit methods are blocked while the predicate holds at call time. */
export function guardStoreEdits(
  store: DocumentStore,
  predicate: () => boolean,
  onAttempt?: (method: EditMethod) => void,
): DocumentStore {
  return proxyStore(store, predicate, onAttempt);
}
