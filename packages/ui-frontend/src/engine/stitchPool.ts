// The page's pool of stitch workers. Workers start lazily, take one request at a time, and
// keep requests about the same input on the worker that has already seen it (affinity), so
// the engine's caches inside that worker pay off. Every failure rejects only the request it
// concerns; a worker whose engine trapped or timed out is retired and replaced on demand.
import { decodeTatamiBlendRuns, type BlendRun } from "../stitch-settings/gradient";
import {
  resultKindOf,
  type StitchRequestTemplate,
  type StitchWorkerResponse,
  type StitchWorkerResult,
} from "./protocol";

export type { StitchRequestTemplate, StitchWorkerResult } from "./protocol";

export const REQUEST_TIME_LIMIT_MS = 30_000;
export const FIRST_START_TIME_LIMIT_MS = 120_000;
export const LATER_START_TIME_LIMIT_MS = 30_000;
export const MAX_AFFINITY_KEYS = 4096;
export const MAX_POOL_SIZE = 4;

export class StitchWorkerUnavailable extends Error {
  constructor(reason: string) {
    super(`stitch worker unavailable: ${reason}`);
    this.name = "StitchWorkerUnavailable";
  }
}

export class StitchWorkerTimeout extends Error {
  constructor() {
    super("stitch generation timed out — the design may be too large");
    this.name = "StitchWorkerTimeout";
  }
}

export class StitchWorkerInitTimeout extends Error {
  constructor() {
    super("stitch worker initialization timed out");
    this.name = "StitchWorkerInitTimeout";
  }
}

/** The part of a DOM `Worker` the pool uses; tests pass fakes. */
export interface StitchWorkerLike {
  postMessage(message: unknown, transfer?: Transferable[]): void;
  terminate(): void;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: { message?: string }) => void) | null;
}

export type StitchWorkerConstructor = new (
  url: string | URL,
  options?: { type?: "module" | "classic"; name?: string },
) => StitchWorkerLike;

export interface StitchPoolClock {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface StitchPoolOptions {
  /** The worker constructor; null when the page has none. Defaults to the global `Worker`. */
  Worker?: StitchWorkerConstructor | null;
  /** Processor count; defaults to `navigator.hardwareConcurrency`. */
  processorCount?: number;
  clock?: StitchPoolClock;
  /** Address of the worker script; defaults to the bundled stitch worker. */
  workerUrl?: string;
}

interface PooledStitchWorker {
  worker: StitchWorkerLike;
  ready: Promise<void>;
  readyResolved: boolean;
  /** Reported ready: requests go out without waiting. */
  running: boolean;
  currentId: number | null;
  timer: unknown;
  initTimer: unknown;
  settleReady: (err?: Error) => void;
}

interface QueuedStitchRequest {
  id: number;
  template: StitchRequestTemplate;
  resolve: (result: StitchWorkerResult) => void;
  reject: (err: Error) => void;
  prefer?: string;
  keeps?: string[];
}

interface Pending {
  resolve: (result: StitchWorkerResult) => void;
  reject: (err: Error) => void;
}

const realClock: StitchPoolClock = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
};

let options: StitchPoolOptions = {};
let workers: PooledStitchWorker[] = [];
let queue: QueuedStitchRequest[] = [];
let pending = new Map<number, Pending>();
let affinity = new Map<string, PooledStitchWorker>();
let nextId = 1;
let everReady = false;
let minCellPromise: Promise<number> | null = null;

/** Pool size for a processor count: max(1, min(4, n − 1)); unknown or non-positive counts as 4. */
export function stitchPoolSize(processors: number | undefined | null): number {
  const n =
    typeof processors === "number" && Number.isFinite(processors) && processors > 0
      ? Math.floor(processors)
      : 4;
  return Math.max(1, Math.min(MAX_POOL_SIZE, n - 1));
}

function poolSize(): number {
  const n =
    options.processorCount ??
    (typeof navigator !== "undefined" ? navigator.hardwareConcurrency : undefined);
  return stitchPoolSize(n);
}

function clock(): StitchPoolClock {
  return options.clock ?? realClock;
}

