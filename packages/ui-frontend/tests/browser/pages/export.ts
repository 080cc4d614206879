// Test page: the export wizard wired to the export run on the real worker pool, the web
// platform's downloads and the shipped machine catalog; reachable as `window.exportTest`.
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import type { StitchBlock } from "../../../src/document/model";
import { DocumentStore } from "../../../src/document/store";
import { designOf, stitchBlock } from "../../../src/document/testFixtures";
import { DEFAULT_CUSTOM_HOOP, type MachineProfileLike } from "../../../src/machines/catalog";
import {
  ExportWizard,
  type ExportRunDeps,
  runExport,
  sanitizeFileName,
  buildSyncedBlocks,
  unmappedColorWarnings,
} from "../../../src/output/export";
import { createPoolEngine } from "../../../src/platform/poolEngine";
import { createWebPlatform } from "../../../src/platform/web";
import { DEFAULT_SYNC_SETTINGS } from "../../../src/sewing/syncedBlocks";
import { i18n } from "../../../src/i18n/i18n";

const platform = createWebPlatform(createPoolEngine());
const root = createRoot(document.getElementById("root")!);
const log: { notices: string[]; errors: (string | null)[]; saveMs: number[] } = {
  notices: [],
  errors: [],
  saveMs: [],
};

/** Zig-zag blocks of `stitches` stitches in all, `colors` colours, about 80 × 80 mm. */
function zigzagBlocks(stitches: number, colors: number): StitchBlock[] {
  const per = Math.max(1, Math.floor(stitches / colors));
  return Array.from({ length: colors }, (_, c) => {
    const v: number[] = [];
    for (let i = 0; i < per; i++) v.push(10 + ((i * 0.37) % 80), 10 + c * 3 + (i % 2) * 2.5, 1);
    const hex = `#${((c * 0x3f5a7b + 0x102030) & 0xffffff).toString(16).padStart(6, "0")}`;
    return stitchBlock(`b${c}`, v, { color: hex, color_name: `C${c}` });
  });
}

let clickAt = 0;
const timedPlatform = {
  ...platform,
  saveFile: (name: string, data: Uint8Array | string, mime: string) => {
    log.saveMs.push(performance.now() - clickAt);
    return platform.saveFile(name, data, mime);
  },
};

const api = {
  log,
  async open(o: {
    title?: string;
    stitches?: number;
    colors?: number;
    hidden?: boolean;
    profile?: MachineProfileLike | null;
  }) {
    await i18n.changeLanguage("en");
    const blocks = zigzagBlocks(o.stitches ?? 40, o.colors ?? 2).map((b) => ({
      ...b,
      visible: !o.hidden,
    }));
    const store = new DocumentStore({ genesis: designOf({ blocks }) });
    const state = store.getSnapshot();
    const sewn = await buildSyncedBlocks(state, platform, DEFAULT_SYNC_SETTINGS);
    const deps: ExportRunDeps = {
      platform: timedPlatform,
      store,
      regen: { ensureGenerated: async () => {} },
      syncSettings: DEFAULT_SYNC_SETTINGS,
      isReadOnly: () => false,
      showReadOnlyNotice: () => {},
      setBusy: () => {},
      setExportError: (t) => void log.errors.push(t),
      showProgress: () => () => {},
      showSuccess: (t) => void log.notices.push(t),
      onExportSucceeded: () => {},
      incrementExportCount: () => {},
      reportUsage: () => {},
      t: (k, p) => i18n.t(k, p ?? {}) as string,
    };
    const render = (isOpen: boolean) =>
      root.render(
        createElement(ExportWizard, {
          isOpen,
          onClose: () => render(false),
          onExport: (requests, base, options) => {
            clickAt = performance.now();
            void runExport(requests, base, options, deps);
          },
          blocks: sewn,
          baseFilename: sanitizeFileName(o.title ?? "design"),
          hoop: DEFAULT_CUSTOM_HOOP,
          designState: state,
          getExtraWarnings: (f) => unmappedColorWarnings(state, f),
          machineProfile: o.profile ?? null,
        }),
      );
    render(false);
    render(true);
  },
};

(window as unknown as { exportTest: typeof api }).exportTest = api;
