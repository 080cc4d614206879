import type { FillParams } from "../stitch-settings/fillParams";

/** Six numbers a, b, c, d, e, f: x' = a·x + c·y + e, y' = b·x + d·y + f. */
export type Transform2D = number[];
/** minX, minY, maxX, maxY. */
export type BoundingBox = number[];
/** Flat triples x, y, type. */
export type StitchVertices = number[] | Float64Array | Float32Array;

export const VertexType = { Jump: 0, Stitch: 1, Trim: 2, Stop: 3 } as const;
export type VertexType = (typeof VertexType)[keyof typeof VertexType];

export interface Point {
  x: number;
  y: number;
}

export type TieMode = "off" | "after_break" | "after_long_connector" | "always";
export interface TieSetting {
  mode: TieMode;
  lengthMm: number;
  count: number;
  connectorMm: number;
}
export interface TieParams {
  tieIn: TieSetting;
  tieOff: TieSetting;
}

export type NodeType = "corner" | "smooth" | "symmetric";
export interface PathNode {
  x: number;
  y: number;
  handleIn?: Point;
  handleOut?: Point;
  nodeType?: NodeType;
  handleInStash?: Point;
  handleOutStash?: Point;
}

export interface Contour {
  id: string;
  points: PathNode[];
  closed: boolean;
  stitchAnchors?: number[];
}

export interface TextPart {
  fillType: "tatami" | "running" | "satin";
  contourIndices: number[];
  rungs?: [Point, Point][];
  closed?: boolean;
  params?: Partial<FillParams>;
  connection?: "trim" | "jump" | "connected";
}

export interface TextParams {
  text: string;
  fontFamily: string;
  fontSize: number;
  outlineCommands?: unknown[];
  fontAssetPath?: string;
  letterSpacing?: number;
  lineSpacing?: number;
  align?: "left" | "center" | "right";
  glyphs?: {
    cluster: number;
    glyphId: number;
    contourIndices: number[];
    penXMm: number;
    advanceMm: number;
  }[];
  parts?: TextPart[];
  fnzInstanceId?: string;
  arc?: { radiusMm: number; side: "top" | "bottom" };
}

export type PixelMethod = "cross_stitch" | "mini_satin" | "tatami" | "running";
export type SatinDirection =
  "checkerboard" | "checkerboardInverted" | "bySlot" | "horizontal" | "vertical";

export interface PixelGridParams {
  cols: number;
  rows: number;
  cellMm: number;
  slots: { paletteColorId: string | null }[];
  /** Run-length pairs: count, slot, count, slot, ... */
  cells: number[];
  method: PixelMethod;
  satinDirection?: SatinDirection | null;
  satinDensityMm?: number | null;
  satinBleedMm?: number | null;
  slotOrder?: number[] | null;
  generation?: { jobId: string; cols: number; rows: number; cells: number[] } | null;
  regions?: { slot: number; contourIndices: number[] }[];
}

export interface LineArtParams {
  passes: "double" | "single";
  bridgeMm: number;
  minDetailMm: number;
  satin?: { contourId: string; widthMm: number; fill?: Partial<FillParams> }[];
  runs?: { contourId: string; fill: Partial<FillParams> }[];
  layers?: { id: string; name?: string; colorId?: string; contourIds: string[] }[];
}

export interface SatinColumnParams {
  leftRailContourId: string;
  rightRailContourId: string;
  rungs: [Point, Point][];
  closed: boolean;
  insetOverrides?: number[];
  densityOverrides?: number[];
}

export type ParametricShape =
  | {
      kind: "rectangle";
      x: number;
      y: number;
      width: number;
      height: number;
      cornerRadius?: number;
    }
  | { kind: "ellipse"; cx: number; cy: number; rx: number; ry: number }
  | { kind: "polygon"; cx: number; cy: number; r: number; sides: number; rotation: number }
  | {
      kind: "star";
      cx: number;
      cy: number;
      rOuter: number;
      rInner: number;
      points: number;
      rotation: number;
    }
  | { kind: "heart"; cx: number; cy: number; size: number }
  | { kind: "cross"; cx: number; cy: number; size: number; armRatio: number }
  | { kind: "arrow"; cx: number; cy: number; size: number; headRatio: number; shaftRatio: number }
  | { kind: "diamond"; cx: number; cy: number; size: number; aspectRatio: number }
  | ({ kind: "text" } & TextParams)
  | ({ kind: "pixel_grid" } & PixelGridParams)
  | ({ kind: "line_art" } & LineArtParams)
  | ({ kind: "satin_column" } & SatinColumnParams);

export type ParametricKind = ParametricShape["kind"];
export const PARAMETRIC_KINDS: readonly ParametricKind[] = [
  "rectangle",
  "ellipse",
  "polygon",
  "star",
  "heart",
  "cross",
  "arrow",
  "diamond",
  "text",
  "pixel_grid",
  "line_art",
  "satin_column",
];

