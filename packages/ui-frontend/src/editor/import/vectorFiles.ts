// Vector drawings (SVG, PDF) into the design: recognising the file by its bytes, reading it
// through the engine, turning the engine's paths into objects and inserting them as one step.
import { createAction, type ActionRecord } from "../../document/actions";
import {
  newUuid,
  SCENE_ID_PREFIX,
  type Contour,
  type DesignState,
  type ObjectShape,
  type PathNode,
  type Point,
} from "../../document/model";
import type { DocumentStore } from "../../document/store";
import type { FillParams } from "../../stitch-settings/fillParams";
import { shapeBounds } from "../tools/draft";
import { defaultParamsForFillType, type ToolSettings } from "../tools/newObject";

export const VECTOR_FILE_ACCEPT =
  ".svg,.pdf,.ai,image/svg+xml,application/pdf,application/postscript,application/illustrator";

export type VectorFormat = "svg" | "pdf" | "ai-legacy-eps" | "ai-native-only" | "unknown";

const SNIFF_BYTES = 2048;

/** Recognises a vector file by its first bytes, falling back to its name only when they say nothing. */
export function sniffVectorFormat(bytes: Uint8Array, fileName: string): VectorFormat {
  const n = Math.min(bytes.length, SNIFF_BYTES);
  let text = "";
  for (let i = 0; i < n; i++) text += String.fromCharCode(bytes[i]);
  // A UTF-8 byte-order mark read as Latin-1, or a decoded one.
  text = text.replace(/^(\xef\xbb\xbf|\ufeff)/, "").replace(/^\s+/, "");
  const lower = text.toLowerCase();
  if (lower.startsWith("<?xml") || /<svg[\s/>]/.test(lower) || /<!doctype\s+svg/.test(lower))
    return "svg";
  if (text.includes("%PDF-")) return "pdf";
  if (text.startsWith("%!")) return "ai-legacy-eps";
  const name = String(fileName ?? "").toLowerCase();
  if (name.endsWith(".ai")) return "ai-native-only";
  if (name.endsWith(".svg")) return "svg";
  if (name.endsWith(".pdf")) return "pdf";
  return "unknown";
}

export function vectorImportRejectKey(format: string): string {
  if (format === "ai-legacy-eps") return "vectorImport.rejectLegacyAi";
  if (format === "ai-native-only") return "vectorImport.rejectNativeAi";
  return "vectorImport.rejectUnsupported";
}

export interface VectorParser {
  parseSvgBytes(bytes: Uint8Array, resolveOverlaps: boolean): Promise<unknown>;
  parsePdfBytes(bytes: Uint8Array, pageIndex: number, resolveOverlaps: boolean): Promise<unknown>;
}

export interface VectorParseOptions {
  resolveOverlaps?: boolean;
}

export type VectorParseOutcome =
  { ok: false; format: VectorFormat } | { ok: true; format: "svg" | "pdf"; result: unknown };

export async function parseVectorFile(
  platform: VectorParser,
  bytes: Uint8Array,
  name: string,
  options: VectorParseOptions = {},
  pageIndex = 0,
): Promise<VectorParseOutcome> {
  const format = sniffVectorFormat(bytes, name);
  const resolve = options.resolveOverlaps === true;
  if (format === "pdf")
    return { ok: true, format, result: await platform.parsePdfBytes(bytes, pageIndex, resolve) };
  if (format === "svg")
    return { ok: true, format, result: await platform.parseSvgBytes(bytes, resolve) };
  return { ok: false, format };
}

// ---- the engine's record into objects ----

export interface ImportObject {
  id: string;
  shape: ObjectShape;
  color: string;
  color_name: string;
  fillParams: FillParams;
  transform: [number, number, number, number, number, number];
  bounding_box: [number, number, number, number];
  visible: boolean;
  locked: boolean;
  fillOpacity?: number;
}