/**
 * Replaces the pool's environment (tests inject a fake `Worker` and clock). Running workers
 * are terminated and waiting requests rejected, so nothing from the old setup lingers.
 */
export function configureStitchPool(next: StitchPoolOptions = {}): void {
  shutdownStitchPool();
  options = { ...next };
}

/** Terminates every worker and rejects every queued or running request. */
export function shutdownStitchPool(): void {
  const err = new StitchWorkerUnavailable("the pool was shut down");
  for (const w of workers) {
    clock().clearTimeout(w.timer);
    clock().clearTimeout(w.initTimer);
    w.worker.onmessage = null;
    w.worker.onerror = null;
    w.worker.terminate();
  }
  const waiting = [...pending.values(), ...queue];
  workers = [];
  queue = [];
  pending = new Map();
  affinity = new Map();
  everReady = false;
  minCellPromise = null;
  for (const p of waiting) p.reject(err);
}

/** Workers currently pooled (for diagnostics and tests). */
export function stitchPoolWorkerCount(): number {
  return workers.length;
}

// ---- affinity ----

const FNV_OFFSET = 2166136261;
const FNV_PRIME = 16777619;

function fnv1a(values: ArrayLike<unknown>): number {
  let h = FNV_OFFSET;
  for (let i = 0; i < values.length; i++) {
    const text = `${String(values[i])},`;
    for (let k = 0; k < text.length; k++) {
      h ^= text.charCodeAt(k);
      h = Math.imul(h, FNV_PRIME) >>> 0;
    }
  }
  return h >>> 0;
}

/** One key for a set of arrays: each array's FNV-1a hash in hex, sorted and joined by "-". */
export function stitchAffinityKey(arrays: readonly ArrayLike<unknown>[]): string {
  return arrays
    .map((a) => fnv1a(a).toString(16))
    .sort()
    .join("-");
}

function bindKey(key: string, w: PooledStitchWorker): void {
  affinity.delete(key);
  affinity.set(key, w);
  while (affinity.size > MAX_AFFINITY_KEYS) {
    const oldest = affinity.keys().next().value as string;
    affinity.delete(oldest);
  }
}

// ---- workers ----

function isHttp(url: URL): boolean {
  return url.protocol === "http:" || url.protocol === "https:";
}

/**
 * The bundled stitch worker's address. Vite bundles a worker only where it reads
 * `new Worker(new URL(...), ...)`, so that form is written out and the constructor merely
 * records the address it is given; outside Vite (Node tools) this is the source file's URL.
 */
function bundledWorkerScriptUrl(): string {
  let address = "";
  const Worker = function (url: URL | string) {
    address = String(url);
  } as unknown as new (url: URL, options: { type: "module" }) => unknown;
  new Worker(new URL("./stitchWorker.ts", import.meta.url), { type: "module" });
  return address;
}

/** The page's declared base (a `<base>` element), else the page itself. */
function baseHref(pageHref: string): string {
  const doc = (globalThis as { document?: Document }).document;
  if (doc?.querySelector?.("base[href]")) return doc.baseURI;
  // Without a declared base, the build's own base ("/" for the app) is resolved against the page.
  const buildBase = import.meta.env?.BASE_URL;
  return buildBase ? new URL(buildBase, pageHref).href : pageHref;
}

function constructWorker(): StitchWorkerLike {
  const Ctor =
    options.Worker !== undefined
      ? options.Worker
      : ((globalThis as { Worker?: StitchWorkerConstructor }).Worker ?? null);
  if (!Ctor) throw new StitchWorkerUnavailable("Worker constructor is not available");
  // The document's base, so that nested routes ("/design/new") still find the engine beside the app.
  const pageHref =
    typeof document !== "undefined"
      ? document.baseURI
      : typeof location !== "undefined"
        ? location.href
        : undefined;
  let url = options.workerUrl ?? bundledWorkerScriptUrl();
  if (pageHref !== undefined) {
    const script = new URL(url, pageHref);
    // The worker learns the engine's address from its own URL, resolved against the page.
    if (!script.searchParams.has("engine"))
      // Against the declared base: an app route such as /design/new is no folder.
      script.searchParams.set("engine", new URL("engine/fennorbeck-engine.mjs", baseHref(pageHref)).href);
    url = script.href;
    const page = new URL(pageHref);
    // Browsers refuse a worker script of another origin, but a module may import one.
    if (isHttp(page) && isHttp(script) && page.origin !== script.origin) {
      const source = `import ${JSON.stringify(script.href)};`;
      url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
    }
  }
  try {
    return new Ctor(url, { type: "module", name: "stitch-worker" });
  } catch (err) {
    throw new StitchWorkerUnavailable(err instanceof Error ? err.message : String(err));
  }
}

