// The .vemb project file: a ZIP with the store's genesis, its whole log with the cursor and the
// reference pictures, so undo history survives saving and reopening.
import { zip, zipSync, strToU8, strFromU8, type Zippable } from "fflate";
import { z } from "zod";
import { WordedError } from "../i18n/wordedError";
import { validateActionRecord, type ActionRecord } from "../document/actions";
import {
  cloneGuide,
  createEmptyDesign,
  DEFAULT_DESIGN_PALETTE,
  DEFAULT_DESIGN_TITLE,
  DEFAULT_FABRIC_ID,
  IDENTITY_TRANSFORM,
  newUuid,
  type ConnectionType,
  type Contour,
  type DesignState,
  type Guide,
  type PaletteEntry,
  type PathNode,
  type RefImage,
  type SceneFolder,
  type StitchBlock,
  type ThreadMapping,
  type VectorObject,
} from "../document/model";
import type { DocumentStore } from "../document/store";
import { getPictureBitmap, mimeForPictureName, type PictureEntry } from "./registry";
import { listZipEntries, readZipEntry } from "./zipRead";

export const PROJECT_FILE_EXT = ".vemb";
export const PROJECT_MIME = "application/zip";
export const PROJECT_FORMAT_VERSION = "2.2.0";
export const APP_VERSION = "1.5.0";

export class NewerFormatError extends Error {
  readonly fileVersion: string;
  readonly supportedVersion: string;
  constructor(fileVersion: string, supportedVersion = PROJECT_FORMAT_VERSION) {
    super(
      `This design was saved by a newer version of Fennorbeck (file format ${fileVersion}; ` +
        `this build reads up to ${supportedVersion}). Please update Fennorbeck to open it.`,
    );
    this.name = "NewerFormatError";
    this.fileVersion = fileVersion;
    this.supportedVersion = supportedVersion;
  }
}

export class LegacyConversionDeclinedError extends Error {
  constructor() {
    super("Legacy .vemb conversion declined by the user.");
    this.name = "LegacyConversionDeclinedError";
  }
}

// ---------------------------------------------------------------------------------------------
// Manifest schema: only the shapes the reader relies on are checked.

const num = z.number();
const pairList = z.array(z.tuple([z.string(), z.unknown()]));
const folderSchema = z
  .object({
    id: z.string(),
    name: z.string(),
    parentId: z.string().nullable(),
    collapsed: z.boolean(),
    visible: z.boolean(),
    locked: z.boolean(),
    groupTransform: z.array(num).length(6).optional(),
    bulkOverrides: z
      .object({
        color: z.string().optional(),
        color_name: z.string().optional(),
        fillOpacity: num.optional(),
      })
      .passthrough()
      .optional(),
  })
  .passthrough();
const treeSchema = z.object({
  folders: z.record(folderSchema),
  children: z.array(z.tuple([z.string(), z.array(z.string())])),
});
const pointSchema = z.object({ x: num, y: num });

export const genesisRecordSchema = z
  .object({
    designUuid: z.string().optional(),
    title: z.string().optional(),
    blocks: z.array(z.unknown()),
    vectorObjects: z.array(z.unknown()),
    referenceImages: z.array(z.unknown()),
    sceneTree: treeSchema.optional(),
    folderTree: treeSchema.optional(),
    stitchOrder: z.array(z.string()).optional(),
    palette: z.array(z.unknown()),
    activePaletteColorId: z.string().nullable(),
    connectionOverrides: pairList,
    currentColor: z.string(),
    currentColorName: z.string(),
    measurements: z
      .array(z.object({ id: z.string(), fromMm: pointSchema, toMm: pointSchema }).passthrough())
      .optional(),
    guides: z.array(z.unknown()).optional(),
    catalogMappings: z
      .array(
        z.tuple([
          z.string(),
          z
            .object({
              brand: z.string(),
              chart: z.string(),
              code: z.string(),
              name: z.string(),
              hex: z.string(),
            })
            .passthrough(),
        ]),
      )
      .optional(),
    activeHoopName: z.string().nullable().optional(),
    fabricPresetId: z.string().optional(),
  })
  .passthrough();

export type GenesisRecord = z.infer<typeof genesisRecordSchema>;

export const projectManifestSchema = z
  .object({
    formatVersion: z.string(),
    appVersion: z.string(),
    engineVersion: z.string().optional(),
    savedAt: z.string(),
    genesis: genesisRecordSchema,
    log: z.array(z.unknown()),
    cursor: z.number().int().min(0),
    viewportCenterX: num.optional(),
    viewportCenterY: num.optional(),
    viewportZoom: num.optional(),
  })
  .passthrough();

export type ProjectManifest = z.infer<typeof projectManifestSchema>;

// ---------------------------------------------------------------------------------------------
// Log records this build cannot read: kept with their place so that a save writes them back.

