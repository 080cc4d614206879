// The one list of user-invokable editor actions. Ids double as the native menu's item ids.
import { i18n } from "../../i18n";
import { getPlatform } from "../../platform/platform";
import type { Platform } from "../../platform/types";
import { markInput, markInteraction } from "../../runtime/interactions";
import { peekObjectClipboard } from "../../editing/clipboard";
import { storeToolDefaultsFromObject } from "../organize/defaults";
import {
  DEFAULT_SHORTCUT_PROFILE,
  mergeOverrides,
  normalizeKeyBindings,
  profileBindings,
  type KeyBindings,
  type Shortcut,
} from "../../settings/shortcutProfiles";
import { loadUserSettings } from "../../settings/userSettings";
import { worldChangeActions } from "../transforms";
import { editTargetOf } from "../nodes/editTarget";
import { partitionLineArt } from "../pathOps/partitionLineArt";
import type { CommandContext } from "./context";
import {
  canPasteStitchSettings,
  canReverseDirection,
  fillHoles,
  folderBooleanTarget,
  hasHoles,
  isBooleanEligible,
  isExactlyOneGroup,
  isPlainVector,
  isReorderable,
  pasteStitchSettings,
  selectedBlockCount,
  sendByOneStep,
  sendToEnd,
  someCanJoinGroup,
  toggleHideSelection,
  vectorById,
} from "./operations";
import type {
  Command,
  CommandCategory,
  CommandPlatformFlags,
  ContextMenuGroup,
  MenuGroupId,
} from "./types";
import { createAction, type ActionRecord, type DesignState, type VectorObject } from "../../document";
import type { FabricCalibration } from "../../settings/fabricPresets";

type Ctx = CommandContext;
type Pred = (c: Ctx) => boolean;

// ---- shortcut notation of the table: "mod+shift+z", "shift+2", "v" ----
function sc(text: string, aliases?: string[]): Shortcut {
  const parts = text.split("+");
  // "mod+=" splits cleanly; a bare "+" key never occurs in the table.
  const key = parts.pop() as string;
  const s: Shortcut = { key };
  for (const m of parts) {
    if (m === "mod") s.ctrlOrCmd = true;
    else if (m === "shift") s.shift = true;
    else if (m === "alt") s.alt = true;
  }
  if (aliases) s.keyAliases = aliases;
  return s;
}

const snap = (c: Ctx) => c.store.getSnapshot();
const notRo: Pred = (c) => !c.isReadOnly;
const hasSel: Pred = (c) => c.selection.size > 0;
const editable: Pred = (c) => !c.isReadOnly && c.selection.size > 0;

function selectedVectors(c: Ctx): VectorObject[] {
  const s = snap(c);
  return s.vectorObjects.filter((v) => c.selection.has(v.id));
}

function singleVector(c: Ctx): VectorObject | null {
  if (c.selection.size !== 1) return null;
  const [id] = c.selection;
  return vectorById(snap(c), id) ?? null;
}

/** Whether a selected object has an angle the fill-angle tool can draw. */
function hasDrawableAngle(v: VectorObject): boolean {
  const p = v.fillParams as unknown as Record<string, unknown>;
  if (p.fillType === "tatami") return true;
  return p.fillType === "satin" && p.satinFill === "inner" && typeof p.satinAngle === "number";
}

function storeDefaultsFrom(c: Ctx, v: VectorObject, state: DesignState): void {
  const cal = (c.fabricCalibrations ?? {}) as Readonly<Record<string, FabricCalibration>>;
  const { fillType, params } = storeToolDefaultsFromObject(v, state, cal);
  c.storeToolDefaults(fillType, params);
}

function teamOnly(c: Ctx, run: () => void): void {
  if (c.isTeamDesign) run();
  else c.toast(i18n.t("teamLibrary.saveVersionTeamOnly", { defaultValue: "Versions are available for team designs only." }), { level: "info" });
}

function toggleFullscreen(): void {
  try {
    if (typeof document === "undefined") return;
    if (document.fullscreenElement) void document.exitFullscreen?.().catch(() => {});
    else void document.documentElement.requestFullscreen?.().catch(() => {});
  } catch {
    // Full screen is a courtesy; a refusal changes nothing.
  }
}

function categoryOf(id: string): CommandCategory {
  if (id === "palette.manage") return "App";
  const prefix = id.slice(0, id.indexOf("."));
  switch (prefix) {
    case "file":
      return "File";
    case "edit":
    case "vector":
    case "block":
      return "Edit";
    case "path":
      return "Path";
    case "view":
      return "View";
    case "window":
      return "Window";
    case "layer":
      return "Layers";
    case "app":
      return "App";
    case "cloud":
      return "Cloud";
    case "help":
      return "Help";
    default:
      return "Tools";
  }
}