function startWorker(): PooledStitchWorker {
  const worker = constructWorker();
  let settle!: (err?: Error) => void;
  const ready = new Promise<void>((resolve, reject) => {
    settle = (err) => (err ? reject(err) : resolve());
  });
  // A rejected start is seen by whoever dispatches to the worker; never unhandled.
  ready.catch(() => {});
  const w: PooledStitchWorker = {
    worker,
    ready,
    readyResolved: false,
    running: false,
    currentId: null,
    timer: undefined,
    initTimer: undefined,
    settleReady: (err) => {
      if (w.readyResolved) return;
      w.readyResolved = true;
      clock().clearTimeout(w.initTimer);
      settle(err);
    },
  };
  worker.onmessage = (event) => onWorkerMessage(w, event.data as StitchWorkerResponse);
  worker.onerror = (event) => {
    const message = (event as { message?: string }).message || "worker error";
    const err = new StitchWorkerUnavailable(message);
    w.settleReady(err);
    failWorker(w, err);
  };
  workers.push(w);
  const limit = everReady ? LATER_START_TIME_LIMIT_MS : FIRST_START_TIME_LIMIT_MS;
  w.initTimer = clock().setTimeout(() => {
    if (!workers.includes(w) || w.readyResolved) return;
    const err = new StitchWorkerInitTimeout();
    w.settleReady(err);
    failWorker(w, err);
  }, limit);
  return w;
}

function retire(w: PooledStitchWorker): void {
  const i = workers.indexOf(w);
  if (i >= 0) workers.splice(i, 1);
  clock().clearTimeout(w.timer);
  clock().clearTimeout(w.initTimer);
  for (const [key, bound] of [...affinity]) if (bound === w) affinity.delete(key);
  w.worker.onmessage = null;
  w.worker.onerror = null;
  w.worker.terminate();
}

function failWorker(w: PooledStitchWorker, error: unknown): void {
  if (!workers.includes(w)) return;
  const err = error instanceof Error ? error : new Error(String(error));
  const id = w.currentId;
  retire(w);
  if (id !== null) settle(id, (p) => p.reject(err));
  pump();
}

function settle(id: number, how: (p: Pending) => void): void {
  const p = pending.get(id);
  if (!p) return;
  pending.delete(id);
  how(p);
}

const REPLY_TYPES = new Set([
  "result",
  "offsetRails",
  "shapeSatinColumnsResult",
  "pixelBlocks",
  "satinGridMinCellMm",
  "syncedBlocks",
  "encodedBytes",
  "snapshot",
  "densityAnalysis",
  "decodedPicture",
  "svgImportResult",
  "pdfPageCount",
  "letteringResult",
  "letteringFaceIndexResult",
  "letteringDigitizeGlyphResult",
  "booleanOpResult",
  "booleanOpManyResult",
  "simplifyEvenOddResult",
  "sliceShapeResult",
  "growIntoResult",
  "photostitchPlan",
  "photostitchBlocks",
  "traceImageSvg",
  "redworkPaths",
  "traceMask",
  "stitchTypes",
]);