export interface ObjectShape {
  contours: Contour[];
  parametric?: ParametricShape;
}

export interface StitchRun {
  slot: number;
  start: number;
  length: number;
}

export interface StitchBlock {
  id: string;
  patternIndex: number;
  color: string;
  color_name: string;
  vertices: StitchVertices;
  stitch_count: number;
  transform: Transform2D;
  bounding_box: BoundingBox;
  visible: boolean;
  locked: boolean;
  customName?: string;
  tieParams?: TieParams;
}

export interface VectorObject {
  id: string;
  shape: ObjectShape;
  fillParams: FillParams;
  color: string;
  color_name: string;
  fillOpacity?: number;
  transform: Transform2D;
  rotationDeg: number;
  bounding_box: BoundingBox;
  stitchCount: number;
  visible: boolean;
  locked: boolean;
  customName?: string;
  tieParams?: TieParams;
  fabricPresetId?: string;
  /** Derived cache written by stitch regeneration; never saved. */
  stitchVertices?: StitchVertices;
  stitchRuns?: StitchRun[];
}

export interface RefImage {
  id: string;
  name: string;
  assetPath: string;
  baseWidth: number;
  baseHeight: number;
  opacity: number;
  visible: boolean;
  locked: boolean;
  transform: Transform2D;
}

interface GuideCommon {
  id: string;
  visible: boolean;
  locked: boolean;
  customName?: string;
}
export type LineGuide = GuideCommon & { kind: "line"; fromMm: Point; toMm: Point };
export type BoxGuide = GuideCommon & {
  kind: "rect" | "ellipse";
  minMm: Point;
  maxMm: Point;
  rotationDeg?: number;
};
export type Guide = LineGuide | BoxGuide;

export interface BulkOverrides {
  color?: string;
  color_name?: string;
  fillOpacity?: number;
}

export interface SceneFolder {
  id: string;
  name: string;
  parentId: string | null;
  collapsed: boolean;
  visible: boolean;
  locked: boolean;
  groupTransform?: Transform2D;
  bulkOverrides?: BulkOverrides;
}

export interface SceneTree {
  folders: Record<string, SceneFolder>;
  /** Parent key ("" = root) to ordered child ids. */
  children: Record<string, string[]>;
}

export interface PaletteEntry {
  id: string;
  hex: string;
  name: string;
  weight?: number;
}

export interface ThreadMapping {
  brand: string;
  chart: string;
  code: string;
  name: string;
  hex: string;
}

export type ConnectionType = "trim" | "jump" | "connected";
export const CONNECTION_TYPES: readonly ConnectionType[] = ["trim", "jump", "connected"];

export interface DesignState {
  designUuid: string;
  title: string;
  blocks: StitchBlock[];
  vectorObjects: VectorObject[];
  refImages: RefImage[];
  guides: Guide[];
  sceneTree: SceneTree;
  stitchOrder: string[];
  palette: PaletteEntry[];
  activePaletteColorId: string | null;
  currentColor: string;
  currentColorName: string;
  /** Insertion-ordered; keys are "firstId|nextId". */
  connectionOverrides: Map<string, ConnectionType>;
  /** Insertion-ordered; palette entry id to catalogue thread. */
  catalogMappings: Map<string, ThreadMapping>;
  activeHoopName: string | null;
  fabricPresetId: string;
}

export const DEFAULT_DESIGN_TITLE = "Untitled Design";
export const DEFAULT_FABRIC_ID = "cotton";
export const EMPTY_CELL = -1;
export const IDENTITY_TRANSFORM: Transform2D = Object.freeze([
  1, 0, 0, 1, 0, 0,
]) as unknown as Transform2D;
export const DEFAULT_DESIGN_PALETTE: readonly PaletteEntry[] = Object.freeze([
  Object.freeze({ id: "default-charcoal", hex: "#303231", name: "Charcoal" }),
  Object.freeze({ id: "default-cherry", hex: "#ae1725", name: "Cherry" }),
  Object.freeze({ id: "default-muslin", hex: "#e8d7b3", name: "Muslin" }),
]);

export const DEFAULT_TIE: TieSetting = Object.freeze({
  mode: "after_break",
  lengthMm: 1.5,
  count: 2,
  connectorMm: 3,
});
export const DEFAULT_TIE_PARAMS: TieParams = Object.freeze({
  tieIn: DEFAULT_TIE,
  tieOff: DEFAULT_TIE,
});

const TIE_MODES: readonly TieMode[] = ["off", "after_break", "after_long_connector", "always"];

/** Largest pixel grid the document decodes; bigger grids count as invalid. */
export const MAX_PIXEL_CELLS = 4096 * 4096;

const HEX6 = /^#[0-9a-fA-F]{6}$/;

