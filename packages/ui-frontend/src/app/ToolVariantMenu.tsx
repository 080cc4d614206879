// The menu of a rail slot's variants (right click or long press): one item per tool of the slot.
import { useAppTranslation } from "../i18n/useAppTranslation";
import { DropdownMenu, type DropdownMenuItem } from "../ui/menu";
import type { VariantItem } from "./toolRailModel";

export function ToolVariantMenu(p: {
  at: { x: number; y: number } | null;
  slotLabel: string;
  items: readonly VariantItem[];
  onChoose: (tool: string) => void;
  onClose: () => void;
}) {
  const { t } = useAppTranslation();
  const items: DropdownMenuItem[] = p.items.map((v) => ({
    kind: "item",
    id: v.id,
    label: v.label,
    icon: v.icon,
    shortcut: v.shortcut,
    disabled: v.disabled,
    onSelect: () => p.onChoose(v.tool),
  }));
  return (
    <DropdownMenu
      isOpen={!!p.at}
      anchorX={p.at?.x ?? 0}
      anchorY={p.at?.y ?? 0}
      items={items}
      ariaLabel={t("viewport.tpVariantsAria", { label: p.slotLabel })}
      onClose={p.onClose}
      width={180}
    />
  );
}
