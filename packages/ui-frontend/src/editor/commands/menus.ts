// Menu items built from the command list: the menu bar's menus, context menus and the action bar.
import type { DesignState, DocumentStore, VectorObject } from "../../document";
import type { DropdownMenuItem } from "../../ui/menu";
import { editTargetOf } from "../nodes/editTarget";
import { takesSatinGuides } from "../../canvas/satinGuides";
import { runCommand, safeEnabled, withheldIds } from "./commands";
import type { CommandContext } from "./context";
import { formatShortcut, type KeyPlatform } from "./keys";
import { canReverseDirection as defaultCanReverse, hasHoles } from "./operations";
import type { Command, CommandPlatformFlags, MenuGroupId } from "./types";

export type MenuItem = DropdownMenuItem;
export interface PopoverItem {
  kind: "popover";
  id: string;
  label: string;
  icon: string;
  disabled: boolean;
  items: MenuItem[];
}
export type ActionBarItem = MenuItem | PopoverItem;

export function commandMenuItem(c: Command, ctx: CommandContext, platform: KeyPlatform): MenuItem {
  const s = c.shortcut ?? c.displayShortcut;
  const item: MenuItem = {
    kind: "item",
    id: c.id,
    label: c.label,
    disabled: !!c.enabled && !safeEnabled(c, ctx),
    onSelect: () => void runCommand(c, ctx),
  };
  if (s) item.shortcut = formatShortcut(s, platform);
  if (c.checked) item.checked = c.checked(ctx);
  if (c.icon) item.icon = c.icon;
  return item;
}

// ---- menu bar layouts ----

export type LayoutEntry =
  | { type: "command"; id: string }
  | { type: "separator" }
  | { type: "submenu"; id: string; labelKey: string; label: string; children: LayoutEntry[] }
  | { type: "platform"; web: LayoutEntry[]; desktop: LayoutEntry[] };

const c = (id: string): LayoutEntry => ({ type: "command", id });
const SEP: LayoutEntry = { type: "separator" };
const sub = (id: string, labelKey: string, label: string, ids: string[]): LayoutEntry => ({
  type: "submenu",
  id,
  labelKey,
  label,
  children: ids.map(c),
});

export const appMenuLayout: Readonly<Partial<Record<MenuGroupId, readonly LayoutEntry[]>>> = {
  file: [
    c("file.new"),
    c("file.new_from_template"),
    SEP,
    c("file.open"),
    SEP,
    {
      type: "platform",
      web: [c("file.save"), c("file.save_project")],
      desktop: [
        c("file.save"),
        sub("file.save_as", "app.menuFileSaveAs", "Save as", ["file.save_project", "file.save_to_cloud"]),
        c("cloud.save_new_version"),
        c("cloud.version_history"),
      ],
    },
    SEP,
    sub("file.import", "app.menuFileImport", "Import", [
      "file.import_design",
      "file.import_embroidery",
      "file.import_reference",
      "file.import_svg",
      "file.auto_digitize",
      "file.advanced_auto_digitize",
    ]),
    sub("file.export_menu", "app.menuFileExport", "Export", ["file.export", "file.export_pdf"]),
    SEP,
    c("cloud.publish_design"),
    c("file.connect_agent"),
  ],
  edit: [
    ...["edit.undo", "edit.redo"].map(c),
    SEP,
    ...["edit.cut", "edit.copy", "edit.paste", "edit.paste_settings", "edit.use_for_new_objects"].map(c),
    SEP,
    ...["edit.select_all", "edit.deselect", "edit.delete_selection", "edit.duplicate", "edit.group", "edit.ungroup"].map(c),
    SEP,
    c("edit.translate"),
    c("edit.rotate"),
    SEP,
    c("block.reverse_embroidery"),
    SEP,
    ...["edit.send_to_front", "edit.send_forward", "edit.send_backward", "edit.send_to_back"].map(c),
  ],
  view: [
    c("view.zoom_in"),
    c("view.zoom_out"),
    c("view.zoom_selection"),
    sub("view.zoom_preset", "app.menuViewZoomPreset", "Zoom preset", [
      "view.zoom_fit",
      "view.zoom_hoop",
      "view.zoom_half",
      "view.zoom_actual",
      "view.zoom_3x",
      "view.zoom_6x",
    ]),
    SEP,
    ...["view.cycle_render_mode", "view.toggle_jumps_overlay", "view.toggle_trims_overlay", "view.toggle_grid", "view.enter_fullscreen"].map(c),
  ],
  tools: [
    sub("tool.selection_group", "app.menuToolSelection", "Selection", ["tool.select", "tool.lasso", "tool.color_select"]),
    c("tool.pan"),
    c("tool.ruler"),
    SEP,
    c("tool.stitch"),
    c("tool.pen"),
    c("tool.freehand"),
    c("tool.satin"),
    sub("tool.add_shape", "app.menuToolAddShape", "Add shape", ["tool.shape_rect", "tool.shape_ellipse", "tool.shape_polygon", "tool.shape_star"]),
    c("tool.magic_wand"),
    SEP,
    c("tool.text"),
    c("tools.new_pixel_art"),
    c("tools.new_line_art"),
  ],
  window: [c("window.toggle_layers"), c("window.toggle_scene"), c("window.toggle_inspector"), SEP, c("window.reset_panel_layout")],
};

