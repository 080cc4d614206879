// Automatic saving: the whole project file of an open design, kept in IndexedDB in a browser
// and in the host's autosave folder on the desktop; only the two newest saves are kept.
import type { DesignState, StitchVertices } from "../document/model";
import { VertexType } from "../document/model";
import type { DocumentStore } from "../document/store";
import { invoke, isDesktopHost } from "../platform/host";
import { writeStoreProject } from "./project";

export interface AutosaveMeta {
  key: string;
  label: string;
  savedAt: number;
  sourceMode: string;
  byteLength: number;
}

export interface AutosaveRecord extends AutosaveMeta {
  vembBytes: Uint8Array;
}

export const AUTOSAVE_DB = "fennorbeck-autosave";
const STORE_NAME = "records";
const KEEP_NEWEST = 2;
const LOCK_PREFIX = "fennorbeck-autosave:";

export function autosaveKeyFor(designUuid: string): string {
  return "untitled-" + designUuid;
}

function hasIndexedDb(): boolean {
  return typeof indexedDB !== "undefined" && indexedDB !== null;
}

export function canAutosave(): boolean {
  return isDesktopHost() || hasIndexedDb();
}

// ---------------------------------------------------------------------------------------------
// Browser storage: a connection per request, closed when its transaction ends.

function openDb(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    let req: IDBOpenDBRequest;
    try {
      req = indexedDB.open(AUTOSAVE_DB, 1);
    } catch {
      reject(new Error("openDb failed"));
      return;
    }
    req.onupgradeneeded = () => {
      if (!req.result.objectStoreNames.contains(STORE_NAME))
        req.result.createObjectStore(STORE_NAME, { keyPath: "key" });
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(new Error("openDb failed"));
    req.onblocked = () => reject(new Error("openDb failed"));
  });
}

async function withStore<T>(
  mode: IDBTransactionMode,
  run: (store: IDBObjectStore) => IDBRequest | null,
): Promise<T> {
  const db = await openDb();
  return new Promise<T>((resolve, reject) => {
    let result: T;
    let tx: IDBTransaction;
    try {
      tx = db.transaction(STORE_NAME, mode);
      const req = run(tx.objectStore(STORE_NAME));
      if (req) {
        req.onsuccess = () => {
          result = req.result as T;
        };
        req.onerror = () => reject(new Error("idb request failed"));
      }
    } catch {
      db.close();
      reject(new Error("idb request failed"));
      return;
    }
    tx.oncomplete = () => {
      db.close();
      resolve(result);
    };
    tx.onabort = () => {
      db.close();
      reject(new Error("idb tx aborted"));
    };
    tx.onerror = () => undefined; // the abort that follows reports it
  });
}

function metaOf(raw: Record<string, unknown>): AutosaveMeta | null {
  if (typeof raw.key !== "string") return null;
  const bytes = raw.vembBytes as { byteLength?: number } | undefined;
  return {
    key: raw.key,
    label: typeof raw.label === "string" ? raw.label : "",
    savedAt: typeof raw.savedAt === "number" ? raw.savedAt : 0,
    sourceMode: typeof raw.sourceMode === "string" ? raw.sourceMode : "untitled",
    byteLength: typeof raw.byteLength === "number" ? raw.byteLength : (bytes?.byteLength ?? 0),
  };
}

function toBytes(v: unknown): Uint8Array | null {
  if (v instanceof Uint8Array) return v;
  if (v instanceof ArrayBuffer) return new Uint8Array(v);
  if (Array.isArray(v)) return Uint8Array.from(v as number[]);
  return null;
}

const webStorage = {
  put: (r: AutosaveRecord) => withStore<void>("readwrite", (s) => s.put(r)),
  get: async (key: string): Promise<AutosaveRecord | null> => {
    const raw = await withStore<Record<string, unknown> | undefined>("readonly", (s) => s.get(key));
    if (!raw) return null;
    const meta = metaOf(raw);
    const bytes = toBytes(raw.vembBytes);
    return meta && bytes ? { ...meta, vembBytes: bytes } : null;
  },
  remove: (key: string) => withStore<void>("readwrite", (s) => s.delete(key)),
  list: async (): Promise<AutosaveMeta[]> => {
    const all = await withStore<Record<string, unknown>[]>("readonly", (s) => s.getAll());
    return (all ?? []).map(metaOf).filter((m): m is AutosaveMeta => m !== null);
  },
};