interface Def {
  id: string;
  label: string;
  /** "R" = rebindable without a default; "shown:..." = display-only. */
  key?: string;
  aliases?: string[];
  menu?: MenuGroupId;
  ctx?: ContextMenuGroup[];
  icon?: string;
  enabled?: Pred;
  checked?: Pred;
  run: (c: Ctx) => void;
}

const SEL_VEC_BLK: ContextMenuGroup[] = ["selection", "vector", "block"];
const SEL_VEC: ContextMenuGroup[] = ["selection", "vector"];
const CANVAS: ContextMenuGroup[] = ["canvas"];

const tool = (id: string, label: string, key: string | undefined, name: string): Def => ({
  id,
  label,
  key,
  menu: "tools",
  run: (c) => c.setTool(name),
});

const reorderable: Pred = (c) => isReorderable(snap(c), c.selection, c.isReadOnly);
const booleanOk = (min: number, exact?: number): Pred => (c) =>
  isBooleanEligible(snap(c), c.selection, c.isReadOnly) &&
  (exact !== undefined ? c.selection.size === exact : c.selection.size >= min);
const folderBoolOk: Pred = (c) => !c.isReadOnly && folderBooleanTarget(snap(c), c.selection) !== null;
const folderTarget: Pred = (c) => !c.isReadOnly && c.contextTarget?.kind === "folder";

function toggleFolderFlag(c: Ctx, type: "scene.toggle_visible" | "scene.toggle_locked"): void {
  const t = c.contextTarget;
  if (!t || t.kind !== "folder") return;
  c.store.pushUndo();
  c.store.dispatch(createAction(type, { id: t.id }));
}

