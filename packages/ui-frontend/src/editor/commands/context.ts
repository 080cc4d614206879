// What the application root hands every command's `enabled` and `run`. The root
// rebuilds it whenever one of its inputs changes; commands read it at call time.
import type { DocumentStore } from "../../document";
import type { ToastLevel } from "../../ui/toast";

/** The canvas's own commands, reached through the context. */
export interface CommandViewport {
  escape(): void;
  backspaceOrDelete(): void;
  commitDraft?(): void;
  duplicateSelection(offset?: boolean): unknown;
  hasPoppableDraft?(): boolean;
  /** Moves the selected nodes of the edit mode by (dx, dy) mm; `dir` names the arrow. */
  nudgeNodes?(dx: number, dy: number, dir: string): void;
  hasSelectedNodes?(): boolean;
  cut(): unknown;
  copy(): unknown;
  paste(): unknown;
  canPaste(): boolean;
}

export interface ContextTarget {
  kind: "vector" | "block" | "folder";
  id: string;
}

export type BooleanOperation = "union" | "difference" | "intersection" | "symmetricDifference";
export type FolderBooleanOperation = "union" | "intersection" | "symmetricDifference";

export interface CommandContext {
  /** The guarded store: refuses edits while read-only. */
  store: DocumentStore;
  isReadOnly: boolean;
  /** An edit mode (node or stitch editing) is active. */
  isEditMode: boolean;
  isAnimating: boolean;
  selection: ReadonlySet<string>;
  contextTarget: ContextTarget | null;
  stitchesGenerating: boolean;
  toast(text: string, options?: { level?: ToastLevel }): void;

  createPixelArt(): void;
  createLineArt(): void;
  setTool(tool: string): void;
  setSettingsOpen(open: boolean): void;
  setExportFormatOpen(open: boolean): void;
  setExportPdfOpen(open: boolean): void;
  setCommandPaletteOpen(open: boolean): void;
  setShortcutSheetOpen(open: boolean): void;
  setBugReportOpen(open: boolean): void;
  setPaletteDialogOpen(open: boolean): void;
  setRotateOpen(open: boolean): void;
  setTranslateOpen(open: boolean): void;
  setAboutOpen(open: boolean): void;
  setDocsRedirectOpen(open: boolean): void;
  setCalibrateOpen(open: boolean): void;
  /** Present only when the platform has an agent pipe. */
  openConnectAgent?: () => void;
  /** Present only when the platform has a command-line installer. */
  installCommandLine?: () => void;
  openTextDialog(): void;
  navigateToDesigns(): void;
  openPublishDialog(): void;
  isTeamDesign: boolean;
  openSaveTeamVersion(): void;
  openTeamHistory(): void;
  resetPanelLayout(): void;
  togglePanel(panelId: string): void;
  isPanelOpen(panelId: string): boolean;
  primarySave(): void;
  saveToCloud(): void;
  saveProject(): void;
  requestNewDesign(): void;
  requestNewFromTemplate(): void;
  openProjectFile(): void;
  importDesignFile(): void;
  importSvgFile(): void;
  importEmbroideryFile(): void;
  importReferenceFile(): void;
  openAutodigitize(): void;
  openAdvancedAutodigitize(): void;
  selectAll(): void;
  clearSelection(): void;
  /** Replaces the selection (used by the nudge and reorder follow-ups and the context menu). */
  setSelection?(ids: string[]): void;
  cycleRenderMode(): void;
  toggleJumpsOverlay(): void;
  toggleTrimsOverlay(): void;
  togglePointsOverlay(): void;
  toggleGrid(): void;
  toggleSnapEnabled(): void;
  isSnapEnabled: boolean;
  zoomToPhysicalScale(): void;
  setZoomPreset(factor: number): void;
  zoomToFit(): void;
  zoomToSelection(): void;
  zoomToHoop(): void;
  zoomBy(factor: number): void;
  viewport: CommandViewport | null;
  pickPaletteColor(index: number): void;
  runAutoEntryExit(): void;
  runCenterOnHoop(): void;
  runReverseDirection(): void;
  executeBooleanOp(op: BooleanOperation): void;
  executeDivideByDrawing(): void;
  runJoinBlocks(): void;
  openReverseEmbroidery(): void;
  groupSelection(): void;
  /** Present only where the add-to-group dialog exists. */
  openAddToGroup?: () => void;
  ungroupSelection(): void;
  executeFolderBooleanOp(op: FolderBooleanOperation): void;
  /** Present only where node editing is offered. */
  toggleEditShape?: () => void;
  nodeEditActive: boolean;
  /** Present only where the fill-angle tool is offered. */
  toggleFillAngleTool?: () => void;
  fillAngleArmed: boolean;
  /** Stores settings as the user's defaults for new objects of a fill type. */
  storeToolDefaults(fillType: string, params: Record<string, unknown>): void;
  /** Fabric calibrations by preset id, for the defaults of new objects. */
  fabricCalibrations?: Readonly<Record<string, unknown>>;
}
