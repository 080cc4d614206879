import { afterEach, describe, expect, it, vi } from "vitest";
import { i18n } from "../i18n";
import {
  findToolSlot,
  toolPaletteSections,
  withToolShortcuts,
  type ToolSlot,
  type ToolSlotTool,
} from "../editing/toolPalette";
import type { CommandContext } from "../editor/commands";
import { ICON_NAMES } from "../ui/kit";
import {
  clickSlot,
  rememberSlotTool,
  slotCurrentTool,
  slotTooltip,
  variantItems,
  type SlotMemory,
} from "./toolRailModel";
import { runRailAction } from "./toolRailRoot";
import { LongPressTracker } from "./useLongPress";

const t = (key: string, params?: Record<string, unknown>) => i18n.t(key, params) as string;
const slot = (tool: string) => findToolSlot(toolPaletteSections, tool)!;
const action = (id: string) =>
  toolPaletteSections
    .flatMap((s) => s.slots)
    .find((s) => s.kind === "action" && s.actionId === id)!;
/** The ruler slot with its rectangle guide not built yet. */
const rulerWithPlaceholder: ToolSlotTool = {
  ...slot("ruler"),
  subTools: slot("ruler").subTools!.map((s) => ({ ...s, placeholder: s.tool === "guide_rect" })),
};

describe("tool rail clicks", () => {
  // prettier-ignore
  it.each<[string, ToolSlot, string, SlotMemory, boolean, ReturnType<typeof clickSlot>]>([
    ["another slot comes back with its remembered tool", slot("select"), "pen", { select: "lasso_select" }, false, { kind: "tool", tool: "lasso_select" }],
    ["the active slot keeps the active tool", slot("select"), "color_select", { select: "lasso_select" }, false, { kind: "tool", tool: "color_select" }],
    ["nothing remembered: the default", slot("shape_rect"), "pen", {}, false, { kind: "tool", tool: "shape_rect" }],
    ["a remembered tool of another slot is ignored", slot("shape_rect"), "pen", { shape_rect: "lasso_select" }, false, { kind: "tool", tool: "shape_rect" }],
    ["a remembered placeholder falls back to the default", rulerWithPlaceholder, "pen", { ruler: "guide_rect" }, false, { kind: "tool", tool: "ruler" }],
    ["a placeholder chosen in the active slot does nothing", rulerWithPlaceholder, "guide_rect", {}, false, { kind: "blocked" }],
    ["read-only: select instead of a remembered lasso", slot("select"), "pan", { select: "lasso_select" }, true, { kind: "tool", tool: "select" }],
    ["read-only: pan stays usable", slot("pan"), "select", {}, true, { kind: "tool", tool: "pan" }],
    ["read-only: the pen is blocked", slot("pen"), "select", {}, true, { kind: "blocked" }],
    ["read-only: an active lasso is blocked", slot("select"), "lasso_select", {}, true, { kind: "blocked" }],
    ["an action runs", action("add_shape"), "select", {}, false, { kind: "action", actionId: "add_shape" }],
    ["read-only: an action is blocked", action("import"), "select", {}, true, { kind: "blocked" }],
    ["a placeholder action is blocked", { ...action("lettering"), placeholder: true }, "select", {}, false, { kind: "blocked" }],
  ])("%s", (_name, s, active, memory, readOnly, expected) => {
    expect(clickSlot(s, active, memory, readOnly)).toEqual(expected);
  });

  it("remembers the last tool of each slot, whatever armed it", () => {
    let memory: SlotMemory = {};
    for (const tool of ["lasso_select", "pen", "shape_star", "color_select", "fill_angle"])
      memory = rememberSlotTool(memory, toolPaletteSections, tool);
    expect(memory).toEqual({ select: "color_select", pen: "pen", shape_rect: "shape_star" });
    expect(rememberSlotTool(memory, toolPaletteSections, "pen")).toBe(memory);
  });

  it("draws every slot and variant with an icon of the set", () => {
    const icons = toolPaletteSections
      .flatMap((s) => s.slots)
      .flatMap((s) => [
        s.icon,
        ...(s.kind === "tool" ? (s.subTools ?? []).map((t) => t.icon) : []),
      ]);
    expect(icons.filter((name) => !ICON_NAMES.includes(name))).toEqual([]);
  });

  it.each([
    ["the active tool of the slot", "shape_polygon", { shape_rect: "shape_star" }, "shape_polygon"],
    ["else the remembered one", "pen", { shape_rect: "shape_star" }, "shape_star"],
    ["else the default", "pen", {}, "shape_rect"],
  ])("a slot shows %s", (_name, active, memory, shown) => {
    expect(slotCurrentTool(slot("shape_rect"), active, memory)).toBe(shown);
  });
});