const FIXED: readonly Def[] = [
  { id: "file.new", label: "New design", key: "mod+n", menu: "file", enabled: notRo, run: (c) => c.requestNewDesign() },
  { id: "file.new_from_template", label: "New from Template…", menu: "file", enabled: notRo, run: (c) => c.requestNewFromTemplate() },
  { id: "file.open", label: "Open (.vemb)…", key: "mod+o", menu: "file", enabled: notRo, run: (c) => c.openProjectFile() },
  { id: "file.save", label: "Save", key: "mod+s", menu: "file", enabled: notRo, run: (c) => c.primarySave() },
  { id: "file.save_project", label: "Save to this computer (.vemb)…", key: "mod+shift+s", menu: "file", enabled: notRo, run: (c) => c.saveProject() },
  { id: "file.save_to_cloud", label: "Save on cloud", menu: "file", enabled: notRo, run: (c) => c.saveToCloud() },
  { id: "file.export", label: "Export embroidery…", key: "mod+e", menu: "file", enabled: (c) => !c.stitchesGenerating, run: (c) => c.setExportFormatOpen(true) },
  { id: "file.connect_agent", label: "Connect an AI agent…", menu: "file", enabled: (c) => !!c.openConnectAgent, run: (c) => c.openConnectAgent?.() },
  { id: "file.export_pdf", label: "Export Run Sheet (PDF)…", key: "mod+shift+e", menu: "file", enabled: (c) => !c.stitchesGenerating, run: (c) => c.setExportPdfOpen(true) },
  { id: "file.import_design", label: "Import design (.vemb)…", key: "R", menu: "file", ctx: CANVAS, enabled: notRo, run: (c) => c.importDesignFile() },
  { id: "file.import_svg", label: "Import SVG / PDF…", key: "R", menu: "file", ctx: CANVAS, enabled: notRo, run: (c) => c.importSvgFile() },
  { id: "file.import_embroidery", label: "Import embroidery…", key: "R", menu: "file", ctx: CANVAS, enabled: notRo, run: (c) => c.importEmbroideryFile() },
  { id: "file.import_reference", label: "Import reference image…", key: "R", menu: "file", ctx: CANVAS, enabled: notRo, run: (c) => c.importReferenceFile() },
  { id: "file.auto_digitize", label: "Auto-digitize…", menu: "file", ctx: CANVAS, enabled: notRo, run: (c) => c.openAutodigitize() },
  { id: "file.advanced_auto_digitize", label: "Advanced auto-digitize…", menu: "file", ctx: CANVAS, enabled: notRo, run: (c) => c.openAdvancedAutodigitize() },
  {
    id: "edit.undo", label: "Undo", key: "mod+z", menu: "edit", ctx: CANVAS,
    enabled: (c) => c.store.canUndo(),
    run: (c) => {
      markInteraction("undo_redo");
      c.store.undo();
    },
  },
  {
    id: "edit.redo", label: "Redo", key: "mod+shift+z", menu: "edit", ctx: CANVAS,
    enabled: (c) => c.store.canRedo(),
    run: (c) => {
      markInteraction("undo_redo");
      c.store.redo();
    },
  },
  { id: "edit.cut", label: "Cut", key: "shown:mod+x", menu: "edit", ctx: SEL_VEC_BLK, enabled: editable, run: (c) => void c.viewport?.cut() },
  { id: "edit.copy", label: "Copy", key: "shown:mod+c", menu: "edit", ctx: SEL_VEC_BLK, enabled: hasSel, run: (c) => void c.viewport?.copy() },
  { id: "edit.paste", label: "Paste", key: "shown:mod+v", menu: "edit", ctx: CANVAS, enabled: (c) => !c.isReadOnly && !!c.viewport?.canPaste(), run: (c) => void c.viewport?.paste() },
  {
    id: "edit.paste_settings", label: "Paste stitch settings", key: "mod+alt+v", menu: "edit", ctx: SEL_VEC,
    enabled: (c) => !c.isReadOnly && canPasteStitchSettings(snap(c), c.selection, peekObjectClipboard()),
    run: (c) => {
      const clip = peekObjectClipboard();
      if (!clip || !canPasteStitchSettings(snap(c), c.selection, clip)) return;
      if (!pasteStitchSettings(c.store, c.selection, clip.vectors[0])) return;
      const state = snap(c);
      for (const v of selectedVectors(c)) storeDefaultsFrom(c, v, state);
    },
  },
  {
    id: "edit.use_for_new_objects", label: "Use for new objects", key: "R", menu: "edit", ctx: SEL_VEC,
    enabled: (c) => {
      const v = singleVector(c);
      return !!v && isPlainVector(v);
    },
    run: (c) => {
      const v = singleVector(c);
      if (!v || !isPlainVector(v)) return;
      storeDefaultsFrom(c, v, snap(c));
      c.toast(i18n.t("essentials.useForNewObjectsDone", { defaultValue: "New objects will use these settings." }), { level: "success" });
    },
  },
  { id: "edit.select_all", label: "Select all", key: "mod+a", menu: "edit", ctx: CANVAS, enabled: notRo, run: (c) => c.selectAll() },
  { id: "edit.deselect", label: "Deselect", key: "mod+shift+a", menu: "edit", ctx: ["selection"], enabled: hasSel, run: (c) => c.clearSelection() },
  { id: "edit.escape", label: "Escape / cancel", key: "escape", run: (c) => c.viewport?.escape() },
  {
    id: "edit.delete_selection", label: "Delete selection", key: "delete", aliases: ["backspace"], menu: "edit", ctx: SEL_VEC_BLK,
    enabled: (c) => !c.isReadOnly && (c.selection.size > 0 || !!c.viewport?.hasPoppableDraft?.()),
    run: (c) => c.viewport?.backspaceOrDelete(),
  },
  { id: "edit.duplicate", label: "Duplicate selection", key: "shown:mod+d", menu: "edit", ctx: SEL_VEC_BLK, enabled: editable, run: (c) => void c.viewport?.duplicateSelection() },
  { id: "edit.duplicate_in_place", label: "Duplicate in place", key: "R", menu: "edit", ctx: SEL_VEC_BLK, enabled: editable, run: (c) => void c.viewport?.duplicateSelection(true) },
  { id: "edit.commit_draft", label: "Commit draft (pen / satin)", key: "enter", enabled: notRo, run: (c) => c.viewport?.commitDraft?.() },
  {
    id: "vector.auto_entry_exit", label: "Optimize Entry / Exit", menu: "edit", ctx: SEL_VEC,
    enabled: (c) =>
      editable(c) &&
      selectedVectors(c).some((v) => v.fillParams.fillType !== "running" || v.shape.parametric?.kind === "line_art"),
    run: (c) => c.runAutoEntryExit(),
  },
  {
    id: "vector.edit_shape", label: "Edit shape", key: "n", menu: "edit",
    enabled: (c) =>
      !!c.toggleEditShape &&
      !c.isReadOnly &&
      (c.nodeEditActive || (!c.isEditMode && editTargetOf(snap(c), c.selection) !== null)),
    run: (c) => c.toggleEditShape?.(),
  },
  { id: "vector.center_on_hoop", label: "Center on hoop", menu: "edit", ctx: SEL_VEC_BLK, enabled: editable, run: (c) => c.runCenterOnHoop() },
  {
    id: "vector.reverse_direction", label: "Reverse direction", menu: "edit", ctx: SEL_VEC,
    enabled: (c) => {
      const v = singleVector(c);
      return !c.isReadOnly && !!v && canReverseDirection(v);
    },
    run: (c) => c.runReverseDirection(),
  },
  {
    id: "vector.fill_holes", label: "Fill holes", icon: "hole-fill", menu: "edit", ctx: SEL_VEC,
    enabled: (c) => {
      const v = singleVector(c);
      return !c.isReadOnly && !!v && hasHoles(v);
    },
    run: (c) => {
      const v = singleVector(c);
      if (v) fillHoles(c.store, v.id);
    },
  },
  { id: "edit.translate", label: "Translate…", key: "R", menu: "edit", ctx: SEL_VEC, enabled: editable, run: (c) => c.setTranslateOpen(true) },
  { id: "edit.rotate", label: "Rotate…", key: "R", menu: "edit", ctx: SEL_VEC, enabled: editable, run: (c) => c.setRotateOpen(true) },
  {
    id: "edit.group", label: "Group selection", key: "mod+g", menu: "edit", ctx: SEL_VEC,
    enabled: (c) => !c.isReadOnly && c.selection.size >= 2 && !isExactlyOneGroup(snap(c), c.selection),
    run: (c) => c.groupSelection(),
  },
  {
    id: "edit.ungroup", label: "Ungroup selection", key: "mod+shift+g", menu: "edit", ctx: ["folder", "selection"],
    enabled: (c) => !c.isReadOnly && isExactlyOneGroup(snap(c), c.selection),
    run: (c) => c.ungroupSelection(),
  },
  {
    id: "edit.add_to_group", label: "Add to group…", menu: "edit", ctx: SEL_VEC_BLK,
    enabled: (c) => !c.isReadOnly && !!c.openAddToGroup && c.selection.size > 0 && someCanJoinGroup(snap(c), c.selection),
    run: (c) => c.openAddToGroup?.(),
  },
  { id: "edit.send_forward", label: "Send forward", key: "mod+]", menu: "edit", ctx: SEL_VEC_BLK, enabled: reorderable, run: (c) => void sendByOneStep(c.store, c.selection, 1) },
  { id: "edit.send_to_front", label: "Send to front", key: "mod+shift+]", menu: "edit", ctx: SEL_VEC_BLK, enabled: reorderable, run: (c) => void sendToEnd(c.store, c.selection, 1) },
  { id: "edit.send_backward", label: "Send backward", key: "mod+[", menu: "edit", ctx: SEL_VEC_BLK, enabled: reorderable, run: (c) => void sendByOneStep(c.store, c.selection, -1) },
  { id: "edit.send_to_back", label: "Send to back", key: "mod+shift+[", menu: "edit", ctx: SEL_VEC_BLK, enabled: reorderable, run: (c) => void sendToEnd(c.store, c.selection, -1) },
  {
    id: "edit.toggle_hide", label: "Hide / show selection", key: "mod+shift+h", ctx: SEL_VEC_BLK,
    enabled: (c) => !c.isReadOnly && !c.isAnimating,
    run: (c) => void toggleHideSelection(c.store, c.selection),
  },
  { id: "path.boolean_union", label: "Union", key: "alt+shift+u", ctx: SEL_VEC, enabled: booleanOk(2), run: (c) => c.executeBooleanOp("union") },
  { id: "path.boolean_subtract", label: "Subtract", key: "alt+shift+s", ctx: SEL_VEC, enabled: booleanOk(2, 2), run: (c) => c.executeBooleanOp("difference") },
  { id: "path.boolean_intersection", label: "Intersection", key: "alt+shift+i", ctx: SEL_VEC, enabled: booleanOk(2), run: (c) => c.executeBooleanOp("intersection") },
  { id: "path.boolean_exclude", label: "Exclude", key: "alt+shift+x", ctx: SEL_VEC, enabled: booleanOk(2, 2), run: (c) => c.executeBooleanOp("symmetricDifference") },
  {
    id: "path.divide_by_drawing", label: "Divide by drawing", key: "R", ctx: SEL_VEC,
    enabled: (c) => !c.isReadOnly && partitionLineArt(snap(c), c.selection) !== null,
    run: (c) => c.executeDivideByDrawing(),
  },
  {
    id: "block.join", label: "Join blocks", menu: "edit", ctx: ["selection", "block"],
    enabled: (c) => !c.isReadOnly && selectedBlockCount(snap(c), c.selection, false) >= 2,
    run: (c) => c.runJoinBlocks(),
  },
  {
    id: "block.reverse_embroidery", label: "Reverse embroidery…", menu: "edit", ctx: ["selection", "block"],
    enabled: (c) => !c.isReadOnly && selectedBlockCount(snap(c), c.selection, true) >= 1,
    run: (c) => c.openReverseEmbroidery(),
  },
  { id: "path.folder_union", label: "Union folder contents", ctx: ["folder"], enabled: folderBoolOk, run: (c) => c.executeFolderBooleanOp("union") },
  { id: "path.folder_intersection", label: "Intersect folder contents", ctx: ["folder"], enabled: folderBoolOk, run: (c) => c.executeFolderBooleanOp("intersection") },
  { id: "path.folder_exclude", label: "Exclude folder contents", ctx: ["folder"], enabled: folderBoolOk, run: (c) => c.executeFolderBooleanOp("symmetricDifference") },
  { id: "view.zoom_in", label: "Zoom in", key: "mod+=", menu: "view", run: (c) => c.zoomBy(1.25) },
  { id: "view.zoom_out", label: "Zoom out", key: "mod+-", menu: "view", run: (c) => c.zoomBy(1 / 1.25) },
  { id: "view.zoom_fit", label: "Zoom to fit", key: "mod+0", menu: "view", run: (c) => c.zoomToFit() },
  { id: "view.zoom_selection", label: "Zoom to selection", key: "shift+2", menu: "view", enabled: hasSel, run: (c) => c.zoomToSelection() },
  { id: "view.zoom_hoop", label: "Zoom to hoop", key: "R", menu: "view", run: (c) => c.zoomToHoop() },
  { id: "view.zoom_half", label: "Zoom 0.5× (half size)", key: "R", menu: "view", run: (c) => c.setZoomPreset(0.5) },
  { id: "view.zoom_actual", label: "Zoom 1:1 (actual size)", key: "mod+1", menu: "view", run: (c) => c.setZoomPreset(1) },
  { id: "view.zoom_3x", label: "Zoom 3×", key: "mod+3", menu: "view", run: (c) => c.setZoomPreset(3) },
  { id: "view.zoom_6x", label: "Zoom 6×", key: "mod+6", menu: "view", run: (c) => c.setZoomPreset(6) },
  { id: "view.cycle_render_mode", label: "Cycle render mode", key: "shift+s", menu: "view", run: (c) => c.cycleRenderMode() },
  { id: "view.toggle_jumps_overlay", label: "Toggle jumps overlay", key: "shift+j", menu: "view", run: (c) => c.toggleJumpsOverlay() },
  { id: "view.toggle_trims_overlay", label: "Toggle trims overlay", key: "shift+t", menu: "view", run: (c) => c.toggleTrimsOverlay() },
  { id: "view.toggle_points_overlay", label: "Toggle penetration points", key: "shift+p", menu: "view", run: (c) => c.togglePointsOverlay() },
  { id: "view.toggle_grid", label: "Toggle grid", key: "shift+g", menu: "view", run: (c) => c.toggleGrid() },
  { id: "view.toggle_snap", label: "Toggle snapping", key: "shift+y", menu: "view", checked: (c) => c.isSnapEnabled, run: (c) => c.toggleSnapEnabled() },
  { id: "window.toggle_layers", label: "Layers panel", key: "R", menu: "window", checked: (c) => c.isPanelOpen("layers"), run: (c) => c.togglePanel("layers") },
  { id: "window.toggle_scene", label: "Scene panel", key: "R", menu: "window", checked: (c) => c.isPanelOpen("scene"), run: (c) => c.togglePanel("scene") },
  { id: "window.toggle_inspector", label: "Properties panel", key: "R", menu: "window", checked: (c) => c.isPanelOpen("inspector"), run: (c) => c.togglePanel("inspector") },
  { id: "window.reset_panel_layout", label: "Reset panel layout", menu: "window", run: (c) => c.resetPanelLayout() },
  { id: "view.zoom_physical", label: "Zoom to 1:1 physical scale", menu: "view", run: (c) => c.zoomToPhysicalScale() },
  { id: "view.enter_fullscreen", label: "Enter full screen", key: "R", menu: "view", run: () => toggleFullscreen() },
  { id: "tools.new_pixel_art", label: "New Pixel Art…", menu: "tools", enabled: notRo, run: (c) => c.createPixelArt() },
  { id: "tools.new_line_art", label: "New Line Art…", menu: "tools", enabled: notRo, run: (c) => c.createLineArt() },
  tool("tool.select", "Select", "v", "select"),
  tool("tool.pan", "Pan", "h", "pan"),
  tool("tool.pen", "Pen", "p", "pen"),
  tool("tool.shape_rect", "Rectangle", "r", "shape_rect"),
  tool("tool.shape_ellipse", "Ellipse", "e", "shape_ellipse"),
  tool("tool.shape_polygon", "Polygon", "y", "shape_polygon"),
  tool("tool.shape_star", "Star", "R", "shape_star"),
  tool("tool.satin", "Satin column", "R", "satin"),
  tool("tool.stitch", "Individual stitch", "s", "stitch"),
  tool("tool.lasso", "Lasso select", "l", "lasso_select"),
  tool("tool.color_select", "Color select", "c", "color_select"),
  tool("tool.magic_wand", "Magic wand", "w", "magic_wand"),
  tool("tool.ruler", "Ruler (guide line)", "m", "ruler"),
  tool("tool.guide_rect", "Rectangle guide", undefined, "guide_rect"),
  tool("tool.guide_ellipse", "Ellipse guide", undefined, "guide_ellipse"),
  tool("tool.freehand", "Freehand", "f", "freehand"),
  tool("tool.cutter", "Cutter", "k", "cutter"),
  {
    id: "tool.fill_angle", label: "Draw the angle", key: "a", menu: "tools",
    enabled: (c) =>
      !!c.toggleFillAngleTool && !c.isReadOnly && (c.fillAngleArmed || selectedVectors(c).some(hasDrawableAngle)),
    run: (c) => c.toggleFillAngleTool?.(),
  },
  { id: "tool.text", label: "Text", key: "t", menu: "tools", run: (c) => c.openTextDialog() },
  { id: "layer.toggle_visibility", label: "Toggle visibility", ctx: ["folder"], enabled: folderTarget, run: (c) => toggleFolderFlag(c, "scene.toggle_visible") },
  { id: "layer.toggle_lock", label: "Toggle lock", ctx: ["folder"], enabled: folderTarget, run: (c) => toggleFolderFlag(c, "scene.toggle_locked") },
  { id: "app.settings", label: "Preferences…", icon: "gear", key: "mod+,", menu: "settings", run: (c) => c.setSettingsOpen(true) },
  { id: "app.calibrate", label: "Calibrate display…", run: (c) => c.setCalibrateOpen(true) },
  { id: "palette.manage", label: "Design palettes…", icon: "palette", menu: "settings", run: (c) => c.setPaletteDialogOpen(true) },
  { id: "cloud.share_design", label: "Share design…", enabled: () => false, run: () => {} },
  { id: "cloud.open_design", label: "Open from cloud…", run: (c) => c.navigateToDesigns() },
  { id: "cloud.publish_design", label: "Publish to community…", icon: "share", run: (c) => c.openPublishDialog() },
  { id: "cloud.save_new_version", label: "Save as new version…", enabled: notRo, run: (c) => teamOnly(c, () => c.openSaveTeamVersion()) },
  { id: "cloud.version_history", label: "Version history…", run: (c) => teamOnly(c, () => c.openTeamHistory()) },
  { id: "help.command_palette", label: "Command palette…", key: "mod+k", menu: "help", run: (c) => c.setCommandPaletteOpen(true) },
  { id: "help.shortcut_sheet", label: "Keyboard shortcuts…", key: "mod+/", menu: "help", run: (c) => c.setShortcutSheetOpen(true) },
  { id: "help.install_command_line", label: "Install command line tool…", menu: "help", enabled: (c) => !!c.installCommandLine, run: (c) => c.installCommandLine?.() },
  { id: "help.report_bug", label: "Report a bug…", key: "mod+shift+b", menu: "help", run: (c) => c.setBugReportOpen(true) },
  { id: "help.about", label: "About Fennorbeck…", menu: "help", run: (c) => c.setAboutOpen(true) },
  { id: "help.documentation", label: "Documentation", menu: "help", run: (c) => c.setDocsRedirectOpen(true) },
];