/**
 * A log entry that failed validation. It sits after the valid record `afterId` (null: at the
 * start) and, when it lay in the redo tail, before the valid record `beforeId` (null: at the
 * end). `applied` tells whether the file's cursor counted it.
 */
export interface SkippedLogRecord {
  raw: unknown;
  afterId: string | null;
  beforeId: string | null;
  applied: boolean;
}

const skippedByStore = new WeakMap<DocumentStore, readonly SkippedLogRecord[]>();

/** Remembers the skipped records of the file a store was opened from, for its later saves. */
export function attachSkippedRecords(
  store: DocumentStore,
  records: readonly SkippedLogRecord[],
): void {
  if (records.length > 0) skippedByStore.set(store, records);
}

export function skippedRecordsOf(store: DocumentStore): readonly SkippedLogRecord[] {
  return skippedByStore.get(store) ?? [];
}

/**
 * The entries to write, with the skipped records back in their places, and the cursor over
 * them. An applied record follows its predecessor; a redo-tail record precedes its successor
 * and goes when the tail it belonged to was cut by a new edit.
 */
export function weaveSkippedRecords(
  log: readonly ActionRecord[],
  cursor: number,
  skipped: readonly SkippedLogRecord[],
): { entries: unknown[]; cursor: number } {
  const at = Math.max(0, Math.min(cursor, log.length));
  if (skipped.length === 0) return { entries: log.map(fileRecord), cursor: at };
  const index = new Map<string, number>();
  log.forEach((r, i) => index.set(r.id, i));
  const before = new Map<number, unknown[]>(); // insert before log[i]; i = log.length: at the end
  const after = new Map<number, unknown[]>(); // insert after log[i]; -1: at the start
  const add = (m: Map<number, unknown[]>, k: number, v: unknown) => {
    const list = m.get(k);
    if (list) list.push(v);
    else m.set(k, [v]);
  };
  for (const s of skipped) {
    if (s.applied) {
      const p = s.afterId === null ? -1 : index.get(s.afterId);
      if (p !== undefined) add(after, p, s);
    } else if (s.beforeId !== null) {
      const n = index.get(s.beforeId);
      if (n !== undefined && n >= at) add(before, n, s);
    } else {
      // Last in the file: kept while its predecessor still ends the log (nothing cut the tail).
      const p = s.afterId === null ? -1 : index.get(s.afterId);
      if (p !== undefined && p === log.length - 1 && p >= at - 1) add(before, log.length, s);
    }
  }
  const entries: unknown[] = [];
  let outCursor = 0;
  const push = (list: unknown[] | undefined, countApplied: boolean) => {
    for (const s of list ?? []) {
      entries.push((s as SkippedLogRecord).raw);
      if (countApplied && (s as SkippedLogRecord).applied) outCursor = entries.length;
    }
  };
  push(after.get(-1), true);
  for (let i = 0; i < log.length; i++) {
    push(before.get(i), false);
    entries.push(fileRecord(log[i]));
    if (i < at) outCursor = entries.length;
    push(after.get(i), i < at);
  }
  push(before.get(log.length), false);
  return { entries, cursor: outCursor };
}

function fileRecord(r: ActionRecord): Record<string, unknown> {
  const out: Record<string, unknown> = {
    id: r.id,
    type: r.type,
    schemaVersion: r.schemaVersion,
    timestamp: r.timestamp,
    payload: r.payload,
  };
  if (r.author) out.author = r.author;
  return out;
}

// ---------------------------------------------------------------------------------------------
// Writing

export interface WriteProjectOptions {
  appVersion?: string;
  savedAt?: string;
  viewportCenterX?: number;
  viewportCenterY?: number;
  viewportZoom?: number;
  lookupBitmap?: (assetPath: string) => Pick<PictureEntry, "bytes"> | undefined;
  /** Entries this build could not read when the design was opened (see `weaveSkippedRecords`). */
  skippedRecords?: readonly SkippedLogRecord[];
  /** Compress in fflate's worker threads instead of on the calling thread. */
  offMainThread?: boolean;
}

function isIdentity(t: readonly number[] | undefined): boolean {
  if (!t) return true;
  for (let i = 0; i < 6; i++) if (t[i] !== IDENTITY_TRANSFORM[i]) return false;
  return true;
}

function folderRecord(f: SceneFolder): Record<string, unknown> {
  const out: Record<string, unknown> = {
    id: f.id,
    name: f.name,
    parentId: f.parentId,
    collapsed: f.collapsed,
    visible: f.visible,
    locked: f.locked,
  };
  if (f.groupTransform && !isIdentity(f.groupTransform))
    out.groupTransform = Array.from(f.groupTransform);
  const b = f.bulkOverrides;
  if (b && (b.color !== undefined || b.color_name !== undefined || b.fillOpacity !== undefined))
    out.bulkOverrides = { ...b };
  return out;
}

