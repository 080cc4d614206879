import type { ConnectionType, StitchVertices } from "../document/model";
import type { GenerateStitchesInput, GeneratedStitches } from "../engine/generateStitches";

/** A shape record of the engine interface (compound path, cut line). */
export type EngineShape = Record<string, unknown>;

/** Flat x, y numbers. */
export type FlatPoints = number[] | Float64Array;

export type { GenerateStitchesInput, GeneratedStitches } from "../engine/generateStitches";

/** A block as the engine's encoders, density analysis and snapshot writer take it. */
export interface EncodableBlock {
  id: string;
  color: string;
  /** Flat x, y, kind triples; a buffer of the block's own, which the worker pool transfers. */
  vertices: Float64Array;
  transform: number[];
  leadConnection?: ConnectionType;
  mergedIds?: string[];
  threadWeight?: number;
}

/** What a caller may hand in: any block-like record with array-like vertices and transform. */
export interface BlockLike {
  id: string;
  color: string;
  vertices: StitchVertices | ArrayLike<number>;
  transform: ArrayLike<number>;
  leadConnection?: ConnectionType | null;
  mergedIds?: readonly string[] | null;
  threadWeight?: number | null;
}

export interface GridSlotBlock {
  slot: number;
  vertices: number[];
  stitchCount: number;
}

export interface GridInput {
  cells: Int32Array | number[];
  cols: number;
  rows: number;
  paletteRgb: Uint8Array | number[];
  cellSizeMm: number;
}

export interface SatinGridInput extends GridInput {
  direction?: string;
  bleedMm?: number;
  zigzagSpacingMm?: number;
  maxTravelMm?: number;
}

export interface SyncOptions {
  thresholdMm: number;
  spacingMm: number;
  connectionOverrides?: ReadonlyMap<string, ConnectionType>;
}

export interface DecodedPicture {
  width: number;
  height: number;
  rgba: Uint8Array;
}

export interface OffsetRails {
  a: FlatPoints;
  b: FlatPoints;
}

/**
 * The engine's operations. Records owned by the engine interface (import
 * results, density analysis, lettering layouts, boolean results) pass through
 * unchanged; their shapes belong to the pool and the engine.
 */
export interface EngineOperations {
  generateStitches(input: GenerateStitchesInput): Promise<GeneratedStitches>;
  crossStitchFromGrid(input: GridInput): Promise<GridSlotBlock[]>;
  satinGridFromGrid(input: SatinGridInput): Promise<GridSlotBlock[]>;
  satinGridMinCellMm(): Promise<number>;
  syncAllVertices(blocks: readonly BlockLike[], options: SyncOptions): Promise<EncodableBlock[]>;
  encodePattern(
    blocks: readonly BlockLike[],
    format: string,
    options?: Record<string, unknown>,
  ): Promise<Uint8Array | string>;
  encodeColorSidecar(blocks: readonly BlockLike[], ext: string): Promise<Uint8Array>;
  analyzeDensity(blocks: readonly BlockLike[], options?: Record<string, unknown>): Promise<unknown>;
  encodeSnapshot(blocks: readonly BlockLike[]): Promise<{ bytes: Uint8Array; engine: unknown }>;
  parseSvgBytes(bytes: Uint8Array, resolveOverlaps: boolean): Promise<unknown>;
  parsePdfBytes(bytes: Uint8Array, pageIndex: number, resolveOverlaps: boolean): Promise<unknown>;
  pdfPageCount(bytes: Uint8Array): Promise<number>;
  letteringLayout(
    fontBytes: Uint8Array,
    faceIndex: number,
    text: string,
    fontSizeMm: number,
    letterSpacingMm: number,
    align: string,
    lineHeightMm: number,
  ): Promise<unknown>;
  letteringFaceIndex(fontBytes: Uint8Array, faceIndex: number): Promise<string>;
  letteringDigitizeGlyph(
    fontBytes: Uint8Array,
    faceIndex: number,
    gid: number,
    method: string,
    minCoverage: number,
  ): Promise<string>;
  booleanOp(shapeA: EngineShape, shapeB: EngineShape, operation: string): Promise<unknown>;
  booleanOpMany(shapes: EngineShape[], operation: string, weldMm: number): Promise<unknown>;
  sliceShape(shape: EngineShape, cutLine: EngineShape): Promise<unknown>;
  sliceShapeByPaths(shape: EngineShape, cuts: EngineShape[], joinMm: number): Promise<unknown>;
  growInto(
    shape: EngineShape,
    into: EngineShape,
    mm: number,
    minWidthMm: number,
    weldMm: number,
  ): Promise<unknown>;
  decodePicture(bytes: Uint8Array): Promise<DecodedPicture>;
  autodigitizePhotostitchPlan(
    rgb: Uint8Array,
    width: number,
    height: number,
    paramsJson: string,
  ): Promise<{ planJson: string; blocks: unknown[] }>;
  autodigitizePhotostitchReconnect(planJson: string, reconnectJson: string): Promise<unknown[]>;
  autodigitizeTraceImageToSvg(
    rgba: Uint8Array,
    width: number,
    height: number,
    paramsJson: string,
  ): Promise<string>;
  autodigitizeRedworkPaths(input: unknown, paramsJson: string): Promise<unknown>;
  autodigitizeStitchTypes(regions: unknown[], paramsJson: string): Promise<unknown[]>;
  autodigitizeTraceMask(
    mask: Uint8Array,
    width: number,
    height: number,
    paramsJson: string,
  ): Promise<unknown>;
  offsetBezierPathWithCorners(
    anchors: FlatPoints,
    handlesOut: FlatPoints,
    handlesIn: FlatPoints,
    halfWidthMm: number,
    closed: boolean,
    cornerStyle: string,
  ): Promise<OffsetRails>;
}

export interface UpdateInfo {
  version: string;
  notes?: string;
}

export type UpdateCheckResult =
  | { status: "available"; update: UpdateInfo }
  | { status: "up-to-date" }
  | { status: "unavailable" };

export interface UpdateProgress {
  downloadedBytes: number;
  totalBytes?: number;
}

export interface SelfUpdater {
  isSupported(): Promise<boolean>;
  check(): Promise<UpdateCheckResult>;
  downloadAndInstall(onProgress?: (p: UpdateProgress) => void): Promise<void>;
}

export interface CliStatus {
  available: boolean;
  installed: boolean;
  location: string | null;
  reason: string | null;
}

export interface CommandLineInstaller {
  status(): Promise<CliStatus>;
  install(): Promise<CliStatus>;
}

export interface Platform extends EngineOperations {
  kind: "web" | "desktop";
  window: { setTitle(title: string): void };
  detectScreenPpi(): Promise<number | null>;
  openExternal(url: string): Promise<void>;
  httpFetch(url: string, init?: RequestInit): Promise<Response>;
  saveFile(name: string, data: Uint8Array | string, mimeType: string): Promise<boolean>;
  writeAgentSave?(name: string, bytes: Uint8Array): Promise<string>;
  readClipboardImage?(): Promise<Blob | null>;
  readClipboardText?(): Promise<string | null>;
  nativeAppOffer?: { url: string };
  intro?: true;
  welcomeUntilSignedIn?: true;
  nativeMenu?: true;
  selfUpdate?: SelfUpdater;
  commandLine?: CommandLineInstaller;
  /** True only in the tablet build; neither the web nor the desktop build is one. */
  ipadApp: boolean;
  openProjectFromPath(path: string): Promise<Uint8Array>;
  openFontFromPath(path: string): Promise<Uint8Array>;
  openEmbroideryFromPath(path: string): Promise<Uint8Array>;
}
