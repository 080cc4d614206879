// The stitch worker: owns one engine module instance and answers each request from its own
// fields, once, with the request's id. It keeps no state besides the loaded module.
import type { StitchWorkerResponse } from "./protocol";

/** The engine's public exports, by name (see docs/engine.md). */
export type StitchEngine = Record<string, unknown>;

export type PostResponse = (response: StitchWorkerResponse) => void;

let enginePromise: Promise<StitchEngine> | null = null;

function sameOrigin(url: string, origin: string): boolean {
  try {
    return new URL(url).origin === origin;
  } catch {
    return false;
  }
}

/**
 * The engine wrapper's address: the `engine` query of this script, else beside the worker's
 * page. Code is only ever imported from the worker's own origin.
 */
export function defaultEngineUrl(): string {
  const base = (globalThis as { location?: { href: string } }).location?.href ?? import.meta.url;
  const origin = new URL(base).origin;
  const given = new URL(import.meta.url).searchParams.get("engine");
  if (given && sameOrigin(given, origin)) return given;
  // An in-memory worker has no folder of its own; the page's origin root stands in for it.
  const folder = base.startsWith("blob:") ? `${origin}/` : base;
  return new URL("engine/fennorbeck-engine.mjs", folder).href;
}

/** Loads the engine once per worker; a failed load stays failed for the worker's life. */
export function loadStitchEngine(url: string = defaultEngineUrl()): Promise<StitchEngine> {
  if (!enginePromise) {
    enginePromise = (async () => {
      const wrapper = (await import(/* @vite-ignore */ url)) as {
        createEngine: (options?: Record<string, unknown>) => Promise<StitchEngine>;
      };
      return wrapper.createEngine();
    })();
  }
  return enginePromise;
}

/** Bean repeats the engine accepts: 0 or 2..255 (floored); anything unusable is 0. */
export function clampBeanRepeats(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return 0;
  const n = Math.floor(value);
  if (n < 2) return 0;
  return Math.min(255, n);
}

class ExportMissing extends Error {}

function call(engine: StitchEngine, name: string, ...args: unknown[]): unknown {
  const fn = engine[name];
  // Exports land area by area; a missing one answers plainly instead of failing obscurely.
  if (typeof fn !== "function") throw new ExportMissing(`not available yet: ${name}`);
  return (fn as (...a: unknown[]) => unknown)(...args);
}

function record(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === "object" ? (value as Record<string, unknown>) : {};
}

type Handler = (e: StitchEngine, r: Record<string, unknown>) => Record<string, unknown>;

const result = (vertices: unknown) => ({ type: "result", vertices });