/**
 * Canonical form of a colour: "#rrggbb" in lower case. Imported blocks and
 * palettes disagree on case, so every stored colour and every comparison goes
 * through this. Text that is not a six-digit colour is returned unchanged.
 */
export function canonicalHex(hex: string): string {
  return typeof hex === "string" && HEX6.test(hex) ? hex.toLowerCase() : hex;
}

export function sameHex(a: string, b: string): boolean {
  return canonicalHex(a) === canonicalHex(b);
}

function randomHex(bytes: number): string {
  const buf = new Uint8Array(bytes);
  globalThis.crypto.getRandomValues(buf);
  return Array.from(buf, (b) => b.toString(16).padStart(2, "0")).join("");
}

/** A fresh UUID v4 in lower-case hex. */
export function newUuid(): string {
  const c = globalThis.crypto as Crypto | undefined;
  if (c && typeof c.randomUUID === "function") return c.randomUUID();
  const h = randomHex(16).split("");
  h[12] = "4";
  h[16] = ((parseInt(h[16], 16) & 0x3) | 0x8).toString(16);
  const s = h.join("");
  return `${s.slice(0, 8)}-${s.slice(8, 12)}-${s.slice(12, 16)}-${s.slice(16, 20)}-${s.slice(20)}`;
}

/** Folder ids are this prefix and a UUID; files from older versions also hold "folder-" ids. */
export const SCENE_ID_PREFIX = "scene-";

export function isFolderId(id: string): boolean {
  return id.startsWith(SCENE_ID_PREFIX) || id.startsWith("folder-");
}

export function createEmptyDesign(designUuid?: string): DesignState {
  const palette = DEFAULT_DESIGN_PALETTE.map((p) => ({ ...p }));
  const first = palette[0];
  return {
    designUuid: designUuid ?? newUuid(),
    title: DEFAULT_DESIGN_TITLE,
    blocks: [],
    vectorObjects: [],
    refImages: [],
    guides: [],
    sceneTree: { folders: {}, children: { "": [] } },
    stitchOrder: [],
    palette,
    activePaletteColorId: first ? first.id : null,
    currentColor: first ? first.hex : "#000000",
    currentColorName: first ? first.name : "",
    connectionOverrides: new Map(),
    catalogMappings: new Map(),
    activeHoopName: null,
    fabricPresetId: DEFAULT_FABRIC_ID,
  };
}

export function isLineGuide(guide: Guide): guide is LineGuide {
  return guide.kind === "line";
}

/** Copies the common fields and the fields of the guide's kind; a zero rotation is dropped. */
export function cloneGuide(guide: Guide): Guide {
  const common: GuideCommon = { id: guide.id, visible: guide.visible, locked: guide.locked };
  if (guide.customName !== undefined) common.customName = guide.customName;
  if (isLineGuide(guide)) {
    return {
      ...common,
      kind: "line",
      fromMm: { x: guide.fromMm.x, y: guide.fromMm.y },
      toMm: { x: guide.toMm.x, y: guide.toMm.y },
    };
  }
  const box: BoxGuide = {
    ...common,
    kind: guide.kind,
    minMm: { x: guide.minMm.x, y: guide.minMm.y },
    maxMm: { x: guide.maxMm.x, y: guide.maxMm.y },
  };
  if (typeof guide.rotationDeg === "number" && guide.rotationDeg !== 0)
    box.rotationDeg = guide.rotationDeg;
  return box;
}

export function normaliseTieSetting(raw: unknown): TieSetting {
  const r = (raw && typeof raw === "object" ? raw : {}) as Partial<
    Record<keyof TieSetting, unknown>
  >;
  const num = (v: unknown, def: number, lo: number, hi: number): number =>
    typeof v === "number" && Number.isFinite(v) ? Math.min(hi, Math.max(lo, v)) : def;
  return {
    mode: TIE_MODES.includes(r.mode as TieMode) ? (r.mode as TieMode) : DEFAULT_TIE.mode,
    lengthMm: num(r.lengthMm, DEFAULT_TIE.lengthMm, 0.3, 5),
    count: Math.round(num(r.count, DEFAULT_TIE.count, 1, 6)),
    connectorMm: num(r.connectorMm, DEFAULT_TIE.connectorMm, 0.5, 50),
  };
}

/** Missing or bad fields take the defaults; numbers are clamped into range. */
export function normaliseTieParams(raw: unknown): TieParams {
  const r = (raw && typeof raw === "object" ? raw : {}) as { tieIn?: unknown; tieOff?: unknown };
  return { tieIn: normaliseTieSetting(r.tieIn), tieOff: normaliseTieSetting(r.tieOff) };
}

/** The same normalisation under the spelling the stitch-settings callers use. */
export const normalizeTieParams: (raw: unknown) => TieParams = normaliseTieParams;