const hostStorage = {
  put: async (r: AutosaveRecord) => {
    await invoke("autosave_put", {
      key: r.key,
      label: r.label,
      savedAt: r.savedAt,
      sourceMode: r.sourceMode,
      vembBytes: Array.from(r.vembBytes),
    });
  },
  get: async (key: string): Promise<AutosaveRecord | null> => {
    const bytes = toBytes(await invoke("autosave_get_bytes", { key }));
    if (!bytes) return null;
    const meta = (await hostStorage.list()).find((m) => m.key === key);
    return meta ? { ...meta, vembBytes: bytes } : null;
  },
  remove: async (key: string) => {
    await invoke("autosave_delete", { key });
  },
  list: async (): Promise<AutosaveMeta[]> => {
    const raw = await invoke<unknown>("autosave_list", {});
    return (Array.isArray(raw) ? raw : [])
      .map((r) => metaOf((r ?? {}) as Record<string, unknown>))
      .filter((m): m is AutosaveMeta => m !== null);
  },
};

const storage = () => (isDesktopHost() ? hostStorage : webStorage);

// ---------------------------------------------------------------------------------------------
// Web Locks: each open design holds one named by its key, so another tab's pruning spares it.

interface LockManagerLike {
  request(name: string, cb: () => Promise<void>): Promise<void>;
  query(): Promise<{ held?: { name?: string }[] }>;
}

function lockManager(): LockManagerLike | null {
  const nav = (globalThis as { navigator?: { locks?: LockManagerLike } }).navigator;
  return nav?.locks ?? null;
}

async function heldKeys(): Promise<Set<string>> {
  const locks = lockManager();
  if (!locks) return new Set();
  try {
    const { held = [] } = await locks.query();
    return new Set(
      held
        .map((l) => l.name ?? "")
        .filter((n) => n.startsWith(LOCK_PREFIX))
        .map((n) => n.slice(LOCK_PREFIX.length)),
    );
  } catch {
    return new Set();
  }
}

/** Holds the design's lock until the returned function is called. */
function holdDesignLock(key: string): () => void {
  const locks = lockManager();
  if (!locks) return () => {};
  let release: () => void = () => {};
  const held = new Promise<void>((resolve) => {
    release = resolve;
  });
  locks.request(LOCK_PREFIX + key, () => held).catch(() => undefined);
  return () => release();
}

/** Stores the record, then keeps only the newest saves, sparing designs open elsewhere. */
export async function putAutosave(record: AutosaveRecord): Promise<void> {
  const s = storage();
  await s.put(record);
  const all = (await s.list()).sort((a, b) => a.savedAt - b.savedAt);
  if (all.length <= KEEP_NEWEST) return;
  const held = await heldKeys();
  for (const old of all.slice(0, all.length - KEEP_NEWEST)) {
    if (old.key === record.key || held.has(old.key)) continue;
    await s.remove(old.key);
  }
}

export function getAutosave(key: string): Promise<AutosaveRecord | null> {
  return storage().get(key);
}
export const readAutosave = getAutosave;

export function deleteAutosave(key: string): Promise<void> {
  return storage().remove(key);
}

export function listAutosaves(): Promise<AutosaveMeta[]> {
  return storage().list();
}

// ---------------------------------------------------------------------------------------------
// When to save

export interface AutosaveTiming {
  dirty: boolean;
  lastActionAt: number | null;
  lastSaveAt: number | null;
}

export const AUTOSAVE_DEBOUNCE_MS = 2_000;
export const AUTOSAVE_HEARTBEAT_MS = 30_000;

/**
 * A dirty design is saved once edits pause for the debounce, and at least every heartbeat
 * while edits keep coming, so steady editing never goes unsaved for long.
 */
export function shouldAutosave(
  t: AutosaveTiming,
  now: number,
  { debounceMs = AUTOSAVE_DEBOUNCE_MS, heartbeatMs = AUTOSAVE_HEARTBEAT_MS } = {},
): boolean {
  if (!t.dirty) return false;
  if (t.lastSaveAt === null) return true;
  if (now - t.lastSaveAt >= heartbeatMs) return true;
  if (t.lastActionAt !== null && now - t.lastActionAt < debounceMs) return false;
  // Equal times still count: `dirty` survives a save only when an edit came after it began.
  return t.lastActionAt !== null && t.lastActionAt >= t.lastSaveAt;
}

