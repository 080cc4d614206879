// The floating bar's symmetry popover: the two flips over the selection, each one undo step,
// with a toast when something changed.
import { useMemo } from "react";
import type { DocumentStore } from "../document";
import type { MenuItem } from "../editor/commands/menus";
import { flipMenuItems, flipSelection } from "../editor/transforms";
import type { ToastLevel } from "../ui/toast/toast";

export function useSymmetryItems(args: {
  store: DocumentStore;
  selection: readonly string[];
  isReadOnly: () => boolean;
  onReadOnlyAttempt: () => void;
  toast: (text: string, level?: ToastLevel) => void;
  t: (key: string) => string;
}): MenuItem[] {
  const { store, selection, isReadOnly, onReadOnlyAttempt, toast, t } = args;
  return useMemo(
    () =>
      flipMenuItems(
        { horizontal: t("app.actionFlipHorizontal"), vertical: t("app.actionFlipVertical") },
        (axis) => {
          const { committed } = flipSelection({
            axis,
            store,
            selection: new Set(selection),
            flags: { isReadOnly, onReadOnlyAttempt },
          });
          if (committed)
            toast(
              t(axis === "horizontal" ? "app.flippedHorizontal" : "app.flippedVertical"),
              "success",
            );
        },
      ),
    [store, selection, isReadOnly, onReadOnlyAttempt, toast, t],
  );
}
