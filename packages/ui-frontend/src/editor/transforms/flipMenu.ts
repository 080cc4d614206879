// The two mirror entries shared by the menus and the floating bar's symmetry popover.
import type { DropdownMenuItem } from "../../ui/menu/DropdownMenu";

export type FlipAxis = "horizontal" | "vertical";

export function flipMenuItems(
  labels: { horizontal: string; vertical: string },
  onFlip: (axis: FlipAxis) => void,
): DropdownMenuItem[] {
  return [
    {
      kind: "item",
      id: "vector.flip_horizontal",
      label: labels.horizontal,
      onSelect: () => onFlip("horizontal"),
    },
    {
      kind: "item",
      id: "vector.flip_vertical",
      label: labels.vertical,
      onSelect: () => onFlip("vertical"),
    },
  ];
}
