// The root's side of the command context: what each command member does on the open design.
// Members whose feature has not landed in this build answer with a plain "not available" toast.
import type { DockviewApi } from "dockview";
import type { CanvasEditorHandle } from "../canvas/CanvasEditor";
import type { RenderMode } from "../canvas/paintScene";
import type { DocumentStore } from "../document";
import type { CommandContext, ContextTarget } from "../editor/commands";
import { editTargetOf } from "../editor/nodes/editTarget";
import type { pathOpActions } from "../editor/pathOps/appActions";
import { groupObjects, ungroupFolder } from "../editing/groups";
import { notAvailableYetText } from "../editor/commands/interimContext";
import { runAutoEntryExit } from "../editor/import/entryExit";
import { importSvgFromPicker } from "../editor/import/importSvgCommand";
import { askPdfPage } from "../editor/import/PdfPageDialog";
import { pickFiles } from "../files/importPattern";
import type { Platform } from "../platform";
import {
  setToolParams,
  type FabricCalibration,
  type PartialParams,
  type PresetFillType,
} from "../settings";
import { focusOrAddPanel, resetLayout } from "../panels/dock/operations";
import { isDockPanelId } from "../panels/dock/registry";
import { resolveSceneVisibility } from "../scene/resolve";
import { undoFolded } from "./mergeDesign";
import * as ops from "./objectOperations";
import type { ToastLevel } from "./openDesign";
import type { SettingsState } from "./settingsState";

/** The next view when cycling: vector → stitches → realistic (when available) → vector. */
export function nextRenderMode(
  mode: RenderMode | "realistic",
  o: { animating: boolean; realisticAvailable: boolean },
): RenderMode | "realistic" {
  if (o.animating) return mode === "realistic" || !o.realisticAvailable ? "stitch" : "realistic";
  if (mode === "vector") return "stitch";
  if (mode === "stitch") return o.realisticAvailable ? "realistic" : "vector";
  return "vector";
}

export interface ViewToggles {
  renderMode: RenderMode | "realistic";
  showJumps: boolean;
  showTrims: boolean;
  showPoints: boolean;
  showGrid: boolean;
}

export interface CommandContextDeps {
  store: DocumentStore;
  isReadOnly: boolean;
  onReadOnlyAttempt: () => void;
  selection: readonly string[];
  setSelection: (ids: string[]) => void;
  contextTarget: ContextTarget | null;
  stitchesGenerating: boolean;
  toast: (text: string, level?: ToastLevel) => void;
  t: (key: string, params?: Record<string, unknown>) => string;
  editor: () => CanvasEditorHandle | null;
  dock: () => DockviewApi | null;
  setTool: (tool: string) => void;
  view: ViewToggles;
  setView: (change: Partial<ViewToggles>) => void;
  realisticAvailable: boolean;
  /** The stitch animation is open: cycling then stays among the views that can show it. */
  animating?: boolean;
  snapEnabled: boolean;
  setSnapEnabled: (on: boolean) => void;
  devicePpi: number;
  requestNewDesign: () => void;
  openProjectFile: () => void;
  openExport: () => void;
  primarySave?: () => void;
  saveProject?: () => void;
  calibrate?: () => void;
  pathOps?: ReturnType<typeof pathOpActions>;
  /** The object open in node-edit mode, if any, and the switch in and out of it. */
  nodeEditId?: string | null;
  setNodeEditId?: (id: string | null) => void;
  openAddToGroup?: () => void;
  toggleFillAngleTool?: () => void;
  fillAngleArmed?: boolean;
  platform?: Platform;
  openPalettes?: () => void;
  openRunSheet?: () => void;
  openCommandPalette?: () => void;
  openShortcutSheet?: () => void;
  /** The settings' thresholds for joining blocks. */
  joinThresholds?: { connectMm: number; trimMm: number };
  importDesignFile?: () => void;
  /** Keeps settings as the user's defaults for new objects of a fill type. */
  storeToolDefaults?: (fillType: string, params: Record<string, unknown>) => void;
  /** Fabric calibrations by preset id: the base the stored defaults are measured against. */
  fabricCalibrations?: Readonly<Record<string, FabricCalibration>>;
}

