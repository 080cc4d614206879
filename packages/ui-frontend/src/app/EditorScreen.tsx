// The editor route: header, tool rail, the dock workspace with the design canvas, and the export
// wizard, all on the open design's store.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { createPortal } from "react-dom";
import type { DockviewApi } from "dockview";
import { CanvasEditor, type CanvasEditorHandle, type EditMode } from "../canvas/CanvasEditor";
import type { CanvasTheme } from "../canvas/theme";
import { SewOutLink } from "../canvas/sewOut";
import type { DocumentStore } from "../document";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { i18n } from "../i18n/i18n";
import { DEFAULT_CUSTOM_HOOP, hoopsForProfile, machineFormatsFor, type Hoop } from "../machines";
import { generatePullCalibration } from "../engine/pullCalibration";
import { FabricCalibrationDialog } from "../ui/dialogs/FabricCalibrationDialog";
import {
  PdfExportDialog,
  runRunSheetExport,
  ExportWizard,
  buildSyncedBlocks,
  runExport,
  sanitizeFileName,
  unmappedColorWarnings,
  type ExportRunDeps,
} from "../output/export";
import { WorkspaceLayout } from "../panels/dock/DockWorkspace";
import type { Platform } from "../platform";
import {
  FABRIC_PRESETS,
  isDrawingTool,
  overrideObjectFabrics,
  setFabricEdit,
  setToolParams,
  type PresetFillType,
  setHoopEdit,
  type ResolvedTheme,
} from "../settings";
import type { EncodableBlock } from "../platform";
import { FabricChangeDialog } from "../ui/dialogs/FabricChangeDialog";
import { createRunSheetWriter } from "../output/runSheet";
import { engineAppliqueCut, exportPngPainters, pngPreviewRenderer } from "./exportWiring";
import { AnalysisPanel, useDesignAnalysis } from "../output/analysis";
import { VideoExportDialog } from "../output/video";
import { ThreadPalettesDialog, presetFileContent, presetFileName } from "../palette/PalettesDialog";
import { CanvasNotice, type CanvasNoticeData } from "../ui/dialogs/CanvasNotice";

const LOCKED_NOTICE_EVERY_MS = 20_000;
import { Header } from "../header";
import { ObjectInspector, RenderModeToggle } from "../inspector";
import { webGpuAvailable } from "../gpu/availability";
import { GpuViewport } from "../gpu/GpuViewport";
import { getPictureBitmap } from "../files/registry";
import { AnimatorHost } from "../inspector/animator";
import { EssentialsBar, type BarCommand } from "../inspector/essentials";
import { currentKeyPlatform, formatShortcut } from "../editor/commands/keys";

import { ChoiceGroup } from "../inspector/editPanels/ChoiceGroup";
import type { DesignState, VectorObject } from "../document";
import { CutterSection } from "../inspector/editPanels";
import { createEditSession } from "../editor/nodes/session";
import { NodePanelHost, StitchEditPanelHost } from "../editor/nodes/EditPanelHosts";
import { memoCommands } from "../editor/commands/commands";
import { cachedStoredBindings } from "../editor/commands/keys";
import { storeToolDefaultsFromObject } from "../editor/organize";
import { ToolRail } from "./ToolRail";
import { runRailAction, useSlotMemory } from "./toolRailRoot";
import {
  EditorCommandLayer,
  type ContextMenuRequest,
  type ContextTarget,
} from "../editor/commands";
import { editTargetOf } from "../editor/nodes/editTarget";
import type { DraftKind } from "../editor/tools/draft";
import { pathOpActions } from "../editor/pathOps/appActions";
import {
  buildCommandContext,
  toolDefaultsStore,
  type CommandContextDeps,
  type ViewToggles,
} from "./commandContext";
import { runAddToGroup } from "./objectOperations";
import { setInterfaceEditBlocker } from "../agent/tools/runner";
import { interfaceEditBlocker } from "./agentTurns";
import { RealisticNotice, useRealisticNotice } from "./RealisticNotice";
import { useAddToGroup } from "../editor/organize/useAddToGroup";
import { applyFillAngle } from "../canvas/fillAngle";
import { SATIN_GUIDE_TOOL, drawSatinGuide, eraseSatinGuide } from "../canvas/satinGuides";
import { RETURNING_TOOLS, useToolReturn } from "./toolReturn";
import type { OpenDesign, ToastLevel } from "./openDesign";
import { useSymmetryItems } from "./symmetryItems";
import { lineArtConvertItems } from "../editor/lineArt/convert";
import { MagicWandBar } from "../editor/wand/MagicWandBar";
import { useMagicWand } from "../editor/wand/useMagicWand";
import { PdfPageChooserHost } from "../editor/import/PdfPageDialog";
import { newUuid } from "../document/model";
import type { DesignSaver } from "./saveDesign";
import {
  PASTED_PICTURE_NAME,
  addPastedPicture,
  isTextEntryTarget,
  pastedPicture,
} from "./pastePicture";
import type { RegenStatusHub } from "./services";
import type { SettingsState } from "./settingsState";
import { SelectionHub, WithSelection } from "./selectionHub";
import { CommandPalette, ShortcutSheet } from "../editor/commands/CommandPalette";
import {
  loadRecentCommands,
  pushRecentCommand,
  storeRecentCommands,
} from "../editor/commands/finder";
import { ShapePickerDialog } from "../editor/shapes/ShapePickerDialog";
import { addShapeObject } from "../editor/shapes/presets";
import { SHAPE_KIND_LABEL_KEYS } from "../editor/shapes/geometry";