/** The file form of a design state. */
export function serializeGenesis(state: DesignState): Record<string, unknown> {
  const folders: Record<string, unknown> = {};
  for (const [id, f] of Object.entries(state.sceneTree.folders)) folders[id] = folderRecord(f);
  return {
    designUuid: state.designUuid,
    title: state.title,
    blocks: state.blocks.map((b) => ({ ...b, vertices: Array.from(b.vertices) })),
    vectorObjects: state.vectorObjects.map((v) => {
      const { stitchVertices: _v, stitchRuns: _r, ...rest } = v;
      return { ...rest, stitchCount: 0 };
    }),
    referenceImages: state.refImages.map((r) => ({
      id: r.id,
      name: r.name,
      imageFile: r.assetPath,
      baseWidth: r.baseWidth,
      baseHeight: r.baseHeight,
      opacity: r.opacity,
      visible: r.visible,
      locked: r.locked,
      transform: Array.from(r.transform),
    })),
    sceneTree: { folders, children: Object.entries(state.sceneTree.children) },
    stitchOrder: state.stitchOrder.slice(),
    palette: state.palette.map((p) => ({ ...p })),
    activePaletteColorId: state.activePaletteColorId,
    connectionOverrides: [...state.connectionOverrides.entries()],
    currentColor: state.currentColor,
    currentColorName: state.currentColorName,
    guides: state.guides.map(cloneGuide),
    catalogMappings: [...state.catalogMappings.entries()],
    activeHoopName: state.activeHoopName,
    fabricPresetId: state.fabricPresetId,
  };
}

function buildArchive(
  genesis: DesignState,
  log: readonly ActionRecord[],
  cursor: number,
  snapshot: DesignState,
  options: WriteProjectOptions,
): Zippable {
  const woven = weaveSkippedRecords(log, cursor, options.skippedRecords ?? []);
  const manifest: Record<string, unknown> = {
    formatVersion: PROJECT_FORMAT_VERSION,
    appVersion: options.appVersion ?? APP_VERSION,
    savedAt: options.savedAt ?? new Date().toISOString(),
    genesis: serializeGenesis(genesis),
    log: woven.entries,
    cursor: woven.cursor,
  };
  if (options.viewportCenterX !== undefined) manifest.viewportCenterX = options.viewportCenterX;
  if (options.viewportCenterY !== undefined) manifest.viewportCenterY = options.viewportCenterY;
  if (options.viewportZoom !== undefined) manifest.viewportZoom = options.viewportZoom;
  const files: Zippable = {
    "document.json": strToU8(JSON.stringify(manifest, null, 2)),
  };
  const lookup = options.lookupBitmap ?? getPictureBitmap;
  for (const ref of snapshot.refImages) {
    if (!ref.assetPath.startsWith("assets/")) continue;
    const entry = lookup(ref.assetPath);
    // Pictures are compressed already; storing them saves time without costing size.
    if (entry) files[ref.assetPath] = [entry.bytes, { level: 0 }];
  }
  return files;
}

/** The project file of a store's state (genesis, whole log, cursor) as ZIP bytes. */
export async function writeProjectBytes(
  genesis: DesignState,
  log: readonly ActionRecord[],
  cursor: number,
  snapshot: DesignState,
  options: WriteProjectOptions = {},
): Promise<Uint8Array> {
  const files = buildArchive(genesis, log, cursor, snapshot, options);
  if (!options.offMainThread) return zipSync(files, { level: 6 });
  return new Promise((resolve, reject) =>
    zip(files, { level: 6 }, (err, data) => (err ? reject(err) : resolve(data))),
  );
}

/** As `writeProjectBytes`, wrapped as a blob of the project MIME type. */
export async function writeProjectFile(
  genesis: DesignState,
  log: readonly ActionRecord[],
  cursor: number,
  snapshot: DesignState,
  options: WriteProjectOptions = {},
): Promise<Blob> {
  const bytes = await writeProjectBytes(genesis, log, cursor, snapshot, options);
  return new Blob([bytes as BlobPart], { type: PROJECT_MIME });
}

/** The project bytes of an open store, with the skipped records of the file it came from. */
export function writeStoreProject(
  store: DocumentStore,
  options: WriteProjectOptions = {},
): Promise<Uint8Array> {
  return writeProjectBytes(
    store.getGenesis(),
    store.getFullLog(),
    store.getCursor(),
    store.getSnapshot(),
    { skippedRecords: skippedRecordsOf(store), ...options },
  );
}

// ---------------------------------------------------------------------------------------------
// Reading

export type RegisterBitmap = (path: string, picture: { bytes: Uint8Array; mime: string }) => void;

