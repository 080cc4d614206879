import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DocumentStore, type DesignState } from "../../document";
import { designOf, square, stitchBlock, vectorObject } from "../../document/testFixtures";
import { clearObjectClipboard, copyObjects } from "../../editing/clipboard";
import {
  allCommandIds,
  buildCommands,
  defaultCommands,
  findCommand,
  memoCommands,
  resetNudgeCoalescing,
  runCommand,
} from "./commands";
import { findShortcutConflict } from "./shortcutRules";
import { testContext } from "./testContext";
import type { CommandContext } from "./context";
import type { CommandPlatformFlags } from "./types";

const DESKTOP: CommandPlatformFlags = { kind: "desktop", commandLine: true, agentPipe: true, ipadApp: false, nativeMenu: true };
const WEB: CommandPlatformFlags = { kind: "web", commandLine: false, agentPipe: true, ipadApp: false, nativeMenu: false };
const TABLET: CommandPlatformFlags = { kind: "web", commandLine: false, agentPipe: false, ipadApp: true, nativeMenu: false };
const english = (_k: string, f: string, p?: Record<string, unknown>) =>
  f.replace(/\{\{(\w+)\}\}/g, (_m, n: string) => String(p?.[n]));
const env = (flags = DESKTOP) => ({ flags, translate: english });
const cmd = (id: string, flags = DESKTOP) => {
  const c = findCommand(buildCommands(null, {}, env(flags)), id);
  if (!c) throw new Error(`no ${id}`);
  return c;
};

function storeOf(state: DesignState) {
  return new DocumentStore({ genesis: state });
}

