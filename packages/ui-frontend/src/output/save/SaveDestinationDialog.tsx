import { useId, useRef, useState } from "react";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { Icon } from "../../ui/kit/Icon";
import { Modal } from "../../ui/dialogs/Modal";

export interface SaveDestinationDialogProps {
  isOpen: boolean;
  onChooseCloud: () => void;
  onChooseLocal: () => void;
  onCancel: () => void;
}

function Choice(p: {
  icon: string;
  title: string;
  hint: string;
  onClick: () => void;
  buttonRef?: React.RefObject<HTMLButtonElement>;
}) {
  const [lit, setLit] = useState(false);
  return (
    <button
      ref={p.buttonRef}
      type="button"
      className="save-destination-choice"
      onClick={p.onClick}
      onPointerEnter={() => setLit(true)}
      onPointerLeave={() => setLit(false)}
      onFocus={() => setLit(true)}
      onBlur={() => setLit(false)}
      style={{
        display: "flex",
        alignItems: "center",
        gap: 12,
        width: "100%",
        padding: "12px 14px",
        textAlign: "left",
        borderRadius: 8,
        border: `1px solid ${lit ? "var(--accent-bg)" : "var(--panel-border)"}`,
        background: lit
          ? "color-mix(in srgb, var(--accent-bg) 8%, var(--panel-bg))"
          : "var(--panel-bg)",
        boxShadow: lit
          ? "0 0 0 3px color-mix(in srgb, var(--accent-bg) 30%, transparent)"
          : "none",
        transform: lit ? "translateY(-1px)" : "none",
        transition: "border-color 0.12s, background 0.12s, box-shadow 0.12s, transform 0.12s",
        color: "inherit",
        cursor: "pointer",
      }}
    >
      <Icon name={p.icon} size={24} />
      <span style={{ display: "flex", flexDirection: "column", gap: 2 }}>
        <strong>{p.title}</strong>
        <span style={{ fontSize: 12, opacity: 0.75 }}>{p.hint}</span>
      </span>
    </button>
  );
}

/** Asks whether an unsaved design goes to the cloud or to a project file on this computer. */
export function SaveDestinationDialog(p: SaveDestinationDialogProps) {
  const { t } = useAppTranslation();
  const titleId = useId();
  const cloudRef = useRef<HTMLButtonElement>(null);
  return (
    <Modal
      isOpen={p.isOpen}
      onClose={p.onCancel}
      labelledBy={titleId}
      initialFocus={cloudRef}
      surfaceStyle={{ width: 400, maxWidth: "100%" }}
    >
      <div className="dialog">
        <h2 id={titleId}>{t("dialogs.saveDestinationTitle")}</h2>
        <p>{t("dialogs.saveDestinationText")}</p>
        <div style={{ display: "flex", flexDirection: "column", gap: 8 }}>
          <Choice
            icon="cloud"
            title={t("dialogs.saveDestinationCloud")}
            hint={t("dialogs.saveDestinationCloudHint")}
            onClick={p.onChooseCloud}
            buttonRef={cloudRef}
          />
          <Choice
            icon="computer"
            title={t("dialogs.saveDestinationLocal")}
            hint={t("dialogs.saveDestinationLocalHint")}
            onClick={p.onChooseLocal}
          />
        </div>
        <div className="dialog__actions">
          <button type="button" className="btn" onClick={p.onCancel}>
            {t("common.cancel")}
          </button>
        </div>
      </div>
    </Modal>
  );
}