export interface ReadProjectOptions {
  registerBitmap?: RegisterBitmap;
  onLegacyConvert?: () => Promise<boolean> | boolean;
}

export interface ReadProjectResult {
  genesis: DesignState;
  log: ActionRecord[];
  cursor: number;
  viewport?: { centerX: number; centerY: number; zoom: number };
  skippedActions: number;
  skippedRecords: SkippedLogRecord[];
  hasAssets: boolean;
  missingAssets: number;
  migratedFromV1: boolean;
}

const DOTTED = /^2\.\d+\.\d+$/;

function isFirstGeneration(m: Record<string, unknown>): boolean {
  const v = m.formatVersion;
  if (v === "2.0.0" || v === "2.1.0") return false;
  if (v === 1) return true;
  if (typeof v === "string" && DOTTED.test(v)) return false;
  return Array.isArray(m.vectorObjects) && Array.isArray(m.blocks);
}

/** Compares dotted decimal versions part by part; a missing part counts as 0. */
export function compareVersions(a: string, b: string): number {
  const pa = a.split(".").map((p) => parseInt(p, 10) || 0);
  const pb = b.split(".").map((p) => parseInt(p, 10) || 0);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (d !== 0) return Math.sign(d);
  }
  return 0;
}

function describeIssue(error: z.ZodError): WordedError {
  const issue = error.issues[0];
  const where = issue && issue.path.length > 0 ? issue.path.join(".") + ": " : "";
  return new WordedError(
    "app.projectManifestInvalid",
    "Not a Fennorbeck project (invalid manifest: {{detail}}).",
    { detail: `${where}${issue ? issue.message : "invalid"}` },
  );
}

export async function readProjectFile(
  input: Uint8Array | ArrayBuffer | Blob,
  options: ReadProjectOptions | RegisterBitmap = {},
): Promise<ReadProjectResult> {
  const opts: ReadProjectOptions =
    typeof options === "function" ? { registerBitmap: options } : options;
  const bytes =
    input instanceof Uint8Array
      ? input
      : input instanceof ArrayBuffer
        ? new Uint8Array(input)
        : new Uint8Array(await input.arrayBuffer());

  const entries = listZipEntries(bytes);
  const manifestEntry =
    entries.find((e) => e.name === "document.json") ??
    entries.find((e) => e.name === "project.json");
  if (!manifestEntry)
    throw new WordedError(
      "app.projectNoManifest",
      "Not a Fennorbeck project (manifest not found).",
    );
  let raw: unknown;
  try {
    raw = JSON.parse(strFromU8(readZipEntry(bytes, manifestEntry)));
  } catch (err) {
    if (err instanceof SyntaxError)
      throw new WordedError(
        "app.projectManifestNotJson",
        "Not a Fennorbeck project (the manifest is not valid JSON).",
      );
    throw err;
  }
  if (raw === null || typeof raw !== "object" || Array.isArray(raw))
    throw new WordedError(
      "app.projectManifestNotObject",
      "Not a Fennorbeck project (the manifest is not an object).",
    );
  const rawManifest = raw as Record<string, unknown>;

  let migratedFromV1 = false;
  let manifestInput: unknown = rawManifest;
  if (isFirstGeneration(rawManifest)) {
    if (opts.onLegacyConvert && !(await opts.onLegacyConvert()))
      throw new LegacyConversionDeclinedError();
    manifestInput = migrateV1ToV2(rawManifest);
    migratedFromV1 = true;
  } else {
    const v = rawManifest.formatVersion;
    if (typeof v === "string" && /^\d+(\.\d+)*$/.test(v)) {
      if (compareVersions(v, PROJECT_FORMAT_VERSION) > 0) throw new NewerFormatError(v);
    }
  }

  const parsed = projectManifestSchema.safeParse(manifestInput);
  if (!parsed.success) throw describeIssue(parsed.error);
  const manifest = parsed.data;

  // Validate the log; the file's cursor counts raw entries, so count the valid ones before it.
  const fileCursor = Math.min(manifest.cursor, manifest.log.length);
  const log: ActionRecord[] = [];
  const skippedRecords: SkippedLogRecord[] = [];
  const pendingTail: SkippedLogRecord[] = [];
  let cursor = 0;
  manifest.log.forEach((entry, i) => {
    let record: ActionRecord;
    try {
      record = validateActionRecord(entry);
    } catch {
      const s: SkippedLogRecord = {
        raw: entry,
        afterId: log.length > 0 ? log[log.length - 1].id : null,
        beforeId: null,
        applied: i < fileCursor,
      };
      skippedRecords.push(s);
      if (!s.applied) pendingTail.push(s);
      return;
    }
    for (const s of pendingTail) s.beforeId = record.id;
    pendingTail.length = 0;
    log.push(record);
    if (i < fileCursor) cursor = log.length;
  });

  const genesis = deserializeProject(manifest.genesis);

  // Pictures: "assets/" first, then the older "images/" folder; the first of a name wins.
  const register: RegisterBitmap = opts.registerBitmap ?? defaultRegister;
  const registered = new Set<string>();
  for (const folder of ["assets/", "images/"]) {
    for (const e of entries) {
      if (!e.name.startsWith(folder) || e.name.endsWith("/")) continue;
      const rel = e.name.slice(folder.length);
      if (rel === "") continue;
      const path = "assets/" + rel;
      if (registered.has(path)) continue;
      const data = readZipEntry(bytes, e);
      registered.add(path);
      register(path, { bytes: data, mime: mimeForPictureName(rel) });
    }
  }

  const referenced = new Set<string>();
  for (const r of genesis.refImages) if (r.assetPath) referenced.add(r.assetPath);
  for (let i = 0; i < cursor; i++) {
    const r = log[i];
    if (r.type === "ref_image.add" && r.payload.assetPath) referenced.add(r.payload.assetPath);
  }
  let missingAssets = 0;
  for (const p of referenced) if (!registered.has(p)) missingAssets++;

  const result: ReadProjectResult = {
    genesis,
    log,
    cursor,
    skippedActions: skippedRecords.length,
    skippedRecords,
    hasAssets: registered.size > 0,
    missingAssets,
    migratedFromV1,
  };
  const { viewportCenterX: cx, viewportCenterY: cy, viewportZoom: zoom } = manifest;
  if (cx !== undefined && cy !== undefined && zoom !== undefined)
    result.viewport = { centerX: cx, centerY: cy, zoom };
  return result;
}