// ---- generated families ----

export const NUDGE_COALESCE_MS = 400;
let lastNudge: { dir: string; at: number; cursor: number } | null = null;

/** Forgets the previous nudge (tests, new designs). */
export function resetNudgeCoalescing(): void {
  lastNudge = null;
}

/** Moves the selection (or the edit mode's nodes); same-direction nudges within 400 ms share one undo step. */
export function nudge(c: Ctx, dir: string, dx: number, dy: number): void {
  if (c.isEditMode) {
    c.viewport?.nudgeNodes?.(dx, dy, dir);
    return;
  }
  const state = snap(c);
  const actions = worldChangeActions(state, c.selection, [1, 0, 0, 1, dx, dy]);
  if (actions.length === 0) return;
  const now = Date.now();
  const coalesce =
    lastNudge !== null &&
    lastNudge.dir === dir &&
    now - lastNudge.at <= NUDGE_COALESCE_MS &&
    lastNudge.cursor === c.store.getCursor();
  if (!coalesce) c.store.pushUndo();
  for (const a of actions) c.store.dispatch(a as ActionRecord);
  lastNudge = { dir, at: now, cursor: c.store.getCursor() };
}

const NUDGE_DIRS: readonly [string, number, number][] = [
  ["up", 0, 1],
  ["down", 0, -1],
  ["left", -1, 0],
  ["right", 1, 0],
];
const NUDGE_STEPS: readonly [suffix: string, mm: number, mod: string][] = [
  ["", 0.1, ""],
  ["_medium", 1, "shift+"],
  ["_coarse", 10, "mod+"],
];

