// The root's small confirmation dialogs.
import { useId, useRef } from "react";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { Modal } from "../ui/dialogs/Modal";

export interface ConfirmDialogProps {
  isOpen: boolean;
  title: string;
  body: string;
  confirmLabel: string;
  cancelLabel?: string;
  tone?: "danger" | "primary";
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmDialog(p: ConfirmDialogProps) {
  const { t } = useAppTranslation();
  const titleId = useId();
  const cancel = useRef<HTMLButtonElement>(null);
  const tone = p.tone ?? "danger";
  return (
    <Modal
      isOpen={p.isOpen}
      onClose={p.onCancel}
      labelledBy={titleId}
      initialFocus={cancel}
      surfaceStyle={{ width: 420, maxWidth: "100%" }}
    >
      <div className="dialog">
        <h2 id={titleId}>{p.title}</h2>
        <p>{p.body}</p>
        <div className="dialog__actions">
          <button ref={cancel} type="button" className="btn" onClick={p.onCancel}>
            {p.cancelLabel ?? t("common.cancel")}
          </button>
          <button
            type="button"
            className={tone === "danger" ? "btn btn--danger" : "btn btn--primary"}
            onClick={p.onConfirm}
          >
            {p.confirmLabel}
          </button>
        </div>
      </div>
    </Modal>
  );
}

export interface LeaveDesignDialogProps {
  isOpen: boolean;
  /** The primary save; absent until saving exists in this build. */
  onSave?: () => void;
  onDiscard: () => void;
  onCancel: () => void;
}

export function LeaveDesignDialog(p: LeaveDesignDialogProps) {
  const { t } = useAppTranslation();
  const titleId = useId();
  const cancel = useRef<HTMLButtonElement>(null);
  return (
    <Modal
      isOpen={p.isOpen}
      onClose={p.onCancel}
      labelledBy={titleId}
      initialFocus={cancel}
      surfaceStyle={{ width: 440, maxWidth: "100%" }}
    >
      <div className="dialog">
        <h2 id={titleId}>{t("dialogs.saveBeforeLeaveTitle")}</h2>
        <p>{t("dialogs.saveBeforeLeaveBody")}</p>
        <div className="dialog__actions">
          <button ref={cancel} type="button" className="btn" onClick={p.onCancel}>
            {t("common.cancel")}
          </button>
          <button type="button" className="btn btn--danger" onClick={p.onDiscard}>
            {t("dialogs.discardChanges")}
          </button>
          {p.onSave && (
            <button type="button" className="btn btn--primary" onClick={p.onSave}>
              {t("common.save")}
            </button>
          )}
        </div>
      </div>
    </Modal>
  );
}

export interface OpenOrAddDialogProps {
  /** The dropped project's name, or null when closed. */
  fileName: string | null;
  onOpen: () => void;
  onAdd: () => void;
  onCancel: () => void;
}

/** A project dropped on a design with objects: open it instead, or add it to this design. */
export function OpenOrAddDialog(p: OpenOrAddDialogProps) {
  const { t } = useAppTranslation();
  const titleId = useId();
  const cancel = useRef<HTMLButtonElement>(null);
  return (
    <Modal
      isOpen={p.fileName !== null}
      onClose={p.onCancel}
      labelledBy={titleId}
      initialFocus={cancel}
      surfaceStyle={{ width: 440, maxWidth: "100%" }}
    >
      <div className="dialog">
        <h2 id={titleId}>{t("app.dropProjectTitle")}</h2>
        <p>{t("app.dropProjectBody", { file: `"${p.fileName ?? ""}"` })}</p>
        <div className="dialog__actions">
          <button ref={cancel} type="button" className="btn" onClick={p.onCancel}>
            {t("common.cancel")}
          </button>
          <button type="button" className="btn" onClick={p.onOpen}>
            {t("app.dropProjectOpen")}
          </button>
          <button type="button" className="btn btn--primary" onClick={p.onAdd}>
            {t("app.dropProjectAdd")}
          </button>
        </div>
      </div>
    </Modal>
  );
}
