// The open design and its lifecycle: one `DocumentStore` at a time with the services that hang on
// it, new designs, opening project files and going home. Plain TypeScript so that every rule runs
// in unit tests; the root component renders what it holds.
import {
  DEFAULT_DESIGN_TITLE,
  DocumentStore,
  createAction,
  guardStoreEdits,
  createEmptyDesign,
  replayActions,
  type ActionRecord,
} from "../document";
import {
  LegacyConversionDeclinedError,
  NewerFormatError,
  PROJECT_FILE_EXT,
  autosaveKeyFor,
  deleteAutosave,
  getAutosave,
  readProjectFile,
  writeStoreProject,
  type ReadProjectResult,
} from "../files";
import { addRecentFile } from "../settings";
import { sanitizeFileName } from "../sewing/plan";
import { takeAuthResume, type AuthResumeRecord } from "../shell/setup/authResume";
import type { AgentRuntime } from "../agent/tools/runner";
import { createRootTurnStarter, type RootTurn } from "./agentTurns";
import { mergeProjectInto, type MergeResult } from "./mergeDesign";
import type { AppRouter } from "./router";
import type { SettingsState } from "./settingsState";
import { errorDetail } from "../i18n/wordedError";

const DEFAULT_FABRIC_ID = "cotton";

export type PendingChange =
  { kind: "newDesign" } | { kind: "openVemb"; file: ProjectFileInput; path?: string };

export interface AgentDesignFiles {
  status(): { unsaved: boolean; file: string | null; cloud: boolean };
  pack(): Promise<{ bytes: Uint8Array; fileName: string }>;
  /** Records a save an agent made (counts for this record only). */
  markSaved(): void;
  open(bytes: Uint8Array, name: string): Promise<boolean>;
}

export interface ProjectFileInput {
  name: string;
  bytes: Uint8Array | Blob;
}

export type ToastLevel = "info" | "success" | "error";
export type Translate = (key: string, params?: Record<string, unknown>) => string;

/** Services started per store (stitch regeneration, automatic saving); stopped when the store goes. */
export interface StoreServices {
  stop(): void;
  /** Writes pending automatic saves and waits for them. */
  flush?(): Promise<void>;
  /** Stops automatic saving and waits until it is idle. */
  disableAutosave?(): Promise<void>;
}

export interface OpenDesignOptions {
  router: AppRouter;
  settings: SettingsState;
  t: Translate;
  toast: (text: string, level?: ToastLevel) => void;
  startServices?: (store: DocumentStore) => StoreServices;
  readProject?: (bytes: Uint8Array | Blob) => Promise<ReadProjectResult>;
  readByPath?: (path: string) => Promise<Uint8Array>;
  isDesktop?: boolean;
  deleteAutosaveCopy?: (key: string) => Promise<void>;
  /** The hoop of a new design when the settings name none (the active machine's first hoop). */
  fallbackHoop?: () => string | null;
}

export interface OpenDesignSnapshot {
  store: DocumentStore;
  /**
   * The view every editing surface uses: it refuses the person's edits while an agent's turn
   * holds the design.
   */
  guarded: DocumentStore;
  /** Changes with every adopted store, so screens can start afresh. */
  generation: number;
  savedCursor: number;
  savedFilePath: string | null;
  pendingChange: PendingChange | null;
}

export function isProjectFileName(name: string): boolean {
  return name.toLowerCase().endsWith(PROJECT_FILE_EXT);
}

/** "Garden.vemb" → "Garden"; a blank stem gives "". */
export function titleFromFileName(name: string): string {
  const stem = isProjectFileName(name) ? name.slice(0, -PROJECT_FILE_EXT.length) : name;
  return stem.trim();
}

export function lastPathSegment(path: string): string {
  const seg = path
    .split(/[\\/]/)
    .filter((s) => s !== "")
    .pop();
  return seg ?? "design.vemb";
}

/** "<title> — Fennorbeck", or "Fennorbeck" for an untitled design. */
export function windowTitleFor(title: string): string {
  const t = title.trim();
  return t === "" || t === DEFAULT_DESIGN_TITLE ? "Fennorbeck" : `${t} — Fennorbeck`;
}

export class OpenDesign {
  private state: OpenDesignSnapshot;
  private services: StoreServices | null = null;
  private resumeTried = false;
  /** The agents' view of the last save: any save, or a save an agent made. */
  private agentSavedCursor = 0;
  private readonly listeners = new Set<() => void>();
  private agentLocked = false;
  private lockToastAt = -Infinity;