export type Translate = (key: string, fallback: string) => string;

export interface BuildMenuOptions {
  commands: readonly Command[];
  menuGroup: MenuGroupId;
  ctx: CommandContext;
  platform: KeyPlatform;
  target: "web" | "desktop";
  t: Translate;
  /** The platform's withheld ids: absent commands among them are skipped without a warning. */
  flags?: CommandPlatformFlags;
}

function byId(commands: readonly Command[]): Map<string, Command> {
  return new Map(commands.map((x) => [x.id, x]));
}

export function buildMenu(o: BuildMenuOptions): MenuItem[] {
  const layout = appMenuLayout[o.menuGroup];
  if (!layout) return menuFromGroup(o);
  const index = byId(o.commands);
  const quiet = withheldIds(
    o.flags ?? { kind: o.target, commandLine: false, agentPipe: false, ipadApp: false, nativeMenu: false },
  );
  const walk = (entries: readonly LayoutEntry[], path: string[]): MenuItem[] => {
    const out: MenuItem[] = [];
    entries.forEach((e, i) => {
      if (e.type === "separator") {
        if (out.length > 0) out.push({ kind: "separator", id: `${path.length ? path.join(":") + ":" : ""}sep-${i}` });
      } else if (e.type === "command") {
        const cmd = index.get(e.id);
        if (!cmd) {
          if (!quiet.has(e.id)) console.warn(`[mainMenuStructure] unknown command id "${e.id}" — skipping`);
          return;
        }
        out.push(commandMenuItem(cmd, o.ctx, o.platform));
      } else if (e.type === "platform") {
        out.push(...walk(o.target === "web" ? e.web : e.desktop, path));
      } else {
        const children = trimSeparators(walk(e.children, [...path, e.id]));
        if (children.length === 0) return;
        out.push({
          kind: "submenu",
          id: e.id,
          label: o.t(e.labelKey, e.label),
          disabled: children.every((ch) => ch.kind === "item" && ch.disabled),
          children,
        });
      }
    });
    return out;
  };
  return trimSeparators(walk(layout, []));
}

function trimSeparators(items: MenuItem[]): MenuItem[] {
  const out = items.filter((it, i) => !(it.kind === "separator" && items[i - 1]?.kind === "separator"));
  while (out.length > 0 && out[out.length - 1].kind === "separator") out.pop();
  return out;
}

export function menuFromGroup(o: { commands: readonly Command[]; menuGroup: MenuGroupId; ctx: CommandContext; platform: KeyPlatform }): MenuItem[] {
  return o.commands.filter((x) => x.menuGroup === o.menuGroup).map((x) => commandMenuItem(x, o.ctx, o.platform));
}

function layoutIds(entries: readonly LayoutEntry[], out: string[] = []): string[] {
  for (const e of entries) {
    if (e.type === "command") out.push(e.id);
    else if (e.type === "submenu") layoutIds(e.children, out);
    else if (e.type === "platform") layoutIds([...e.web, ...e.desktop], out);
  }
  return out;
}

