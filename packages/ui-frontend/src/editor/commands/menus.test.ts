import { afterEach, describe, expect, it, vi } from "vitest";
import { DocumentStore, type DesignState, type VectorObject } from "../../document";
import { designOf, square, stitchBlock, vectorObject } from "../../document/testFixtures";
import { buildCommands } from "./commands";
import {
  buildActionBarItems,
  buildContextMenu,
  buildMenu,
  GUIDE_ACTION_BAR,
  menuHasCommands,
  STANDARD_ACTION_BAR,
  type ActionBarItem,
  type MenuItem,
} from "./menus";
import {
  menuClickCommand,
  menuShortcutTable,
  panelCheckStates,
  resetNativeMenuCountersForTesting,
  setNativeMenuBridgeForTesting,
  syncNativeMenuChecks,
  syncNativeMenuShortcuts,
  setNativeMenuMode,
  toMenuAccelerator,
} from "./nativeMenu";
import { testContext } from "./testContext";
import type { CommandContext } from "./context";
import type { CommandPlatformFlags, Shortcut } from "./types";

const DESKTOP: CommandPlatformFlags = { kind: "desktop", commandLine: true, agentPipe: true, ipadApp: false, nativeMenu: true };
const WEB: CommandPlatformFlags = { kind: "web", commandLine: false, agentPipe: false, ipadApp: false, nativeMenu: false };
const TABLET: CommandPlatformFlags = { ...WEB, ipadApp: true };
const en = (_k: string, f: string) => f;
const list = (flags = DESKTOP, bindings = {}) => buildCommands(null, bindings, { flags, translate: en });

/** A compact picture of menu items: ids, "-" for separators, "[id: ...]" for submenus, "!" when disabled. */
function shape(items: readonly (MenuItem | ActionBarItem)[]): string[] {
  return items.map((i) => {
    if (i.kind === "separator") return "-";
    const mark = i.disabled ? "!" : "";
    if (i.kind === "submenu") return `[${i.id}${mark}: ${shape(i.children ?? []).join(" ")}]`;
    if (i.kind === "popover") return `(${i.id}${mark}: ${shape(i.items).join(" ")})`;
    return i.id + mark;
  });
}

const store = (s: DesignState = designOf({})) => new DocumentStore({ genesis: s });

describe("menu bar menus", () => {
  afterEach(() => vi.restoreAllMocks());
  const menu = (group: "file" | "edit" | "view" | "tools" | "window" | "help" | "settings", flags = DESKTOP, over: Partial<CommandContext> = {}) => {
    const { ctx } = testContext(store(), over);
    return buildMenu({ commands: list(flags), menuGroup: group, ctx, platform: "other", target: flags.kind, t: en, flags });
  };

  it("File on the desktop has Save and a Save-as submenu, the web Save and Download", () => {
    expect(shape(menu("file", DESKTOP))).toEqual([
      "file.new", "file.new_from_template", "-", "file.open", "-", "file.save",
      "[file.save_as: file.save_project file.save_to_cloud]", "-",
      "[file.import: file.import_design file.import_embroidery file.import_reference file.import_svg file.auto_digitize file.advanced_auto_digitize]",
      "[file.export_menu: file.export file.export_pdf]", "-", "file.connect_agent!",
    ]);
    const web = menu("file", WEB);
    expect(shape(web).slice(5, 8)).toEqual(["file.save", "file.save_project", "-"]);
    expect(web.find((i) => i.id === "file.save")!.label).toBe("Save to Cloud");
    // Nothing after the last separator: no trailing separator.
    expect(shape(web).at(-1)).toBe("[file.export_menu: file.export file.export_pdf]");
  });

  it("withheld commands are skipped silently, unknown ones with a warning", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    menu("file", WEB);
    expect(warn).not.toHaveBeenCalled();
    const { ctx } = testContext(store());
    buildMenu({ commands: list().filter((c) => c.id !== "file.open"), menuGroup: "file", ctx, platform: "other", target: "desktop", t: en, flags: DESKTOP });
    expect(warn).toHaveBeenCalledWith('[mainMenuStructure] unknown command id "file.open" — skipping');
  });

  it("a submenu of disabled items is disabled; read-only disables Import", () => {
    const items = menu("file", DESKTOP, { isReadOnly: true });
    expect(shape(items)).toContain(
      "[file.import!: file.import_design! file.import_embroidery! file.import_reference! file.import_svg! file.auto_digitize! file.advanced_auto_digitize!]",
    );
    expect(shape(items)).toContain("[file.export_menu: file.export file.export_pdf]");
  });

  it("shortcut text, check marks and the help and settings menus", () => {
    const edit = menu("edit");
    expect(edit.find((i) => i.id === "edit.redo")!.shortcut).toBe("Ctrl+Shift+Z");
    expect(edit.find((i) => i.id === "edit.cut")!.shortcut).toBe("Ctrl+X");
    const win = menu("window", DESKTOP, { isPanelOpen: (p) => p === "scene" });
    expect(win.map((i) => [i.id, i.checked])).toEqual([
      ["window.toggle_layers", false],
      ["window.toggle_scene", true],
      ["window.toggle_inspector", false],
      [expect.stringContaining("sep-"), undefined],
      ["window.reset_panel_layout", undefined],
    ]);
    expect(shape(menu("help", WEB))).toEqual(["help.command_palette", "help.shortcut_sheet", "help.report_bug", "help.about", "help.documentation"]);
    expect(shape(menu("settings"))).toEqual(["app.settings", "palette.manage"]);
  });

  it.each([
    ["window", TABLET, false],
    ["window", WEB, true],
    ["help", WEB, true],
    ["settings", TABLET, true],
  ] as const)("menuHasCommands %s", (group, flags, want) => {
    expect(menuHasCommands(list(flags), group)).toBe(want);
  });
});