describe("the list", () => {
  it.each([
    ["desktop with installer and agent pipe", DESKTOP, 130, []],
    ["web without installer", WEB, 129, ["help.install_command_line"]],
    [
      "tablet",
      TABLET,
      122,
      ["help.shortcut_sheet", "view.enter_fullscreen", "window.toggle_scene", "file.connect_agent"],
    ],
  ] as const)("%s has %i commands", (_name, flags, size, absent) => {
    const ids = buildCommands(null, {}, env(flags)).map((c) => c.id);
    expect(ids).toHaveLength(size);
    expect(new Set(ids).size).toBe(size);
    for (const id of ["cloud.save_new_version", "cloud.version_history", "cloud.publish_design", ...absent])
      expect(ids).not.toContain(id);
  });

  it("places the generated families in table order", () => {
    const ids = allCommandIds();
    const at = (id: string) => ids.indexOf(id);
    expect(ids.slice(at("edit.deselect") + 1, at("edit.deselect") + 13)).toEqual(
      ["", "_medium", "_coarse"].flatMap((s) => ["up", "down", "left", "right"].map((d) => `edit.nudge_${d}${s}`)),
    );
    expect(ids.slice(at("layer.toggle_lock") + 1, at("app.settings"))).toEqual(
      Array.from({ length: 9 }, (_, i) => `palette.pick_${i + 1}`),
    );
    expect(ids[0]).toBe("file.new");
    expect(ids[ids.length - 1]).toBe("help.documentation");
  });

  it("labels, categories and generated labels", () => {
    const list = buildCommands(null, {}, env());
    const by = (id: string) => findCommand(list, id)!;
    expect(by("edit.nudge_left_medium").label).toBe("Nudge left (1 mm)");
    expect(by("edit.nudge_up_coarse").label).toBe("Nudge up (10 mm)");
    expect(by("edit.nudge_up").labelKey).toBe("command.edit.nudge_up");
    expect(by("edit.nudge_up_coarse").labelKey).toBeUndefined();
    expect(by("palette.pick_4").label).toBe("Pick palette color 4");
    expect(by("palette.pick_4").labelKey).toBeUndefined();
    expect(by("file.save").label).toBe("Save");
    const web = buildCommands(null, {}, env(WEB));
    expect(findCommand(web, "file.save")!.label).toBe("Save to Cloud");
    expect(findCommand(web, "file.save_project")!.label).toBe("Download (.vemb)");
    const cats = Object.fromEntries(
      ["file.new", "vector.fill_holes", "block.join", "path.folder_union", "view.zoom_in", "window.toggle_layers",
        "tool.pen", "tools.new_line_art", "palette.pick_1", "layer.toggle_lock", "app.settings", "palette.manage",
        "cloud.open_design", "help.about"].map((id) => [id, by(id).category]),
    );
    expect(cats).toEqual({
      "file.new": "File", "vector.fill_holes": "Edit", "block.join": "Edit", "path.folder_union": "Path",
      "view.zoom_in": "View", "window.toggle_layers": "Window", "tool.pen": "Tools", "tools.new_line_art": "Tools",
      "palette.pick_1": "Tools", "layer.toggle_lock": "Layers", "app.settings": "App", "palette.manage": "App",
      "cloud.open_design": "Cloud", "help.about": "Help",
    });
  });

  it("translates labels with the English text as fallback", () => {
    const list = buildCommands(null, {}, {
      flags: DESKTOP,
      translate: (k, f) => (k === "command.edit.undo" ? "Rückgängig" : f),
    });
    expect(findCommand(list, "edit.undo")!.label).toBe("Rückgängig");
    expect(findCommand(list, "edit.redo")!.label).toBe("Redo");
  });

  it("applies bindings only to rebindable commands", () => {
    const list = buildCommands(
      null,
      {
        "edit.undo": null,
        "tool.satin": { key: "j" },
        "tool.pen": { key: "b", shift: true },
        "edit.delete_selection": { key: "x" },
        "edit.escape": null,
        "app.about": { key: "q" },
        "help.about": { key: "q" },
      },
      env(),
    );
    const by = (id: string) => findCommand(list, id)!;
    expect(by("edit.undo").shortcut).toBeUndefined();
    expect(by("tool.satin").shortcut).toEqual({ key: "j" });
    expect(by("tool.pen").shortcut).toEqual({ key: "b", shift: true });
    expect(by("edit.delete_selection").shortcut).toEqual({ key: "delete", keyAliases: ["backspace"] });
    expect(by("edit.escape").shortcut).toEqual({ key: "escape" });
    // Neither a default nor marked rebindable: the binding is ignored.
    expect(by("help.about").shortcut).toBeUndefined();
    expect(by("edit.cut").shortcut).toBeUndefined();
    expect(by("edit.cut").displayShortcut).toEqual({ key: "x", ctrlOrCmd: true });
  });

  it("defaultCommands carries the table's defaults", () => {
    const by = (id: string) => findCommand(defaultCommands(env()), id)!;
    expect(by("view.zoom_selection").shortcut).toEqual({ key: "2", shift: true });
    expect(by("path.boolean_union").shortcut).toEqual({ key: "u", alt: true, shift: true });
    expect(by("edit.send_to_front").shortcut).toEqual({ key: "]", ctrlOrCmd: true, shift: true });
    expect(by("tool.shape_star").shortcut).toBeUndefined();
    expect(by("tool.shape_star").rebindable).toBe(true);
  });

  it("memoises on bindings, flags and language", () => {
    const b = {};
    const a1 = memoCommands(b, { flags: DESKTOP });
    expect(memoCommands(b, { flags: DESKTOP })).toBe(a1);
    expect(memoCommands({}, { flags: DESKTOP })).not.toBe(a1);
    expect(memoCommands(b, { flags: WEB }).map((c) => c.id)).not.toContain("help.install_command_line");
    expect(memoCommands({}, { flags: DESKTOP }).map((c) => c.label)).toEqual(
      buildCommands(null, {}, { flags: DESKTOP }).map((c) => c.label),
    );
  });

  it("a throwing run is logged and the caller goes on", () => {
    const { ctx } = testContext(new DocumentStore(), {
      setAboutOpen: () => {
        throw new Error("boom");
      },
    });
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(runCommand(cmd("help.about"), ctx)).toBe(true);
    expect(log).toHaveBeenCalledWith("Command help.about threw:", expect.any(Error));
    log.mockRestore();
  });
});

