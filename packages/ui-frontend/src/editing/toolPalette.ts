// The tool palette's static model: sections, slots, sub-tools, and how a click on a slot
// resolves. The tools themselves live with the canvas.

export interface SubTool {
  tool: string;
  label: string;
  icon: string;
  shortcut?: string;
  description: string;
  placeholder?: boolean;
}

export interface ToolSlotTool {
  kind: "tool";
  defaultTool: string;
  label: string;
  icon: string;
  shortcut?: string;
  description: string;
  subTools?: SubTool[];
  placeholder?: boolean;
}

export interface ToolSlotAction {
  kind: "action";
  actionId: string;
  label: string;
  icon: string;
  shortcut?: string;
  hoverDescription: string;
  placeholder?: boolean;
}

export type ToolSlot = ToolSlotTool | ToolSlotAction;

export interface ToolPaletteSection {
  id: string;
  label: string;
  slots: ToolSlot[];
}

const tool = (
  defaultTool: string,
  label: string,
  icon: string,
  shortcut?: string,
  subTools?: [string, string, string, string?][],
): ToolSlotTool => {
  const slot: ToolSlotTool = {
    kind: "tool",
    defaultTool,
    label,
    icon,
    description: label + "Desc",
  };
  if (shortcut) slot.shortcut = shortcut;
  if (subTools)
    slot.subTools = subTools.map(([t, l, i, s]) => {
      const sub: SubTool = { tool: t, label: l, icon: i, description: l + "Desc" };
      if (s) sub.shortcut = s;
      return sub;
    });
  return slot;
};

const action = (
  actionId: string,
  label: string,
  icon: string,
  shortcut?: string,
): ToolSlotAction => {
  const slot: ToolSlotAction = {
    kind: "action",
    actionId,
    label,
    icon,
    hoverDescription: label + "Desc",
  };
  if (shortcut) slot.shortcut = shortcut;
  return slot;
};

export const toolPaletteSections: readonly ToolPaletteSection[] = [
  {
    id: "utilities",
    label: "viewport.tpSectionUtilities",
    slots: [
      tool("select", "viewport.tpSelect", "select", "V", [
        ["lasso_select", "viewport.tpLasso", "lasso", "L"],
        ["color_select", "viewport.tpColorSelect", "color-select", "C"],
      ]),
      tool("pan", "viewport.tpPan", "pan", "H"),
      tool("ruler", "viewport.tpRuler", "ruler", "M", [
        ["guide_rect", "viewport.tpGuideRect", "guide-rect"],
        ["guide_ellipse", "viewport.tpGuideEllipse", "guide-ellipse"],
      ]),
      tool("cutter", "viewport.tpCutter", "cutter", "K"),
    ],
  },
  {
    id: "editor",
    label: "viewport.tpSectionEditor",
    slots: [
      tool("stitch", "viewport.tpIndividualStitch", "stitch", "S"),
      tool("pen", "viewport.tpPen", "pen", "P"),
      tool("freehand", "viewport.tpFreehand", "freehand", "F"),
      tool("satin", "viewport.tpSatinColumn", "satin"),
      tool("shape_rect", "viewport.tpRectangle", "rectangle", "R", [
        ["shape_ellipse", "viewport.tpEllipse", "ellipse", "E"],
        ["shape_polygon", "viewport.tpPolygon", "polygon", "Y"],
        ["shape_star", "viewport.tpStar", "star"],
      ]),
      action("add_shape", "viewport.tpAddShape", "shape-library"),
      action("new_pixel_art", "viewport.tpPixelArt", "pixelNew"),
      action("new_line_art", "viewport.tpLineArt", "line-art"),
    ],
  },
  {
    id: "lettering",
    label: "viewport.tpSectionLettering",
    slots: [
      action("add_text", "viewport.tpText", "text", "T"),
      action("lettering", "viewport.tpLettering", "lettering"),
      action("import_font", "viewport.tpImportFont", "import_font"),
    ],
  },
  {
    id: "automation",
    label: "viewport.tpSectionAutomation",
    slots: [
      action("import", "viewport.tpImport", "add-photo"),
      action("auto_digitize", "viewport.tpAutoDigitize", "auto-star"),
      action("advanced_auto_digitize", "viewport.tpAdvancedAutoDigitize", "advanced-digitize"),
      tool("magic_wand", "viewport.tpMagicWand", "magic-wand", "W"),
    ],
  },
];

/** The tools a read-only design allows. */
export const VIEW_TOOLS: ReadonlySet<string> = new Set(["select", "pan"]);

export const TOOL_COMMAND_IDS: Readonly<Record<string, string>> = {
  select: "tool.select",
  pan: "tool.pan",
  ruler: "tool.ruler",
  guide_rect: "tool.guide_rect",
  guide_ellipse: "tool.guide_ellipse",
  stitch: "tool.stitch",
  pen: "tool.pen",
  freehand: "tool.freehand",
  satin: "tool.satin",
  shape_rect: "tool.shape_rect",
  shape_ellipse: "tool.shape_ellipse",
  shape_polygon: "tool.shape_polygon",
  shape_star: "tool.shape_star",
  cutter: "tool.cutter",
  lasso_select: "tool.lasso",
  color_select: "tool.color_select",
  magic_wand: "tool.magic_wand",
  add_text: "tool.text",
};