function onWorkerMessage(w: PooledStitchWorker, msg: StitchWorkerResponse): void {
  if (!msg || typeof msg !== "object") return;
  if (msg.type === "ready") {
    if (!w.readyResolved) {
      everReady = true;
      w.running = true;
      w.settleReady();
    }
    return;
  }
  if (msg.type === "initFailed") {
    const err = new StitchWorkerUnavailable(String(msg.message ?? "engine failed to load"));
    w.settleReady(err);
    failWorker(w, err);
    return;
  }
  const id = typeof msg.id === "number" ? msg.id : null;
  if (id === null) return;
  settle(id, (p) => {
    if (msg.type === "error") p.reject(new Error(String(msg.message ?? "stitch worker error")));
    else if (!REPLY_TYPES.has(msg.type)) p.reject(new Error(String(msg.message ?? msg.type)));
    else {
      const { type, id: _id, ...payload } = msg;
      p.resolve({ kind: resultKindOf(type), ...payload });
    }
  });
  if (!workers.includes(w)) return;
  if (msg.type === "error" && msg.trapped === true) {
    // The engine inside this worker can no longer be trusted.
    if (w.currentId === id) clock().clearTimeout(w.timer);
    retire(w);
    pump();
    return;
  }
  if (w.currentId === id) {
    clock().clearTimeout(w.timer);
    w.currentId = null;
    pump();
  }
}

// ---- queue ----

function pump(): void {
  // Workers bound to some queued request's preference: worked out once per pass, and only when
  // an idle worker is to be chosen (a stale set only errs towards leaving a worker to its
  // request, and the fallback below still takes it).
  let preferredByQueue: Set<PooledStitchWorker> | null = null;
  let i = 0;
  while (i < queue.length) {
    // Nothing can be sent while every worker is busy and no more may start.
    if (workers.length >= poolSize() && !workers.some((x) => x.currentId === null)) return;
    const req = queue[i];
    let w: PooledStitchWorker | undefined;
    const preferred = req.prefer !== undefined ? affinity.get(req.prefer) : undefined;
    if (preferred && workers.includes(preferred)) {
      if (preferred.currentId !== null) {
        i++;
        continue;
      }
      w = preferred;
    } else {
      if (!preferredByQueue) {
        preferredByQueue = new Set();
        for (const q of queue) {
          const b = q.prefer !== undefined ? affinity.get(q.prefer) : undefined;
          if (b) preferredByQueue.add(b);
        }
      }
      const taken = preferredByQueue;
      w = workers.find((x) => x.currentId === null && !taken.has(x));
      if (!w && workers.length < poolSize()) {
        try {
          w = startWorker();
        } catch (err) {
          if (workers.length === 0) {
            const waiting = queue;
            queue = [];
            const e = err instanceof Error ? err : new Error(String(err));
            for (const q of waiting) q.reject(e);
          }
          return;
        }
      }
      if (!w) w = workers.find((x) => x.currentId === null);
      if (!w) return;
    }
    queue.splice(i, 1);
    w.currentId = req.id;
    for (const key of req.keeps ?? []) bindKey(key, w);
    dispatch(w, req);
  }
}

function dispatch(w: PooledStitchWorker, req: QueuedStitchRequest): void {
  pending.set(req.id, { resolve: req.resolve, reject: req.reject });
  // A worker already running gets the request at once, before the page goes on with the
  // answer that freed it, so the worker never idles while the page digests a result.
  if (w.running) post(w, req);
  else
    w.ready.then(
      () => post(w, req),
      // The failed start has already rejected this request.
      () => {},
    );
}

function post(w: PooledStitchWorker, req: QueuedStitchRequest): void {
  if (w.currentId !== req.id || !workers.includes(w)) return;
  w.timer = clock().setTimeout(() => {
    if (w.currentId !== req.id || !workers.includes(w)) return;
    retire(w);
    settle(req.id, (p) => p.reject(new StitchWorkerTimeout()));
    pump();
  }, REQUEST_TIME_LIMIT_MS);
  try {
    w.worker.postMessage({ ...req.template, id: req.id }, transferList(req.template));
  } catch (err) {
    clock().clearTimeout(w.timer);
    w.currentId = null;
    settle(req.id, (p) => p.reject(err instanceof Error ? err : new Error(String(err))));
    pump();
  }
}

function isView(v: unknown): v is ArrayBufferView {
  return ArrayBuffer.isView(v);
}