export function menuHasCommands(commands: readonly Command[], menuGroup: MenuGroupId): boolean {
  const layout = appMenuLayout[menuGroup];
  if (!layout) return commands.some((x) => x.menuGroup === menuGroup);
  const ids = new Set(commands.map((x) => x.id));
  return layoutIds(layout).some((id) => ids.has(id));
}

// ---- context menus ----

export const CONTEXT_MENU_GROUPS: readonly (readonly string[])[] = [
  ["edit.undo", "edit.redo"],
  ["edit.cut", "edit.copy", "edit.paste", "edit.paste_settings", "edit.use_for_new_objects", "edit.duplicate"],
  ["edit.delete_selection"],
  ["edit.send_to_front", "edit.send_forward", "edit.send_backward", "edit.send_to_back"],
  ["edit.translate", "edit.rotate", "vector.center_on_hoop", "vector.reverse_direction", "vector.fill_holes"],
  ["edit.group", "edit.ungroup"],
  ["path.boolean_union", "path.boolean_subtract", "path.boolean_intersection", "path.boolean_exclude", "path.divide_by_drawing"],
  ["block.join", "block.reverse_embroidery"],
  ["vector.auto_entry_exit"],
  ["edit.toggle_hide"],
  ["edit.select_all", "edit.deselect"],
  ["file.import_design", "file.import_svg", "file.import_embroidery", "file.import_reference", "file.auto_digitize", "file.advanced_auto_digitize"],
];

const GROUPED = new Map<string, number>(CONTEXT_MENU_GROUPS.flatMap((g, i) => g.map((id) => [id, i] as [string, number])));

export function buildContextMenu(o: { commands: readonly Command[]; groupId: string; ctx: CommandContext; platform: KeyPlatform }): MenuItem[] {
  const listed = o.commands.filter((x) => x.contextMenuGroups?.includes(o.groupId as never));
  const groups: Command[][] = CONTEXT_MENU_GROUPS.map(() => []);
  const rest: Command[] = [];
  for (const x of listed) {
    const g = GROUPED.get(x.id);
    if (g === undefined) rest.push(x);
    else groups[g].push(x);
  }
  for (const g of groups) g.sort((a, b) => CONTEXT_MENU_GROUPS[GROUPED.get(a.id)!].indexOf(a.id) - CONTEXT_MENU_GROUPS[GROUPED.get(b.id)!].indexOf(b.id));
  groups.push(rest);
  const out: MenuItem[] = [];
  groups.forEach((g, i) => {
    if (g.length === 0) return;
    if (out.length > 0) out.push({ kind: "separator", id: `__ctx_sep_${i}` });
    for (const x of g) out.push(commandMenuItem(x, o.ctx, o.platform));
  });
  return out;
}

/** The context-menu group for what lies under the pointer. */
export function contextGroupFor(hit: { id: string; kind: string } | null): "canvas" | "vector" | "block" {
  if (!hit) return "canvas";
  return hit.kind === "vector" ? "vector" : hit.kind === "block" ? "block" : "canvas";
}

// ---- action bar ----

export const MENU_SEPARATOR = "__sep__";
export const EDIT_SHAPE_ACTION = "__edit_shape__";
export const ORDER_POPOVER_ACTION = "__order_popover__";
export const CONVERT_POPOVER_ACTION = "__convert_popover__";
export const SYMMETRY_POPOVER_ACTION = "__symmetry_popover__";

export const STANDARD_ACTION_BAR: readonly string[] = [
  "edit.delete_selection",
  "edit.duplicate",
  EDIT_SHAPE_ACTION,
  MENU_SEPARATOR,
  ORDER_POPOVER_ACTION,
  CONVERT_POPOVER_ACTION,
  SYMMETRY_POPOVER_ACTION,
  "vector.reverse_direction",
  "vector.fill_holes",
  "vector.center_on_hoop",
  "view.zoom_selection",
  MENU_SEPARATOR,
  "path.boolean_union",
  "path.boolean_subtract",
  "path.boolean_intersection",
  "path.boolean_exclude",
  MENU_SEPARATOR,
  "block.join",
  "block.reverse_embroidery",
  "edit.group",
];
export const GUIDE_ACTION_BAR: readonly string[] = ["edit.delete_selection", "edit.duplicate"];