/** Box of the triples' positions; zeros when there are none. */
export function verticesBoundingBox(vertices: ArrayLike<number>): BoundingBox {
  const n = Math.floor(vertices.length / 3);
  if (n === 0) return [0, 0, 0, 0];
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (let i = 0; i < n; i++) {
    const x = vertices[i * 3];
    const y = vertices[i * 3 + 1];
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
  }
  return [minX, minY, maxX, maxY];
}

/** Box of all contour node positions (handles ignored). */
export function shapeNodeBoundingBox(shape: ObjectShape): BoundingBox {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const c of shape.contours) {
    for (const p of c.points) {
      if (p.x < minX) minX = p.x;
      if (p.x > maxX) maxX = p.x;
      if (p.y < minY) minY = p.y;
      if (p.y > maxY) maxY = p.y;
    }
  }
  return minX === Infinity ? [0, 0, 0, 0] : [minX, minY, maxX, maxY];
}

/**
 * Decodes run-length cells into one slot per cell, row by row from the top.
 * Null when a count is not a positive integer, a slot is not an integer, the
 * counts do not add up to exactly cols·rows, or the grid is too large.
 */
export function decodePixelCells(
  cols: number,
  rows: number,
  cells: readonly number[],
): Int32Array | null {
  if (!Number.isInteger(cols) || !Number.isInteger(rows) || cols < 0 || rows < 0) return null;
  const total = cols * rows;
  if (total > MAX_PIXEL_CELLS || !Array.isArray(cells) || cells.length % 2 !== 0) return null;
  let sum = 0;
  for (let i = 0; i < cells.length; i += 2) {
    const count = cells[i];
    const slot = cells[i + 1];
    if (!Number.isInteger(count) || count <= 0 || !Number.isInteger(slot)) return null;
    sum += count;
    if (sum > total) return null;
  }
  if (sum !== total) return null;
  const out = new Int32Array(total);
  let k = 0;
  for (let i = 0; i < cells.length; i += 2) {
    out.fill(cells[i + 1], k, k + cells[i]);
    k += cells[i];
  }
  return out;
}

/** Consecutive equal values become one (count, value) pair. */
export function encodePixelCells(values: ArrayLike<number>): number[] {
  const out: number[] = [];
  let i = 0;
  while (i < values.length) {
    const v = values[i];
    let j = i + 1;
    while (j < values.length && values[j] === v) j++;
    out.push(j - i, v);
    i = j;
  }
  return out;
}

/** The cells of a pixel grid, or null when they are invalid (consumers treat that as empty). */
export function pixelGridCells(grid: PixelGridParams): Int32Array | null {
  return decodePixelCells(grid.cols, grid.rows, grid.cells);
}

export interface DocumentIndex {
  blocksById: Map<string, StitchBlock>;
  vectorsById: Map<string, VectorObject>;
  refImagesById: Map<string, RefImage>;
  guidesById: Map<string, Guide>;
}

const indexCache = new WeakMap<DesignState, DocumentIndex>();

function byId<T extends { id: string }>(items: readonly T[]): Map<string, T> {
  const m = new Map<string, T>();
  for (const it of items) if (!m.has(it.id)) m.set(it.id, it);
  return m;
}

/** Id lookups of a snapshot, built once per snapshot; the first record with an id wins. */
export function getDocumentIndex(state: DesignState): DocumentIndex {
  let idx = indexCache.get(state);
  if (!idx) {
    idx = {
      blocksById: byId(state.blocks),
      vectorsById: byId(state.vectorObjects),
      refImagesById: byId(state.refImages),
      guidesById: byId(state.guides),
    };
    indexCache.set(state, idx);
  }
  return idx;
}

/** Hidden when the object or any ancestor folder is not visible. */
export function isHiddenInTree(state: DesignState, id: string, ownVisible: boolean): boolean {
  if (!ownVisible) return true;
  return ancestorFolders(state, id).some((f) => !f.visible);
}

/** Locked when the object or any ancestor folder is locked. */
export function isLockedInTree(state: DesignState, id: string, ownLocked: boolean): boolean {
  if (ownLocked) return true;
  return ancestorFolders(state, id).some((f) => f.locked);
}

function ancestorFolders(state: DesignState, id: string): SceneFolder[] {
  const { folders, children } = state.sceneTree;
  let parent: string | null = null;
  for (const key of Object.keys(children)) {
    if (key !== "" && children[key].includes(id)) {
      parent = key;
      break;
    }
  }
  const out: SceneFolder[] = [];
  const seen = new Set<string>();
  while (parent !== null && !seen.has(parent)) {
    seen.add(parent);
    const f: SceneFolder | undefined = Object.prototype.hasOwnProperty.call(folders, parent)
      ? folders[parent]
      : undefined;
    if (!f) break;
    out.push(f);
    parent = f.parentId;
  }
  return out;
}