const TRANSFERRED: Record<string, readonly string[]> = {
  runningStitch: ["points"],
  tatamiFill: ["exterior", "holesFlat", "holeLengths"],
  fillStitch: ["exterior", "holesFlat", "holeLengths"],
  satin: ["railA", "railB"],
  offsetPolylineWithCorners: ["polyline"],
  offsetBezierPathWithCorners: ["anchors", "handlesOut", "handlesIn"],
  satinFromCenterline: ["anchors", "handlesOut", "handlesIn"],
  shapeSatinColumns: ["anchors", "handlesOut", "handlesIn", "entry", "exit"],
};

// Requests whose `blocks` carry vertex buffers of their own (the platform copies them).
const BLOCK_REQUESTS: ReadonlySet<string> = new Set([
  "syncAllVertices",
  "encodePattern",
  "encodeColorSidecar",
  "analyzeDensity",
  "encodeSnapshot",
]);

function pushBuffer(out: Set<ArrayBuffer>, v: unknown): void {
  if (!isView(v) || v.byteLength === 0) return;
  if (v.buffer instanceof ArrayBuffer) out.add(v.buffer);
}

/**
 * The buffers a request hands over to the worker: each non-empty one, once. Block vertices
 * are handed over only when the view spans its whole buffer, so that a view into a larger
 * shared buffer never detaches data it does not own.
 */
export function transferList(template: StitchRequestTemplate): Transferable[] {
  const out = new Set<ArrayBuffer>();
  for (const f of TRANSFERRED[template.type] ?? []) pushBuffer(out, template[f]);
  if (BLOCK_REQUESTS.has(template.type) && Array.isArray(template.blocks)) {
    for (const b of template.blocks as unknown[]) {
      const v = b !== null && typeof b === "object" ? (b as { vertices?: unknown }).vertices : null;
      if (isView(v) && v.byteOffset === 0 && v.byteLength === v.buffer.byteLength) {
        pushBuffer(out, v);
      }
    }
  }
  return [...out];
}

/** Queues a request (the next id is given to it) and runs the pump. */
export function enqueueStitchRequest(
  template: StitchRequestTemplate,
  affinityOptions: { prefer?: string; keeps?: string[] } = {},
): Promise<StitchWorkerResult> {
  return new Promise<StitchWorkerResult>((resolve, reject) => {
    const id = nextId++;
    queue.push({ id, template, resolve, reject, ...affinityOptions });
    pump();
  });
}

async function expect<T>(
  template: StitchRequestTemplate,
  kind: string,
  pick: (r: StitchWorkerResult) => T,
  affinityOptions?: { prefer?: string; keeps?: string[] },
): Promise<T> {
  const r = await enqueueStitchRequest(template, affinityOptions);
  if (r.kind !== kind) throw new Error(`unexpected response kind: ${r.kind}`);
  return pick(r);
}

// ---- request functions ----

type PlainRecord = Record<string, unknown>;
/** An engine record (compound paths, blocks, options): the engine's wire form. */
export type EngineRecord = PlainRecord | unknown[];

const vertices = (r: StitchWorkerResult) => r.vertices as Float64Array;
const field =
  <T>(name: string) =>
  (r: StitchWorkerResult) =>
    r[name] as T;

export function requestRunningStitch(points: Float64Array, config: EngineRecord) {
  return expect({ type: "runningStitch", points, config }, "vertices", vertices);
}

export function requestTatamiFill(
  exterior: Float64Array,
  holesFlat: Float64Array,
  holeLengths: Uint32Array,
  config: EngineRecord,
) {
  return expect(
    { type: "tatamiFill", exterior, holesFlat, holeLengths, config },
    "vertices",
    vertices,
  );
}

/** A colour-blend fill: the engine's flat answer decoded into vertices and colour runs. */
export async function requestTatamiBlend(
  exterior: Float64Array,
  holesFlat: Float64Array,
  holeLengths: Uint32Array,
  config: EngineRecord,
): Promise<{ vertices: number[]; runs: BlendRun[] }> {
  const flat = await expect(
    { type: "tatamiFill", exterior, holesFlat, holeLengths, config, blend: true },
    "vertices",
    vertices,
  );
  const decoded = decodeTatamiBlendRuns(flat);
  if (flat.length > 0 && decoded.runs.length === 0 && flat[0] !== 0)
    throw new Error("colour blend: the engine's runs do not cover its stitches");
  return decoded;
}