describe("context menus", () => {
  it("empty canvas lists undo, redo, paste, select all and the imports in group order", () => {
    const { ctx } = testContext(store());
    expect(shape(buildContextMenu({ commands: list(), groupId: "canvas", ctx, platform: "other" }))).toEqual([
      "edit.undo!", "edit.redo!", "-", "edit.paste!", "-", "edit.select_all", "-",
      "file.import_design", "file.import_svg", "file.import_embroidery", "file.import_reference", "file.auto_digitize", "file.advanced_auto_digitize",
    ]);
  });

  it("a vector object's menu follows the groups; a block's has block commands", () => {
    const s = designOf({ vectors: [vectorObject("a")], blocks: [stitchBlock("k", [0, 0, 1])] });
    const { ctx } = testContext(store(s), { selection: new Set(["a"]) });
    expect(shape(buildContextMenu({ commands: list(), groupId: "vector", ctx, platform: "other" }))).toEqual([
      "edit.cut", "edit.copy", "edit.paste_settings!", "edit.use_for_new_objects", "edit.duplicate", "-",
      "edit.delete_selection", "-",
      "edit.send_to_front", "edit.send_forward", "edit.send_backward", "edit.send_to_back", "-",
      "edit.translate", "edit.rotate", "vector.center_on_hoop", "vector.reverse_direction", "vector.fill_holes!", "-",
      "edit.group!", "-",
      "path.boolean_union!", "path.boolean_subtract!", "path.boolean_intersection!", "path.boolean_exclude!", "path.divide_by_drawing!", "-",
      "vector.auto_entry_exit", "-", "edit.toggle_hide", "-",
      // Commands outside the fixed groups follow as one more group.
      "edit.duplicate_in_place", "edit.add_to_group!",
    ]);
    const blk = testContext(store(s), { selection: new Set(["k"]) }).ctx;
    expect(shape(buildContextMenu({ commands: list(), groupId: "block", ctx: blk, platform: "other" }))).toContain("block.reverse_embroidery");
  });
});