/** Writes defaults for new objects of a fill type into the user settings. */
export function toolDefaultsStore(settings: Pick<SettingsState, "get" | "update">) {
  return (fillType: string, params: Record<string, unknown>): void =>
    settings.update(
      "toolDefaults",
      setToolParams(
        settings.get().toolDefaults,
        fillType as PresetFillType,
        params as PartialParams,
      ),
    );
}

export function buildCommandContext(d: CommandContextDeps): CommandContext {
  const later = () => d.toast(notAvailableYetText(), "info");
  const editCtx = {
    store: d.store,
    isReadOnly: () => d.isReadOnly,
    onReadOnlyAttempt: d.onReadOnlyAttempt,
    setSelection: d.setSelection,
  };
  const state = () => d.store.getSnapshot();
  const ppi = d.devicePpi;
  const ed = d.editor();
  const opCtx: ops.OperationContext = {
    store: d.store,
    selection: d.selection,
    isReadOnly: d.isReadOnly,
    onReadOnlyAttempt: d.onReadOnlyAttempt,
    setSelection: d.setSelection,
    toast: d.toast,
    t: d.t,
  };
  return {
    store: d.store,
    isReadOnly: d.isReadOnly,
    isEditMode: !!d.nodeEditId,
    isAnimating: false,
    selection: new Set(d.selection),
    contextTarget: d.contextTarget,
    stitchesGenerating: d.stitchesGenerating,
    toast: (text, options) => d.toast(text, options?.level),

    createPixelArt: later,
    createLineArt: later,
    setTool: d.setTool,
    setSettingsOpen: later,
    setExportFormatOpen: (open) => open && d.openExport(),
    setExportPdfOpen: (open) => open && (d.openRunSheet ?? later)(),
    setCommandPaletteOpen: (open) => open && (d.openCommandPalette ?? later)(),
    setShortcutSheetOpen: (open) => open && (d.openShortcutSheet ?? later)(),
    setBugReportOpen: later,
    setPaletteDialogOpen: (open) => open && (d.openPalettes ?? later)(),
    setRotateOpen: later,
    setTranslateOpen: later,
    setAboutOpen: later,
    setDocsRedirectOpen: later,
    setCalibrateOpen: (open) => open && (d.calibrate ?? later)(),
    openTextDialog: later,
    navigateToDesigns: later,
    openPublishDialog: later,
    isTeamDesign: false,
    openSaveTeamVersion: later,
    openTeamHistory: later,
    resetPanelLayout: () => {
      const api = d.dock();
      if (api) resetLayout(api, (k) => d.t(k));
    },
    togglePanel: (id) => {
      const api = d.dock();
      if (!api || !isDockPanelId(id)) return;
      const panel = api.getPanel(id);
      if (panel) api.removePanel(panel);
      else focusOrAddPanel(api, id, (k) => d.t(k));
    },
    isPanelOpen: (id) => !!d.dock()?.getPanel(id),
    primarySave: d.primarySave ?? later,
    saveToCloud: later,
    saveProject: d.saveProject ?? later,
    requestNewDesign: d.requestNewDesign,
    requestNewFromTemplate: later,
    openProjectFile: d.openProjectFile,
    importDesignFile: d.importDesignFile ?? later,
    importSvgFile: d.platform
      ? () =>
          void importSvgFromPicker({
            store: d.store,
            platform: d.platform!,
            isReadOnly: d.isReadOnly,
            onReadOnlyAttempt: d.onReadOnlyAttempt,
            pick: pickFiles,
            toast: d.toast,
            t: d.t,
            setSelection: d.setSelection,
            setTool: d.setTool,
            choosePdfPage: askPdfPage,
          })
      : later,
    importEmbroideryFile: later,
    importReferenceFile: later,
    openAutodigitize: later,
    openAdvancedAutodigitize: later,
    selectAll: () => {
      const s = state();
      const { hiddenIds, lockedIds } = resolveSceneVisibility(s);
      const ids = [
        ...s.vectorObjects.filter((v) => v.visible && !v.locked).map((v) => v.id),
        ...s.blocks.filter((b) => b.visible && !b.locked).map((b) => b.id),
        ...s.refImages.filter((r) => r.visible !== false && !r.locked).map((r) => r.id),
      ].filter((id) => !hiddenIds.has(id) && !lockedIds.has(id));
      d.setSelection(ids);
    },
    clearSelection: () => d.setSelection([]),
    setSelection: d.setSelection,
    openAddToGroup: d.openAddToGroup,
    toggleFillAngleTool: d.toggleFillAngleTool,
    fillAngleArmed: !!d.fillAngleArmed,
    cycleRenderMode: () =>
      d.setView({
        renderMode: nextRenderMode(d.view.renderMode, {
          animating: !!d.animating,
          realisticAvailable: d.realisticAvailable,
        }),
      }),
    toggleJumpsOverlay: () => d.setView({ showJumps: !d.view.showJumps }),
    toggleTrimsOverlay: () => d.setView({ showTrims: !d.view.showTrims }),
    togglePointsOverlay: () => d.setView({ showPoints: !d.view.showPoints }),
    toggleGrid: () => d.setView({ showGrid: !d.view.showGrid }),
    toggleSnapEnabled: () => d.setSnapEnabled(!d.snapEnabled),
    isSnapEnabled: d.snapEnabled,
    zoomToPhysicalScale: () => d.editor()?.zoomToPhysicalScale(ppi),
    setZoomPreset: (f) => d.editor()?.setZoomPreset(f, ppi),
    zoomToFit: () => d.editor()?.zoomToFit(),
    zoomToSelection: () => d.editor()?.zoomToSelection(),
    zoomToHoop: () => d.editor()?.zoomToHoop(),
    zoomBy: (f) => d.editor()?.zoomBy(f),
    viewport: ed
      ? {
          escape: () => d.editor()?.escape(),
          nudgeNodes: (dx, dy) => d.editor()?.nudgeNodes(dx, dy),
          hasSelectedNodes: () => !!d.editor()?.hasSelectedNodes(),
          backspaceOrDelete: () => d.editor()?.backspaceOrDelete(),
          duplicateSelection: (offset) => d.editor()?.duplicateSelection(offset),
          cut: () => d.editor()?.cut(),
          copy: () => d.editor()?.copy(),
          paste: () => d.editor()?.paste(),
          canPaste: () => d.editor()?.canPaste() ?? false,
        }
      : null,
    pickPaletteColor: (n) => void ops.pickPaletteColor(opCtx, n),
    runAutoEntryExit: () => {
      if (d.isReadOnly) return d.onReadOnlyAttempt();
      runAutoEntryExit({
        store: d.store,
        selection: d.selection,
        hiddenIds: resolveSceneVisibility(state()).hiddenIds,
      });
    },
    runCenterOnHoop: () => void ops.runCenterOnHoop(opCtx),
    runReverseDirection: () => void ops.runReverseDirection(opCtx),
    executeBooleanOp: (op) => (d.pathOps ? void d.pathOps.executeBooleanOp(op) : later()),
    executeDivideByDrawing: () => (d.pathOps ? void d.pathOps.executeDivideByDrawing() : later()),
    runJoinBlocks: () =>
      void ops.runJoinBlocks(opCtx, d.joinThresholds ?? { connectMm: 3, trimMm: 10 }),
    openReverseEmbroidery: later,
    groupSelection: () => {
      if (d.isReadOnly) return d.onReadOnlyAttempt();
      if (d.selection.length === 0) return;
      const folder = groupObjects(editCtx, d.selection);
      if (folder) d.setSelection([folder]);
    },
    ungroupSelection: () => {
      if (d.isReadOnly) return d.onReadOnlyAttempt();
      const folders = d.selection.filter((id) => !!state().sceneTree.folders[id]);
      if (folders.length === 0) return;
      const members = folders.flatMap((id) => state().sceneTree.children[id] ?? []);
      // Several dissolved groups are still one step back.
      d.store.pushUndo();
      const once = { ...editCtx, store: undoFolded(d.store) };
      for (const id of folders) ungroupFolder(once, id);
      d.setSelection(members);
    },
    executeFolderBooleanOp: (op) =>
      d.pathOps ? void d.pathOps.executeFolderBooleanOp(op) : later(),
    nodeEditActive: !!d.nodeEditId,
    ...(d.setNodeEditId
      ? {
          toggleEditShape: () => {
            if (d.nodeEditId) d.setNodeEditId!(null);
            else {
              const target = editTargetOf(d.store.getSnapshot(), d.selection);
              if (target?.kind === "nodes") d.setNodeEditId!(target.id);
            }
          },
        }
      : {}),
    storeToolDefaults: d.storeToolDefaults ?? later,
    fabricCalibrations: d.fabricCalibrations,
  };
}