let registerHook: RegisterBitmap | null = null;

/** Lets the picture module install the decoding registration without a module cycle. */
export function setDefaultPictureRegistration(fn: RegisterBitmap): void {
  registerHook = fn;
}

function defaultRegister(path: string, picture: { bytes: Uint8Array; mime: string }): void {
  if (registerHook) registerHook(path, picture);
}

// ---------------------------------------------------------------------------------------------
// Genesis record → design state

const isObj = (v: unknown): v is Record<string, unknown> =>
  v !== null && typeof v === "object" && !Array.isArray(v);

// Stored objects are not validated field by field, but a record that could not even be drawn
// or sewn (no id, no shape, no stitches list) is left out rather than failing later.
const hasId = (v: unknown): v is Record<string, unknown> => isObj(v) && typeof v.id === "string";
const isMatrix = (t: unknown) => Array.isArray(t) && t.length === 6;
const isUsableBlock = (b: unknown) =>
  hasId(b) && Array.isArray(b.vertices) && isMatrix(b.transform) && Array.isArray(b.bounding_box);
const isUsableVector = (v: unknown) =>
  hasId(v) &&
  isObj(v.shape) &&
  Array.isArray(v.shape.contours) &&
  isObj(v.fillParams) &&
  isMatrix(v.transform) &&
  Array.isArray(v.bounding_box);

export function deserializeProject(record: GenesisRecord): DesignState {
  const g = record;
  const state = createEmptyDesign(g.designUuid ?? newUuid());
  const tree = g.sceneTree ?? g.folderTree;
  if (!tree)
    throw new Error("deserializeProject: manifest lacks both `sceneTree` and `folderTree`");
  const folders: Record<string, SceneFolder> = {};
  for (const [id, f] of Object.entries(tree.folders)) {
    const folder: SceneFolder = {
      id: f.id,
      name: f.name,
      parentId: f.parentId,
      collapsed: f.collapsed,
      visible: f.visible,
      locked: f.locked,
    };
    if (f.groupTransform) folder.groupTransform = f.groupTransform.slice();
    if (f.bulkOverrides) folder.bulkOverrides = { ...f.bulkOverrides };
    folders[id] = folder;
  }
  const children: Record<string, string[]> = {};
  for (const [key, ids] of tree.children) children[key] = ids.slice();
  if (!children[""]) children[""] = [];
  assertAcyclic(folders, children);

  let stitchOrder = g.stitchOrder ? g.stitchOrder.slice() : deriveStitchOrder(children);

  const guides: Guide[] = [];
  for (const raw of g.guides ?? []) {
    try {
      guides.push(cloneGuide(raw as Guide));
    } catch {
      // A guide this build cannot read is left out rather than failing the file.
    }
  }
  for (const m of g.measurements ?? []) {
    guides.push({
      id: m.id,
      kind: "line",
      visible: true,
      locked: false,
      fromMm: { x: m.fromMm.x, y: m.fromMm.y },
      toMm: { x: m.toMm.x, y: m.toMm.y },
    });
    children[""].push(m.id);
    stitchOrder = [...stitchOrder, m.id];
  }

  const refImages: RefImage[] = g.referenceImages.filter(hasId).map((r) => {
    const out = { ...r } as Record<string, unknown>;
    out.assetPath =
      typeof out.imageFile === "string"
        ? out.imageFile
        : typeof out.assetPath === "string"
          ? out.assetPath
          : "";
    delete out.imageFile;
    return out as unknown as RefImage;
  });

  const palette = (g.palette as PaletteEntry[]).length > 0 ? (g.palette as PaletteEntry[]) : null;
  return {
    ...state,
    title: g.title ?? DEFAULT_DESIGN_TITLE,
    blocks: g.blocks.filter(isUsableBlock) as StitchBlock[],
    vectorObjects: (g.vectorObjects.filter(isUsableVector) as VectorObject[]).map((v) =>
      typeof v.rotationDeg !== "number" ? { ...v, rotationDeg: 0 } : v,
    ),
    refImages,
    guides,
    sceneTree: { folders, children },
    stitchOrder,
    palette: palette
      ? palette.map((p) => ({ ...p }))
      : DEFAULT_DESIGN_PALETTE.map((p) => ({ ...p })),
    activePaletteColorId: g.activePaletteColorId,
    currentColor: g.currentColor,
    currentColorName: g.currentColorName,
    connectionOverrides: new Map(g.connectionOverrides as [string, ConnectionType][]),
    catalogMappings: new Map(
      (g.catalogMappings ?? []).map(([k, m]) => [k, { ...m } as ThreadMapping]),
    ),
    activeHoopName: g.activeHoopName ?? null,
    fabricPresetId: g.fabricPresetId ?? DEFAULT_FABRIC_ID,
  };
}