function nudgeCommands(t: Translate): Command[] {
  const out: Command[] = [];
  for (const [suffix, step, mod] of NUDGE_STEPS)
    for (const [dir, ux, uy] of NUDGE_DIRS) {
      const baseKey = `command.edit.nudge_${dir}`;
      const english = `Nudge ${dir}`;
      const base = t(baseKey, english);
      const id = `edit.nudge_${dir}${suffix}`;
      const label =
        suffix === ""
          ? base
          : t("command.edit.nudgeWithStep", "{{label}} ({{step}} mm)", { label: base, step });
      const command: Command = {
        id,
        label,
        category: "Edit",
        shortcut: sc(`${mod}arrow${dir}`),
        enabled: (c) =>
          !c.isReadOnly && !c.isAnimating && (c.isEditMode ? !!c.viewport?.hasSelectedNodes?.() : c.selection.size > 0),
        run: (c) => nudge(c, dir, ux * step, uy * step),
      };
      if (suffix === "") command.labelKey = baseKey;
      out.push(command);
    }
  return out;
}

function paletteCommands(t: Translate): Command[] {
  const out: Command[] = [];
  for (let n = 1; n <= 9; n++)
    out.push({
      id: `palette.pick_${n}`,
      label: t("command.palette.pick", `Pick palette color ${n}`, { index: n }),
      category: "Tools",
      shortcut: { key: String(n) },
      run: (c) => c.pickPaletteColor(n - 1),
    });
  return out;
}