// Request type → the export called and the reply built, in the protocol's table order.
const HANDLERS: Record<string, Handler> = {
  runningStitch: (e, r) => {
    const config = {
      ...record(r.config),
      beanRepeats: clampBeanRepeats(record(r.config).beanRepeats),
    };
    return result(call(e, "generate_running_stitch", r.points, config));
  },
  tatamiFill: (e, r) =>
    result(
      call(
        e,
        r.blend ? "generate_tatami_blend" : "generate_tatami_fill",
        r.exterior,
        r.holesFlat,
        r.holeLengths,
        r.config,
      ),
    ),
  fillStitch: (e, r) =>
    result(call(e, "generate_fill_stitch", r.exterior, r.holesFlat, r.holeLengths, r.config)),
  satin: (e, r) => result(call(e, "generate_satin", r.railA, r.railB, r.config)),
  crossStitchGrid: (e, r) => ({
    type: "pixelBlocks",
    blocks: call(e, "cross_stitch_from_grid", r.cells, r.cols, r.rows, r.paletteRgb, r.cellSizeMm),
  }),
  satinGrid: (e, r) => ({
    type: "pixelBlocks",
    blocks: call(e, "satin_grid", r.cells, r.cols, r.rows, r.paletteRgb, r.options),
  }),
  satinGridMinCellMm: (e) => ({
    type: "satinGridMinCellMm",
    mm: call(e, "satin_grid_min_cell_mm"),
  }),
  syncAllVertices: (e, r) => ({
    type: "syncedBlocks",
    blocks: call(
      e,
      "sync_all_vertices",
      r.blocks,
      r.thresholdMm,
      r.spacingMm,
      r.connectionOverrides,
    ),
  }),
  encodePattern: (e, r) => ({
    type: "encodedBytes",
    bytes: call(e, "encode_pattern", r.blocks, r.format, r.options),
  }),
  decodePicture: (e, r) => {
    const pic = record(call(e, "decode_picture", r.bytes));
    return { type: "decodedPicture", width: pic.width, height: pic.height, rgba: pic.rgba };
  },
  analyzeDensity: (e, r) => ({
    type: "densityAnalysis",
    result: call(e, "analyze_density", r.blocks, r.options),
  }),
  encodeColorSidecar: (e, r) => ({
    type: "encodedBytes",
    bytes: call(e, "encode_color_sidecar", r.blocks, r.ext),
  }),
  encodeSnapshot: (e, r) => {
    const bytes = call(e, "encode_snapshot", r.blocks);
    return { type: "snapshot", bytes, engine: call(e, "snapshot_engine_id") };
  },
  parseSvgBytes: (e, r) => ({
    type: "svgImportResult",
    result: call(e, "parse_svg_bytes", r.bytes, r.resolveOverlaps),
  }),
  parsePdfBytes: (e, r) => ({
    type: "svgImportResult",
    result: call(e, "parse_pdf_bytes", r.bytes, r.pageIndex, r.resolveOverlaps),
  }),
  pdfPageCount: (e, r) => ({ type: "pdfPageCount", count: call(e, "pdf_page_count", r.bytes) }),
  booleanOp: (e, r) => ({
    type: "booleanOpResult",
    result: call(e, "boolean_op", r.shapeA, r.shapeB, r.operation),
  }),
  booleanOpMany: (e, r) => ({
    type: "booleanOpManyResult",
    result: call(e, "boolean_op_many", r.shapes, r.operation, r.weldMm),
  }),
  simplifyEvenOdd: (e, r) => ({
    type: "simplifyEvenOddResult",
    result: call(e, "simplify_shape_even_odd", r.shape),
  }),
  sliceShape: (e, r) => ({
    type: "sliceShapeResult",
    result: call(e, "slice_shape_even_odd", r.shape, r.cutLine),
  }),
  sliceShapeByPaths: (e, r) => ({
    type: "sliceShapeResult",
    result: call(e, "slice_shape_by_paths_even_odd", r.shape, r.cuts, r.joinMm),
  }),
  growInto: (e, r) => ({
    type: "growIntoResult",
    result: call(e, "grow_shape_into", r.shape, r.into, r.mm, r.minWidthMm, r.weldMm),
  }),
  shapeSatinColumns: (e, r) => ({
    type: "shapeSatinColumnsResult",
    result: call(
      e,
      "shape_satin_columns",
      r.anchors,
      r.handlesOut,
      r.handlesIn,
      r.contourLengths,
      r.entry,
      r.exit,
      r.overlap,
      r.guides ?? new Float64Array(0),
      r.angleDeg ?? NaN,
    ),
  }),
  letteringLayout: (e, r) => ({
    type: "letteringResult",
    result: call(
      e,
      "lettering_layout",
      r.fontBytes,
      r.faceIndex,
      r.text,
      r.fontSizeMm,
      r.letterSpacingMm,
      r.lineHeightMm,
      r.align,
    ),
  }),
  letteringFaceIndex: (e, r) => ({
    type: "letteringFaceIndexResult",
    json: call(e, "lettering_face_index", r.fontBytes, r.faceIndex),
  }),
  letteringDigitizeGlyph: (e, r) => ({
    type: "letteringDigitizeGlyphResult",
    json: call(
      e,
      "lettering_digitize_glyph",
      r.fontBytes,
      r.faceIndex,
      r.gid,
      r.method,
      r.minCoverage,
    ),
  }),
  offsetPolylineWithCorners: (e, r) =>
    offsetRails(
      call(e, "offset_polyline_with_corners", r.polyline, r.halfWidthMm, r.closed, r.cornerStyle),
    ),
  offsetBezierPathWithCorners: (e, r) =>
    offsetRails(
      call(
        e,
        "offset_bezier_path_with_corners",
        r.anchors,
        r.handlesOut,
        r.handlesIn,
        r.halfWidthMm,
        r.closed,
        r.cornerStyle,
      ),
    ),
  satinFromCenterline: (e, r) =>
    result(
      call(
        e,
        "satin_from_centerline_with_method",
        r.anchors,
        r.handlesOut,
        r.handlesIn,
        r.halfWidthMm,
        r.cornerStyle,
        r.cornerMethod,
        r.config,
      ),
    ),
  autodigitizePhotostitchPlan: (e, r) => {
    const plan = record(
      call(e, "autodigitize_photostitch_plan", r.rgb, r.width, r.height, r.paramsJson),
    );
    return { type: "photostitchPlan", planJson: plan.plan_json, blocks: plan.blocks };
  },
  autodigitizePhotostitchReconnect: (e, r) => ({
    type: "photostitchBlocks",
    blocks: call(e, "autodigitize_photostitch_reconnect", r.planJson, r.reconnectJson),
  }),
  autodigitizeTraceImageToSvg: (e, r) => ({
    type: "traceImageSvg",
    svg: call(e, "autodigitize_trace_image_to_svg", r.rgba, r.width, r.height, r.paramsJson),
  }),
  autodigitizeRedworkPaths: (e, r) => ({
    type: "redworkPaths",
    result: call(e, "autodigitize_redwork_paths", r.input, r.paramsJson),
  }),
  autodigitizeStitchTypes: (e, r) => ({
    type: "stitchTypes",
    decisions: call(e, "autodigitize_stitch_types", r.regionsJson, r.paramsJson),
  }),
  autodigitizeTraceMask: (e, r) => ({
    type: "traceMask",
    regions: call(e, "autodigitize_trace_mask", r.mask, r.width, r.height, r.paramsJson),
  }),
};