const CYCLE = "project contains a cyclic scene tree";

function assertAcyclic(folders: Record<string, SceneFolder>, children: Record<string, string[]>) {
  for (const start of Object.keys(folders)) {
    const seen = new Set<string>();
    let at: string | null = start;
    while (at !== null && Object.prototype.hasOwnProperty.call(folders, at)) {
      if (seen.has(at)) throw new Error(CYCLE);
      seen.add(at);
      at = folders[at].parentId;
    }
  }
  // Cycles through the child lists: a depth-first walk with an on-path mark.
  const state = new Map<string, 1 | 2>();
  for (const root of Object.keys(children)) {
    if (state.get(root) === 2) continue;
    const stack: [string, number][] = [[root, 0]];
    state.set(root, 1);
    while (stack.length > 0) {
      const top = stack[stack.length - 1];
      const list = Object.prototype.hasOwnProperty.call(children, top[0]) ? children[top[0]] : [];
      if (top[1] >= list.length) {
        state.set(top[0], 2);
        stack.pop();
        continue;
      }
      const child = list[top[1]++];
      if (!Object.prototype.hasOwnProperty.call(children, child)) continue;
      const s = state.get(child);
      if (s === 1) throw new Error(CYCLE);
      if (s === undefined) {
        state.set(child, 1);
        stack.push([child, 0]);
      }
    }
  }
}

const MAX_TREE_DEPTH = 1000;

function deriveStitchOrder(children: Record<string, string[]>): string[] {
  const out: string[] = [];
  const walk = (key: string, depth: number) => {
    if (depth > MAX_TREE_DEPTH)
      throw new Error(
        "deriveStitchOrderFromTreeForMigration: tree depth exceeded 1000 (cyclic scene tree?)",
      );
    for (const id of children[key] ?? []) {
      if (Object.prototype.hasOwnProperty.call(children, id)) walk(id, depth + 1);
      else out.push(id);
    }
  };
  walk("", 0);
  return out;
}

// ---------------------------------------------------------------------------------------------
// First-generation manifests

const KAPPA = 0.5522847498307936;
const str = (v: unknown, d: string) => (typeof v === "string" ? v : d);
const numOr = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);
const arr = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

function copyNode(p: unknown): PathNode {
  const o = isObj(p) ? p : {};
  const node: PathNode = { x: numOr(o.x, 0), y: numOr(o.y, 0) };
  if (isObj(o.handleIn)) node.handleIn = { x: numOr(o.handleIn.x, 0), y: numOr(o.handleIn.y, 0) };
  if (isObj(o.handleOut))
    node.handleOut = { x: numOr(o.handleOut.x, 0), y: numOr(o.handleOut.y, 0) };
  if (typeof o.nodeType === "string") node.nodeType = o.nodeType as PathNode["nodeType"];
  return node;
}

const contour = (points: PathNode[], closed: boolean, id = newUuid()): Contour => ({
  id,
  points,
  closed,
});