// ---- building ----

type Translate = (key: string, fallback: string, params?: Record<string, unknown>) => string;

// Labels are looked up once per language: the translation call costs more than the rest of the build.
const labelCache = new Map<string, string>();
let labelCacheLanguage: string | undefined;
const forgetLabels = () => labelCache.clear();
i18n.on?.("languageChanged", forgetLabels);
i18n.store?.on?.("added", forgetLabels);

const defaultTranslate: Translate = (key, fallback, params) => {
  if (labelCacheLanguage !== i18n.language) {
    labelCache.clear();
    labelCacheLanguage = i18n.language;
  }
  const cacheKey = params ? `${key}\u0000${fallback}\u0000${JSON.stringify(params)}` : `${key}\u0000${fallback}`;
  let text = labelCache.get(cacheKey);
  if (text === undefined) {
    text = i18n.t(key, { ...params, defaultValue: fallback }) as string;
    labelCache.set(cacheKey, text);
  }
  return text;
};

function fromDef(d: Def): Command {
  const c: Command = {
    id: d.id,
    label: d.label,
    labelKey: `command.${d.id}`,
    category: categoryOf(d.id),
    run: d.run,
  };
  if (d.menu) c.menuGroup = d.menu;
  if (d.key === "R") c.rebindable = true;
  else if (d.key?.startsWith("shown:")) c.displayShortcut = sc(d.key.slice(6), d.aliases);
  else if (d.key) c.shortcut = sc(d.key, d.aliases);
  if (d.ctx) c.contextMenuGroups = d.ctx;
  if (d.icon) c.icon = d.icon;
  if (d.enabled) c.enabled = d.enabled;
  if (d.checked) c.checked = d.checked;
  return c;
}