describe("variant menu", () => {
  it("lists the slot's tools with their labels and live shortcuts", () => {
    const live = withToolShortcuts(
      toolPaletteSections,
      [{ id: "tool.lasso", shortcut: "q" }],
      (s) => String(s).toUpperCase(),
    );
    // prettier-ignore
    expect(variantItems(findToolSlot(live, "select")!, false, t)).toEqual([
      { id: "tool.select", tool: "select", label: "Select", icon: "select", shortcut: "V", disabled: false },
      { id: "tool.lasso_select", tool: "lasso_select", label: "Lasso", icon: "lasso", shortcut: "Q", disabled: false },
      { id: "tool.color_select", tool: "color_select", label: "Select by color", icon: "color-select", shortcut: "C", disabled: false },
    ]);
    expect(variantItems(slot("pen"), false, t)).toBeNull();
    expect(variantItems(action("import"), false, t)).toBeNull();
  });

  it.each([
    ["read-only leaves only select", slot("select"), true, [false, true, true]],
    ["read-only disables every shape", slot("shape_rect"), true, [true, true, true, true]],
    ["a placeholder is disabled", rulerWithPlaceholder, false, [false, true, false]],
  ])("%s", (_name, s, readOnly, disabled) => {
    expect(variantItems(s, readOnly, t)!.map((v) => v.disabled)).toEqual(disabled);
  });

  it("marks a placeholder as coming soon", () => {
    expect(variantItems(rulerWithPlaceholder, false, t)![1].label).toBe(
      "Rectangle guide (coming soon)",
    );
  });
});

describe("tool rail tooltips", () => {
  // prettier-ignore
  it.each<[string, ToolSlot, string, boolean, { title: string; text?: string }]>([
    ["description and the right-click hint", slot("select"), "select", false, { title: "Select (V)", text: "Select, move and resize objects. Right-click for more tools." }],
    ["the sub-tool shown, with its own shortcut", slot("select"), "lasso_select", false, { title: "Lasso (L)", text: "Select objects by drawing a loop around them. Right-click for more tools." }],
    ["no variants, no hint", slot("pen"), "pen", false, { title: "Pen (P)", text: "Draw a path point by point, with curves." }],
    ["no shortcut: the label alone", slot("satin"), "satin", false, { title: "Satin column", text: "Draw a satin column along two rails." }],
    ["an action", action("add_shape"), "add_shape", false, { title: "Add shape", text: "Pick a ready-made shape from the library." }],
    ["blocked on a read-only design", slot("pen"), "pen", true, { title: "Pen (P)", text: "This design is view-only: only Select and Pan work." }],
    ["a placeholder", rulerWithPlaceholder, "guide_rect", true, { title: "Rectangle guide", text: "Coming soon" }],
  ])("%s", (_name, s, tool, blocked, expected) => {
    expect(slotTooltip(s, tool, blocked, t)).toEqual(expected);
  });

  it("gives the hint alone when a slot with variants has no description", () => {
    expect(slotTooltip({ ...slot("select"), description: "" }, "select", false, t).text).toBe(
      "Right-click for more tools.",
    );
  });
});

describe("long press", () => {
  afterEach(() => vi.useRealTimers());

  function press(moves: [number, number][], waitMs: number) {
    vi.useFakeTimers();
    const fired: { x: number; y: number }[] = [];
    const lp = new LongPressTracker((at) => fired.push(at));
    lp.down({ clientX: 100, clientY: 100 });
    for (const [x, y] of moves) lp.move({ clientX: x, clientY: y });
    vi.advanceTimersByTime(waitMs);
    return { fired, lp };
  }

  it.each([
    ["held still for 250 ms", [], 250, 1],
    ["not yet at 249 ms", [], 249, 0],
    ["moved 8 px", [[108, 100]], 250, 1],
    ["moved 9 px", [[106, 106.8]], 250, 0],
    [
      "moved away and back",
      [
        [120, 100],
        [100, 100],
      ],
      250,
      0,
    ],
  ] as [string, [number, number][], number, number][])("%s", (_name, moves, wait, count) => {
    expect(press(moves, wait).fired).toHaveLength(count);
  });

  it("reports the start point, and the click after it once", () => {
    const { fired, lp } = press([[104, 103]], 300);
    expect(fired).toEqual([{ x: 100, y: 100 }]);
    expect(lp.consumeJustFired()).toBe(true);
    expect(lp.consumeJustFired()).toBe(false);
  });

  it("lifting early cancels, and a new press forgets a long press nobody clicked after", () => {
    const { fired, lp } = press([], 100);
    lp.stop();
    vi.advanceTimersByTime(500);
    expect(fired).toHaveLength(0);
    lp.down({ clientX: 0, clientY: 0 });
    vi.advanceTimersByTime(300);
    lp.down({ clientX: 0, clientY: 0 });
    lp.stop();
    expect(lp.consumeJustFired()).toBe(false);
  });
});

describe("rail actions", () => {
  it.each([
    ["add_shape", "picker"],
    ["import", "importDesignFile"],
    ["import_svg", "importSvgFile"],
    ["import_reference", "importReferenceFile"],
    ["add_text", "openTextDialog"],
    ["new_pixel_art", "createPixelArt"],
    ["new_line_art", "createLineArt"],
    ["auto_digitize", "openAutodigitize"],
    ["advanced_auto_digitize", "openAdvancedAutodigitize"],
    ["lettering", "toast:This isn't available yet."],
    ["import_font", "toast:This isn't available yet."],
    ["toString", "toast:This isn't available yet."],
  ])("%s runs %s", (id, expected) => {
    const calls: string[] = [];
    const ctx = new Proxy({} as CommandContext, {
      get: (_, member) =>
        member === "toast"
          ? (text: string) => calls.push(`toast:${text}`)
          : () => calls.push(String(member)),
    });
    runRailAction(ctx, id, { openShapePicker: () => calls.push("picker") });
    expect(calls).toEqual([expected]);
  });
});
