// The save-state chip beside the title. Cloud: saving → saved → quiet (dimmed) 2.2 s later, or an
// error. Local: unsaved changes, or a failed automatic backup. Its width is reserved for the
// longest text so the header never shifts.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import type { DocumentStore } from "../document";
import { getSaveState, subscribeSaveState, type LocalSaveStatus } from "../files";
import { useAppTranslation } from "../i18n/useAppTranslation";

export const SAVED_QUIET_MS = 2200;

export type CloudIndicator = "hidden" | "saving" | "saved" | "quiet" | "error";
export type LocalIndicator = "hidden" | "unsaved" | "error";

interface StatusLike {
  lastSaveAt?: number | null;
  inFlight?: boolean;
  error?: string | null;
}

function asStatus(v: unknown): StatusLike | null {
  return v && typeof v === "object" ? (v as StatusLike) : null;
}

/** The cloud chip's state; "saved" turns "quiet" SAVED_QUIET_MS after the last new save. */
export function useCloudIndicator(status: unknown): CloudIndicator {
  const s = asStatus(status);
  const saveAt = s?.lastSaveAt ?? null;
  // A save that already happened when the header appeared is shown quiet straight away.
  const lastShown = useRef<number | null>(saveAt);
  const [quietAt, setQuietAt] = useState<number | null>(null);
  const [, tick] = useState(0);
  useEffect(() => {
    if (saveAt === null || saveAt === lastShown.current) return;
    lastShown.current = saveAt;
    setQuietAt(Date.now() + SAVED_QUIET_MS);
    const timer = setTimeout(() => tick((n) => n + 1), SAVED_QUIET_MS);
    return () => clearTimeout(timer);
  }, [saveAt]);
  if (!s) return "hidden";
  if (s.error) return "error";
  if (s.inFlight) return "saving";
  if (saveAt === null) return "hidden";
  return quietAt !== null && Date.now() < quietAt ? "saved" : "quiet";
}

export function localIndicator(status: LocalSaveStatus | null, dirty: boolean): LocalIndicator {
  if (status?.error) return "error";
  return dirty ? "unsaved" : "hidden";
}

function useCursor(store: DocumentStore): number {
  return useSyncExternalStore(
    (cb) => store.subscribe(cb),
    () => store.getCursor(),
  );
}

export function SaveIndicator({
  store,
  saveTarget,
  lastSavedCursor,
}: {
  store: DocumentStore;
  saveTarget: "local" | "cloud";
  lastSavedCursor: number;
}) {
  const { t } = useAppTranslation();
  const saveState = useSyncExternalStore(subscribeSaveState, getSaveState);
  const cursor = useCursor(store);
  const cloud = useCloudIndicator(saveTarget === "cloud" ? saveState.cloud : null);
  const local = localIndicator(saveState.local, cursor !== lastSavedCursor);

  let text = "";
  let title: string | undefined;
  let state: string = "hidden";
  if (saveTarget === "cloud") {
    state = cloud;
    const detail = asStatus(saveState.cloud)?.error ?? "";
    if (cloud === "error")
      [text, title] = [t("header.cloudSaveFailed"), t("header.cloudSaveTooltipError", { detail })];
    else if (cloud === "saving") text = t("header.savingToCloud");
    else if (cloud === "saved" || cloud === "quiet") text = t("header.savedToCloud");
  } else {
    state = local;
    if (local === "error")
      [text, title] = [
        t("header.backupFailed"),
        t("header.backupTooltipError", { detail: saveState.local?.error ?? "" }),
      ];
    else if (local === "unsaved")
      [text, title] = [t("header.unsavedChanges"), t("header.unsavedTooltipDesc")];
  }
  const widest = [
    t("header.unsavedChanges"),
    t("header.backupFailed"),
    ...(saveTarget === "cloud"
      ? [t("header.cloudSaveFailed"), t("header.savingToCloud"), t("header.savedToCloud")]
      : []),
  ];
  const error = state === "error";
  return (
    <span
      className={`autosave-chip save-indicator save-indicator--${state}`}
      data-state={state}
      data-status={state}
      title={title}
      role="status"
      // A grid, not the chip's flex row: every text shares one cell so the width stays put.
      style={{ display: "inline-grid" }}
    >
      {/* Every possible text occupies the same cell; only the current one is visible. */}
      {widest.map((w) => (
        <span
          key={w}
          aria-hidden="true"
          style={{ gridArea: "1 / 1", visibility: "hidden", paddingLeft: 14 }}
        >
          {w}
        </span>
      ))}
      <span style={{ gridArea: "1 / 1", display: "inline-flex", alignItems: "center", gap: 6 }}>
        {state !== "hidden" && (
          <span
            aria-hidden="true"
            className={`autosave-chip__dot${state === "saving" ? "" : " autosave-chip__dot--still"}`}
            style={{
              background: error
                ? "var(--danger-bg, var(--fallback-danger-bg))"
                : state === "saving"
                  ? "var(--accent-bg)"
                  : state === "unsaved"
                    ? "var(--warning-border, var(--fallback-warning-border))"
                    : "var(--success-bg, var(--fallback-success-bg))",
            }}
          />
        )}
        {text}
      </span>
    </span>
  );
}
