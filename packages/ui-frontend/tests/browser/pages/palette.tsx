// Test page: the colour picker, the palettes dialog, the analysis panel, the video export and
// the save dialogs on the real engine in real workers; reachable as `window.paletteTest`.
import { createElement, type ReactElement, useState } from "react";
import { createRoot } from "react-dom/client";
import { createAction } from "../../../src/document/actions";
import type { StitchBlock, ThreadMapping, VectorObject } from "../../../src/document/model";
import { DocumentStore } from "../../../src/document/store";
import { designOf, square, stitchBlock, vectorObject } from "../../../src/document/testFixtures";
import { i18n } from "../../../src/i18n/i18n";
import { AnalysisPanel, useDesignAnalysis } from "../../../src/output/analysis";
import { exportRunSheetPdf } from "../../../src/output/runSheet";
import { NameDesignDialog, SaveDestinationDialog } from "../../../src/output/save";
import { VideoExportDialog } from "../../../src/output/video";
import {
  type PalettePreset,
  presetFileContent,
  presetFileName,
  ThreadPalettesDialog,
} from "../../../src/palette/PalettesDialog";
import { ColorPickerDialog, type ColorPickerResult } from "../../../src/palette/picker";
import { listRows, threadRows } from "../../../src/palette/picker/threadList";
import { loadThreadCatalogIndex, loadThreadChart } from "../../../src/palette/threads/catalog";
import { createPoolEngine } from "../../../src/platform/poolEngine";
import { setPlatformForTesting } from "../../../src/platform/platform";
import { createWebPlatform } from "../../../src/platform/web";
import { DEFAULT_CONNECTION_THRESHOLDS } from "../../../src/sewing/plan";
import { buildSyncedBlocks, DEFAULT_SYNC_SETTINGS } from "../../../src/sewing/syncedBlocks";

const base = createWebPlatform(createPoolEngine());
let analyzeCalls = 0;
const platform = {
  ...base,
  analyzeDensity: (...a: Parameters<typeof base.analyzeDensity>) => {
    analyzeCalls++;
    return base.analyzeDensity(...a);
  },
};
setPlatformForTesting(platform);
const root = createRoot(document.getElementById("root")!);

const log = {
  confirmed: [] as ColorPickerResult[],
  errors: [] as string[],
  located: [] as { frame: unknown; ids: string[] }[],
  selected: [] as string[][],
  saved: [] as PalettePreset[],
  answers: [] as unknown[],
};

/** Zig-zag blocks of `stitches` stitches in all, `colors` colours, about 80 × 80 mm. */
function zigzagBlocks(stitches: number, colors: number): StitchBlock[] {
  const per = Math.max(1, Math.floor(stitches / colors));
  return Array.from({ length: colors }, (_, c) => {
    const v: number[] = [];
    for (let i = 0; i < per; i++)
      v.push(
        -40 + ((i * 0.37) % 80),
        -40 + ((c * 3 + (i % 2) * 2.5 + Math.floor(i / 216) * 0.4) % 80),
        1,
      );
    const hex = `#${((c * 0x3f5a7b + 0x102030) & 0xffffff).toString(16).padStart(6, "0")}`;
    return stitchBlock(`b${c}`, v, { color: hex, color_name: `C${c}` });
  });
}

let store = new DocumentStore();
const show = (el: ReactElement | null) => root.render(el);

function AnalysisHost(p: {
  store: DocumentStore;
  hoop: { name: string; shape: string; width: number; height: number };
}) {
  const [open, setOpen] = useState(true);
  const analysis = useDesignAnalysis({
    store: p.store,
    enabled: open,
    platform,
    buildBlocks: () => buildSyncedBlocks(p.store.getSnapshot(), platform, DEFAULT_SYNC_SETTINGS),
    locate: (frame, ids) => void log.located.push({ frame, ids }),
    hoop: p.hoop,
  });
  return createElement(AnalysisPanel, {
    isOpen: open,
    onClose: () => setOpen(false),
    analysis,
    store: p.store,
    setSelection: (ids: string[]) => void log.selected.push(ids),
    hoop: p.hoop,
  });
}

function PalettesHost(p: { owned: string[]; readOnly: boolean }) {
  const [custom, setCustom] = useState<PalettePreset[]>([]);
  const [owned, setOwned] = useState(p.owned);
  return createElement(ThreadPalettesDialog, {
    isOpen: true,
    onClose: () => show(null),
    store,
    isReadOnly: () => p.readOnly,
    onReadOnlyAttempt: () => void log.errors.push("read-only"),
    customPalettes: custom,
    onSavePreset: (preset: PalettePreset) => {
      log.saved.push(preset);
      setCustom((c) => [...c, preset]);
    },
    onDeletePreset: (id: string) => setCustom((c) => c.filter((x) => x.id !== id)),
    onExportPreset: async (preset: PalettePreset) => {
      await platform.saveFile(
        presetFileName(preset.name),
        presetFileContent(preset),
        "application/json",
      );
    },
    onImportPreset: (preset: PalettePreset) => setCustom((c) => [...c, preset]),
    preferredThreadCharts: owned,
    onSetOwnedCharts: (files: string[]) => setOwned(files),
    onError: (text: string) => void log.errors.push(text),
  });
}

