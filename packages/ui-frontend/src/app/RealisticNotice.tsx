// The line over the canvas when the realistic view fails: it names the reason, also goes out as
// an error toast, and clears itself after 4 s. The view falls back to stitches.
import { useCallback, useEffect, useRef, useState } from "react";
import { i18n } from "../i18n";

export const REALISTIC_NOTICE_MS = 4000;

export function realisticUnavailableText(reason: string): string {
  return i18n.t("view.realisticUnavailable", { reason });
}

type Report = (reason: string) => void;

/**
 * The notice's state: `report` shows a reason (replacing any shown), toasts it and falls back;
 * the text clears 4 s after it appeared.
 */
export function useRealisticNotice(o: { toast: (text: string) => void; fallBack: () => void }): {
  text: string | null;
  report: Report;
} {
  const [text, setText] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latest = useRef(o);
  latest.current = o;
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const report = useCallback((reason: string) => {
    const line = realisticUnavailableText(reason);
    setText(line);
    latest.current.toast(line);
    latest.current.fallBack();
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setText(null), REALISTIC_NOTICE_MS);
  }, []);
  return { text, report };
}

export function RealisticNotice({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <div className="fk-canvas-banner" role="status">
      {text}
    </div>
  );
}