describe("enabled rules", () => {
  const two = designOf({ vectors: [vectorObject("a"), vectorObject("b"), vectorObject("c")] });
  const text = vectorObject("t", { shape: { ...square("tc"), parametric: { kind: "text", text: "A", fontFamily: "x", fontSize: 10 } as never } });
  const open = vectorObject("o", { shape: { contours: [{ id: "oc", closed: false, points: [{ x: 0, y: 0 }, { x: 1, y: 1 }] }] } });
  const mixed = designOf({ vectors: [vectorObject("a"), vectorObject("b"), text, open], blocks: [stitchBlock("k1", [0, 0, 1]), stitchBlock("k2", [0, 0, 1])] });
  const withFolder = designOf({
    vectors: [vectorObject("a"), vectorObject("b"), vectorObject("c")],
    folders: [{ id: "g", parentId: null, children: ["a", "b"] }],
  });
  const holed = vectorObject("h", {
    shape: { contours: [square("out", 0, 0, 10).contours[0], square("in", 3, 3, 2).contours[0]] },
  });

  it.each<[string, string, DesignState, string[], Partial<CommandContext>, boolean]>([
    ["union with three shapes", "path.boolean_union", two, ["a", "b", "c"], {}, true],
    ["subtract with three shapes", "path.boolean_subtract", two, ["a", "b", "c"], {}, false],
    ["subtract with two", "path.boolean_subtract", two, ["a", "b"], {}, true],
    ["exclude read-only", "path.boolean_exclude", two, ["a", "b"], { isReadOnly: true }, false],
    ["union with text", "path.boolean_union", mixed, ["a", "t"], {}, false],
    ["union with open path", "path.boolean_union", mixed, ["a", "o"], {}, false],
    ["union with a block", "path.boolean_union", mixed, ["a", "k1"], {}, false],
    ["join two blocks", "block.join", mixed, ["k1", "k2"], {}, true],
    ["join one block", "block.join", mixed, ["k1", "a"], {}, false],
    ["reverse embroidery with a block", "block.reverse_embroidery", mixed, ["k1"], {}, true],
    ["group two loose", "edit.group", withFolder, ["a", "c"], {}, true],
    ["group a whole folder's contents", "edit.group", withFolder, ["a", "b"], {}, false],
    ["ungroup a folder's contents", "edit.ungroup", withFolder, ["a", "b"], {}, true],
    ["ungroup the folder", "edit.ungroup", withFolder, ["g"], {}, true],
    ["ungroup part of a folder", "edit.ungroup", withFolder, ["a"], {}, false],
    ["folder union of two shapes", "path.folder_union", withFolder, ["g"], {}, true],
    ["folder union of an object", "path.folder_union", withFolder, ["a"], {}, false],
    ["fill holes on a holed shape", "vector.fill_holes", designOf({ vectors: [holed] }), ["h"], {}, true],
    ["fill holes on a plain square", "vector.fill_holes", two, ["a"], {}, false],
    ["reverse an open path", "vector.reverse_direction", mixed, ["o"], {}, true],
    ["reverse a text", "vector.reverse_direction", mixed, ["t"], {}, false],
    ["reverse two", "vector.reverse_direction", mixed, ["a", "b"], {}, false],
    ["send forward with a folder selected", "edit.send_forward", withFolder, ["g"], {}, false],
    ["send forward", "edit.send_forward", two, ["a"], {}, true],
    ["hide while animating", "edit.toggle_hide", two, [], { isAnimating: true }, false],
    ["zoom to selection without one", "view.zoom_selection", two, [], {}, false],
    ["use for new objects on text", "edit.use_for_new_objects", mixed, ["t"], {}, true],
    ["use for new objects on two", "edit.use_for_new_objects", mixed, ["a", "b"], {}, false],
    ["delete with a poppable draft", "edit.delete_selection", two, [], {
      viewport: { hasPoppableDraft: () => true } as never,
    }, true],
    ["delete with nothing", "edit.delete_selection", two, [], {}, false],
    ["edit shape without node editing", "vector.edit_shape", two, ["a"], {}, false],
    ["edit shape of one object", "vector.edit_shape", two, ["a"], { toggleEditShape: () => {} }, true],
    ["edit shape of text", "vector.edit_shape", mixed, ["t"], { toggleEditShape: () => {} }, false],
    ["export while generating", "file.export", two, [], { stitchesGenerating: true }, false],
    ["nudge in node edit without nodes", "edit.nudge_up", two, ["a"], { isEditMode: true }, false],
    ["nudge a selection", "edit.nudge_up_coarse", two, ["a"], {}, true],
    ["share design", "cloud.share_design", two, [], {}, false],
    ["toggle folder lock on a folder target", "layer.toggle_lock", withFolder, [], { contextTarget: { kind: "folder", id: "g" } }, true],
    ["toggle folder lock on a vector target", "layer.toggle_lock", withFolder, [], { contextTarget: { kind: "vector", id: "a" } }, false],
  ])("%s", (_name, id, state, sel, over, want) => {
    const { ctx } = testContext(storeOf(state), { selection: new Set(sel), ...over });
    expect(cmd(id).enabled!(ctx)).toBe(want);
  });

  it("paste stitch settings needs exactly one plain clipboard object", () => {
    const state = designOf({ vectors: [vectorObject("a"), vectorObject("b"), vectorObject("c")] });
    const { ctx } = testContext(storeOf(state), { selection: new Set(["c"]) });
    clearObjectClipboard();
    expect(cmd("edit.paste_settings").enabled!(ctx)).toBe(false);
    copyObjects(state, ["a", "b"]);
    expect(cmd("edit.paste_settings").enabled!(ctx)).toBe(false);
    copyObjects(state, ["a"]);
    expect(cmd("edit.paste_settings").enabled!(ctx)).toBe(true);
    clearObjectClipboard();
  });
});