/** The request types the worker serves, in protocol order. */
export const STITCH_REQUEST_TYPES: readonly string[] = Object.keys(HANDLERS);

function offsetRails(value: unknown): Record<string, unknown> {
  const rails = record(value);
  // Fresh arrays, so that both can be handed over even if the export shared one buffer.
  return {
    type: "offsetRails",
    a: Float64Array.from(rails.a as ArrayLike<number>),
    b: Float64Array.from(rails.b as ArrayLike<number>),
  };
}

function requestId(request: unknown): number {
  const id = record(request).id;
  return typeof id === "number" ? id : -1;
}

function errorReply(id: number, err: unknown): StitchWorkerResponse {
  const reply: StitchWorkerResponse = {
    type: "error",
    id,
    message: err instanceof Error ? err.message : String(err),
  };
  if (err instanceof WebAssembly.RuntimeError) reply.trapped = true;
  return reply;
}

/** Serves one request: exactly one reply, a result or an "error". */
export function handleStitchRequest(
  engine: StitchEngine,
  request: unknown,
  post: PostResponse,
): void {
  const id = requestId(request);
  const type = record(request).type;
  const handler =
    typeof type === "string" && Object.prototype.hasOwnProperty.call(HANDLERS, type)
      ? HANDLERS[type]
      : undefined;
  if (!handler) {
    post({ type: "error", id, message: "unknown request type" });
    return;
  }
  let reply: StitchWorkerResponse;
  try {
    reply = { ...handler(engine, record(request)), id } as StitchWorkerResponse;
  } catch (err) {
    post(errorReply(id, err));
    return;
  }
  post(reply);
}

function bufferOf(v: unknown): ArrayBuffer | undefined {
  return ArrayBuffer.isView(v) && v.buffer instanceof ArrayBuffer ? v.buffer : undefined;
}

/** The large buffers of a reply, handed over instead of copied. */
export function responseTransferList(response: StitchWorkerResponse): ArrayBuffer[] {
  const views: unknown[] = [];
  switch (response.type) {
    case "result":
      views.push(response.vertices);
      break;
    case "decodedPicture":
      views.push(response.rgba);
      break;
    case "encodedBytes":
    case "snapshot":
      views.push(response.bytes);
      break;
    case "densityAnalysis": {
      const result = record(response.result);
      const maps = record(result.maps);
      const report = record(result.report);
      const per = record(report.per_penetration);
      views.push(maps.coverage, maps.penetration, maps.verdict, maps.stitches);
      views.push(record(report.coverage).values, record(report.penetration).values);
      views.push(per.stitch, per.density, per.holes);
      break;
    }
    case "offsetRails":
      views.push(response.a, response.b);
      break;
    case "syncedBlocks":
      if (Array.isArray(response.blocks)) {
        for (const b of response.blocks as unknown[]) views.push(record(b).vertices);
      }
      break;
  }
  const out: ArrayBuffer[] = [];
  for (const v of views) {
    const b = bufferOf(v);
    if (b && !out.includes(b)) out.push(b);
  }
  return out;
}

/** Where replies go: the worker's own scope in a browser, a message port under Node. */
export interface StitchWorkerPort {
  postMessage(message: unknown, transfer?: Transferable[]): void;
}

export function postStitchResponse(port: StitchWorkerPort, response: StitchWorkerResponse): void {
  try {
    port.postMessage(response, responseTransferList(response));
  } catch (err) {
    // A reply that cannot be cloned must still answer its request.
    port.postMessage(errorReply(typeof response.id === "number" ? response.id : -1, err));
  }
}

/**
 * Starts serving: loads the engine at once (posting "ready" or "initFailed"), then answers each
 * message once the engine is there, in arrival order.
 */
export function startStitchWorker(
  port: StitchWorkerPort,
  subscribe: (listener: (data: unknown) => void) => void,
  load: () => Promise<StitchEngine> = () => loadStitchEngine(),
): void {
  const loading = load();
  loading.then(
    () => port.postMessage({ type: "ready" }),
    (err) =>
      port.postMessage({
        type: "initFailed",
        message: err instanceof Error ? err.message : String(err),
      }),
  );
  subscribe((data) => {
    loading.then(
      (engine) => handleStitchRequest(engine, data, (r) => postStitchResponse(port, r)),
      (err) =>
        port.postMessage({
          type: "error",
          id: requestId(data),
          message: err instanceof Error ? err.message : String(err),
        }),
    );
  });
}

// In a dedicated browser worker, serve the page that started it.
const scope = globalThis as unknown as {
  WorkerGlobalScope?: unknown;
  postMessage?: (m: unknown, t?: Transferable[]) => void;
  addEventListener?: (type: string, fn: (e: MessageEvent) => void) => void;
};
if (typeof scope.WorkerGlobalScope !== "undefined" && scope.addEventListener && scope.postMessage) {
  const post = scope.postMessage.bind(globalThis);
  startStitchWorker({ postMessage: (m, t) => post(m, t ?? []) }, (listener) =>
    scope.addEventListener!("message", (e) => listener(e.data)),
  );
}