const ALWAYS_WITHHELD = ["cloud.save_new_version", "cloud.version_history", "cloud.publish_design"];
const TABLET_WITHHELD = [
  "help.shortcut_sheet",
  "view.enter_fullscreen",
  "window.toggle_layers",
  "window.toggle_scene",
  "window.toggle_inspector",
  "window.reset_panel_layout",
];
const NOT_REBINDABLE = new Set(["edit.escape", "edit.commit_draft", "edit.delete_selection"]);

export function platformFlagsOf(p: Platform): CommandPlatformFlags {
  const agent = (p as { agentPipe?: unknown }).agentPipe;
  return {
    kind: p.kind,
    commandLine: !!p.commandLine,
    agentPipe: !!agent,
    ipadApp: !!p.ipadApp,
    nativeMenu: !!p.nativeMenu,
  };
}

function currentFlags(): CommandPlatformFlags {
  try {
    return platformFlagsOf(getPlatform());
  } catch {
    return { kind: "web", commandLine: false, agentPipe: false, ipadApp: false, nativeMenu: false };
  }
}

/** The ids a platform never lists. */
export function withheldIds(flags: CommandPlatformFlags): Set<string> {
  const out = new Set(ALWAYS_WITHHELD);
  if (!flags.commandLine) out.add("help.install_command_line");
  if (!flags.agentPipe) out.add("file.connect_agent");
  if (flags.ipadApp) for (const id of TABLET_WITHHELD) out.add(id);
  return out;
}

