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
import {
  buildVideoItems,
  drawStitchFrameFull,
  encodeVideo,
  framePlan,
  StitchFrameRenderer,
  stitchIndexAt,
  totalStitchesOf,
  VideoExportDialog,
} from "../../../src/output/video";
import { checkObjects } from "../../../src/output/analysis";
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
  language: (code: string) => i18n.changeLanguage(code),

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

  /** Frames drawn over the canvas of finished items against full redraws: differing pixels. */
  compareFrames(transparent: boolean) {
    const state = designOf({ blocks: zigzagBlocks(6000, 5) });
    const items = buildVideoItems(state, DEFAULT_CONNECTION_THRESHOLDS, 0);
    const total = totalStitchesOf(items);
    const o = {
      width: 240,
      height: 180,
      hoop: { shape: "oval", width: 100, height: 90 },
      background: transparent ? null : "#f5f3ee",
      showHoop: true,
      hoopColor: "#888888",
      thicknessMm: 0.4,
    };
    const make = (w: number, h: number) => new OffscreenCanvas(w, h);
    const cached = new StitchFrameRenderer(items, o, make);
    const a = make(o.width, o.height).getContext("2d")!;
    const b = make(o.width, o.height).getContext("2d")!;
    const diffs: number[] = [];
    // Forward through the sew-out, then a seek back that starts the cache over.
    for (const at of [0, 1, 700, 1200, 1201, 2999, 3000, 4500, total, 800, 5000]) {
      cached.draw(a, at);
      drawStitchFrameFull(b, items, at, o);
      const da = a.getImageData(0, 0, o.width, o.height).data;
      const db = b.getImageData(0, 0, o.width, o.height).data;
      let n = 0;
      for (let i = 0; i < da.length; i++) if (da[i] !== db[i]) n++;
      diffs.push(n);
    }
    const inked = a.getImageData(0, 0, o.width, o.height).data.some((v, i) => i % 4 === 3 && v > 0);
    return { diffs, inked, total };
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
    out.analysisSyncMs = performance.now() - t0;
    await platform.analyzeDensity(synced, {
      fabric: "standard",
      encoded: true,
      maps: true,
      scale: 3,
      format: "dst",
    });
    out.analysis300kMs = performance.now() - t0;

    // 500 objects with 100 outline points each, some nested.
    const objects = Array.from({ length: 500 }, (_, i) => {
      const cx = (i % 25) * 12;
      const cy = Math.floor(i / 25) * 12;
      const r = i % 3 === 0 ? 5.5 : 2.5;
      const points = Array.from({ length: 100 }, (_, k) => ({
        x: cx + r * Math.cos((k / 100) * 2 * Math.PI),
        y: cy + r * Math.sin((k / 100) * 2 * Math.PI),
      }));
      return vectorObject(`o${i}`, {
        shape: { contours: [{ id: `c${i}`, closed: true, points }] },
        stitchCount: 10,
      });
    });
    const checkState = designOf({ vectors: objects });
    t0 = performance.now();
    for (let i = 0; i < 5; i++)
      checkObjects(checkState, new Set(), { name: "h", shape: "rect", width: 400, height: 400 });
    out.checkObjectsMs = (performance.now() - t0) / 5;

    // Video: stitch look, 1080 × 1080, 30 fps, H.264, 100,000 stitches, 150 frames.
    const videoState = designOf({ blocks: zigzagBlocks(100_000, 10) });
    const items = buildVideoItems(videoState, DEFAULT_CONNECTION_THRESHOLDS, 0);
    const plan = framePlan(totalStitchesOf(items), 20_000, 30, 0);
    const renderer = new StitchFrameRenderer(
      items,
      {
        width: 1080,
        height: 1080,
        hoop: { shape: "rect", width: 100, height: 100 },
        background: "#f5f3ee",
        showHoop: false,
        hoopColor: "#888",
        thicknessMm: 0.4,
      },
      (w, h) => new OffscreenCanvas(w, h),
    );
    let drawMs = 0;
    t0 = performance.now();
    await encodeVideo(
      { width: 1080, height: 1080, fps: 30, frameCount: plan.frameCount, transparent: false },
      (ctx, i) => {
        const d0 = performance.now();
        renderer.draw(ctx, stitchIndexAt(plan, i));
        drawMs += performance.now() - d0;
      },
      () => {},
      new AbortController().signal,
    );
    const secs = (performance.now() - t0) / 1000;
    out.videoFrames = plan.frameCount;
    out.videoFps = plan.frameCount / secs;
    out.frameDrawMs = drawMs / plan.frameCount;
    return out;
  },
};

(window as unknown as { paletteTest: typeof api }).paletteTest = api;
