import { useId, useRef, useState } from "react";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { Modal } from "../../ui/dialogs/Modal";

export interface PdfExportDialogProps {
  isOpen: boolean;
  onClose: () => void;
  hasContent: boolean;
  baseFilename: string;
  onExport: (request: { filename: string; paperSize: "a4" | "letter" }) => void;
}

export function PdfExportDialog(props: PdfExportDialogProps) {
  return props.isOpen ? <OpenPdfDialog {...props} /> : null;
}

function OpenPdfDialog(p: PdfExportDialogProps) {
  const { t } = useAppTranslation();
  const [filename, setFilename] = useState(p.baseFilename);
  const [paperSize, setPaperSize] = useState<"a4" | "letter">("a4");
  const paper = (value: "a4" | "letter", key: string) => (
    <label>
      <input
        type="radio"
        name="pdf-paper"
        value={value}
        checked={paperSize === value}
        onChange={() => setPaperSize(value)}
      />
      {t(key)}
    </label>
  );
  const titleId = useId();
  const nameRef = useRef<HTMLInputElement>(null);
  return (
    <Modal
      isOpen
      onClose={p.onClose}
      labelledBy={titleId}
      initialFocus={nameRef}
      surfaceStyle={{ width: 420, maxWidth: "100%" }}
    >
      <div className="dialog pdf-export-dialog">
        <h2 id={titleId}>{t("dialogs.exportPdfTitle")}</h2>
        <p>{t("dialogs.exportPdfDescription")}</p>
        <label style={{ display: "flex", alignItems: "center", gap: 6 }}>
          <span>{t("dialogs.exportPdfFilename")}</span>
          <input
            ref={nameRef}
            type="text"
            style={{ flex: 1, minWidth: 0 }}
            value={filename}
            onChange={(e) => setFilename(e.target.value)}
          />
          <span className="suffix">.pdf</span>
        </label>
        <div
          role="radiogroup"
          aria-label={t("dialogs.exportPdfPaper")}
          style={{ display: "flex", gap: 16, margin: "10px 0" }}
        >
          {paper("a4", "dialogs.exportPdfPaperA4")}
          {paper("letter", "dialogs.exportPdfPaperLetter")}
        </div>
        {!p.hasContent ? <p role="status">{t("dialogs.exportPdfNothing")}</p> : null}
        <div className="dialog__actions">
          <button type="button" className="btn" onClick={p.onClose}>
            {t("common.cancel")}
          </button>
          <button
            type="button"
            className="btn btn--primary"
            disabled={!p.hasContent}
            onClick={() => {
              p.onExport({ filename, paperSize });
              p.onClose();
            }}
          >
            {t("dialogs.exportPdfExport")}
          </button>
        </div>
      </div>
    </Modal>
  );
}