export const ACTION_ICONS: Readonly<Record<string, string>> = {
  "edit.delete_selection": "trash",
  "edit.duplicate": "duplicate",
  "vector.edit_shape": "node-edit",
  "edit.send_to_front": "send-to-front",
  "edit.send_forward": "send-forward",
  "edit.send_backward": "send-backward",
  "edit.send_to_back": "send-to-back",
  "path.boolean_union": "boolean-union",
  "path.boolean_subtract": "boolean-subtract",
  "path.boolean_intersection": "boolean-intersection",
  "path.boolean_exclude": "boolean-exclude",
  "path.folder_union": "boolean-union",
  "path.folder_intersection": "boolean-intersection",
  "path.folder_exclude": "boolean-exclude",
  "edit.group": "folder-plus",
  "block.join": "join-blocks",
  "block.reverse_embroidery": "make-editable",
  "vector.center_on_hoop": "center-on-hoop",
  "view.zoom_selection": "zoom-selection",
  "vector.auto_entry_exit": "auto-entry-exit",
  "vector.reverse_direction": "reverse-direction",
  "vector.fill_holes": "hole-fill",
  "edit.commit_draft": "check",
  "edit.escape": "x-close",
  order: "send-forward",
  convert: "convert",
  symmetry: "symmetry",
};
export const MIDDLE_DOT_ICON = "·";

export interface ActionBarLabels {
  editShape?: string;
  editLineArt?: string;
  satinGuides?: string;
  order?: string;
  convert?: string;
  symmetry?: string;
  makeEditable?: string;
  editPixelArt?: string;
}

export interface ActionBarOptions {
  layout: readonly string[];
  commands: readonly Command[];
  ctx: CommandContext;
  platform: KeyPlatform;
  selection: ReadonlySet<string>;
  snapshot: DesignState;
  labels: ActionBarLabels;
  onEditShape?: () => void;
  onEditPixelArt?: () => void;
  onEditLineArt?: () => void;
  onSatinGuides?: () => void;
  convertItems?: MenuItem[];
  symmetryItems?: MenuItem[];
  canJoinBlocks?: boolean;
  canReverseDirection?: (v: VectorObject) => boolean;
}

const NEEDS_TWO = new Set(["path.boolean_union", "path.boolean_subtract", "path.boolean_intersection", "path.boolean_exclude", "block.join", "edit.group"]);
const ORDER_IDS = ["edit.send_to_front", "edit.send_forward", "edit.send_backward", "edit.send_to_back"];

export function singleSelectedVector(snapshot: DesignState, selection: ReadonlySet<string> | readonly string[]): VectorObject | null {
  const ids = [...selection];
  if (ids.length !== 1) return null;
  return snapshot.vectorObjects.find((v) => v.id === ids[0]) ?? null;
}

export function selectionAction(
  store: DocumentStore,
  selection: ReadonlySet<string> | readonly string[],
  predicate: (v: VectorObject) => boolean,
  action: (snapshot: DesignState, v: VectorObject) => void,
): () => void {
  return () => {
    const snapshot = store.getSnapshot();
    const v = singleSelectedVector(snapshot, selection);
    if (v && predicate(v)) action(snapshot, v);
  };
}

function iconed(item: MenuItem): MenuItem {
  return item.icon ? item : { ...item, icon: ACTION_ICONS[item.id] ?? MIDDLE_DOT_ICON };
}

function popover(id: string, label: string, items: MenuItem[]): PopoverItem | null {
  if (items.length === 0) return null;
  return {
    kind: "popover",
    id,
    label,
    icon: ACTION_ICONS[id],
    disabled: items.every((i) => i.kind !== "item" || i.disabled),
    items,
  };
}