/** The stored bindings: the default profile with the person's own laid over it. */
export function storedKeyBindings(): KeyBindings {
  try {
    const settings = loadUserSettings() as { keyBindings?: unknown; activeKeybindingProfile?: unknown };
    const chosen = settings.activeKeybindingProfile;
    const profile = typeof chosen === "string" ? chosen : DEFAULT_SHORTCUT_PROFILE;
    return mergeOverrides(profileBindings(profile), normalizeKeyBindings(settings.keyBindings));
  } catch {
    return {};
  }
}

export function isRebindableCommand(c: Command): boolean {
  return (!!c.shortcut || !!c.rebindable) && !NOT_REBINDABLE.has(c.id);
}

export interface BuildEnvironment {
  flags?: CommandPlatformFlags;
  translate?: Translate;
}

/** Builds the command list; the context only ties the result to it for memoising. */
export function buildCommands(
  _ctx: CommandContext | null,
  bindings: KeyBindings = storedKeyBindings(),
  env: BuildEnvironment = {},
): Command[] {
  const flags = env.flags ?? currentFlags();
  const t = env.translate ?? defaultTranslate;
  const all: Command[] = [];
  for (const d of FIXED) {
    all.push(fromDef(d));
    if (d.id === "edit.deselect") all.push(...nudgeCommands(t));
    if (d.id === "layer.toggle_lock") all.push(...paletteCommands(t));
  }
  const withheld = withheldIds(flags);
  const out: Command[] = [];
  for (const c of all) {
    if (withheld.has(c.id)) continue;
    if (isRebindableCommand(c) && Object.prototype.hasOwnProperty.call(bindings, c.id)) {
      const b = bindings[c.id];
      if (b) c.shortcut = b;
      else delete c.shortcut;
    }
    if (c.labelKey) {
      if (flags.kind === "web" && c.id === "file.save") c.label = t("command.file.saveWeb", "Save to Cloud");
      else if (flags.kind === "web" && c.id === "file.save_project")
        c.label = t("command.file.save_projectWeb", "Download (.vemb)");
      else c.label = t(c.labelKey, c.label);
    }
    const own = c.run;
    const surface = `command:${c.id}`;
    c.run = (ctx) => {
      markInput(surface);
      own(ctx);
    };
    out.push(c);
  }
  return out;
}

/** The default list: no bindings. */
export function defaultCommands(env: BuildEnvironment = {}): Command[] {
  return buildCommands(null, {}, env);
}

/** Every fixed and generated id in table order, withheld ones included (for tests and tables). */
export function allCommandIds(): string[] {
  return buildCommands(null, {}, {
    flags: { kind: "desktop", commandLine: true, agentPipe: true, ipadApp: false, nativeMenu: false },
    translate: (_k, f) => f,
  }).map((c) => c.id);
}

// ---- memoised list ----

let memo: { bindings: KeyBindings; flagsKey: string; language: string; list: Command[] } | null = null;

/** The list for the given bindings, rebuilt only when bindings, platform flags or language change. */
export function memoCommands(bindings: KeyBindings, env: BuildEnvironment = {}): Command[] {
  const flags = env.flags ?? currentFlags();
  const flagsKey = JSON.stringify(flags);
  const language = i18n.language ?? "en";
  if (memo && memo.bindings === bindings && memo.flagsKey === flagsKey && memo.language === language && !env.translate)
    return memo.list;
  const list = buildCommands(null, bindings, { ...env, flags });
  if (!env.translate) memo = { bindings, flagsKey, language, list };
  return list;
}

/** Looks a command up by id; a missing id means "not available here". */
export function findCommand(commands: readonly Command[], id: string): Command | undefined {
  return commands.find((c) => c.id === id);
}

/** Runs a command unless it is disabled; a throwing command is logged and the application goes on. */
export function runCommand(command: Command, ctx: CommandContext): boolean {
  if (command.enabled && !safeEnabled(command, ctx)) return false;
  try {
    command.run(ctx);
  } catch (err) {
    console.error("Command " + command.id + " threw:", err);
  }
  return true;
}

export function safeEnabled(command: Command, ctx: CommandContext): boolean {
  if (!command.enabled) return true;
  try {
    return command.enabled(ctx);
  } catch (err) {
    console.error("Command " + command.id + " threw:", err);
    return false;
  }
}