export function requestFillStitch(
  exterior: Float64Array,
  holesFlat: Float64Array,
  holeLengths: Uint32Array,
  config: EngineRecord,
) {
  return expect(
    { type: "fillStitch", exterior, holesFlat, holeLengths, config },
    "vertices",
    vertices,
  );
}

export function requestSatin(railA: Float64Array, railB: Float64Array, config: EngineRecord) {
  return expect({ type: "satin", railA, railB, config }, "vertices", vertices);
}

export function requestSatinFromCenterline(
  anchors: Float64Array,
  handlesOut: Float64Array,
  handlesIn: Float64Array,
  halfWidthMm: number,
  cornerStyle: string,
  cornerMethod: string,
  config: EngineRecord,
) {
  return expect(
    {
      type: "satinFromCenterline",
      anchors,
      handlesOut,
      handlesIn,
      halfWidthMm,
      cornerStyle,
      cornerMethod,
      config,
    },
    "vertices",
    vertices,
  );
}

export function requestOffsetBezierPathWithCorners(
  anchors: Float64Array,
  handlesOut: Float64Array,
  handlesIn: Float64Array,
  halfWidthMm: number,
  closed: boolean,
  cornerStyle: string,
): Promise<{ a: Float64Array; b: Float64Array }> {
  return expect(
    {
      type: "offsetBezierPathWithCorners",
      anchors,
      handlesOut,
      handlesIn,
      halfWidthMm,
      closed,
      cornerStyle,
    },
    "offsetRails",
    (r) => ({ a: r.a as Float64Array, b: r.b as Float64Array }),
  );
}

function splitByLengths(
  flat: Float64Array,
  lengths: ArrayLike<number> | undefined,
): Float64Array[] {
  if (!lengths || lengths.length === 0) return [flat];
  const parts: Float64Array[] = [];
  let at = 0;
  for (let i = 0; i < lengths.length; i++) {
    const n = Math.max(0, Math.floor(lengths[i])) * 2;
    parts.push(flat.subarray(at, Math.min(flat.length, at + n)));
    at += n;
  }
  return parts;
}

export function requestShapeSatinColumns(
  anchors: Float64Array,
  handlesOut: Float64Array,
  handlesIn: Float64Array,
  entry: { x: number; y: number } | null,
  exit: { x: number; y: number } | null,
  overlap = 0,
  contourLengths?: Uint32Array,
  guides?: Float64Array,
  angleDeg: number | null = null,
): Promise<unknown> {
  // The key is taken before the arrays are handed over to the worker.
  const key = stitchAffinityKey(splitByLengths(anchors, contourLengths));
  return expect(
    {
      type: "shapeSatinColumns",
      anchors,
      handlesOut,
      handlesIn,
      contourLengths: contourLengths ?? new Uint32Array(0),
      entry: entry ? new Float64Array([entry.x, entry.y]) : new Float64Array(0),
      exit: exit ? new Float64Array([exit.x, exit.y]) : new Float64Array(0),
      overlap,
      guides: guides ?? new Float64Array(0),
      angleDeg: angleDeg ?? NaN,
    },
    "shapeSatinColumns",
    field("result"),
    { prefer: key, keeps: [key] },
  );
}

export function requestCrossStitchGrid(
  cells: Uint32Array | number[],
  cols: number,
  rows: number,
  paletteRgb: Uint8Array | number[],
  cellSizeMm: number,
) {
  return expect(
    { type: "crossStitchGrid", cells, cols, rows, paletteRgb, cellSizeMm },
    "pixelBlocks",
    field<unknown[]>("blocks"),
  );
}

export function requestSatinGrid(
  cells: Uint32Array | number[],
  cols: number,
  rows: number,
  paletteRgb: Uint8Array | number[],
  options: EngineRecord,
) {
  return expect(
    { type: "satinGrid", cells, cols, rows, paletteRgb, options },
    "pixelBlocks",
    field<unknown[]>("blocks"),
  );
}