describe("sewing order and visibility", () => {
  const order = (store: DocumentStore) => store.getSnapshot().stitchOrder;
  const fresh = () => storeOf(designOf({ vectors: ["a", "b", "c", "d"].map((id) => vectorObject(id)) }));

  it.each([
    ["edit.send_forward", ["b"], ["a", "c", "b", "d"]],
    ["edit.send_forward", ["a", "b"], ["c", "a", "b", "d"]],
    ["edit.send_backward", ["c"], ["a", "c", "b", "d"]],
    ["edit.send_to_front", ["a", "c"], ["b", "d", "a", "c"]],
    ["edit.send_to_back", ["b", "d"], ["b", "d", "a", "c"]],
    ["edit.send_forward", ["c"], ["a", "b", "d", "c"]],
  ])("%s of %j", (id, sel, want) => {
    const store = fresh();
    const { ctx } = testContext(store, { selection: new Set(sel) });
    cmd(id).run(ctx);
    expect(order(store)).toEqual(want);
    expect(store.canUndo()).toBe(true);
    store.undo();
    expect(order(store)).toEqual(["a", "b", "c", "d"]);
  });

  it.each([
    ["edit.send_forward", ["d"]],
    ["edit.send_to_front", ["c", "d"]],
    ["edit.send_backward", ["a"]],
    ["edit.send_to_back", ["a", "b"]],
  ])("%s of %j is a no-op without an undo step", (id, sel) => {
    const store = fresh();
    const { ctx } = testContext(store, { selection: new Set(sel) });
    cmd(id).run(ctx);
    expect(order(store)).toEqual(["a", "b", "c", "d"]);
    expect(store.canUndo()).toBe(false);
  });

  it("hide / show", () => {
    const store = fresh();
    const visible = () => store.getSnapshot().vectorObjects.filter((v) => v.visible).map((v) => v.id);
    const run = (sel: string[]) => cmd("edit.toggle_hide").run(testContext(store, { selection: new Set(sel) }).ctx);
    run(["b"]);
    expect(visible()).toEqual(["a", "c", "d"]);
    // One hidden anywhere: everything hidden comes back, whatever is selected.
    run(["a"]);
    expect(visible()).toEqual(["a", "b", "c", "d"]);
    run([]);
    expect(visible()).toEqual([]);
    store.undo();
    expect(visible()).toEqual(["a", "b", "c", "d"]);
  });
});