// ---------------------------------------------------------------------------------------------
// Undo groups (one gesture spanning several store changes that may still be undone)

let openGroups = 0;
let keptSinceNotify = false;
const groupListeners = new Set<(allUndone: boolean) => void>();

export function openUndoGroup(): (result: { undone: boolean }) => void {
  openGroups++;
  let closed = false;
  return ({ undone }) => {
    if (closed) return;
    closed = true;
    openGroups--;
    if (!undone) keptSinceNotify = true;
    if (openGroups === 0) {
      const allUndone = !keptSinceNotify;
      keptSinceNotify = false;
      for (const l of [...groupListeners]) l(allUndone);
    }
  };
}

export function isUndoGroupOpen(): boolean {
  return openGroups > 0;
}

export function onUndoGroupsClosed(listener: (allUndone: boolean) => void): () => void {
  groupListeners.add(listener);
  return () => groupListeners.delete(listener);
}

// ---------------------------------------------------------------------------------------------
// Save-state record shown by the header

export interface LocalSaveStatus {
  lastSaveAt: number | null;
  inFlight: boolean;
  error: string | null;
}

export interface SaveState {
  local: LocalSaveStatus | null;
  cloud: unknown;
}

let saveState: SaveState = { local: null, cloud: null };
const saveStateListeners = new Set<(s: SaveState) => void>();

export function setSaveState(which: "local" | "cloud", value: unknown): void {
  if (saveState[which] === value) return;
  saveState = { ...saveState, [which]: value };
  for (const l of [...saveStateListeners]) l(saveState);
}

export function getSaveState(): SaveState {
  return saveState;
}

export function subscribeSaveState(listener: (s: SaveState) => void): () => void {
  saveStateListeners.add(listener);
  return () => saveStateListeners.delete(listener);
}

// ---------------------------------------------------------------------------------------------
// The autosaver

export interface AutosaverOptions {
  key?: string;
  label?: string;
  now?: () => number;
  onStatusChange?: (status: LocalSaveStatus) => void;
  /** Where records go; the platform's storage unless given. */
  put?: (record: AutosaveRecord) => Promise<void>;
}

export interface Autosaver {
  disable(): void;
  flush(options?: { force?: boolean }): Promise<void>;
  awaitIdle(): Promise<void>;
}

export const AUTOSAVE_TICK_MS = Math.min(500, AUTOSAVE_DEBOUNCE_MS / 4);

export function createAutosaver(store: DocumentStore, options: AutosaverOptions = {}): Autosaver {
  if (!options.put && !canAutosave())
    return { disable: () => {}, flush: async () => {}, awaitIdle: async () => {} };
  const key = options.key ?? autosaveKeyFor(store.getSnapshot().designUuid);
  const label = options.label ?? "Untitled";
  const now = options.now ?? (() => Date.now());
  const put = options.put ?? putAutosave;

  let dirty = false;
  let lastActionAt: number | null = null;
  let lastSaveAt: number | null = null;
  let inFlight: Promise<void> | null = null;
  let disabled = false;
  let changedInGroup = false;
  // Counts edits, so a save clears `dirty` only when nothing changed while it ran.
  let editSeq = 0;

  const markEdit = () => {
    dirty = true;
    lastActionAt = now();
    editSeq++;
  };
  const report = (error: string | null) => {
    const status: LocalSaveStatus = { lastSaveAt, inFlight: inFlight !== null, error };
    options.onStatusChange?.(status);
    setSaveState("local", status);
  };

  const unsubscribe = store.subscribe(() => {
    if (isUndoGroupOpen()) changedInGroup = true;
    else markEdit();
  });
  const unlistenGroups = onUndoGroupsClosed((allUndone) => {
    if (changedInGroup && !allUndone) markEdit();
    changedInGroup = false;
  });
  const releaseLock = holdDesignLock(key);

  const save = async () => {
    const seqAtStart = editSeq;
    const startedAt = now();
    try {
      const bytes = await writeStoreProject(store, { offMainThread: true });
      await put({
        key,
        label,
        savedAt: startedAt,
        vembBytes: bytes,
        byteLength: bytes.byteLength,
        sourceMode: "untitled",
      });
      if (editSeq === seqAtStart) dirty = false;
      lastSaveAt = startedAt;
      inFlight = null;
      report(null);
    } catch (err) {
      inFlight = null;
      report(err instanceof Error ? err.message : String(err));
    }
  };

  const flush = async ({ force = false }: { force?: boolean } = {}) => {
    if (force && inFlight) await inFlight;
    if (disabled || inFlight) return;
    if (!dirty && !force) return;
    if (isUndoGroupOpen() && !force) return;
    inFlight = save();
    report(null);
    await inFlight;
  };

  const timer = setInterval(() => {
    if (disabled || inFlight || isUndoGroupOpen()) return;
    if (shouldAutosave({ dirty, lastActionAt, lastSaveAt }, now())) void flush();
  }, AUTOSAVE_TICK_MS);

  return {
    disable: () => {
      disabled = true;
      clearInterval(timer);
      unsubscribe();
      unlistenGroups();
      releaseLock();
    },
    flush,
    awaitIdle: async () => {
      while (inFlight) await inFlight;
    },
  };
}

