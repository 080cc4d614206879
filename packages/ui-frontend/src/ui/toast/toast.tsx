// The application's transient messages. `toast` works from anywhere (commands,
// file handlers); the provider shows what it is given, newest at the bottom.
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from "react";
import { useAppTranslation } from "../../i18n/useAppTranslation";

export type ToastLevel = "info" | "success" | "error";
export interface ToastOptions {
  level?: ToastLevel;
}
export interface ToastEntry {
  id: number;
  text: string;
  level: ToastLevel;
}
export interface ToastService {
  toast(text: string, options?: ToastOptions): void;
  dismiss(id: number): void;
}

/** How long a message stays; errors stay longer so they can be read. */
export const TOAST_DURATION_MS: Readonly<Record<ToastLevel, number>> = {
  info: 4000,
  success: 4000,
  error: 8000,
};
/** Older messages give way beyond this many. */
const MAX_VISIBLE = 5;

const ToastContext = createContext<ToastService | null>(null);

// The mounted provider that `toast` reaches; the most recently mounted wins.
const mounted: ToastService[] = [];

/** Shows a message through the mounted provider; without one it is only logged. */
export function toast(text: string, options?: ToastOptions): void {
  const target = mounted[mounted.length - 1];
  if (target) target.toast(text, options);
  else console.info(`[toast] ${text}`);
}

export function ToastProvider({ children }: { children?: ReactNode }) {
  const [entries, setEntries] = useState<ToastEntry[]>([]);
  const nextId = useRef(1);
  const timers = useRef(new Map<number, ReturnType<typeof setTimeout>>());

  const dismiss = useCallback((id: number) => {
    const timer = timers.current.get(id);
    if (timer !== undefined) clearTimeout(timer);
    timers.current.delete(id);
    setEntries((list) => list.filter((e) => e.id !== id));
  }, []);

  const show = useCallback(
    (text: string, options?: ToastOptions) => {
      const level = options?.level ?? "info";
      const id = nextId.current++;
      timers.current.set(
        id,
        setTimeout(() => dismiss(id), TOAST_DURATION_MS[level]),
      );
      setEntries((list) => [...list, { id, text, level }].slice(-MAX_VISIBLE));
    },
    [dismiss],
  );

  const service = useMemo<ToastService>(() => ({ toast: show, dismiss }), [show, dismiss]);

  useEffect(() => {
    mounted.push(service);
    const pending = timers.current;
    return () => {
      mounted.splice(mounted.lastIndexOf(service), 1);
      for (const t of pending.values()) clearTimeout(t);
      pending.clear();
    };
  }, [service]);

  return (
    <ToastContext.Provider value={service}>
      {children}
      <ToastList entries={entries} onDismiss={dismiss} />
    </ToastContext.Provider>
  );
}

function ToastList({
  entries,
  onDismiss,
}: {
  entries: ToastEntry[];
  onDismiss: (id: number) => void;
}) {
  const { t } = useAppTranslation();
  return (
    <div className="toast-list" aria-live="polite" role="status">
      {entries.map((e) => (
        <div
          key={e.id}
          className={`toast toast-${e.level}`}
          role={e.level === "error" ? "alert" : undefined}
        >
          <span className="toast-text">{e.text}</span>
          <button
            type="button"
            className="toast-close"
            aria-label={t("common.close")}
            onClick={() => onDismiss(e.id)}
          >
            ×
          </button>
        </div>
      ))}
    </div>
  );
}

export const TOAST_PROVIDER_MISSING =
  "useToast must be called inside a <ToastProvider>. Mount the provider near the App root.";

export function useToast(): ToastService {
  const service = useContext(ToastContext);
  if (!service) throw new Error(TOAST_PROVIDER_MISSING);
  return service;
}