describe("action bar", () => {
  const holed = vectorObject("h", { shape: { contours: [square("o", 0, 0, 10).contours[0], square("i", 3, 3, 2).contours[0]] } });
  const state = designOf({ vectors: [vectorObject("a"), vectorObject("b"), holed], blocks: [stitchBlock("k", [0, 0, 1]), stitchBlock("k2", [0, 0, 1])] });
  const bar = (sel: string[], layout: readonly string[] = STANDARD_ACTION_BAR, extra: Record<string, unknown> = {}) => {
    const { ctx } = testContext(store(state), { selection: new Set(sel), toggleEditShape: () => {} });
    return buildActionBarItems({
      layout, commands: list(), ctx, platform: "other", selection: new Set(sel), snapshot: state, labels: {},
      onEditShape: () => {}, ...extra,
    });
  };

  it.each([
    ["one square", ["a"], [
      "edit.delete_selection", "edit.duplicate", "vector.edit_shape", "-",
      "(order: edit.send_to_front edit.send_forward edit.send_backward edit.send_to_back)",
      "vector.reverse_direction", "vector.center_on_hoop", "view.zoom_selection",
    ]],
    ["a holed shape", ["h"], [
      "edit.delete_selection", "edit.duplicate", "vector.edit_shape", "-",
      "(order: edit.send_to_front edit.send_forward edit.send_backward edit.send_to_back)",
      "vector.reverse_direction", "vector.fill_holes", "vector.center_on_hoop", "view.zoom_selection",
    ]],
    ["two squares", ["a", "b"], [
      "edit.delete_selection", "edit.duplicate", "-",
      "(order: edit.send_to_front edit.send_forward edit.send_backward edit.send_to_back)",
      "vector.center_on_hoop", "view.zoom_selection", "-",
      "path.boolean_union", "path.boolean_subtract", "path.boolean_intersection", "path.boolean_exclude", "-", "edit.group",
    ]],
  ])("%s", (_n, sel, want) => {
    expect(shape(bar(sel))).toEqual(want);
  });

  it.each<[string, Record<string, unknown>, object | undefined, boolean]>([
    ["inner satin takes guides", { fillType: "satin", satinFill: "inner" }, undefined, true],
    ["not without a handler", { fillType: "satin", satinFill: "inner" }, undefined, false],
    ["not with one angle", { fillType: "satin", satinFill: "inner", satinAngle: 30 }, undefined, true],
    ["not for contour satin", { fillType: "satin" }, undefined, true],
    ["not for a two-rail column", { fillType: "satin", satinFill: "inner" }, { kind: "satin_column", leftRailContourId: "l", rightRailContourId: "r", rungs: [], closed: false }, true],
  ])("satin guides: %s", (name, fillParams, parametric, handler) => {
    const v = vectorObject("g", { fillParams: fillParams as VectorObject["fillParams"], shape: { ...square("g-c"), ...(parametric ? { parametric } : {}) } as VectorObject["shape"] });
    const snapshot = designOf({ vectors: [v] });
    const { ctx } = testContext(store(snapshot), { selection: new Set(["g"]), toggleEditShape: () => {} });
    const items = buildActionBarItems({
      layout: STANDARD_ACTION_BAR, commands: list(), ctx, platform: "other", selection: new Set(["g"]), snapshot,
      labels: { satinGuides: "Guides" }, onEditShape: () => {}, onSatinGuides: handler ? () => {} : undefined,
    });
    const item = items.find((i) => i.id === "vector.satin_guides");
    expect(!!item).toBe(name === "inner satin takes guides");
    if (item) expect(item).toMatchObject({ label: "Guides", icon: "param-satin-guide" });
  });

  it("block join needs canJoinBlocks; reverse embroidery only when enabled, relabelled", () => {
    const items = bar(["k", "k2"], STANDARD_ACTION_BAR, { canJoinBlocks: true, labels: { makeEditable: "Make editable" } });
    expect(shape(items).slice(-3)).toEqual(["block.join", "block.reverse_embroidery", "edit.group"]);
    expect(items.find((i) => i.id === "block.reverse_embroidery")!.label).toBe("Make editable");
    expect(shape(bar(["k", "k2"])).slice(-2)).toEqual(["block.reverse_embroidery", "edit.group"]);
  });

  it("icons: own, from the table, else a middle dot; guides get the short layout", () => {
    const items = bar(["a"], [...GUIDE_ACTION_BAR, "edit.translate", "__order_popover__"]) as (MenuItem & { icon?: string })[];
    expect(items.map((i) => i.icon)).toEqual(["trash", "duplicate", "·", "send-forward"]);
  });

  it("popovers: left out when empty, disabled when all items are", () => {
    const d: MenuItem = { kind: "item", id: "flip", label: "Flip", disabled: true };
    const items = bar(["a"], ["__convert_popover__", "__symmetry_popover__"], { symmetryItems: [d], convertItems: [] });
    expect(shape(items)).toEqual(["(symmetry!: flip!)"]);
  });
});

