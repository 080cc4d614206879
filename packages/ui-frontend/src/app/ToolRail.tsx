// The tool rail beside the canvas: the tool palette's sections of slots. A slot shows the tool
// it stands for now; slots with variants open them on right click or long press.
import { useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { currentKeyPlatform, formatShortcut, type Shortcut } from "../editor/commands";
import {
  slotLabel,
  toolPaletteSections,
  withToolShortcuts,
  type ShortcutCommand,
  type ToolSlot,
} from "../editing/toolPalette";
import { Icon, Tooltip } from "../ui/kit";
import { ToolVariantMenu } from "./ToolVariantMenu";
import {
  clickSlot,
  slotCurrentTool,
  slotHolds,
  slotTooltip,
  variantItems,
  type SlotMemory,
} from "./toolRailModel";
import { useLongPress } from "./useLongPress";

export interface ToolRailProps {
  active: string;
  onChange: (tool: string) => void;
  onAction: (actionId: string) => void;
  readOnly: boolean;
  /** Kept by the root: per slot, the tool of it used last. */
  slotMemory: SlotMemory;
  /** The command registry, for the live shortcuts. */
  commands: readonly ShortcutCommand[];
  zoomPercent?: number;
}

const formatLive = (s: unknown) => formatShortcut(s as Shortcut, currentKeyPlatform());

export function ToolRail(p: ToolRailProps) {
  const { t } = useAppTranslation();
  const sections = useMemo(
    () => withToolShortcuts(toolPaletteSections, p.commands, formatLive),
    [p.commands],
  );
  return (
    <div
      role="toolbar"
      aria-label={t("toolRail.label")}
      aria-orientation="vertical"
      className="tool-palette"
    >
      <div className="tool-palette__slots">
        {sections.map((section) => (
          <div
            key={section.id}
            role="group"
            aria-label={t(section.label)}
            className="tool-palette__section"
          >
            {section.slots.map((slot) => (
              <RailSlot
                key={slot.kind === "tool" ? slot.defaultTool : slot.actionId}
                slot={slot}
                {...p}
              />
            ))}
          </div>
        ))}
      </div>
      {p.zoomPercent !== undefined && (
        <output aria-label={t("toolRail.zoom")} className="tool-palette__zoom">
          {p.zoomPercent} %
        </output>
      )}
    </div>
  );
}

function RailSlot({
  slot,
  active,
  slotMemory,
  readOnly,
  onChange,
  onAction,
}: ToolRailProps & { slot: ToolSlot }) {
  const { t } = useAppTranslation();
  const button = useRef<HTMLButtonElement>(null);
  const [menuAt, setMenuAt] = useState<{ x: number; y: number } | null>(null);
  const tool = slot.kind === "tool" ? slotCurrentTool(slot, active, slotMemory) : slot.actionId;
  const variants = variantItems(slot, readOnly, t);
  // Beside the rail, level with the slot, so the menu never covers the rail's own slots.
  const openMenu = () => {
    const el = button.current;
    if (!variants || !el) return;
    const rail = (el.closest(".tool-palette") ?? el).getBoundingClientRect();
    setMenuAt({ x: rail.right + 4, y: el.getBoundingClientRect().top });
  };
  const longPress = useLongPress(openMenu);
  const outcome = clickSlot(slot, active, slotMemory, readOnly);
  const blocked = outcome.kind === "blocked";
  const tip = slotTooltip(slot, tool, blocked, t);
  const label = t(slotLabel(slot, tool).labelKey);
  const pressed = slot.kind === "tool" && slotHolds(slot, active);
  const icon =
    slot.kind === "tool"
      ? (slot.subTools?.find((s) => s.tool === tool)?.icon ?? slot.icon)
      : slot.icon;

  const onClick = () => {
    if (longPress.consumeJustFired()) return;
    if (outcome.kind === "tool") onChange(outcome.tool);
    else if (outcome.kind === "action") onAction(outcome.actionId);
  };
  const onPointerDown = (e: ReactPointerEvent) => {
    // Only a slot with variants has a long press; elsewhere a slow click is still a click.
    if (!variants) return;
    // A finger's compatibility mouse press would land outside the menu the long press opens
    // and close it again at once.
    if (e.pointerType !== "mouse") e.preventDefault();
    longPress.handlers.onPointerDown(e);
  };

  return (
    <>
      <Tooltip label={tip.title} description={tip.text} placement="right" disabled={!!menuAt}>
        <button
          ref={button}
          type="button"
          className="tool-palette__slot"
          data-tool={slot.kind === "tool" ? slot.defaultTool : undefined}
          data-action={slot.kind === "action" ? slot.actionId : undefined}
          aria-label={label}
          aria-pressed={slot.kind === "tool" ? pressed : undefined}
          aria-disabled={blocked || undefined}
          aria-haspopup={variants ? "menu" : undefined}
          aria-expanded={variants ? !!menuAt : undefined}
          onClick={onClick}
          onContextMenu={(e) => {
            if (!variants) return;
            e.preventDefault();
            openMenu();
          }}
          {...longPress.handlers}
          onPointerDown={onPointerDown}
        >
          <Icon name={icon} size={20} />
          {variants && <span className="tool-palette__mark" aria-hidden="true" />}
        </button>
      </Tooltip>
      {variants && (
        <ToolVariantMenu
          at={menuAt}
          slotLabel={t(slot.label)}
          items={variants}
          onChoose={onChange}
          onClose={() => setMenuAt(null)}
        />
      )}
    </>
  );
}
