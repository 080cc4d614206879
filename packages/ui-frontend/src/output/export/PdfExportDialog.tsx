import { useState } from "react";
import { useAppTranslation } from "../../i18n/useAppTranslation";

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
  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-labelledby="pdf-export-title"
      className="pdf-export-dialog"
    >
      <h2 id="pdf-export-title">{t("dialogs.exportPdfTitle")}</h2>
      <p>{t("dialogs.exportPdfDescription")}</p>
      <label>
        <span>{t("dialogs.exportPdfFilename")}</span>
        <input type="text" value={filename} onChange={(e) => setFilename(e.target.value)} />
        <span className="suffix">.pdf</span>
      </label>
      <div role="radiogroup" aria-label={t("dialogs.exportPdfPaper")}>
        {paper("a4", "dialogs.exportPdfPaperA4")}
        {paper("letter", "dialogs.exportPdfPaperLetter")}
      </div>
      {!p.hasContent ? <p role="status">{t("dialogs.exportPdfNothing")}</p> : null}
      <footer>
        <button type="button" onClick={p.onClose}>
          {t("common.cancel")}
        </button>
        <button
          type="button"
          className="primary"
          disabled={!p.hasContent}
          onClick={() => {
            p.onExport({ filename, paperSize });
            p.onClose();
          }}
        >
          {t("dialogs.exportPdfExport")}
        </button>
      </footer>
    </div>
  );
}