/** Commands the essentials bar offers for a multi-selection. */
// The header's buttons show these commands' names and shortcuts as tooltips.
const HEADER_COMMAND_IDS = new Set(["edit.undo", "edit.redo", "file.save", "file.export"]);
const BAR_COMMAND_IDS = new Set([
  "path.boolean_union",
  "path.boolean_subtract",
  "path.boolean_intersection",
  "path.boolean_exclude",
  "path.divide_by_drawing",
]);

export interface EditorScreenProps {
  openDesign: OpenDesign;
  settings: SettingsState;
  platform: Platform;
  regenStatus: RegenStatusHub;
  theme: ResolvedTheme;
  toast: (text: string, level?: ToastLevel) => void;
  onNavigateHome: () => void;
  onRequestNewDesign: () => void;
  onOpenProjectFile: () => void;
  cloudConfigured: boolean;
  saver?: DesignSaver;
  /** Filled while the editor shows: what the root's imports and the realistic view call. */
  editorUi?: { current: EditorUi | null };
  onImportDesignFile?: () => void;
}

export interface EditorUi {
  setSelection: (ids: string[]) => void;
  setTool: (tool: string) => void;
  /** The realistic view could not render: the notice, the toast and the fall-back to stitches. */
  reportRealisticFailure: (reason: string) => void;
}

function canvasThemeOf(t: ResolvedTheme): CanvasTheme {
  const k = t.tokens;
  return {
    canvasBg: k.canvasBg,
    gridLine: k.gridLine,
    axisX: k.axisX,
    axisY: k.axisY,
    origin: k.origin,
    hoopBoundary: k.hoopBoundary,
    hoopWarning: k.hoopWarning,
    rulerBg: k.rulerBg,
    rulerTick: k.rulerTick,
    rulerText: k.rulerText,
    panelBg: k.panelBg,
    panelBorder: k.panelBorder,
    textPrimary: k.textPrimary,
    textMuted: k.textMuted,
    accentBg: k.accentBg,
    selectionBox: k.selectionBox,
    selectionBoxSubtract: k.selectionBoxSubtract,
    snapIndicator: k.snapIndicator,
    guideLineColor: k.guideLineColor,
    dangerBg: k.dangerBg,
  };
}

function useStoreValue<T>(store: DocumentStore, read: (s: DocumentStore) => T): T {
  return useSyncExternalStore(
    (cb) => store.subscribe(cb),
    () => read(store),
  );
}

const noReadOnly = () => false;
const ignore = () => {};

export function EditorScreen(p: EditorScreenProps) {
  const od = useSyncExternalStore(
    (cb) => p.openDesign.subscribe(cb),
    () => p.openDesign.snapshot(),
  );
  // A new store starts a fresh editor: selection, tool state and edit modes go with the old one.
  return <EditorBody key={od.generation} {...p} store={od.guarded} savedCursor={od.savedCursor} />;
}