/** The registry's view of a command: its id and shortcut, if any. */
export interface ShortcutCommand {
  id: string;
  shortcut?: unknown;
}

/** The sections with each slot's shortcut taken from its command's live shortcut. */
export function withToolShortcuts(
  sections: readonly ToolPaletteSection[],
  commands: readonly ShortcutCommand[],
  format: (shortcut: unknown) => string,
): ToolPaletteSection[] {
  const byId = new Map(commands.map((c) => [c.id, c]));
  const shortcutFor = <T extends { shortcut?: string }>(item: T, id: string): T => {
    const commandId = TOOL_COMMAND_IDS[id];
    const command = commandId ? byId.get(commandId) : undefined;
    if (!command) return item;
    const out = { ...item };
    if (command.shortcut) out.shortcut = format(command.shortcut);
    else delete out.shortcut;
    return out;
  };
  return sections.map((section) => ({
    ...section,
    slots: section.slots.map((slot) => {
      if (slot.kind === "action") return shortcutFor(slot, slot.actionId);
      // A copy even when the default tool has no command: the static sections stay as they are.
      const next = { ...shortcutFor(slot, slot.defaultTool) };
      if (slot.subTools) next.subTools = slot.subTools.map((s) => shortcutFor(s, s.tool));
      return next;
    }),
  }));
}

export function findToolSlot(
  sections: readonly ToolPaletteSection[],
  toolId: string,
): ToolSlotTool | undefined {
  for (const section of sections)
    for (const slot of section.slots)
      if (
        slot.kind === "tool" &&
        (slot.defaultTool === toolId || slot.subTools?.some((s) => s.tool === toolId))
      )
        return slot;
  return undefined;
}

export function resolveSlotTool(slot: ToolSlotTool, toolId: string): string {
  return slot.defaultTool === toolId || slot.subTools?.some((s) => s.tool === toolId)
    ? toolId
    : slot.defaultTool;
}

export function subToolMenu(slot: ToolSlotTool): SubTool[] | null {
  if (!slot.subTools || slot.subTools.length === 0) return null;
  const entry = (t: SubTool | ToolSlotTool, toolId: string): SubTool => ({
    tool: toolId,
    label: t.label,
    icon: t.icon,
    shortcut: t.shortcut,
    placeholder: t.placeholder,
    description: t.description,
  });
  return [entry(slot, slot.defaultTool), ...slot.subTools.map((s) => entry(s, s.tool))];
}

export function slotDescription(slot: ToolSlot, toolId?: string): string {
  if (slot.kind === "action") return slot.hoverDescription;
  const sub = slot.subTools?.find((s) => s.tool === toolId);
  return sub ? sub.description || slot.description : slot.description;
}

export function slotLabel(
  slot: ToolSlot,
  toolId?: string,
): { labelKey: string; shortcut?: string } {
  if (slot.kind === "tool") {
    const sub = slot.subTools?.find((s) => s.tool === toolId);
    if (sub) return { labelKey: sub.label, shortcut: sub.shortcut };
  }
  return { labelKey: slot.label, shortcut: slot.shortcut };
}

export function isPlaceholderTool(
  sections: readonly ToolPaletteSection[],
  toolId: string,
): boolean {
  const slot = findToolSlot(sections, toolId);
  if (!slot) return false;
  if (slot.placeholder) return true;
  return slot.subTools?.find((s) => s.tool === toolId)?.placeholder === true;
}

export type SlotActivation =
  { kind: "tool"; tool: string } | { kind: "action"; actionId: string } | { kind: "blocked" };

export function activateSlot(
  slot: ToolSlot,
  currentTool: string,
  readOnly: boolean,
): SlotActivation {
  if (slot.placeholder) return { kind: "blocked" };
  if (slot.kind === "action")
    return readOnly ? { kind: "blocked" } : { kind: "action", actionId: slot.actionId };
  const toolId = resolveSlotTool(slot, currentTool);
  if (slot.subTools?.find((s) => s.tool === toolId)?.placeholder) return { kind: "blocked" };
  if (readOnly && !VIEW_TOOLS.has(toolId)) return { kind: "blocked" };
  return { kind: "tool", tool: toolId };
}

// ---------------------------------------------------------------------------------------------
// Shared zoom percentage

let zoomPercent = 100;
const zoomListeners = new Set<(value: number) => void>();

export function setZoomPercent(value: number): void {
  if (value === zoomPercent) return;
  zoomPercent = value;
  for (const l of [...zoomListeners]) l(value);
}

export function getZoomPercent(): number {
  return zoomPercent;
}

export function subscribeZoomPercent(callback: (value: number) => void): () => void {
  zoomListeners.add(callback);
  return () => zoomListeners.delete(callback);
}
