// Saving the open design: where a save goes (a file on disk, a download, the cloud) and carrying
// it out. Plain TypeScript on the root's `OpenDesign`, so every rule runs in unit tests.
import { DEFAULT_DESIGN_TITLE } from "../document";
import { PROJECT_MIME, writeStoreProject } from "../files";
import type { Platform } from "../platform";
import { addRecentFile } from "../settings";
import { sanitizeFileName } from "../sewing/plan";
import type { OpenDesign, ToastLevel, Translate } from "./openDesign";
import type { SettingsState } from "./settingsState";

export type SaveIntent = "auto" | "local-file";

export type SaveRoute =
  | { kind: "overwrite-file"; path: string }
  | { kind: "show-save-dialog" }
  | { kind: "download-file" }
  | { kind: "overwrite-cloud" }
  | { kind: "save-to-cloud" };

export type SaveOutcome =
  { kind: "success" } | { kind: "cancelled" } | { kind: "error"; message: string };

export interface SaveRouteInput {
  platform: "desktop" | "web";
  /** A build that hands files over by sharing instead of a save dialog (none here sets it). */
  localSaveByShare?: boolean;
  savedFilePath: string | null;
  hasCloudDesign: boolean;
  intent: SaveIntent;
}

export function chooseSaveRoute(i: SaveRouteInput): SaveRoute {
  const cloudFirst = i.intent !== "local-file" && i.hasCloudDesign;
  if (i.platform === "desktop") {
    if (i.localSaveByShare)
      return cloudFirst ? { kind: "overwrite-cloud" } : { kind: "download-file" };
    if (i.savedFilePath !== null) return { kind: "overwrite-file", path: i.savedFilePath };
    return cloudFirst ? { kind: "overwrite-cloud" } : { kind: "show-save-dialog" };
  }
  if (i.intent === "local-file") return { kind: "download-file" };
  return i.hasCloudDesign ? { kind: "overwrite-cloud" } : { kind: "save-to-cloud" };
}

/** The save dialog's proposed name: the nine characters no file system takes become "_". */
export function saveDialogFileName(title: string): string {
  const base = title.trim() === "" ? DEFAULT_DESIGN_TITLE : title;
  return `${base.replace(/[/\\:*?"<>|]/g, "_")}.vemb`;
}

/** Desktop file access for project saves: the native save dialog and writing a chosen path. */
export interface ProjectFileAccess {
  pickSavePath(defaultPath: string, filterName: string): Promise<string | null>;
  writeFile(path: string, bytes: Uint8Array): Promise<void>;
}

export interface DesignSaverDeps {
  openDesign: OpenDesign;
  platform: Pick<Platform, "kind" | "saveFile">;
  files: ProjectFileAccess;
  settings: SettingsState;
  t: Translate;
  toast: (text: string, level?: ToastLevel) => void;
  /** Shows a transient "Saving…" toast; returns its dismissal. */
  progress?: (text: string) => () => void;
  cloudConfigured: boolean;
  /** A reason saving is refused now (read-only design, the assistant editing), or null. */
  blocked?: () => string | null;
}

function message(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

// A file the person opened is readable but not yet writable on the desktop host; the host
// answers with this prefix, and the save dialog (pre-filled with that path) grants the write.
const FORBIDDEN_PATH = "forbidden path";

export class DesignSaver {
  constructor(private readonly d: DesignSaverDeps) {}

  /** Saves by the route the intent gives; `askPath` makes the desktop ask where ("Save as"). */
  async saveWithIntent(intent: SaveIntent, askPath = false): Promise<SaveOutcome> {
    const { openDesign, platform, t } = this.d;
    try {
      const snap = openDesign.snapshot();
      const route = chooseSaveRoute({
        platform: platform.kind,
        savedFilePath: askPath ? null : snap.savedFilePath,
        hasCloudDesign: false,
        intent,
      });
      if (route.kind === "overwrite-cloud" || route.kind === "save-to-cloud")
        return { kind: "error", message: t("app.cloudNotConfigured") };
      const store = snap.store;
      const cursor = store.getCursor();
      const title = store.getSnapshot().title;
      const bytes = await writeStoreProject(store);
      if (route.kind === "download-file") {
        const name = `${sanitizeFileName(title.trim() || DEFAULT_DESIGN_TITLE)}.vemb`;
        if (!(await platform.saveFile(name, bytes, PROJECT_MIME))) return { kind: "cancelled" };
        openDesign.markSaved(undefined, cursor);
        this.d.toast(t("app.saveSuccessDownload"), "success");
        return { kind: "success" };
      }
      let path: string | null;
      if (route.kind === "overwrite-file") {
        path = route.path;
        try {
          await this.d.files.writeFile(path, bytes);
        } catch (e) {
          if (!message(e).startsWith(FORBIDDEN_PATH)) throw e;
          path = await this.pickAndWrite(path, bytes);
        }
      } else {
        path = await this.pickAndWrite(saveDialogFileName(title), bytes);
      }
      if (path === null) return { kind: "cancelled" };
      openDesign.markSaved(path, cursor);
      const { settings } = this.d;
      try {
        settings.update("recentFiles", addRecentFile(settings.get().recentFiles, path));
      } catch {
        // A failed settings write never fails the save.
      }
      this.d.toast(t("app.saveSuccessFile"), "success");
      return { kind: "success" };
    } catch (e) {
      return { kind: "error", message: message(e) };
    }
  }

  /** `saveWithIntent` behind the guards, with "Saving…" while it runs and errors as toasts. */
  async save(intent: SaveIntent, askPath = false): Promise<SaveOutcome> {
    const refusal = this.d.blocked?.() ?? null;
    if (refusal !== null) {
      this.d.toast(refusal, "info");
      return { kind: "cancelled" };
    }
    const done = this.d.progress?.(this.d.t("app.saving")) ?? (() => {});
    try {
      const outcome = await this.saveWithIntent(intent, askPath);
      if (outcome.kind === "error") this.d.toast(outcome.message, "error");
      return outcome;
    } finally {
      done();
    }
  }

  /**
   * The "save" command. Without a cloud in this build the cloud branches would only ever answer
   * "not configured", so the design goes to a file: the one it came from, a new one, or a download.
   */
  primarySave(): Promise<SaveOutcome> {
    if (!this.d.cloudConfigured) return this.save("local-file");
    if (this.d.platform.kind === "web") return this.saveToCloud();
    return this.save(this.d.openDesign.snapshot().savedFilePath !== null ? "auto" : "local-file");
  }

  /** Saving to the cloud; this build has none, so it says so. */
  async saveToCloud(): Promise<SaveOutcome> {
    const text = this.d.t("app.cloudNotConfigured");
    this.d.toast(text, "error");
    return { kind: "error", message: text };
  }

  /** "Save as": always a file; the desktop asks where, the browser downloads. */
  saveAs(): Promise<SaveOutcome> {
    return this.save("local-file", true);
  }

  private async pickAndWrite(defaultPath: string, bytes: Uint8Array): Promise<string | null> {
    const path = await this.d.files.pickSavePath(
      defaultPath,
      this.d.t("filePicker.fennorbeckProject"),
    );
    if (path === null || path === "") return null;
    await this.d.files.writeFile(path, bytes);
    return path;
  }
}