function EditorBody(p: EditorScreenProps & { store: DocumentStore; savedCursor: number }) {
  const { t } = useAppTranslation();
  const { store, settings } = p;
  const s = useSyncExternalStore(
    (cb) => settings.subscribe(cb),
    () => settings.get(),
  );
  const regen = useSyncExternalStore(p.regenStatus.subscribe, p.regenStatus.get);
  const [tool, setToolState] = useState("select");
  const slotMemory = useSlotMemory(tool);
  const selectionHub = useMemo(() => new SelectionHub(), []);
  const setSelection = selectionHub.set;
  const [editMode, setEditMode] = useState<EditMode>(null);
  const [zoom, setZoom] = useState(0);
  const [hoops, setHoops] = useState<Hoop[]>([]);
  const [exportOpen, setExportOpen] = useState<EncodableBlock[] | null>(null);
  const [exporting, setExporting] = useState(false);
  const [calibrateOpen, setCalibrateOpen] = useState(false);
  const [palettesOpen, setPalettesOpen] = useState(false);
  const [analysisOpen, setAnalysisOpen] = useState(false);
  const [pdfOpen, setPdfOpen] = useState(false);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [sheetOpen, setSheetOpen] = useState(false);
  const [shapePickerOpen, setShapePickerOpen] = useState(false);
  const [videoOpen, setVideoOpen] = useState(false);
  const [recentCommands, setRecentCommands] = useState<string[]>(() => loadRecentCommands());
  const [notice, setNotice] = useState<CanvasNoticeData | null>(null);
  const [nodeEditId, setNodeEditId] = useState<string | null>(null);
  const editSession = useMemo(createEditSession, []);
  const lockedNoticeAt = useRef(new Map<string, number>());
  const [machineFormats, setMachineFormats] = useState<string[]>([]);
  const [fabricPrompt, setFabricPrompt] = useState<{ id: string; overridden: string[] } | null>(
    null,
  );
  const editor = useRef<CanvasEditorHandle>(null);
  // The sew-out player between the animator and the canvas; the editor re-renders only as the
  // animator opens or closes.
  const sewOut = useMemo(() => new SewOutLink(), []);
  const animating = useSyncExternalStore(sewOut.onOpenChange, sewOut.isOpen);
  // Unknown (null) until the adapter answers; the realistic view stays offered only with one.
  const [gpuAvailable, setGpuAvailable] = useState<boolean | null>(null);
  const [gpuReady, setGpuReady] = useState(false);
  useEffect(() => {
    let live = true;
    void webGpuAvailable().then((ok) => live && setGpuAvailable(ok));
    return () => {
      live = false;
    };
  }, []);
  const [activeDraft, setActiveDraft] = useState<DraftKind | null>(null);
  const [view, setViewState] = useState<ViewToggles>({
    renderMode: "vector",
    showJumps: false,
    showTrims: false,
    showPoints: false,
    showGrid: true,
  });
  const [menuRequest, setMenuRequest] = useState<ContextMenuRequest | null>(null);
  const [contextTarget, setContextTarget] = useState<ContextTarget | null>(null);
  const dock = useRef<DockviewApi | null>(null);
  const menuBarHost = useRef<HTMLDivElement>(null);
  const [menuHost, setMenuHost] = useState<HTMLDivElement | null>(null);
  useEffect(() => setMenuHost(menuBarHost.current), []);

  const title = useStoreValue(store, (x) => x.getSnapshot().title);
  const hoopName = useStoreValue(store, (x) => x.getSnapshot().activeHoopName);
  const fabricId = useStoreValue(store, (x) => x.getSnapshot().fabricPresetId);
  const activeProfile = s.machineProfiles.find((m) => m.id === s.activeMachineId) ?? null;

  useEffect(() => {
    let live = true;
    hoopsForProfile(activeProfile).then(
      (h) => live && setHoops(h),
      () => live && setHoops([]),
    );
    machineFormatsFor(activeProfile).then(
      (f) => live && setMachineFormats(f),
      () => live && setMachineFormats([]),
    );
    return () => {
      live = false;
    };
  }, [activeProfile]);

  const hoop = hoops.find((h) => h.name === hoopName) ?? hoops[0] ?? DEFAULT_CUSTOM_HOOP;
  const hoopRef = useRef(hoop);
  hoopRef.current = hoop;
  const canvasTheme = useMemo(() => canvasThemeOf(p.theme), [p.theme]);
  const initialLayout = useMemo(() => settings.get().dockviewLayout || null, [settings]);

  const toolReturn = useToolReturn(tool, setToolState);
  const setTool = (id: string) => {
    if (RETURNING_TOOLS.has(id)) return toolReturn.choose(id);
    if (isDrawingTool(id)) setSelection([]);
    setToolState(id);
  };
  const satinGuidesArmed = tool === SATIN_GUIDE_TOOL;

  const editCtx = { store, fabricCalibrations: s.fabricCalibrations };
  const onChangeMachine = (id: string) => {
    const profile = s.machineProfiles.find((m) => m.id === id);
    if (!profile) return;
    const hoopChoice = profile.defaultHoopName ?? null;
    settings.patch({ activeMachineId: id, defaultHoopName: hoopChoice ?? s.defaultHoopName });
    if (hoopChoice) setHoopEdit(editCtx, { name: hoopChoice });
  };
  const onChangeHoop = (name: string) => {
    setHoopEdit(editCtx, { name });
    settings.patch({
      defaultHoopName: name,
      machineProfiles: s.machineProfiles.map((m) =>
        m.id === s.activeMachineId ? { ...m, defaultHoopName: name } : m,
      ),
    });
  };
  const onChangeFabric = (id: string) => {
    const r = setFabricEdit(editCtx, { fabricPresetId: id });
    settings.update("fabricPresetId", id);
    if (r.applied && r.overridden.length > 0) setFabricPrompt({ id, overridden: r.overridden });
  };

  const syncSettings = {
    connectThresholdMm: s.connectThresholdMm,
    trimThresholdMm: s.trimThresholdMm,
    connectRunLengthMm: s.connectRunLengthMm,
  };
  const openExport = async () => {
    try {
      await regen.scheduler?.ensureGenerated(store.getSnapshot().vectorObjects.map((v) => v.id));
      setExportOpen(await buildSyncedBlocks(store.getSnapshot(), p.platform, syncSettings));
    } catch (e) {
      p.toast(e instanceof Error ? e.message : String(e), "error");
    }
  };
  const analysisHoop = useMemo(
    () => ({ name: hoop.name, shape: hoop.shape, width: hoop.width, height: hoop.height }),
    [hoop.name, hoop.shape, hoop.width, hoop.height],
  );
  const analysis = useDesignAnalysis({
    store,
    enabled: analysisOpen,
    platform: p.platform,
    buildBlocks: async () => {
      await regen.scheduler?.ensureGenerated(store.getSnapshot().vectorObjects.map((v) => v.id));
      return buildSyncedBlocks(store.getSnapshot(), p.platform, syncSettings);
    },
    // The frame comes in canvas coordinates (y down); the canvas frames document boxes.
    locate: (f, ids) => {
      setSelection(ids);
      editor.current?.zoomToBBox([f.minX, -f.maxY, f.maxX, -f.minY]);
    },
    hoop: analysisHoop,
  });
  const exportDeps: ExportRunDeps = {
    platform: p.platform,
    store,
    regen: { ensureGenerated: (ids) => regen.scheduler?.ensureGenerated(ids) ?? Promise.resolve() },
    syncSettings,
    isReadOnly: () => false,
    showReadOnlyNotice: () => {},
    setBusy: setExporting,
    setExportError: (text) => text && p.toast(text, "error"),
    showProgress: (key) => {
      p.toast(t(key), "info");
      return () => {};
    },
    showSuccess: (text) => p.toast(text, "success"),
    onExportSucceeded: () => {},
    incrementExportCount: () => {},
    reportUsage: () => {},
    t: (key, params) => t(key, params),
    painters: exportPngPainters(() => hoop),
    cutShape: engineAppliqueCut,
    writeRunSheet: createRunSheetWriter({
      translate: (key, params) => t(key, params),
      language: () => i18n.language,
      hoop: () => ({ name: hoop.name, widthMm: hoop.width, heightMm: hoop.height }),
    }),
  };
  const pngPreview = useMemo(() => pngPreviewRenderer(() => hoopRef.current), []);

  const fabricName = (id: string) => {
    const preset = FABRIC_PRESETS.find((f) => f.id === id);
    return preset ? t(preset.nameKey ?? preset.id) : id;
  };
  const pathOps = pathOpActions({
    store,
    platform: p.platform,
    isReadOnly: () => false,
    onReadOnlyAttempt: () => {},
    selection: selectionHub.get,
    setSelection,
    weldMm: () => s.booleanWeldMm,
    toast: p.toast,
    notice: (title, detail) => setNotice({ id: `cut-${Date.now()}`, title, detail }),
    t: (key, params) => t(key, params),
  });
  const magicWand = useMagicWand({
    store,
    platform: p.platform,
    isReadOnly: false,
    onReadOnly: () => {},
    getSelection: selectionHub.get,
    setSelection,
    toast: p.toast,
    t: (key, params) => t(key, params),
  });
  const addToGroupFlow = useAddToGroup({
    store,
    selection: selectionHub.get(),
    isReadOnly: false,
    onReadOnlyAttempt: () => {},
    onChoose: (groupId) =>
      void runAddToGroup(
        {
          store,
          selection: selectionHub.get(),
          isReadOnly: false,
          onReadOnlyAttempt: () => {},
          setSelection,
          toast: p.toast,
          t: (key, params) => t(key, params),
        },
        groupId,
      ),
  });
  const storeParams = toolDefaultsStore(settings);
  const commandDeps: Omit<CommandContextDeps, "selection"> = {
    store,
    isReadOnly: false,
    onReadOnlyAttempt: () => {},
    setSelection,
    contextTarget,
    stitchesGenerating: regen.generating,
    toast: p.toast,
    t: (key, params) => t(key, params),
    editor: () => editor.current,
    dock: () => dock.current,
    setTool,
    view,
    setView: (change) => setViewState((v) => ({ ...v, ...change })),
    realisticAvailable: gpuAvailable === true,
    animating,
    snapEnabled: s.snapEnabled,
    setSnapEnabled: (on) => settings.update("snapEnabled", on),
    devicePpi: s.devicePpi,
    requestNewDesign: p.onRequestNewDesign,
    openProjectFile: p.onOpenProjectFile,
    openExport: () => void openExport(),
    primarySave: p.saver && (() => void p.saver!.primarySave()),
    saveProject: p.saver && (() => void p.saver!.saveAs()),
    calibrate: () => setCalibrateOpen(true),
    pathOps,
    nodeEditId,
    setNodeEditId,
    openAddToGroup: addToGroupFlow.open,
    joinThresholds: { connectMm: s.connectThresholdMm, trimMm: s.trimThresholdMm },
    importDesignFile: p.onImportDesignFile,
    toggleFillAngleTool: () => toolReturn.choose("fill_angle"),
    fillAngleArmed: tool === "fill_angle",
    platform: p.platform,
    openPalettes: () => setPalettesOpen(true),
    openRunSheet: () => setPdfOpen(true),
    openCommandPalette: () => setPaletteOpen(true),
    openShortcutSheet: () => setSheetOpen(true),
    storeToolDefaults: storeParams,
    fabricCalibrations: s.fabricCalibrations,
  };
  // Read at this render: the palette and the sheet re-render with the editor when they open.
  const ctx = buildCommandContext({ ...commandDeps, selection: selectionHub.get() });
  const commandList = memoCommands(cachedStoredBindings());
  const realistic = useRealisticNotice({
    toast: (text) => p.toast(text, "error"),
    fallBack: () =>
      setViewState((v) => (v.renderMode === "realistic" ? { ...v, renderMode: "stitch" } : v)),
  });
  const realisticOn = view.renderMode === "realistic" && gpuAvailable === true;
  // Stitches stay on the 2D canvas until the GPU layer has drawn its first frame.
  const gpuRealistic = realisticOn && gpuReady;
  useEffect(() => {
    if (!realisticOn) setGpuReady(false);
    // Asked for (a walkthrough, say) where no adapter exists: the stitches are the nearest view.
    if (view.renderMode === "realistic" && gpuAvailable === false)
      setViewState((v) => ({ ...v, renderMode: "stitch" }));
  }, [realisticOn, view.renderMode, gpuAvailable]);
  // Agents may not edit while the person works in an editor mode.
  const editorOpen = !!nodeEditId || !!editMode;
  const editorOpenRef = useRef(editorOpen);
  editorOpenRef.current = editorOpen;
  useEffect(() => {
    setInterfaceEditBlocker(() =>
      interfaceEditBlocker({ isReadOnly: false, editorOpen: editorOpenRef.current }),
    );
    return () => setInterfaceEditBlocker(null);
  }, []);
  const editorUi = p.editorUi;
  useEffect(() => {
    if (!editorUi) return;
    editorUi.current = { setSelection, setTool, reportRealisticFailure: realistic.report };
    return () => {
      editorUi.current = null;
    };
  });
  // Pasted pictures become reference pictures. On the desktop the web view's paste event does
  // not always carry the system clipboard's picture, so Ctrl/Cmd+V with no copied objects asks
  // the host, unless the page's paste event (same task) already brought one.
  const toastRef = useRef(p.toast);
  toastRef.current = p.toast;
  useEffect(() => {
    const target = () => ({
      store,
      isReadOnly: () => false,
      onReadOnlyAttempt: () => {},
      setSelection,
      fitMm: { width: hoopRef.current.width, height: hoopRef.current.height },
      onError: (text: string) => toastRef.current(text, "error"),
    });
    let pictureEvent = false;
    const onPaste = (e: ClipboardEvent) => {
      if (isTextEntryTarget(e.target)) return;
      const file = pastedPicture(e.clipboardData);
      if (!file) return;
      e.preventDefault();
      pictureEvent = true;
      void addPastedPicture(file, target());
    };
    const readHost = p.platform.kind === "desktop" ? p.platform.readClipboardImage : undefined;
    const onKey = (e: KeyboardEvent) => {
      if (!readHost || !(e.ctrlKey || e.metaKey) || e.altKey || e.key.toLowerCase() !== "v") return;
      if (isTextEntryTarget(e.target) || editor.current?.canPaste()) return;
      pictureEvent = false;
      setTimeout(() => {
        if (pictureEvent) return;
        void readHost().then((blob) => {
          if (blob)
            void addPastedPicture(
              new File([blob], PASTED_PICTURE_NAME, { type: "image/png" }),
              target(),
            );
        });
      }, 0);
    };
    window.addEventListener("paste", onPaste);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("paste", onPaste);
      window.removeEventListener("keydown", onKey);
    };
  }, [store, p.platform]);

  const calibrations = s.fabricCalibrations;
  const saveCalibration = (record: (typeof calibrations)[string] | null) => {
    const next = { ...calibrations };
    if (record) next[fabricId] = record;
    else delete next[fabricId];
    settings.update("fabricCalibrations", next);
    setCalibrateOpen(false);
    p.toast(
      record
        ? t("calibration.toastSaved", { fabric: fabricName(fabricId) })
        : t("calibration.toastCleared"),
      "success",
    );
  };
  const downloadCalibration = async (format: string) => {
    const bytes = await generatePullCalibration(
      p.platform,
      fabricId,
      format,
      t("calibration.designTitle", { fabric: fabricName(fabricId) }),
      { connectMm: s.connectThresholdMm, trimMm: s.trimThresholdMm },
      s.tieSeed,
    );
    await p.platform.saveFile(
      `${fabricId}-pull-calibration.${format}`,
      bytes,
      "application/octet-stream",
    );
  };

  const storeDefaults = (object: VectorObject, state: DesignState) => {
    const { fillType, params } = storeToolDefaultsFromObject(object, state, calibrations);
    storeParams(fillType, params);
  };
  const barCommandsFor = (selection: string[]): BarCommand[] => {
    if (selection.length < 2) return [];
    const c = buildCommandContext({ ...commandDeps, selection });
    const platform = currentKeyPlatform();
    return commandList
      .filter((cmd) => BAR_COMMAND_IDS.has(cmd.id))
      .map((cmd) => ({
        id: cmd.id,
        label: cmd.labelKey ? t(cmd.labelKey, { defaultValue: cmd.label }) : cmd.label,
        shortcut: cmd.shortcut ? formatShortcut(cmd.shortcut, platform) : undefined,
        enabled: cmd.enabled ? cmd.enabled(c) : true,
        run: () => cmd.run(c),
      }));
  };
  const headerCommands = commandList
    .filter((cmd) => HEADER_COMMAND_IDS.has(cmd.id))
    .map((cmd) => ({
      id: cmd.id,
      label: cmd.labelKey ? t(cmd.labelKey, { defaultValue: cmd.label }) : cmd.label,
      shortcut: cmd.shortcut ? formatShortcut(cmd.shortcut, currentKeyPlatform()) : null,
    }));
  const essentialsFor = (selection: string[]) => (
    <EssentialsBar
      commands={barCommandsFor(selection)}
      nodeEdit={
        nodeEditId && (
          <NodePanelHost
            store={store}
            objectId={nodeEditId}
            session={editSession}
            isReadOnly={false}
            onReadOnlyAttempt={ignore}
            bar
          />
        )
      }
      store={store}
      selection={selection}
      isReadOnly={false}
      onReadOnlyAttempt={ignore}
      mode={
        editMode?.kind === "stitch_edit"
          ? "stitch_edit"
          : nodeEditId
            ? "node_edit"
            : !editMode && tool === "cutter"
              ? "cutter"
              : null
      }
      cutter={
        <ChoiceGroup
          label={t("inspector.cutterModeLabel")}
          value={s.cutterMode}
          onChange={(mode) => settings.update("cutterMode", mode)}
          choices={[
            { value: "line", icon: "segment-line", label: t("inspector.cutterModeLine") },
            { value: "freehand", icon: "freehand", label: t("inspector.cutterModeFreehand") },
            { value: "pen", icon: "pen", label: t("inspector.cutterModePen") },
          ]}
        />
      }
      storeToolDefaults={storeDefaults}
      calibrations={calibrations}
      clearStoredDefaults={(fillType) =>
        settings.update(
          "toolDefaults",
          setToolParams(settings.get().toolDefaults, fillType as PresetFillType, {}),
        )
      }
      fillAngleArmed={tool === "fill_angle"}
      onToggleFillAngle={() => toolReturn.choose("fill_angle")}
      satinGuidesArmed={satinGuidesArmed}
      onToggleSatinGuides={() => toolReturn.choose(SATIN_GUIDE_TOOL)}
    />
  );
  const panelDataFor = (selection: string[]) => ({
    store,
    selection,
    setSelection,
    ...pathOps.sceneFooter(),
    isReadOnly: false,
    onReadOnlyAttempt: () => {},
    onAddToGroup: addToGroupFlow.open,
    inspector: (
      <ObjectInspector
        store={store}
        selection={selection}
        setSelection={setSelection}
        isReadOnly={false}
        onReadOnlyAttempt={() => {}}
        activeTool={tool}
        editPanel={
          nodeEditId ? (
            <NodePanelHost
              store={store}
              objectId={nodeEditId}
              session={editSession}
              isReadOnly={false}
              onReadOnlyAttempt={() => {}}
            />
          ) : editMode?.kind === "stitch_edit" ? (
            <StitchEditPanelHost
              store={store}
              blockId={editMode.blockId}
              session={editSession}
              isReadOnly={false}
              onReadOnlyAttempt={() => {}}
              onSplit={(id) => {
                // The new block opens in stitch editing, selected.
                setSelection([id]);
                setEditMode({ kind: "stitch_edit", blockId: id });
              }}
            />
          ) : !editMode && tool === "cutter" ? (
            <CutterSection
              mode={s.cutterMode}
              onChange={(mode) => settings.update("cutterMode", mode)}
            />
          ) : undefined
        }
        engine={p.platform}
        connectionThresholds={{ connectMm: s.connectThresholdMm, trimMm: s.trimThresholdMm }}
        toolDefaults={s.toolDefaults}
        onToolDefaultsChange={(next) => settings.update("toolDefaults", next)}
        onCenterOnHoop={() => ctx.runCenterOnHoop()}
        storeToolDefaults={storeDefaults}
      />
    ),
    assistant: (
      <div style={{ padding: 12, color: "var(--text-muted)", fontSize: 13 }}>
        {t("app.assistantUnavailable")}
      </div>
    ),
  });

  // Built once per editor render: the selection-bound subtree below reuses these elements, so
  // React skips them when only the selection changes.
  const toolRail = (
    <ToolRail
      active={tool}
      onChange={setTool}
      onAction={(id) => runRailAction(ctx, id, { openShapePicker: () => setShapePickerOpen(true) })}
      readOnly={false}
      slotMemory={slotMemory}
      commands={commandList}
      zoomPercent={zoom}
    />
  );
  const canvasOverlays = (
    <>
      <div className="canvas-top-right">
        <RenderModeToggle
          mode={view.renderMode}
          onChange={(renderMode) => setViewState((v) => ({ ...v, renderMode }))}
          commands={memoCommands(cachedStoredBindings())}
          webGpu={gpuAvailable === true}
          floating
          variant="segmented"
        />
      </div>
      <AnimatorHost
        link={sewOut}
        store={store}
        thresholds={{ connectMm: s.connectThresholdMm, trimMm: s.trimThresholdMm }}
        onExportVideo={() => setVideoOpen(true)}
      />
      <RealisticNotice text={realistic.text} />
    </>
  );

  return (
    <div
      className="editor-screen"
      style={{ display: "flex", flexDirection: "column", height: "100%", minHeight: 0 }}
    >
      <div
        ref={menuBarHost}
        className="editor-menu-bar"
        style={{ background: "var(--toolbar-bg)", padding: "2px 8px", fontSize: 13 }}
      />
      <Header
        onNavigateHome={p.onNavigateHome}
        designTitle={title}
        onRenameDesign={(text) => p.openDesign.setTitle(text)}
        commands={headerCommands}
        isReadOnly={false}
        store={store}
        saveTarget="local"
        lastSavedCursor={p.savedCursor}
        isDesktop={p.platform.kind === "desktop"}
        onOpenExport={() => void openExport()}
        onSaveProject={p.saver && (() => void p.saver!.primarySave())}
        onOpenAnalysis={() => setAnalysisOpen(true)}
        exporting={exporting}
        stitchesGenerating={regen.generating}
        cloudConfigured={p.cloudConfigured}
        machineProfiles={s.machineProfiles}
        activeMachineId={s.activeMachineId}
        onChangeMachine={onChangeMachine}
        hoops={hoops}
        activeHoopName={hoopName}
        onChangeHoop={onChangeHoop}
        fabricPresetId={fabricId}
        onChangeFabricPreset={onChangeFabric}
        fabricCalibrations={s.fabricCalibrations}
        onCalibrateFabric={() => setCalibrateOpen(true)}
      />
      <div style={{ flex: 1, minHeight: 0 }}>
        <WithSelection hub={selectionHub}>
          {(selection) => (
            <WorkspaceLayout
              essentialsBar={essentialsFor(selection)}
              toolRail={toolRail}
              panelData={panelDataFor(selection)}
              initialLayout={initialLayout}
              onPersistLayout={(text) => settings.update("dockviewLayout", text)}
              onDockApiReady={(api) => (dock.current = api)}
              viewportContent={
                <>
                  <PdfPageChooserHost />
                  {tool === "magic_wand" && (
                    <MagicWandBar
                      busy={magicWand.busy}
                      noImage={!store.getSnapshot().refImages.some((r) => r.visible !== false)}
                    />
                  )}
                  {realisticOn && (
                    <GpuViewport
                      mode="realistic"
                      theme={canvasTheme}
                      store={store}
                      getViewportState={() => editor.current?.getViewportState() ?? null}
                      getActivePreviewTransform={() =>
                        editor.current?.getActivePreviewTransform() ?? null
                      }
                      getAnimatorStitchLimits={() =>
                        editor.current?.getAnimatorStitchLimits() ?? null
                      }
                      showJumps={view.showJumps}
                      showTrims={view.showTrims}
                      showPoints={view.showPoints}
                      showGrid={view.showGrid}
                      drawRefImages
                      getPictureBitmap={(asset) => getPictureBitmap(asset)?.bitmap ?? null}
                      stitchWidthCssPx={s.graphics.stitchWidthPx}
                      msaaSamples={s.graphics.msaaSamples}
                      ssaaScale={s.graphics.ssaaScale}
                      connectionThresholds={{
                        connectMm: s.connectThresholdMm,
                        trimMm: s.trimThresholdMm,
                      }}
                      onUnavailable={realistic.report}
                      onReadyChange={setGpuReady}
                    />
                  )}
                  <CanvasEditor
                    ref={editor}
                    store={store}
                    tool={tool}
                    theme={canvasTheme}
                    selection={selection}
                    onSelectionChange={setSelection}
                    editMode={nodeEditId ? { kind: "node_edit", objectId: nodeEditId } : editMode}
                    onEditModeChange={(mode) => {
                      if (mode?.kind === "node_edit") {
                        // Only outlines open in node editing; text, line art and pixel art do not.
                        const target = editTargetOf(store.getSnapshot(), [mode.objectId]);
                        setNodeEditId(target?.kind === "nodes" ? mode.objectId : null);
                        setEditMode(null);
                      } else {
                        setNodeEditId(null);
                        setEditMode(mode);
                      }
                    }}
                    editSession={editSession}
                    onCut={(path, keepInside) => void pathOps.cut(path, keepInside)}
                    cutterMode={s.cutterMode}
                    onCommitTool={toolReturn.leave}
                    onDrawSatinGuide={(id, guide) => drawSatinGuide(store, id, guide)}
                    onRemoveSatinGuide={(id, index) => eraseSatinGuide(store, id, index)}
                    onWandClick={(e) => void magicWand.onCanvasClick(e)}
                    onPickFillAngle={(angle) => {
                      if (applyFillAngle(store, selectionHub.get(), angle) === 0)
                        p.toast(t("app.fillAngleNoTarget"), "info");
                    }}
                    onCommitWarning={(key) => p.toast(t(key), "info")}
                    onRequestSelectTool={() => setToolState("select")}
                    onZoomChange={setZoom}
                    onActiveDraftChange={setActiveDraft}
                    sewOut={sewOut}
                    hoop={{ widthMm: hoop.width, heightMm: hoop.height, shape: hoop.shape }}
                    devicePpi={s.devicePpi}
                    connectionThresholds={{
                      connectMm: s.connectThresholdMm,
                      trimMm: s.trimThresholdMm,
                    }}
                    snapEnabled={s.snapEnabled}
                    snapGuidesEnabled={s.snapGuidesEnabled}
                    snapGrid={s.snapGridEnabled}
                    snapHoop={s.snapHoopEnabled}
                    snapObjects={s.snapObjectsEnabled}
                    stitchMarkersEveryView={s.stitchMarkersEveryView}
                    showGrid={view.showGrid}
                    showJumps={view.showJumps}
                    showTrims={view.showTrims}
                    showPoints={view.showPoints}
                    renderMode={
                      view.renderMode === "realistic" && !gpuRealistic ? "stitch" : view.renderMode
                    }
                    gpuRealisticActive={gpuRealistic}
                    gpuDrawsRefImages={gpuRealistic}
                    onLockedClick={(id) => {
                      // At most once per object every 20 seconds.
                      const now = Date.now();
                      if (
                        now - (lockedNoticeAt.current.get(id) ?? -Infinity) <
                        LOCKED_NOTICE_EVERY_MS
                      )
                        return;
                      lockedNoticeAt.current.set(id, now);
                      const picture = store.getSnapshot().refImages.some((r) => r.id === id);
                      setNotice({
                        id: `${id}-${now}`,
                        title: t(picture ? "app.lockedPictureTitle" : "app.lockedObjectTitle"),
                        detail: t("app.lockedClickDetail"),
                      });
                    }}
                    onObjectContextMenu={(m) =>
                      setMenuRequest({ anchorX: m.anchorX, anchorY: m.anchorY, hit: m.hit })
                    }
                  />
                  {canvasOverlays}
                  <div className="canvas-notice-host">
                    <CanvasNotice notice={notice} onDismiss={() => setNotice(null)} />
                  </div>
                  <SelectionCommandLayer
                    deps={commandDeps}
                    selection={selection}
                    symmetry={{ store, toast: p.toast, t: (key) => t(key) }}
                    route="sketchpad"
                    currentTool={tool}
                    hideActionBar={tool === "magic_wand"}
                    contextMenuRequest={menuRequest}
                    setContextTarget={setContextTarget}
                    renderMenuBar={(bar: ReactNode) =>
                      menuHost ? createPortal(bar, menuHost) : null
                    }
                    actionBar={{
                      labels: {
                        symmetry: t("app.actionPopoverSymmetry"),
                        satinGuides: t("essentials.satinGuides"),
                      },
                      onSatinGuides: () => toolReturn.choose(SATIN_GUIDE_TOOL),
                      convertItems: lineArtConvertItems({
                        store,
                        selection,
                        isReadOnly: noReadOnly,
                        onReadOnlyAttempt: ignore,
                        setSelection,
                        newId: newUuid,
                        label: t("lineArt.convertTo"),
                      }),
                    }}
                    editModeBar={{
                      editMode: nodeEditId ? "node_edit" : null,
                      activeDraftKind: activeDraft,
                      toolSession: satinGuidesArmed
                        ? {
                            label: t("viewport.editLabelSatinGuides"),
                            finish: toolReturn.leave,
                            end: toolReturn.leave,
                          }
                        : null,
                      onExitEditMode: () => setNodeEditId(null),
                    }}
                  />
                </>
              }
            />
          )}
        </WithSelection>
      </div>
      <ExportWizard
        isOpen={exportOpen !== null}
        onClose={() => setExportOpen(null)}
        onExport={(requests, base, options) => void runExport(requests, base, options, exportDeps)}
        blocks={exportOpen ?? []}
        baseFilename={sanitizeFileName(title)}
        hoop={hoop}
        designState={store.getSnapshot()}
        getExtraWarnings={(f) => unmappedColorWarnings(store.getSnapshot(), f)}
        machineProfile={activeProfile}
        pngPreview={pngPreview}
      />
      <PdfExportDialog
        isOpen={pdfOpen}
        onClose={() => setPdfOpen(false)}
        hasContent={store.getSnapshot().vectorObjects.length > 0}
        baseFilename={sanitizeFileName(title)}
        onExport={(request) => {
          setPdfOpen(false);
          void runRunSheetExport(request, exportDeps);
        }}
      />
      {addToGroupFlow.dialog}
      <FabricCalibrationDialog
        isOpen={calibrateOpen}
        presetId={fabricId}
        calibration={calibrations[fabricId]}
        machineFormats={machineFormats}
        onDownload={downloadCalibration}
        onSave={(record) => saveCalibration(record)}
        onUsePreset={() => saveCalibration(null)}
        onClose={() => setCalibrateOpen(false)}
      />
      {videoOpen ? (
        <VideoExportDialog
          isOpen
          onClose={() => setVideoOpen(false)}
          state={store.getSnapshot()}
          hoop={analysisHoop}
          theme={{ canvasBackground: canvasTheme.canvasBg, hoopBoundary: canvasTheme.hoopBoundary }}
          initialLook={view.renderMode === "realistic" ? "realistic" : "stitch"}
          connectionThresholds={{ connectMm: s.connectThresholdMm, trimMm: s.trimThresholdMm }}
          connectionRunLengthMm={s.connectRunLengthMm}
        />
      ) : null}
      <AnalysisPanel
        isOpen={analysisOpen}
        onClose={() => setAnalysisOpen(false)}
        analysis={analysis}
        store={store}
        setSelection={setSelection}
        hoop={analysisHoop}
      />
      <ThreadPalettesDialog
        isOpen={palettesOpen}
        onClose={() => setPalettesOpen(false)}
        store={store}
        isReadOnly={() => false}
        onReadOnlyAttempt={() => {}}
        customPalettes={s.customPalettes}
        onSavePreset={(preset) =>
          settings.update("customPalettes", [
            ...s.customPalettes.filter((c) => c.id !== preset.id),
            preset,
          ])
        }
        onDeletePreset={(id) =>
          settings.update(
            "customPalettes",
            s.customPalettes.filter((c) => c.id !== id),
          )
        }
        onImportPreset={(preset) =>
          settings.update("customPalettes", [...settings.get().customPalettes, preset])
        }
        onExportPreset={async (preset) => {
          await p.platform.saveFile(
            presetFileName(preset.name),
            presetFileContent(preset),
            "application/json",
          );
        }}
        preferredThreadCharts={s.preferredThreadCharts}
        onSetOwnedCharts={(files) => settings.update("preferredThreadCharts", files)}
        onError={(text) => p.toast(text, "error")}
      />
      <CommandPalette
        isOpen={paletteOpen}
        commands={commandList}
        recentIds={recentCommands}
        ctx={ctx}
        onClose={() => setPaletteOpen(false)}
        onRun={(command) => {
          const next = pushRecentCommand(recentCommands, command.id);
          setRecentCommands(next);
          storeRecentCommands(next);
          setPaletteOpen(false);
          try {
            command.run(ctx);
          } catch (err) {
            console.error("Command " + command.id + " threw:", err);
          }
        }}
      />
      <ShortcutSheet
        isOpen={sheetOpen}
        commands={commandList}
        ctx={ctx}
        onClose={() => setSheetOpen(false)}
      />
      <ShapePickerDialog
        isOpen={shapePickerOpen}
        onClose={() => setShapePickerOpen(false)}
        generateStitches={p.platform.generateStitches}
        previewColor={store.getSnapshot().currentColor}
        previewColorName={store.getSnapshot().currentColorName}
        paletteColors={store.getSnapshot().palette}
        fabricPresetId={fabricId}
        toolSettings={{ toolDefaults: s.toolDefaults, fabricCalibrations: s.fabricCalibrations }}
        preferredThreadCharts={s.preferredThreadCharts}
        graphics={s.graphics}
        onCreateShape={(shape, kind, _fillType, hex, colorName, fillParams) => {
          const v = editor.current?.getViewportState();
          const { added } = addShapeObject(
            { store, newId: newUuid },
            {
              shape,
              center: { x: v?.centerX ?? 0, y: v?.centerY ?? 0 },
              color: { hex, name: colorName },
              fillParams,
              baseName: t(SHAPE_KIND_LABEL_KEYS[kind]),
            },
          );
          setToolState("select");
          setSelection(added);
        }}
      />
      <FabricChangeDialog
        isOpen={fabricPrompt !== null}
        presetName={fabricPrompt ? fabricName(fabricPrompt.id) : ""}
        overriddenCount={fabricPrompt?.overridden.length ?? 0}
        onKeep={() => setFabricPrompt(null)}
        onOverride={() => {
          if (fabricPrompt)
            overrideObjectFabrics(editCtx, fabricPrompt.overridden, fabricPrompt.id);
          setFabricPrompt(null);
        }}
      />
    </div>
  );
}

/** The command layer with the current selection: its menus and action bar follow the selection. */
function SelectionCommandLayer({
  deps,
  selection,
  symmetry,
  actionBar,
  ...rest
}: Omit<Parameters<typeof EditorCommandLayer>[0], "ctx" | "actionBar"> & {
  deps: Omit<CommandContextDeps, "selection">;
  selection: string[];
  symmetry: { store: DocumentStore; toast: EditorScreenProps["toast"]; t: (key: string) => string };
  actionBar: Omit<
    NonNullable<Parameters<typeof EditorCommandLayer>[0]["actionBar"]>,
    "symmetryItems"
  >;
}) {
  const symmetryItems = useSymmetryItems({
    ...symmetry,
    selection,
    isReadOnly: noReadOnly,
    onReadOnlyAttempt: ignore,
  });
  const ctx = buildCommandContext({ ...deps, selection });
  return <EditorCommandLayer {...rest} ctx={ctx} actionBar={{ ...actionBar, symmetryItems }} />;
}
