// What the tool rail shows and does for a slot, apart from React: the tool a slot stands for,
// a click with slot memory, the variant menu's entries and the tooltip texts.
import {
  activateSlot,
  findToolSlot,
  slotDescription,
  slotLabel,
  subToolMenu,
  VIEW_TOOLS,
  type SlotActivation,
  type ToolPaletteSection,
  type ToolSlot,
  type ToolSlotTool,
} from "../editing/toolPalette";

/** Per tool slot (keyed by its default tool), the tool of that slot used last. */
export type SlotMemory = Readonly<Record<string, string>>;

type Translate = (key: string, params?: Record<string, unknown>) => string;

export function slotHolds(slot: ToolSlotTool, tool: string): boolean {
  return slot.defaultTool === tool || !!slot.subTools?.some((s) => s.tool === tool);
}

function isPlaceholderIn(slot: ToolSlotTool, tool: string): boolean {
  return !!slot.placeholder || !!slot.subTools?.find((s) => s.tool === tool)?.placeholder;
}

const allowed = (tool: string, readOnly: boolean) => !readOnly || VIEW_TOOLS.has(tool);

/** The tool whose icon the slot shows: the active one, else the remembered one, else the default. */
export function slotCurrentTool(slot: ToolSlotTool, active: string, memory: SlotMemory): string {
  if (slotHolds(slot, active)) return active;
  const remembered = memory[slot.defaultTool];
  return remembered && slotHolds(slot, remembered) ? remembered : slot.defaultTool;
}

/** Memory after `tool` became active; the same object when nothing changes. */
export function rememberSlotTool(
  memory: SlotMemory,
  sections: readonly ToolPaletteSection[],
  tool: string,
): SlotMemory {
  const slot = findToolSlot(sections, tool);
  if (!slot || memory[slot.defaultTool] === tool) return memory;
  return { ...memory, [slot.defaultTool]: tool };
}

/**
 * A click on a slot. The active slot keeps its tool; another slot comes back with its
 * remembered tool when that one can still be used, else with its default.
 */
export function clickSlot(
  slot: ToolSlot,
  active: string,
  memory: SlotMemory,
  readOnly: boolean,
): SlotActivation {
  if (slot.kind === "action" || slotHolds(slot, active))
    return activateSlot(slot, active, readOnly);
  const remembered = memory[slot.defaultTool];
  const usable =
    !!remembered &&
    slotHolds(slot, remembered) &&
    !isPlaceholderIn(slot, remembered) &&
    allowed(remembered, readOnly);
  return activateSlot(slot, usable ? remembered : slot.defaultTool, readOnly);
}

export interface VariantItem {
  /** "tool." followed by the tool id. */
  id: string;
  tool: string;
  label: string;
  icon: string;
  shortcut?: string;
  disabled: boolean;
}

/** The variant menu of a slot with sub-tools (its default first), or null. */
export function variantItems(
  slot: ToolSlot,
  readOnly: boolean,
  t: Translate,
): VariantItem[] | null {
  if (slot.kind !== "tool") return null;
  const menu = subToolMenu(slot);
  if (!menu) return null;
  return menu.map((entry) => {
    const placeholder = !!entry.placeholder || !!slot.placeholder;
    const item: VariantItem = {
      id: `tool.${entry.tool}`,
      tool: entry.tool,
      label: t(entry.label) + (placeholder ? t("viewport.tpFlyoutComingSoonSuffix") : ""),
      icon: entry.icon,
      disabled: placeholder || !allowed(entry.tool, readOnly),
    };
    if (entry.shortcut) item.shortcut = entry.shortcut;
    return item;
  });
}

/**
 * The tooltip's title and text for the slot showing `tool`; `blocked` says its click does
 * nothing now (a placeholder, or a tool a read-only design does not allow).
 */
export function slotTooltip(
  slot: ToolSlot,
  tool: string,
  blocked: boolean,
  t: Translate,
): { title: string; text?: string } {
  const { labelKey, shortcut } = slotLabel(slot, tool);
  const label = t(labelKey);
  const title = shortcut ? t("viewport.tpShortcutTitle", { label, shortcut }) : label;
  if (slot.placeholder || (slot.kind === "tool" && isPlaceholderIn(slot, tool)))
    return { title, text: t("viewport.tpComingSoonTooltip") };
  if (blocked) return { title, text: t("viewport.tpDisabledSharedTooltip") };
  const descriptionKey = slotDescription(slot, tool);
  const description = descriptionKey ? t(descriptionKey) : "";
  const hasVariants = slot.kind === "tool" && !!slot.subTools?.length;
  if (!hasVariants) return description ? { title, text: description } : { title };
  return {
    title,
    text: description
      ? description + t("viewport.tpRightClickHintSuffix")
      : t("viewport.tpRightClickHint"),
  };
}
