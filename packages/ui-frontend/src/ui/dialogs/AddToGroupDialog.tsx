import { useId } from "react";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import type { GroupEntry } from "../../editor/organize/settings";
import { Modal } from "./Modal";

export interface AddToGroupDialogProps {
  isOpen: boolean;
  /** The groups, latest sewn first, as `groupSewRanges` lists them. */
  groups: readonly GroupEntry[];
  /** How many selected items would join. */
  count: number;
  onChoose: (groupId: string) => void;
  onClose: () => void;
}

/** Lets the user pick the group the selected items join; a group holding them all is shown but not offered. */
export function AddToGroupDialog({ isOpen, groups, count, onChoose, onClose }: AddToGroupDialogProps) {
  const { t } = useAppTranslation();
  const titleId = useId();
  return (
    <Modal isOpen={isOpen} onClose={onClose} labelledBy={titleId} surfaceStyle={{ width: 420, maxWidth: "100%" }}>
      <div className="dialog">
        <h2 id={titleId}>{t("dialogs.addToGroupTitle")}</h2>
        <p>{t("dialogs.addToGroupIntro", { count })}</p>
        {groups.length === 0 ? (
          <p role="status">{t("dialogs.addToGroupNone")}</p>
        ) : (
          <ul role="list" style={{ listStyle: "none", margin: 0, padding: 0, maxHeight: "min(420px, 60vh)", overflowY: "auto" }}>
            {groups.map((g) => (
              <li key={g.groupId}>
                <button
                  type="button"
                  className="btn"
                  data-group-id={g.groupId}
                  disabled={g.holdsAll}
                  title={g.holdsAll ? t("dialogs.addToGroupAlready") : undefined}
                  onClick={() => onChoose(g.groupId)}
                  style={{ display: "flex", flexDirection: "column", alignItems: "flex-start", width: "100%", textAlign: "left", marginBottom: 4 }}
                >
                  <strong>{g.name}</strong>
                  <span style={{ fontSize: "0.85em", opacity: 0.75 }}>
                    {(g.path.length > 0 ? g.path.join(" › ") : t("dialogs.addToGroupTopLevel")) +
                      " · " +
                      (g.holdsAll ? t("dialogs.addToGroupAlready") : t("dialogs.addToGroupParts", { count: g.partIds.length }))}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        )}
        <div className="dialog__actions">
          <button type="button" className="btn" onClick={onClose}>
            {t("dialogs.addToGroupCancel")}
          </button>
        </div>
      </div>
    </Modal>
  );
}
