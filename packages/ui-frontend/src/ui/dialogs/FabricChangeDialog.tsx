import { useId, useRef } from "react";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { Modal } from "./Modal";

export interface FabricChangeDialogProps {
  isOpen: boolean;
  presetName: string;
  overriddenCount: number;
  onKeep: () => void;
  onOverride: () => void;
}

/** Asks before a new fabric's settings override settings the user changed. */
export function FabricChangeDialog({
  isOpen,
  presetName,
  overriddenCount,
  onKeep,
  onOverride,
}: FabricChangeDialogProps) {
  const { t } = useAppTranslation();
  const titleId = useId();
  const keep = useRef<HTMLButtonElement>(null);
  return (
    <Modal
      isOpen={isOpen}
      onClose={onKeep}
      labelledBy={titleId}
      initialFocus={keep}
      surfaceStyle={{ width: 440, maxWidth: "100%" }}
    >
      <div className="dialog">
        <h2 id={titleId}>{t("dialogs.fabricChangeTitle")}</h2>
        <p>{t("dialogs.fabricChangeBody", { count: overriddenCount, name: presetName })}</p>
        <div className="dialog__actions">
          <button ref={keep} type="button" className="btn" onClick={onKeep}>
            {t("dialogs.fabricChangeKeep")}
          </button>
          <button type="button" className="btn btn--primary" onClick={onOverride}>
            {t("dialogs.fabricChangeApply", { name: presetName })}
          </button>
        </div>
      </div>
    </Modal>
  );
}
