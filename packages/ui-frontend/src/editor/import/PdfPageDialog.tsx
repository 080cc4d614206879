// Which page of a multi-page PDF to import: asked through a promise so the import can wait for
// the answer, shown by the one host mounted in the editor.
import { useEffect, useId, useState, useSyncExternalStore } from "react";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { Modal } from "../../ui/dialogs/Modal";

interface PendingAsk {
  count: number;
  answer: (page: number | null) => void;
}

let pending: PendingAsk | null = null;
const listeners = new Set<() => void>();
const notify = () => listeners.forEach((l) => l());

/** Asks for a page (0-based); null when the user cancels. A new ask cancels an open one. */
export function askPdfPage(count: number): Promise<number | null> {
  pending?.answer(null);
  return new Promise((resolve) => {
    const ask: PendingAsk = {
      count,
      answer: (page) => {
        if (pending === ask) {
          pending = null;
          notify();
        }
        resolve(page);
      },
    };
    pending = ask;
    notify();
  });
}

const subscribe = (l: () => void) => {
  listeners.add(l);
  return () => void listeners.delete(l);
};

export function PdfPageDialog({
  count,
  onChoose,
  onClose,
}: {
  count: number;
  onChoose: (page: number) => void;
  onClose: () => void;
}) {
  const { t } = useAppTranslation();
  const titleId = useId();
  const [page, setPage] = useState(0);
  useEffect(() => setPage(0), [count]);
  return (
    <Modal
      isOpen
      onClose={onClose}
      labelledBy={titleId}
      surfaceStyle={{ width: 380, maxWidth: "100%" }}
    >
      <form
        className="dialog"
        onSubmit={(e) => {
          e.preventDefault();
          onChoose(page);
        }}
      >
        <h2 id={titleId}>{t("vectorImport.pdfPageTitle")}</h2>
        <p>{t("vectorImport.pdfPageText", { count })}</p>
        <label style={{ display: "flex", alignItems: "center", gap: 8 }}>
          <span>{t("vectorImport.pdfPageLabel")}</span>
          <select
            value={page}
            onChange={(e) => setPage(Number(e.target.value))}
            style={{ flex: 1 }}
          >
            {Array.from({ length: count }, (_, i) => (
              <option key={i} value={i}>
                {i + 1}
              </option>
            ))}
          </select>
        </label>
        <div className="dialog__actions">
          <button type="button" className="btn" onClick={onClose}>
            {t("vectorImport.pdfPageCancel")}
          </button>
          <button type="submit" className="btn btn--primary">
            {t("vectorImport.pdfPageImport")}
          </button>
        </div>
      </form>
    </Modal>
  );
}

/** Shows the page question while one is open. */
export function PdfPageChooserHost() {
  const ask = useSyncExternalStore(subscribe, () => pending);
  if (!ask) return null;
  return (
    <PdfPageDialog
      count={ask.count}
      onChoose={(p) => ask.answer(p)}
      onClose={() => ask.answer(null)}
    />
  );
}
