// Page-wide error handlers: anything that escapes a component or a promise is logged with
// its details and shown as one plain-language toast.
import { toast } from "../ui/toast/toast";
import { i18n } from "../i18n/i18n";

/** Shows an error toast through the kit's toast service (its lifetimes and limit apply). */
export function pushGlobalToast(text: string): void {
  toast(text, { level: "error" });
}

function unexpectedText(): string {
  return i18n.t("errors.unexpected");
}

export function isIgnoredErrorMessage(message: unknown): boolean {
  const m = typeof message === "string" ? message : "";
  return m.includes("ResizeObserver loop") || m.startsWith("Script error");
}

export function installGlobalErrorHandlers(win: Window = window): () => void {
  const onError = (e: ErrorEvent) => {
    if (isIgnoredErrorMessage(e.message)) return;
    console.error("[global] uncaught error:", e.message, e.filename, e.lineno, e.colno, e.error);
    pushGlobalToast(unexpectedText());
  };
  const onRejection = (e: PromiseRejectionEvent) => {
    const reason = e.reason as { name?: unknown } | null | undefined;
    if (reason && typeof reason === "object" && reason.name === "AbortError") return;
    console.error("[global] unhandled promise rejection:", e.reason);
    pushGlobalToast(unexpectedText());
  };
  win.addEventListener("error", onError);
  win.addEventListener("unhandledrejection", onRejection);
  return () => {
    win.removeEventListener("error", onError);
    win.removeEventListener("unhandledrejection", onRejection);
  };
}