export function buildActionBarItems(o: ActionBarOptions): ActionBarItem[] {
  const index = byId(o.commands);
  const out: ActionBarItem[] = [];
  let pendingSep = false;
  let sepCount = 0;
  const emit = (item: ActionBarItem | null) => {
    if (!item) return;
    if (pendingSep && out.length > 0) out.push({ kind: "separator", id: `actionbar-sep-${sepCount++}` });
    pendingSep = false;
    out.push(item);
  };
  const menuItem = (id: string) => {
    const cmd = index.get(id);
    return cmd ? iconed(commandMenuItem(cmd, o.ctx, o.platform)) : null;
  };
  const single = singleSelectedVector(o.snapshot, o.selection);
  const canReverse = o.canReverseDirection ?? defaultCanReverse;
  for (const entry of o.layout) {
    if (entry === MENU_SEPARATOR) {
      pendingSep = true;
      continue;
    }
    if (entry === EDIT_SHAPE_ACTION) {
      for (const it of editShapeItems(o, index)) emit(it);
      continue;
    }
    if (entry === ORDER_POPOVER_ACTION) {
      const items = ORDER_IDS.map(menuItem).filter((x): x is MenuItem => !!x);
      emit(popover("order", o.labels.order ?? "Order", items));
      continue;
    }
    if (entry === CONVERT_POPOVER_ACTION) {
      emit(popover("convert", o.labels.convert ?? "Convert", o.convertItems ?? []));
      continue;
    }
    if (entry === SYMMETRY_POPOVER_ACTION) {
      emit(popover("symmetry", o.labels.symmetry ?? "Symmetry", o.symmetryItems ?? []));
      continue;
    }
    const cmd = index.get(entry);
    if (!cmd) continue;
    if (NEEDS_TWO.has(entry) && o.selection.size < 2) continue;
    if (entry === "block.join" && !o.canJoinBlocks) continue;
    if (entry === "vector.reverse_direction" && !(single && canReverse(single))) continue;
    if (entry === "vector.fill_holes" && !(single && hasHoles(single))) continue;
    const item = menuItem(entry)!;
    if (entry === "block.reverse_embroidery") {
      if (item.disabled) continue;
      if (o.labels.makeEditable) item.label = o.labels.makeEditable;
    }
    emit(item);
  }
  return out;
}

function editShapeItems(o: ActionBarOptions, index: Map<string, Command>): MenuItem[] {
  const target = editTargetOf(o.snapshot, o.selection);
  if (!target) return [];
  const editCmd = index.get("vector.edit_shape");
  const shortcut =
    editCmd?.shortcut && safeEnabled(editCmd, o.ctx) ? formatShortcut(editCmd.shortcut, o.platform) : undefined;
  const item = (id: string, label: string, icon: string, onSelect: () => void): MenuItem => {
    const it: MenuItem = { kind: "item", id, label, icon, onSelect };
    if (shortcut) it.shortcut = shortcut;
    return it;
  };
  const editShape = o.labels.editShape ?? "Edit shape";
  if (target.kind === "pixels")
    return o.onEditPixelArt ? [item("vector.edit_pixel_art", o.labels.editPixelArt ?? "Edit pixel art", "pixelEdit", o.onEditPixelArt)] : [];
  if (target.kind === "lineArt")
    return o.onEditLineArt ? [item("vector.edit_line_art", o.labels.editLineArt ?? editShape, "line-art", o.onEditLineArt)] : [];
  if (!o.onEditShape) return [];
  const out = [item("vector.edit_shape", editShape, "node-edit", o.onEditShape)];
  const v = o.snapshot.vectorObjects.find((x) => x.id === target.id);
  // Guides steer only inner satin without one angle; a two-rail column takes none.
  if (v && takesSatinGuides(v) && o.onSatinGuides)
    out.push({ kind: "item", id: "vector.satin_guides", label: o.labels.satinGuides ?? "Satin guides", icon: "param-satin-guide", onSelect: o.onSatinGuides });
  return out;
}

/** Estimated popover height: 8 px, 28 per item, 9 per separator. */
export function estimatedMenuHeight(items: readonly MenuItem[]): number {
  return 8 + items.reduce((h, i) => h + (i.kind === "separator" ? 9 : 28), 0);
}