/** Asked once per page; a failure is forgotten so that the next call asks again. */
export function requestSatinGridMinCellMm(): Promise<number> {
  if (!minCellPromise) {
    const p = expect({ type: "satinGridMinCellMm" }, "satinGridMinCellMm", field<number>("mm"));
    minCellPromise = p;
    p.catch(() => {
      if (minCellPromise === p) minCellPromise = null;
    });
  }
  return minCellPromise;
}

export function requestSyncAllVertices(
  blocks: unknown[],
  thresholdMm: number,
  spacingMm: number,
  connectionOverrides?: Record<string, unknown>,
) {
  return expect(
    { type: "syncAllVertices", blocks, thresholdMm, spacingMm, connectionOverrides },
    "syncedBlocks",
    field<unknown[]>("blocks"),
  );
}

export function requestEncodePattern(blocks: unknown[], format: string, options?: EngineRecord) {
  return expect(
    { type: "encodePattern", blocks, format, options },
    "encodedBytes",
    field<Uint8Array>("bytes"),
  );
}

export function requestEncodeColorSidecar(blocks: unknown[], ext: string) {
  return expect(
    { type: "encodeColorSidecar", blocks, ext },
    "encodedBytes",
    field<Uint8Array>("bytes"),
  );
}

export function requestEncodeSnapshot(blocks: unknown[]) {
  return expect({ type: "encodeSnapshot", blocks }, "snapshot", (r) => ({
    bytes: r.bytes as Uint8Array,
    engine: r.engine as string,
  }));
}

export function requestAnalyzeDensity(blocks: unknown[], options?: EngineRecord | null) {
  return expect({ type: "analyzeDensity", blocks, options }, "densityAnalysis", field("result"));
}

export function requestDecodePicture(bytes: Uint8Array) {
  return expect({ type: "decodePicture", bytes }, "decodedPicture", (r) => ({
    width: r.width as number,
    height: r.height as number,
    rgba: r.rgba as Uint8Array,
  }));
}

export function requestParseSvgBytes(bytes: Uint8Array, resolveOverlaps: boolean) {
  return expect(
    { type: "parseSvgBytes", bytes, resolveOverlaps },
    "svgImportResult",
    field("result"),
  );
}

export function requestParsePdfBytes(
  bytes: Uint8Array,
  pageIndex: number,
  resolveOverlaps: boolean,
) {
  return expect(
    { type: "parsePdfBytes", bytes, pageIndex, resolveOverlaps },
    "svgImportResult",
    field("result"),
  );
}

export function requestPdfPageCount(bytes: Uint8Array) {
  return expect({ type: "pdfPageCount", bytes }, "pdfPageCount", field<number>("count"));
}

export function requestLetteringLayout(
  fontBytes: Uint8Array,
  faceIndex: number,
  text: string,
  fontSizeMm: number,
  letterSpacingMm: number,
  lineHeightMm: number | null,
  align: string,
) {
  return expect(
    {
      type: "letteringLayout",
      fontBytes,
      faceIndex,
      text,
      fontSizeMm,
      letterSpacingMm,
      lineHeightMm,
      align,
    },
    "letteringResult",
    field("result"),
  );
}

export function requestLetteringFaceIndex(fontBytes: Uint8Array, faceIndex: number) {
  return expect(
    { type: "letteringFaceIndex", fontBytes, faceIndex },
    "letteringFaceIndexResult",
    field<string>("json"),
  );
}

export function requestLetteringDigitizeGlyph(
  fontBytes: Uint8Array,
  faceIndex: number,
  gid: number,
  method: string,
  minCoverage: number,
) {
  return expect(
    { type: "letteringDigitizeGlyph", fontBytes, faceIndex, gid, method, minCoverage },
    "letteringDigitizeGlyphResult",
    field<string>("json"),
  );
}

export function requestBooleanOp(shapeA: EngineRecord, shapeB: EngineRecord, operation: string) {
  return expect(
    { type: "booleanOp", shapeA, shapeB, operation },
    "booleanOpResult",
    field("result"),
  );
}

