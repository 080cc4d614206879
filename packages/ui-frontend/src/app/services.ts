// What runs per open store: stitch regeneration with the live cache budget, and automatic saving
// into the save-state registry's "local" channel.
import type { DocumentStore } from "../document";
import { RegenScheduler, setLineArtStitcher } from "../engine/regenScheduler";
import { stitchLineArtLayers } from "../editor/lineArt/stitch";
import { autosaveKeyFor, createAutosaver, installExitHandlers, setSaveState } from "../files";
import type { Platform } from "../platform";
import type { StoreServices, ToastLevel, Translate } from "./openDesign";
import type { SettingsState } from "./settingsState";

export interface RegenStatus {
  generating: boolean;
  scheduler: RegenScheduler | null;
}

/** The regeneration state of the current store, for the header and the export. */
export class RegenStatusHub {
  private value: RegenStatus = { generating: false, scheduler: null };
  private readonly listeners = new Set<() => void>();
  get = (): RegenStatus => this.value;
  subscribe = (l: () => void): (() => void) => {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  };
  set(change: Partial<RegenStatus>): void {
    this.value = { ...this.value, ...change };
    for (const l of [...this.listeners]) l();
  }
}

const MB = 1024 * 1024;

export function storeServicesFactory(o: {
  platform: () => Platform;
  settings: SettingsState;
  t: Translate;
  toast: (text: string, level?: ToastLevel) => void;
  regenStatus: RegenStatusHub;
  autosave: boolean;
}): (store: DocumentStore) => StoreServices {
  return (store) => {
    const platform = o.platform();
    setLineArtStitcher((_, v, state) => stitchLineArtLayers(platform, v, state));
    const scheduler = new RegenScheduler(store, platform, {
      onError: (key, params) => o.toast(o.t(key, params), "error"),
      onGeneratingChange: (generating) => o.regenStatus.set({ generating }),
      stitchCacheBudgetBytes: o.settings.get().stitchCacheBudgetMb * MB,
    });
    o.regenStatus.set({ scheduler, generating: false });
    const stopBudget = o.settings.subscribe((s) =>
      scheduler.setStitchCacheBudgetBytes(s.stitchCacheBudgetMb * MB),
    );
    scheduler.start();
    const key = autosaveKeyFor(store.getSnapshot().designUuid);
    const saver = o.autosave
      ? createAutosaver(store, {
          key,
          label: store.getSnapshot().title,
          onStatusChange: (status) => setSaveState("local", status),
        })
      : null;
    const removeExit = saver
      ? installExitHandlers({
          getDirtyMarker: () => ({ key, dirtyAt: Date.now() }),
          flush: () => saver.flush(),
        })
      : () => {};
    setSaveState("local", null);
    return {
      stop() {
        stopBudget();
        scheduler.stop();
        saver?.disable();
        removeExit();
        if (o.regenStatus.get().scheduler === scheduler)
          o.regenStatus.set({ scheduler: null, generating: false });
      },
      flush: async () => {
        await saver?.flush({ force: true });
        await saver?.awaitIdle();
      },
      disableAutosave: async () => {
        saver?.disable();
        await saver?.awaitIdle();
      },
    };
  };
}