export interface ImportPayload {
  objects: ImportObject[];
  trims?: [string, string][];
  unusedPaletteColorIds?: string[];
  newPaletteColors?: { id: string; hex: string; name: string }[];
}

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

function readPoint(v: unknown): Point | undefined {
  const o = v as { x?: unknown; y?: unknown } | null;
  return o && finite(o.x) && finite(o.y) ? { x: o.x, y: o.y } : undefined;
}

function readNodes(v: unknown, dx: number, dy: number): PathNode[] {
  if (!Array.isArray(v)) return [];
  const out: PathNode[] = [];
  const shift = (p: Point | undefined) => (p ? { x: p.x + dx, y: p.y + dy } : undefined);
  for (const raw of v) {
    const p = readPoint(raw);
    if (!p) continue;
    const r = raw as { handleIn?: unknown; handleOut?: unknown };
    const node: PathNode = { x: p.x + dx, y: p.y + dy };
    const hi = shift(readPoint(r.handleIn));
    const ho = shift(readPoint(r.handleOut));
    if (hi) node.handleIn = hi;
    if (ho) node.handleOut = ho;
    out.push(node);
  }
  return out;
}

const HEX = /^#[0-9a-f]{6}$/;

function readColor(v: unknown): string | null {
  const c = (v as { color?: unknown } | null)?.color;
  if (typeof c !== "string") return null;
  const lower = c.trim().toLowerCase();
  if (HEX.test(lower)) return lower;
  if (/^#[0-9a-f]{3}$/.test(lower)) return "#" + [...lower.slice(1)].map((d) => d + d).join("");
  return null;
}

export interface SvgRecordOptions {
  fabricPresetId: string;
  toolSettings?: ToolSettings;
  /** Where the drawing's centre lands (the hoop centre). */
  centre?: Point;
}

/**
 * Turns the engine's import record (paths in mm, y up, the drawing's top-left at the origin)
 * into objects centred on the hoop: a filled path becomes a fill with its holes, a path that is
 * only stroked a running stitch along its centre line. Palette colours are reused by hex.
 */
export function payloadFromSvgRecord(
  record: unknown,
  state: Pick<DesignState, "palette">,
  o: SvgRecordOptions,
): { payload: ImportPayload; warnings: string[] } {
  const r = (record ?? {}) as {
    paths?: unknown;
    originalWidthMm?: unknown;
    originalHeightMm?: unknown;
    warnings?: unknown;
  };
  const warnings = Array.isArray(r.warnings)
    ? r.warnings.filter((w): w is string => typeof w === "string")
    : [];
  const w = finite(r.originalWidthMm) ? r.originalWidthMm : 0;
  const h = finite(r.originalHeightMm) ? r.originalHeightMm : 0;
  const c = o.centre ?? { x: 0, y: 0 };
  const dx = c.x - w / 2;
  const dy = c.y + h / 2;
  const byHex = new Map(state.palette.map((e) => [e.hex.toLowerCase(), e]));
  const newColors: { id: string; hex: string; name: string }[] = [];
  const colorName = (hex: string) => {
    const known = byHex.get(hex);
    if (known) return known.name;
    const entry = { id: newUuid(), hex, name: hex.toUpperCase() };
    byHex.set(hex, entry);
    newColors.push(entry);
    return entry.name;
  };
  const fill = defaultParamsForFillType("tatami", "import", o.fabricPresetId, o.toolSettings);
  const run = defaultParamsForFillType("running", "import", o.fabricPresetId, o.toolSettings);
  const objects: ImportObject[] = [];
  for (const raw of Array.isArray(r.paths) ? r.paths : []) {
    if (!raw || typeof raw !== "object") continue;
    const p = raw as {
      points?: unknown;
      closed?: unknown;
      holes?: unknown;
      fill?: unknown;
      stroke?: unknown;
    };
    const fillHex = readColor(p.fill);
    const strokeHex = readColor(p.stroke);
    const points = readNodes(p.points, dx, dy);
    let contours: Contour[];
    let params: FillParams;
    let hex: string;
    if (fillHex && points.length >= 3) {
      const holes = Array.isArray(p.holes) ? p.holes.map((hl) => readNodes(hl, dx, dy)) : [];
      contours = [points, ...holes.filter((hl) => hl.length >= 3)].map((pts) => ({
        id: newUuid(),
        points: pts,
        closed: true,
      }));
      params = fill;
      hex = fillHex;
    } else if (strokeHex && points.length >= 2) {
      contours = [{ id: newUuid(), points, closed: p.closed === true }];
      params = run;
      hex = strokeHex;
    } else continue;
    const shape: ObjectShape = { contours };
    const box = shapeBounds(shape);
    if (!box) continue;
    objects.push({
      id: newUuid(),
      shape,
      color: hex,
      color_name: colorName(hex),
      fillParams: params,
      transform: [1, 0, 0, 1, 0, 0],
      bounding_box: box,
      visible: true,
      locked: false,
    });
  }
  const payload: ImportPayload = { objects };
  if (newColors.length > 0) payload.newPaletteColors = newColors;
  return { payload, warnings };
}

// ---- insertion ----

export interface VectorImportExtras {
  groupName?: string;
  optimizeEntryExit?: boolean;
  warnings: readonly string[];
}

export interface VectorImportContext {
  store: DocumentStore;
  /** Entry and exit actions for the given objects; used when the import asks for them. */
  entryExitActions?: (state: DesignState, ids: readonly string[]) => ActionRecord[];
}

export interface VectorImportResult {
  added: string[];
  warnings: string[];
  groupId: string | null;
}

/** Inserts an import payload as one undo step; an empty payload changes nothing. */
export function applyVectorImport(
  ctx: VectorImportContext,
  o: { payload: ImportPayload; extras: VectorImportExtras },
): VectorImportResult {
  const warnings = [...new Set(o.extras.warnings)];
  const { trims, unusedPaletteColorIds, ...rest } = o.payload;
  const objects = Array.isArray(rest.objects) ? rest.objects : [];
  if (objects.length === 0) return { added: [], warnings, groupId: null };
  const store = ctx.store;
  const actions: ActionRecord[] = [];
  const before = store.getSnapshot();
  for (const colorId of unusedPaletteColorIds ?? [])
    if (before.palette.some((e) => e.id === colorId))
      actions.push(createAction("palette.remove", { colorId }));
  actions.push(createAction("import.svg", { ...rest, objects } as never));
  const ids = objects.map((ob) => ob.id);
  const name = (o.extras.groupName ?? "").trim();
  let groupId: string | null = null;
  if (name !== "") {
    groupId = SCENE_ID_PREFIX + newUuid();
    actions.push(
      createAction("scene.create", { id: groupId, name, parentId: null, insertIndex: 0 }),
    );
    actions.push(createAction("scene.reparent", { ids, newParentId: groupId, newIndex: 0 }));
  }
  for (const pair of trims ?? [])
    if (Array.isArray(pair) && pair.length === 2)
      actions.push(
        createAction("connection.set_override", { key: `${pair[0]}|${pair[1]}`, type: "trim" }),
      );
  store.pushUndo();
  for (const a of actions) store.dispatch(a);
  if (o.extras.optimizeEntryExit && ctx.entryExitActions)
    for (const a of ctx.entryExitActions(store.getSnapshot(), ids)) store.dispatch(a);
  const present = new Set(store.getSnapshot().vectorObjects.map((v) => v.id));
  return { added: ids.filter((id) => present.has(id)), warnings, groupId };
}

/** The file name without its folder and extension, for the import's group. */
export function importGroupName(fileName: string): string {
  const base = fileName.slice(Math.max(fileName.lastIndexOf("/"), fileName.lastIndexOf("\\")) + 1);
  const dot = base.lastIndexOf(".");
  return (dot > 0 ? base.slice(0, dot) : base).trim();
}