describe("native menu bridge", () => {
  afterEach(() => {
    setNativeMenuBridgeForTesting(null);
    resetNativeMenuCountersForTesting();
  });

  it.each([
    [{ key: "u", alt: true, shift: true }, "other", "Alt+Shift+U"],
    [{ key: "delete", keyAliases: ["backspace"] }, "mac", "Backspace"],
    [{ key: "delete", keyAliases: ["backspace"] }, "other", "Delete"],
    [{ key: "delete" }, "mac", "Delete"],
    [{ key: "§" }, "other", null],
    [{ key: "=", ctrlOrCmd: true }, "other", "CmdOrCtrl+Equal"],
    [{ key: "2", shift: true }, "other", "Shift+2"],
    [{ key: "f11" }, "mac", "F11"],
    [{ key: "]", ctrlOrCmd: true, shift: true }, "mac", "CmdOrCtrl+Shift+BracketRight"],
  ] as const)("accelerator of %j on %s", (s, p, want) => {
    expect(toMenuAccelerator(s as Shortcut, p)).toBe(want);
  });

  it("the shortcut table carries defaults and display bindings, not removed ones", () => {
    const table = menuShortcutTable(list(DESKTOP, { "edit.undo": null }), "other");
    expect(table["edit.undo"]).toBeUndefined();
    expect(table["edit.redo"]).toEqual({ label: "Ctrl+Shift+Z", accelerator: "CmdOrCtrl+Shift+Z" });
    expect(table["edit.copy"]).toEqual({ label: "Ctrl+C", accelerator: "CmdOrCtrl+C" });
    expect(table["help.about"]).toBeUndefined();
  });

  it("counts each kind separately, swallows failures and sends nothing off the desktop", async () => {
    const sent: unknown[] = [];
    setNativeMenuBridgeForTesting({
      invoke: async (cmd, args) => {
        sent.push([cmd, args]);
        throw new Error("no host");
      },
      listen: () => () => {},
    });
    await setNativeMenuMode("editor", { isDesktop: true });
    await syncNativeMenuShortcuts({}, { isDesktop: true });
    await syncNativeMenuChecks({ a: true }, { isDesktop: true });
    await syncNativeMenuChecks({ a: false }, { isDesktop: true });
    await syncNativeMenuChecks({ a: false }, { isDesktop: false });
    expect(sent).toEqual([
      ["set_menu_mode", { mode: "editor" }],
      ["sync_menu_shortcuts", { seq: 1, shortcuts: {} }],
      ["sync_menu_check_state", { seq: 1, checked: { a: true } }],
      ["sync_menu_check_state", { seq: 2, checked: { a: false } }],
    ]);
  });

  it("panel marks include the scene panel", () => {
    expect(panelCheckStates((p) => p === "scene")).toEqual({
      "window.toggle_layers": false, "window.toggle_scene": true, "window.toggle_inspector": false, "window.toggle_assistant": false,
    });
  });

  it.each([
    ["a click long after the key", "edit.undo", { shortcut: { key: "z", ctrlOrCmd: true }, at: 0 }, 501, true],
    ["the echo of the key", "edit.undo", { shortcut: { key: "z", ctrlOrCmd: true }, at: 0 }, 500, false],
    ["a different key just before", "edit.undo", { shortcut: { key: "y", ctrlOrCmd: true }, at: 0 }, 10, true],
    ["an unknown id", "edit.nothing", null, 0, false],
    ["a payload that is no text", 42, null, 0, false],
    ["a disabled command", "edit.redo", null, 0, false],
    ["echo of a display binding", "edit.copy", { shortcut: { key: "c", ctrlOrCmd: true }, at: 0 }, 100, false],
  ] as const)("menu click: %s", (_n, payload, lastKey, now, runs) => {
    const s = store(designOf({ vectors: [vectorObject("a")] }));
    vi.spyOn(s, "canUndo").mockReturnValue(true);
    const { ctx } = testContext(s, { selection: new Set(["a"]) });
    expect(menuClickCommand(payload, list(), ctx, lastKey as never, now) !== null).toBe(runs);
  });
});