const api = {
  log,
  analyzeCalls: () => analyzeCalls,
  snapshot: () => store.getSnapshot(),
  undoDepth: () => store.getUndoCursors().length,
  undo: () => store.undo(),

  async picker(o: {
    initialHex?: string;
    initialName?: string;
    initialThread?: ThreadMapping | null;
    owned?: string[];
    canvas?: boolean;
  }) {
    await i18n.changeLanguage("en");
    if (o.canvas) {
      const c = document.createElement("canvas");
      c.id = "paint";
      c.width = 200;
      c.height = 100;
      Object.assign(c.style, {
        position: "fixed",
        left: "0",
        top: "0",
        width: "400px",
        height: "200px",
        zIndex: "0",
      });
      const ctx = c.getContext("2d")!;
      ctx.fillStyle = "#ff0000";
      ctx.fillRect(0, 0, 100, 100);
      document.body.prepend(c);
    }
    show(
      createElement(ColorPickerDialog, {
        isOpen: true,
        mode: "edit",
        initialHex: o.initialHex ?? "#303231",
        initialName: o.initialName ?? "Charcoal",
        initialThread: o.initialThread ?? null,
        paletteColors: designOf({}).palette,
        preferredThreadCharts: o.owned ?? [],
        onCancel: () => show(null),
        onConfirm: (r: ColorPickerResult) => {
          log.confirmed.push(r);
          show(null);
        },
      }),
    );
  },

  async palettes(o: { owned?: string[]; readOnly?: boolean; used?: boolean } = {}) {
    await i18n.changeLanguage("en");
    const vectors: VectorObject[] = o.used
      ? [vectorObject("v", { color: "#303231" }), vectorObject("w", { color: "#ae1725" })]
      : [];
    store = new DocumentStore({ genesis: designOf({ vectors }) });
    show(createElement(PalettesHost, { owned: o.owned ?? [], readOnly: !!o.readOnly }));
  },

  async analysis(o: { stitches?: number; outside?: boolean } = {}) {
    await i18n.changeLanguage("en");
    const blocks = zigzagBlocks(o.stitches ?? 4000, 2);
    const vectors = o.outside
      ? ["far1", "far2"].map((id, i) =>
          vectorObject(id, {
            shape: square(`${id}-c`, 60 + i * 5, 0, 10),
            stitchCount: 4,
            stitchVertices: [60, 0, 1, 61, 1, 1, 62, 0, 1, 63, 1, 1],
          }),
        )
      : [];
    store = new DocumentStore({ genesis: designOf({ blocks, vectors }) });
    show(
      createElement(AnalysisHost, {
        store,
        hoop: { name: "100 × 100", shape: "rect", width: 100, height: 100 },
      }),
    );
  },

  async video(o: { stitches?: number; title?: string; noEncoder?: boolean } = {}) {
    await i18n.changeLanguage("en");
    store = new DocumentStore({
      genesis: designOf({ blocks: zigzagBlocks(o.stitches ?? 3000, 3) }),
    });
    store.dispatch(createAction("design.set_title", { title: o.title ?? "My / Video" }));
    show(
      createElement(VideoExportDialog, {
        isOpen: true,
        onClose: () => show(null),
        state: store.getSnapshot(),
        hoop: { name: "100", shape: "rect", width: 100, height: 100 },
        theme: { canvasBackground: "#f5f3ee", hoopBoundary: "#888888" },
        connectionThresholds: DEFAULT_CONNECTION_THRESHOLDS,
        connectionRunLengthMm: 0,
        platform,
        ...(o.noEncoder ? { environment: null } : {}),
      }),
    );
  },

  async save(kind: "name" | "destination") {
    await i18n.changeLanguage("en");
    show(
      kind === "name"
        ? createElement(NameDesignDialog, {
            isOpen: true,
            defaultTitle: "Untitled Design",
            destinations: [{ kind: "personal" }, { kind: "team", orgId: "o1" }],
            libraries: [{ orgId: "o1", name: "Studio library" }],
            onConfirm: (name, d) => void log.answers.push({ name, d }),
            onCancel: () => void log.answers.push("cancel"),
          })
        : createElement(SaveDestinationDialog, {
            isOpen: true,
            onChooseCloud: () => void log.answers.push("cloud"),
            onChooseLocal: () => void log.answers.push("local"),
            onCancel: () => void log.answers.push("cancel"),
          }),
    );
  },

  /** Figures for the benchmark script: milliseconds of each measured step. */
  async timings() {
    await i18n.changeLanguage("en");
    const out: Record<string, number> = {};
    const blocks = zigzagBlocks(200_000, 40);
    const state = designOf({ blocks });
    let t0 = performance.now();
    await exportRunSheetPdf({
      blocks,
      state,
      translate: (k, p) => i18n.t(k, p ?? {}) as string,
      baseFilename: "Bench",
    });
    out.runSheetMs = performance.now() - t0;

    const index = await loadThreadCatalogIndex();
    const charts = await Promise.all(
      index.map(async (e) => ({ file: e.file, chart: await loadThreadChart(e.file) })),
    );
    const rows = threadRows(charts);
    out.threadRows = rows.length;
    t0 = performance.now();
    for (let i = 0; i < 10; i++) listRows(rows, "", i % 2 ? "#336699" : "#aa2211", "closest");
    out.sortMs = (performance.now() - t0) / 10;

    const big = zigzagBlocks(300_000, 6);
    const bigState = designOf({ blocks: big });
    t0 = performance.now();
    const synced = await buildSyncedBlocks(bigState, platform, DEFAULT_SYNC_SETTINGS);
    await platform.analyzeDensity(synced, {
      fabric: "standard",
      encoded: true,
      maps: true,
      scale: 3,
      format: "dst",
    });
    out.analysis300kMs = performance.now() - t0;
    return out;
  },
};

(window as unknown as { paletteTest: typeof api }).paletteTest = api;