export function requestBooleanOpMany(shapes: EngineRecord[], operation: string, weldMm: number) {
  return expect(
    { type: "booleanOpMany", shapes, operation, weldMm },
    "booleanOpManyResult",
    field<unknown[]>("result"),
  );
}

export function requestSimplifyEvenOdd(shape: EngineRecord) {
  return expect(
    { type: "simplifyEvenOdd", shape },
    "simplifyEvenOddResult",
    field<unknown[]>("result"),
  );
}

export function requestSliceShape(shape: EngineRecord, cutLine: EngineRecord) {
  return expect(
    { type: "sliceShape", shape, cutLine },
    "sliceShapeResult",
    field<unknown[]>("result"),
  );
}

export function requestSliceShapeByPaths(
  shape: EngineRecord,
  cuts: EngineRecord[],
  joinMm: number,
) {
  return expect(
    { type: "sliceShapeByPaths", shape, cuts, joinMm },
    "sliceShapeResult",
    field<unknown[]>("result"),
  );
}

export function requestGrowInto(
  shape: EngineRecord,
  into: EngineRecord,
  mm: number,
  minWidthMm: number,
  weldMm: number,
) {
  return expect(
    { type: "growInto", shape, into, mm, minWidthMm, weldMm },
    "growIntoResult",
    field<unknown[]>("result"),
  );
}

export function requestPhotostitchPlan(
  rgb: Uint8Array,
  width: number,
  height: number,
  paramsJson: string,
) {
  return expect(
    { type: "autodigitizePhotostitchPlan", rgb, width, height, paramsJson },
    "photostitchPlan",
    (r) => ({ planJson: r.planJson as string, blocks: r.blocks as unknown[] }),
  );
}

export function requestPhotostitchReconnect(planJson: string, reconnectJson: string) {
  return expect(
    { type: "autodigitizePhotostitchReconnect", planJson, reconnectJson },
    "photostitchBlocks",
    field<unknown[]>("blocks"),
  );
}

export function requestTraceImageToSvg(
  rgba: Uint8Array,
  width: number,
  height: number,
  paramsJson: string,
) {
  return expect(
    { type: "autodigitizeTraceImageToSvg", rgba, width, height, paramsJson },
    "traceImageSvg",
    field<string>("svg"),
  );
}

export function requestRedworkPaths(input: unknown, paramsJson: string) {
  return expect(
    { type: "autodigitizeRedworkPaths", input, paramsJson },
    "redworkPaths",
    field("result"),
  );
}

export function requestTraceMask(
  mask: Uint8Array,
  width: number,
  height: number,
  paramsJson: string,
) {
  return expect(
    { type: "autodigitizeTraceMask", mask, width, height, paramsJson },
    "traceMask",
    field<unknown[]>("regions"),
  );
}

/** The arrays of a region that identify it for affinity, in key order. */
function regionArrays(region: unknown): ArrayLike<unknown>[] {
  if (!region || typeof region !== "object") return [[String(region)]];
  const arrays: ArrayLike<unknown>[] = [];
  for (const value of Object.values(region as PlainRecord))
    if (Array.isArray(value) || ArrayBuffer.isView(value)) arrays.push(value as ArrayLike<unknown>);
  return arrays.length > 0 ? arrays : [[JSON.stringify(region)]];
}

/** One request per region, each kept on the worker that saw the same region before. */
export async function requestStitchTypes(
  regions: unknown[],
  paramsJson: string,
): Promise<unknown[]> {
  return Promise.all(
    regions.map(async (region) => {
      const key = stitchAffinityKey(regionArrays(region));
      const decisions = await expect(
        { type: "autodigitizeStitchTypes", regionsJson: JSON.stringify([region]), paramsJson },
        "stitchTypes",
        field<unknown>("decisions"),
        { prefer: key, keeps: [key] },
      );
      const list = Array.isArray(decisions) ? decisions : [];
      if (!Array.isArray(decisions) || list.length !== 1)
        throw new Error(`stitch types: asked about one region, got ${list.length} answers`);
      return list[0];
    }),
  );
}