  constructor(private readonly o: OpenDesignOptions) {
    const store = this.freshStore();
    this.state = {
      store,
      guarded: this.guard(store),
      generation: 1,
      savedCursor: store.getCursor(),
      savedFilePath: null,
      pendingChange: null,
    };
    this.services = o.startServices?.(store) ?? null;
  }

  snapshot(): OpenDesignSnapshot {
    return this.state;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  dispose(): void {
    this.services?.stop();
    this.services = null;
  }

  isDirty(): boolean {
    return this.state.store.getCursor() !== this.state.savedCursor;
  }

  /** Records a save (by the save flow) of the state at `cursor`, by default the current one. */
  markSaved(filePath?: string | null, cursor = this.state.store.getCursor()): void {
    this.agentSavedCursor = cursor;
    this.set({
      savedCursor: cursor,
      savedFilePath: filePath === undefined ? this.state.savedFilePath : filePath,
    });
  }

  /** What the agent connection sees and does with the open design. */
  agentDesignFiles(): AgentDesignFiles {
    return {
      status: () => ({
        unsaved: this.state.store.getCursor() !== this.agentSavedCursor,
        file: this.state.savedFilePath,
        cloud: false,
      }),
      pack: async () => {
        const store = this.state.store;
        const title = store.getSnapshot().title.trim() || DEFAULT_DESIGN_TITLE;
        return {
          bytes: await writeStoreProject(store),
          fileName: `${sanitizeFileName(title)}.vemb`,
        };
      },
      markSaved: () => {
        this.agentSavedCursor = this.state.store.getCursor();
      },
      open: (bytes, name) => this.openProjectFile({ name, bytes }),
    };
  }

  /** Asks for a new design; answers what happened so callers and tests can tell. */
  requestNewDesign(): "nothing" | "confirm" | "created" {
    const route = this.o.router.current();
    if (!this.isDirty() && route.kind === "sketchpad" && this.state.store.getFullLog().length === 0)
      return "nothing";
    if (this.isDirty()) {
      this.set({ pendingChange: { kind: "newDesign" } });
      return "confirm";
    }
    this.createNewDesign(true);
    return "created";
  }

  /** Asks to open a project file; a dirty design asks to discard first. */
  async requestOpenFile(file: ProjectFileInput, path?: string): Promise<"confirm" | boolean> {
    if (this.isDirty()) {
      this.set({ pendingChange: { kind: "openVemb", file, path } });
      return "confirm";
    }
    if (!this.onEditorRoute()) this.o.router.navigateToSketchpad();
    return this.openProjectFile(file, { path });
  }

  async confirmPending(): Promise<void> {
    const pending = this.state.pendingChange;
    if (!pending) return;
    this.set({ pendingChange: null });
    if (pending.kind === "newDesign") {
      await this.discardAutosave();
      this.createNewDesign(true);
      return;
    }
    if (!this.onEditorRoute()) this.o.router.navigateToSketchpad();
    await this.openProjectFile(pending.file, { path: pending.path });
  }

  cancelPending(): void {
    if (this.state.pendingChange) this.set({ pendingChange: null });
  }

  /** Opens a project file; any failure leaves the open design unchanged. Resolves true on success. */
  async openProjectFile(
    file: ProjectFileInput,
    opts: { path?: string; unsaved?: boolean; titleFromName?: boolean } = {},
  ): Promise<boolean> {
    const { t, toast } = this.o;
    if (!isProjectFileName(file.name)) {
      toast(t("app.openWrongExtension", { name: file.name }), "error");
      return false;
    }
    let read: ReadProjectResult;
    try {
      read = await (this.o.readProject ?? ((b) => readProjectFile(b)))(file.bytes);
    } catch (e) {
      if (e instanceof LegacyConversionDeclinedError) return false;
      if (e instanceof NewerFormatError) {
        toast(t("app.openNewerFormat"), "error");
        return false;
      }
      console.error("Failed to load project file", e);
      toast(t("app.openParseFailed", { name: file.name, detail: errorDetail(e, t) }), "error");
      return false;
    }
    let genesis = read.genesis;
    const storedTitle = genesis.title.trim();
    const fromName = titleFromFileName(file.name);
    const untitled = storedTitle === "" || storedTitle === DEFAULT_DESIGN_TITLE;
    if (untitled && fromName !== "" && opts.titleFromName !== false) {
      genesis = { ...genesis, title: fromName };
    }
    let store: DocumentStore;
    try {
      store = new DocumentStore({ genesis, initialLog: read.log, initialCursor: read.cursor });
    } catch (e) {
      console.error("Failed to load project file", e);
      toast(t("app.openParseFailed", { name: file.name, detail: errorDetail(e, t) }), "error");
      return false;
    }
    if (read.skippedActions > 0)
      console.warn(`Loaded project: skipped ${read.skippedActions} unparseable action(s).`);
    if (read.missingAssets > 0)
      console.warn(`Loaded project: ${read.missingAssets} reference image(s) had no asset blob.`);
    this.adopt(store, { savedFilePath: opts.path ?? null, unsaved: opts.unsaved });
    if (opts.path) {
      const settings = this.o.settings;
      settings.update("recentFiles", addRecentFile(settings.get().recentFiles, opts.path));
    }
    if (read.migratedFromV1) toast(t("dialogs.legacyVembBody"), "info");
    return true;
  }

  /**
   * Adds a project file's content to the open design as one new folder, selected afterwards.
   * Resolves the folder id, or null when nothing was added.
   */
  async mergeProjectFile(
    file: ProjectFileInput,
    ui: {
      isReadOnly: boolean;
      onReadOnlyAttempt: () => void;
      setSelection: (ids: string[]) => void;
      setTool: (tool: string) => void;
    },
  ): Promise<string | null> {
    const { t, toast } = this.o;
    if (!isProjectFileName(file.name)) {
      toast(t("app.openWrongExtension", { name: file.name }), "error");
      return null;
    }
    if (ui.isReadOnly) {
      ui.onReadOnlyAttempt();
      return null;
    }
    let result: MergeResult;
    try {
      const read = await (this.o.readProject ?? ((b) => readProjectFile(b)))(file.bytes);
      result = mergeProjectInto(this.state.store, read, file.name);
    } catch (e) {
      if (e instanceof LegacyConversionDeclinedError) return null;
      if (e instanceof NewerFormatError) {
        toast(t("app.openNewerFormat"), "error");
        return null;
      }
      console.error("Failed to merge project file", e);
      toast(t("app.openParseFailed", { name: file.name, detail: errorDetail(e, t) }), "error");
      return null;
    }
    if (!result.folderId) {
      toast(t("app.mergeDesignEmpty", { name: result.name }), "info");
      return null;
    }
    ui.setSelection([result.folderId]);
    ui.setTool("select");
    toast(t("app.mergeDesignDone", { name: result.name, count: result.count }), "success");
    return result.folderId;
  }

  /** Opens a project by its desktop path (recent files, the file dialog, deep links). */
  async openByPath(path: string): Promise<boolean | "confirm"> {
    const { t, toast } = this.o;
    if (!this.o.isDesktop || !this.o.readByPath) {
      toast(t("app.openByPathDesktopOnly"), "error");
      return false;
    }
    let bytes: Uint8Array;
    try {
      bytes = await this.o.readByPath(path);
    } catch (e) {
      toast(t("app.openByPathFailed", { path, detail: errorDetail(e, t) }), "error");
      return false;
    }
    return this.requestOpenFile({ name: lastPathSegment(path), bytes }, path);
  }

  /**
   * Once per page after the session settles: reopens the design a browser sign-in left, when the
   * record is fresh and nothing else was started meanwhile. Answers the record it used, if any.
   */
  async resumeAfterSignIn(
    storage: Pick<Storage, "getItem" | "setItem" | "removeItem">,
    now: number,
    readDraft: (key: string) => Promise<{ vembBytes: Uint8Array } | null> = getAutosave,
  ): Promise<AuthResumeRecord | null> {
    if (this.resumeTried) return null;
    this.resumeTried = true;
    const record = takeAuthResume(storage, now);
    if (!record) return null;
    if (this.o.router.current().kind !== "sketchpad" || this.state.store.getFullLog().length > 0)
      return null;
    try {
      const draft = await readDraft(autosaveKeyFor(record.designUuid));
      if (!draft) return null;
      const ok = await this.openProjectFile(
        { name: "draft.vemb", bytes: draft.vembBytes },
        { unsaved: record.dirty, titleFromName: false },
      );
      return ok ? record : null;
    } catch (e) {
      console.warn("Couldn't reopen the design after signing in:", e);
      return null;
    }
  }

  /** Leaves the design for the home screen; false when the leave dialog must ask first. */
  async goHome(): Promise<boolean> {
    if (this.isDirty()) return false;
    await this.services?.flush?.();
    await this.discardAutosave();
    this.o.router.navigateToHome();
    return true;
  }

  /** After the leave dialog saved or discarded: home, with a new design behind it. */
  async leaveToHome(discarded: boolean): Promise<void> {
    if (discarded) await this.discardAutosave();
    this.o.router.navigateToHome();
    this.createNewDesign(false);
  }

  setTitle(title: string): boolean {
    const trimmed = title.trim();
    const store = this.state.store;
    if (trimmed === "" || trimmed === store.getSnapshot().title) return false;
    store.pushUndo();
    store.dispatch(createAction("design.set_title", { title: trimmed }) as ActionRecord);
    return true;
  }

  private createNewDesign(navigate: boolean): void {
    const s = this.o.settings.get();
    const hoop = s.defaultHoopName ?? this.o.fallbackHoop?.() ?? null;
    const setUp: ActionRecord[] = [];
    if (hoop) setUp.push(createAction("design.set_hoop", { name: hoop }) as ActionRecord);
    if (s.fabricPresetId !== DEFAULT_FABRIC_ID)
      setUp.push(
        createAction("design.set_fabric_preset", {
          fabricPresetId: s.fabricPresetId,
        }) as ActionRecord,
      );
    // The choices go into the starting state, not the log: they are not undo steps, and a
    // fresh design stays "untouched".
    const genesis = replayActions(setUp, createEmptyDesign()).state;
    this.adopt(new DocumentStore({ genesis }), {});
    if (navigate && this.o.router.current().kind !== "sketchpad")
      this.o.router.navigateToSketchpad();
  }

  /** An agent's turn takes the design (true) or gives it back (false). */
  setAgentLock(locked: boolean): void {
    this.agentLocked = locked;
  }

  /** Starts agent turns on the open design; a turn that edits holds the design until it ends. */
  agentTurnStarter(runtime: AgentRuntime): () => RootTurn {
    return createRootTurnStarter({
      store: () => this.state.store,
      runtime,
      onLock: (locked) => this.setAgentLock(locked),
    });
  }

  isAgentLocked(): boolean {
    return this.agentLocked;
  }

  private guard(store: DocumentStore): DocumentStore {
    return guardStoreEdits(
      store,
      () => this.agentLocked,
      () => {
        // One drag tries many edits: say it once, not per pointer move.
        const now = Date.now();
        if (now - this.lockToastAt < 2000) return;
        this.lockToastAt = now;
        this.o.toast(this.o.t("assistant.lockedToast"), "info");
      },
    );
  }

  private freshStore(): DocumentStore {
    return new DocumentStore();
  }

  private adopt(
    store: DocumentStore,
    o: { savedFilePath?: string | null; unsaved?: boolean },
  ): void {
    this.services?.stop();
    // A turn on the old design ends with it.
    this.agentLocked = false;
    this.state = {
      store,
      guarded: this.guard(store),
      generation: this.state.generation + 1,
      savedCursor: o.unsaved ? -1 : store.getCursor(),
      savedFilePath: o.savedFilePath ?? null,
      pendingChange: null,
    };
    this.services = this.o.startServices?.(store) ?? null;
    this.agentSavedCursor = this.state.savedCursor;
    this.emit();
  }

  private async discardAutosave(): Promise<void> {
    try {
      await this.services?.disableAutosave?.();
      const key = autosaveKeyFor(this.state.store.getSnapshot().designUuid);
      await (this.o.deleteAutosaveCopy ?? deleteAutosave)(key);
    } catch (e) {
      console.warn("Could not remove the discarded design's autosave copy:", e);
    }
  }

  private onEditorRoute(): boolean {
    const k = this.o.router.current().kind;
    return k === "sketchpad" || k === "design" || k === "share";
  }

  private set(change: Partial<OpenDesignSnapshot>): void {
    this.state = { ...this.state, ...change };
    this.emit();
  }

  private emit(): void {
    for (const l of [...this.listeners]) l();
  }
}