function migrateShape(shape: unknown, obj: Record<string, unknown>): Record<string, unknown> {
  const s = isObj(shape) ? shape : {};
  switch (s.type) {
    case "rectangle": {
      const x = numOr(s.x, 0),
        y = numOr(s.y, 0),
        w = numOr(s.width, 0),
        h = numOr(s.height, 0);
      return {
        contours: [
          contour(
            [
              { x, y },
              { x: x + w, y },
              { x: x + w, y: y + h },
              { x, y: y + h },
            ],
            true,
          ),
        ],
        parametric: { kind: "rectangle", x, y, width: w, height: h },
      };
    }
    case "ellipse": {
      const cx = numOr(s.cx, 0),
        cy = numOr(s.cy, 0),
        rx = numOr(s.rx, 0),
        ry = numOr(s.ry, 0);
      const kx = KAPPA * rx,
        ky = KAPPA * ry;
      const pts: PathNode[] = [
        {
          x: cx + rx,
          y: cy,
          handleIn: { x: cx + rx, y: cy - ky },
          handleOut: { x: cx + rx, y: cy + ky },
        },
        {
          x: cx,
          y: cy + ry,
          handleIn: { x: cx + kx, y: cy + ry },
          handleOut: { x: cx - kx, y: cy + ry },
        },
        {
          x: cx - rx,
          y: cy,
          handleIn: { x: cx - rx, y: cy + ky },
          handleOut: { x: cx - rx, y: cy - ky },
        },
        {
          x: cx,
          y: cy - ry,
          handleIn: { x: cx - kx, y: cy - ry },
          handleOut: { x: cx + kx, y: cy - ry },
        },
      ];
      return { contours: [contour(pts, true)], parametric: { kind: "ellipse", cx, cy, rx, ry } };
    }
    case "path": {
      const contours = [contour(arr(s.points).map(copyNode), s.closed === true)];
      for (const hole of arr(s.holes)) {
        if (Array.isArray(hole)) contours.push(contour(hole.map(copyNode), true));
        else if (isObj(hole))
          contours.push(
            contour(arr(hole.points).map(copyNode), hole.closed !== false, str(hole.id, newUuid())),
          );
      }
      return { contours };
    }
    case "text": {
      const commands = arr(obj.textOutlineCommands);
      const contours: Contour[] = [];
      let current: Contour | null = null;
      for (const c of commands) {
        const cmd = isObj(c) ? c : {};
        const point = (): PathNode => ({ x: numOr(cmd.x, 0), y: numOr(cmd.y, 0) });
        if (cmd.type === "M") {
          current = contour([point()], false);
          contours.push(current);
        } else if (cmd.type === "L" || cmd.type === "C" || cmd.type === "Q") {
          if (!current) {
            current = contour([], false);
            contours.push(current);
          }
          current.points.push(point());
        } else if (cmd.type === "Z" && current) {
          current.closed = true;
        }
      }
      const kept = contours.filter((c) => c.points.length > 0);
      return {
        contours: kept.length > 0 ? kept : [contour([], true)],
        parametric: {
          kind: "text",
          text: str(s.text, ""),
          fontFamily: str(s.fontFamily, ""),
          fontSize: numOr(s.fontSize, 0),
          outlineCommands: commands,
        },
      };
    }
    case "satin_column": {
      const left = contour(arr(s.leftRail).map(copyNode), false);
      const right = contour(arr(s.rightRail).map(copyNode), false);
      const parametric: Record<string, unknown> = {
        kind: "satin_column",
        leftRailContourId: left.id,
        rightRailContourId: right.id,
        rungs: arr(s.rungs),
        closed: s.closed === true,
      };
      if (Array.isArray(s.insetOverrides)) parametric.insetOverrides = s.insetOverrides;
      if (Array.isArray(s.densityOverrides)) parametric.densityOverrides = s.densityOverrides;
      return { contours: [left, right], parametric };
    }
    default:
      return { contours: [contour([], true)] };
  }
}

const transformOf = (v: unknown): number[] =>
  Array.isArray(v) && v.length === 6 && v.every((n) => typeof n === "number")
    ? (v as number[]).slice()
    : Array.from(IDENTITY_TRANSFORM);
const boxOf = (v: unknown): number[] =>
  Array.isArray(v) && v.length === 4 && v.every((n) => typeof n === "number")
    ? (v as number[]).slice()
    : [0, 0, 0, 0];