describe("stitch settings", () => {
  afterEach(() => clearObjectClipboard());

  it("pastes differences in one undo step and stores them as defaults", () => {
    const src = vectorObject("s", {
      fillParams: { fillType: "tatami", angle: 45, spacing: 0.5, entryPoint: { x: 1, y: 1 } } as never,
      fabricPresetId: "denim",
    });
    const dst = vectorObject("d", { fillParams: { fillType: "tatami", angle: 10, underlay: true, entryPoint: { x: 9, y: 9 } } as never });
    const state = designOf({ vectors: [src, dst] });
    const store = storeOf(state);
    copyObjects(state, ["s"]);
    const stored: unknown[] = [];
    const { ctx } = testContext(store, { selection: new Set(["d"]), storeToolDefaults: (...a) => void stored.push(a) });
    cmd("edit.paste_settings").run(ctx);
    const d = store.getSnapshot().vectorObjects.find((v) => v.id === "d")!;
    expect(d.fillParams).toMatchObject({ angle: 45, spacing: 0.5, entryPoint: { x: 9, y: 9 } });
    expect((d.fillParams as unknown as Record<string, unknown>).underlay).toBeUndefined();
    expect(d.fabricPresetId).toBe("denim");
    expect(stored).toHaveLength(1);
    store.undo();
    expect(store.canUndo()).toBe(false);
    // The same settings again: nothing to do, no step.
    copyObjects(store.getSnapshot(), ["d"]);
    const again = testContext(store, { selection: new Set(["d"]) });
    cmd("edit.paste_settings").run(again.ctx);
    expect(store.canUndo()).toBe(false);
  });
});

describe("nudges", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    resetNudgeCoalescing();
  });
  afterEach(() => vi.useRealTimers());

  it("coalesces same-direction nudges within 400 ms", () => {
    const store = storeOf(designOf({ vectors: [vectorObject("a")] }));
    const { ctx } = testContext(store, { selection: new Set(["a"]) });
    const x = () => store.getSnapshot().vectorObjects[0].transform[4];
    const y = () => store.getSnapshot().vectorObjects[0].transform[5];
    const run = (id: string) => cmd(id).run(ctx);
    run("edit.nudge_right");
    vi.advanceTimersByTime(400);
    run("edit.nudge_right");
    vi.advanceTimersByTime(300);
    run("edit.nudge_right_medium");
    expect(x()).toBeCloseTo(1.2);
    vi.advanceTimersByTime(401);
    run("edit.nudge_right");
    run("edit.nudge_up_coarse");
    expect(y()).toBeCloseTo(10);
    store.undo(); // the up nudge
    expect(y()).toBeCloseTo(0);
    store.undo(); // the late right nudge
    expect(x()).toBeCloseTo(1.2);
    store.undo(); // the three held ones
    expect(x()).toBeCloseTo(0);
    expect(store.canUndo()).toBe(false);
  });

  it("goes to the canvas's node nudge in an edit mode", () => {
    const nudges: unknown[] = [];
    const { ctx } = testContext(new DocumentStore(), {
      isEditMode: true,
      viewport: { nudgeNodes: (...a: unknown[]) => nudges.push(a), hasSelectedNodes: () => true } as never,
    });
    cmd("edit.nudge_left_medium").run(ctx);
    expect(nudges).toEqual([[-1, 0, "left"]]);
  });
});

describe("shortcut conflicts", () => {
  const list = defaultCommands(env());
  it.each([
    ["a reserved chord", "tool.pen", { key: "c", ctrlOrCmd: true }, { kind: "reserved", commandId: null }],
    ["space", "tool.pen", { key: " " }, { kind: "reserved", commandId: null }],
    ["an unrebindable holder", "tool.pen", { key: "escape" }, { kind: "reserved", commandId: "edit.escape" }],
    ["a rebindable holder", "tool.pen", { key: "v" }, { kind: "command", commandId: "tool.select" }],
    ["its own chord", "tool.pen", { key: "p" }, null],
    ["a free chord", "tool.pen", { key: "q", alt: true }, null],
  ])("%s", (_n, id, s, want) => {
    expect(findShortcutConflict(list, {}, id, s)).toEqual(want);
  });
  it("an override frees the default chord", () => {
    expect(findShortcutConflict(list, { "tool.select": null }, "tool.pen", { key: "v" })).toBeNull();
  });
});
