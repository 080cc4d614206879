import { useEffect, useId, useRef, useState } from "react";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { Modal } from "../../ui/dialogs/Modal";
import { PERSONAL_DESTINATION, type SaveDestination, type TeamLibrary } from "./destinations";
import { SaveToPicker } from "./SaveToPicker";

export interface NameDesignDialogProps {
  isOpen: boolean;
  defaultTitle: string;
  onConfirm: (name: string, destination: SaveDestination) => void;
  onCancel: () => void;
  destinations?: readonly SaveDestination[];
  libraries?: readonly TeamLibrary[];
  defaultDestination?: SaveDestination;
}

const PERSONAL_ONLY = [PERSONAL_DESTINATION];

/** Asks for the name (and library) of a design about to be saved to the cloud. */
export function NameDesignDialog(p: NameDesignDialogProps) {
  const { t } = useAppTranslation();
  const titleId = useId();
  const inputRef = useRef<HTMLInputElement>(null);
  const initial = p.defaultDestination ?? PERSONAL_DESTINATION;
  const [name, setName] = useState("");
  const [destination, setDestination] = useState<SaveDestination>(initial);
  const initialKey = initial.kind === "personal" ? "personal" : `team:${initial.orgId}`;
  useEffect(() => {
    if (!p.isOpen) return;
    setName("");
    setDestination(initial);
    // Only an opening or a new default resets the answer.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [p.isOpen, initialKey]);
  const trimmed = name.trim();
  const confirm = () => {
    if (trimmed !== "") p.onConfirm(trimmed, destination);
  };
  return (
    <Modal
      isOpen={p.isOpen}
      onClose={p.onCancel}
      labelledBy={titleId}
      initialFocus={inputRef}
      surfaceStyle={{ width: 360, maxWidth: "100%" }}
    >
      <div className="dialog">
        <h2 id={titleId}>{t("dialogs.nameDesignTitle")}</h2>
        <p>{t("dialogs.nameDesignHint")}</p>
        <label style={{ display: "flex", flexDirection: "column", gap: 4 }}>
          <span>{t("dialogs.nameDesignLabel")}</span>
          <input
            ref={inputRef}
            type="text"
            maxLength={120}
            value={name}
            placeholder={p.defaultTitle}
            onChange={(e) => setName(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                confirm();
              }
            }}
          />
        </label>
        <SaveToPicker
          destinations={p.destinations ?? PERSONAL_ONLY}
          libraries={p.libraries ?? []}
          value={destination}
          onChange={setDestination}
        />
        <div className="dialog__actions">
          <button type="button" className="btn" onClick={p.onCancel}>
            {t("common.cancel")}
          </button>
          <button
            type="button"
            className="btn btn--primary"
            disabled={trimmed === ""}
            onClick={confirm}
          >
            {t("common.saveToCloud")}
          </button>
        </div>
      </div>
    </Modal>
  );
}