// ---------------------------------------------------------------------------------------------
// Exit marker

export const EXIT_MARKER_KEY = "fennorbeck_autosave_exit_marker_v1";

export function installExitHandlers(handlers: {
  getDirtyMarker: () => { key: string; dirtyAt: number } | null | undefined;
  flush: () => unknown;
}): () => void {
  if (typeof window === "undefined" || typeof document === "undefined") return () => {};
  const onUnload = () => {
    const marker = handlers.getDirtyMarker();
    if (!marker) return;
    try {
      window.localStorage.setItem(EXIT_MARKER_KEY, JSON.stringify(marker));
    } catch {
      // Storage may be full or denied; the marker is a courtesy.
    }
  };
  const onVisibility = () => {
    if (document.visibilityState === "hidden") void handlers.flush();
  };
  window.addEventListener("beforeunload", onUnload);
  document.addEventListener("visibilitychange", onVisibility);
  return () => {
    window.removeEventListener("beforeunload", onUnload);
    document.removeEventListener("visibilitychange", onVisibility);
  };
}
export const installExitMarker = installExitHandlers;

// ---------------------------------------------------------------------------------------------
// Design health

const STITCH_AMBER = 100_000;
const STITCH_RED = 500_000;
const LOG_AMBER = 5_000;
const LOG_RED = 10_000;

export type HealthLevel = "ok" | "amber" | "red";

const stitchCounts = new WeakMap<object, number>();

function countStitches(v: StitchVertices | undefined): number {
  if (!v || v.length === 0) return 0;
  const cached = stitchCounts.get(v);
  if (cached !== undefined) return cached;
  let n = 0;
  for (let i = 2; i < v.length; i += 3) if (v[i] === VertexType.Stitch) n++;
  stitchCounts.set(v, n);
  return n;
}

export function visibleStitchTotal(state: DesignState, hidden?: ReadonlySet<string>): number {
  let total = 0;
  for (const b of state.blocks) if (!hidden?.has(b.id)) total += countStitches(b.vertices);
  for (const v of state.vectorObjects)
    if (!hidden?.has(v.id)) total += countStitches(v.stitchVertices);
  return total;
}

const level = (value: number, amber: number, red: number): HealthLevel =>
  value >= red ? "red" : value >= amber ? "amber" : "ok";
const RANK: Record<HealthLevel, number> = { ok: 0, amber: 1, red: 2 };

export function documentHealth(state: DesignState, actionLogLength: number) {
  const totalStitches = visibleStitchTotal(state);
  const stitches = level(totalStitches, STITCH_AMBER, STITCH_RED);
  const actionLog = level(actionLogLength, LOG_AMBER, LOG_RED);
  return {
    summary: {
      totalStitches,
      vectorCount: state.vectorObjects.length,
      blockCount: state.blocks.length,
      refImageCount: state.refImages.length,
      folderCount: Object.keys(state.sceneTree.folders).length,
      paletteCount: state.palette.length,
      actionLogLength,
    },
    status: {
      stitches,
      actionLog,
      overall: RANK[stitches] >= RANK[actionLog] ? stitches : actionLog,
    },
  };
}

export const PREVIEW_REFRESH_MS = 120_000;

export function previewRefreshDue(
  p: { stale: boolean; renderedAt: number | null; inFlight: boolean },
  now: number,
  force = false,
): boolean {
  if (!p.stale || p.inFlight) return false;
  if (force || p.renderedAt === null) return true;
  return now - p.renderedAt >= PREVIEW_REFRESH_MS;
}