/** Turns a first-generation manifest into a "2.1.0" one with an empty log. */
export function migrateV1ToV2(manifest: unknown): Record<string, unknown> {
  if (!isObj(manifest)) throw new Error("migrateV1ToV2: manifest must be an object");
  const m = manifest;
  const hidden = new Set(arr(m.hiddenBlockIds).map(String));
  const lockedIds = new Set(arr(m.lockedBlockIds).map(String));
  const visibility = (o: Record<string, unknown>, id: string) => ({
    visible: typeof o.visible === "boolean" ? o.visible : !hidden.has(id),
    locked: typeof o.locked === "boolean" ? o.locked : lockedIds.has(id),
  });

  const blocks = arr(m.blocks).map((raw, i) => {
    const b = isObj(raw) ? raw : {};
    const id = String(b.id ?? newUuid());
    const out: Record<string, unknown> = {
      id,
      patternIndex: numOr(b.patternIndex, i),
      color: str(b.color, "#000000"),
      color_name: str(b.color_name, ""),
      stitch_count: numOr(b.stitch_count, 0),
      bounding_box: boxOf(b.bounding_box),
      vertices: arr(b.vertices),
      transform: transformOf(b.transform),
      ...visibility(b, id),
    };
    if (typeof b.customName === "string") out.customName = b.customName;
    return out;
  });

  const vectorObjects = arr(m.vectorObjects).map((raw) => {
    const v = isObj(raw) ? raw : {};
    const id = String(v.id ?? newUuid());
    const out: Record<string, unknown> = {
      id,
      color: str(v.color, "#000000"),
      color_name: str(v.color_name, ""),
      transform: transformOf(v.transform),
      bounding_box: boxOf(v.bounding_box),
      ...visibility(v, id),
      fillParams: isObj(v.fillParams) ? v.fillParams : { fillType: "tatami" },
      stitchCount: 0,
      rotationDeg: 0,
      shape: migrateShape(v.shape, v),
    };
    if (typeof v.customName === "string") out.customName = v.customName;
    if (typeof v.fillOpacity === "number") out.fillOpacity = v.fillOpacity;
    return out;
  });

  const referenceImages = arr(m.referenceImages).map((raw) => {
    const r = isObj(raw) ? raw : {};
    const id = String(r.id ?? newUuid());
    return {
      id,
      name: str(r.name, "Reference"),
      imageFile: str(r.imageFile, `assets/ref_${id}.png`),
      baseWidth: numOr(r.baseWidth, 0),
      baseHeight: numOr(r.baseHeight, 0),
      opacity: numOr(r.opacity, 1),
      ...visibility(r, id),
      transform: transformOf(r.transform),
    };
  });

  const layerOrder = arr(m.layerOrder).map(String);
  let sceneTree: Record<string, unknown>;
  if (isObj(m.folderTree) && isObj(m.folderTree.folders)) {
    const folders: Record<string, unknown> = {};
    for (const [id, raw] of Object.entries(m.folderTree.folders)) {
      const f = isObj(raw) ? raw : {};
      folders[id] = {
        id: str(f.id, id),
        name: str(f.name, ""),
        parentId: typeof f.parentId === "string" ? f.parentId : null,
        collapsed: f.collapsed === true,
        visible: f.visible !== false,
        locked: f.locked === true,
      };
    }
    const ch = m.folderTree.children;
    const children = Array.isArray(ch) ? ch : isObj(ch) ? Object.entries(ch) : [];
    sceneTree = { folders, children };
  } else {
    sceneTree = { folders: {}, children: [["", layerOrder]] };
  }

  let palette = arr(m.palette)
    .filter(isObj)
    .map((p) => ({ id: str(p.id, newUuid()), hex: str(p.hex, "#000000"), name: str(p.name, "") }));
  if (palette.length === 0) {
    palette = DEFAULT_DESIGN_PALETTE.map((p) => ({ ...p }));
    const cur = m.currentColor;
    if (typeof cur === "string" && !palette.some((p) => p.hex.toLowerCase() === cur.toLowerCase()))
      palette.push({ id: newUuid(), hex: cur, name: str(m.currentColorName, "") });
  }
  const overrides = (
    Array.isArray(m.connectionOverrides)
      ? m.connectionOverrides
      : isObj(m.connectionOverrides)
        ? Object.entries(m.connectionOverrides)
        : []
  )
    .filter((e): e is [string, unknown] => Array.isArray(e) && typeof e[0] === "string")
    .map(([k, t]) => [k.replace(":", "|"), t]);

  const out: Record<string, unknown> = {
    formatVersion: "2.1.0",
    appVersion: str(m.appVersion, "0.0.0"),
    savedAt: str(m.savedAt, new Date(0).toISOString()),
    log: [],
    cursor: 0,
    genesis: {
      designUuid: newUuid(),
      blocks,
      vectorObjects,
      referenceImages,
      sceneTree,
      stitchOrder: layerOrder,
      palette,
      activePaletteColorId:
        typeof m.activePaletteColorId === "string" ? m.activePaletteColorId : null,
      connectionOverrides: overrides,
      currentColor: str(m.currentColor, palette[0]?.hex ?? "#303231"),
      currentColorName: str(m.currentColorName, palette[0]?.name ?? "Charcoal"),
    },
  };
  if (typeof m.engineVersion === "string") out.engineVersion = m.engineVersion;
  return out;
}
