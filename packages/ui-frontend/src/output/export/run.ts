import { zipSync } from "fflate";
import type { DesignState } from "../../document/model";
import type { DocumentStore } from "../../document/store";
import type { EncodableBlock, Platform } from "../../platform/types";
import { resolveSceneVisibility } from "../../scene/resolve";
import { sanitizeFileName } from "../../sewing/plan";
import { buildSyncedBlocks, encodeMachineFile, type SyncSettings } from "../../sewing/syncedBlocks";
import { withThreadWeights } from "../../palette/threads/weights";
import { type AppliqueCutFn, appliqueCutShapesForExport, appliqueCutSvg } from "./applique";
import {
  COLOR_SIDECAR_FORMATS,
  COLOR_SIDECAR_KIND,
  ensureExtension,
  type ExportFormat,
  exportMimeType,
} from "./formats";
import type { ExportOptions, FormatRequest, PngExportOptions } from "./wizardState";

export { buildSyncedBlocks, encodeMachineFile, sanitizeFileName };

export interface ExportFile {
  filename: string;
  data: Uint8Array | string;
}

export type ExportBundle =
  { kind: "single"; file: ExportFile } | { kind: "zip"; zipName: string; files: ExportFile[] };

/** Machine and picture files in request order, then the run sheet, side file and cut shapes. */
export function bundleExportFiles(parts: {
  embroidery: readonly ExportFile[];
  pdf?: ExportFile | null;
  colorSidecar?: ExportFile | null;
  appliqueCut?: ExportFile | null;
  baseFilename: string;
}): ExportBundle {
  const files = [...parts.embroidery];
  for (const extra of [parts.pdf, parts.colorSidecar, parts.appliqueCut])
    if (extra) files.push(extra);
  if (files.length === 1) return { kind: "single", file: files[0] };
  return { kind: "zip", zipName: `${parts.baseFilename}.zip`, files };
}

const utf8 = new TextEncoder();

/** The files stored under their names, in the given order. */
export function zipExportFiles(files: readonly ExportFile[]): Uint8Array {
  const entries: Record<string, Uint8Array> = {};
  for (const f of files)
    entries[f.filename] = typeof f.data === "string" ? utf8.encode(f.data) : f.data;
  // Machine files are small and mostly incompressible; a light level keeps large exports quick.
  return zipSync(entries, { level: 1 });
}

export { webGpuAvailable } from "../../gpu/availability";

/** The picture painters the PNG export uses; either may be missing or give nothing. */
export interface PngPainters {
  /** The realistic look on the GPU. */
  renderRealistic?(
    blocks: readonly EncodableBlock[],
    state: DesignState,
    options: PngExportOptions,
  ): Promise<Uint8Array | null>;
  /** The stitch look on a 2D canvas. */
  renderStitch?(
    blocks: readonly EncodableBlock[],
    state: DesignState,
    options: PngExportOptions,
  ): Promise<Uint8Array | null>;
}

/** The run sheet writer (the run-sheet module provides it). */
export type RunSheetWriter = (input: {
  blocks: readonly EncodableBlock[];
  state: DesignState;
  paper: "a4" | "letter";
  baseFilename: string;
  formats: string[];
}) => Promise<{ filename: string; bytes: Uint8Array }>;

/** What the export run needs from the application root. */
export interface ExportRunDeps {
  platform: Pick<Platform, "syncAllVertices" | "encodePattern" | "encodeColorSidecar" | "saveFile">;
  store: Pick<DocumentStore, "getSnapshot">;
  regen: { ensureGenerated(ids: readonly string[]): Promise<void> };
  syncSettings: SyncSettings;
  isReadOnly(): boolean;
  showReadOnlyNotice(): void;
  setBusy(busy: boolean): void;
  setExportError(text: string | null): void;
  /** Shows the progress notice; the returned function dismisses it. */
  showProgress(key: "common.exporting"): () => void;
  showSuccess(text: string): void;
  onExportSucceeded(): void;
  incrementExportCount(): void;
  reportUsage(event: "first_export"): void;
  /** A translated text for a key (used for "app.exportSaved" and "app.nothingToExport"). */
  t(key: string, params?: Record<string, unknown>): string;
  painters?: PngPainters;
  cutShape?: AppliqueCutFn;
  writeRunSheet?: RunSheetWriter;
}

let firstExportReported = false;

function visibleVectorIds(state: DesignState): string[] {
  const { hiddenIds } = resolveSceneVisibility(state);
  return state.vectorObjects.filter((o) => !hiddenIds.has(o.id)).map((o) => o.id);
}

async function pngFile(
  deps: ExportRunDeps,
  blocks: readonly EncodableBlock[],
  state: DesignState,
  options: PngExportOptions,
): Promise<Uint8Array | string> {
  const painters = deps.painters ?? {};
  if (options.look === "realistic" && painters.renderRealistic) {
    // No adapter or a render error falls back to the stitch look without a message.
    const bytes = await painters.renderRealistic(blocks, state, options).catch(() => null);
    if (bytes) return bytes;
  }
  const flat = painters.renderStitch ? await painters.renderStitch(blocks, state, options) : null;
  if (flat) return flat;
  return encodeMachineFile(deps.platform, blocks, "png");
}

/** The blocks to export, or null (with the export error set) when nothing is sewn. */
async function exportBlocks(
  deps: ExportRunDeps,
): Promise<{ state: DesignState; blocks: EncodableBlock[] } | null> {
  await deps.regen.ensureGenerated(visibleVectorIds(deps.store.getSnapshot()));
  const state = deps.store.getSnapshot();
  // Machines that record thread weights get each colour's weight from the palette.
  const blocks = withThreadWeights(
    await buildSyncedBlocks(state, deps.platform, deps.syncSettings),
    state.palette,
  );
  if (blocks.length === 0) {
    deps.setExportError(deps.t("app.nothingToExport"));
    return null;
  }
  return { state, blocks };
}

async function guarded(deps: ExportRunDeps, work: () => Promise<void>): Promise<void> {
  if (deps.isReadOnly()) {
    deps.showReadOnlyNotice();
    return;
  }
  deps.setBusy(true);
  deps.setExportError(null);
  const dismiss = deps.showProgress("common.exporting");
  let dismissed = false;
  const close = () => {
    if (!dismissed) dismiss();
    dismissed = true;
  };
  try {
    await work();
  } catch (e) {
    deps.setExportError(`Export failed: ${e instanceof Error ? e.message : String(e)}`);
  } finally {
    close();
    deps.setBusy(false);
  }
}

async function save(
  deps: ExportRunDeps,
  filename: string,
  data: Uint8Array | string,
  mime: string,
): Promise<void> {
  const saved = await deps.platform.saveFile(filename, data, mime);
  if (saved) {
    deps.showSuccess(deps.t("app.exportSaved", { filename }));
    deps.onExportSucceeded();
  }
  deps.incrementExportCount();
  if (!firstExportReported) {
    firstExportReported = true;
    deps.reportUsage("first_export");
  }
}

/** One export request from the wizard: encode every format, add the extras, bundle and save. */
export async function runExport(
  requests: readonly FormatRequest[],
  baseFilename: string,
  options: ExportOptions,
  deps: ExportRunDeps,
): Promise<void> {
  if (requests.length === 0) return;
  await guarded(deps, async () => {
    const ready = await exportBlocks(deps);
    if (!ready) return;
    const { state, blocks } = ready;
    const base = sanitizeFileName(baseFilename);
    // The pool encodes formats side by side; files keep request order.
    const embroidery: ExportFile[] = await Promise.all(
      requests.map(async (r) => ({
        filename: ensureExtension(base, r.format),
        data:
          r.format === "png"
            ? await pngFile(deps, blocks, state, options.pngOptions)
            : await encodeMachineFile(
                deps.platform,
                blocks,
                r.format,
                r.format === "pes" ? { version: r.options.version ?? "v6" } : undefined,
                options.centerInHoop,
              ),
      })),
    );
    const formats = requests.map((r) => r.format);
    let pdf: ExportFile | null = null;
    if (options.includePdf && deps.writeRunSheet) {
      const sheet = await deps.writeRunSheet({
        blocks,
        state,
        paper: "a4",
        baseFilename,
        formats: formats.map((f) => f.toUpperCase()),
      });
      pdf = { filename: sheet.filename, data: sheet.bytes };
    }
    let colorSidecar: ExportFile | null = null;
    if (options.includeColorSidecar && formats.some((f) => COLOR_SIDECAR_FORMATS.includes(f))) {
      colorSidecar = {
        filename: `${base}.${COLOR_SIDECAR_KIND}`,
        data: await deps.platform.encodeColorSidecar(blocks, COLOR_SIDECAR_KIND),
      };
    }
    let appliqueCut: ExportFile | null = null;
    if (options.includeAppliqueCut && deps.cutShape) {
      const shapes = await appliqueCutShapesForExport(state, deps.cutShape);
      if (shapes.length > 0) {
        appliqueCut = {
          filename: `${base}-applique-cut.svg`,
          data: utf8.encode(appliqueCutSvg(shapes, { mirror: options.mirrorAppliqueCut })),
        };
      }
    }
    const bundle = bundleExportFiles({
      embroidery,
      pdf,
      colorSidecar,
      appliqueCut,
      baseFilename: base,
    });
    if (bundle.kind === "single") {
      await save(deps, bundle.file.filename, bundle.file.data, exportMimeType(formats[0]));
    } else {
      await save(deps, bundle.zipName, zipExportFiles(bundle.files), "application/zip");
    }
  });
}

export type { ExportFormat };

/** The run sheet alone (from the PDF dialog): the same blocks as an export, saved as one PDF. */
export async function runRunSheetExport(
  request: { filename: string; paperSize: "a4" | "letter" },
  deps: ExportRunDeps,
): Promise<void> {
  const write = deps.writeRunSheet;
  if (!write) return;
  await guarded(deps, async () => {
    const ready = await exportBlocks(deps);
    if (!ready) return;
    const sheet = await write({
      blocks: ready.blocks,
      state: ready.state,
      paper: request.paperSize,
      baseFilename: request.filename,
      formats: [],
    });
    await save(deps, sheet.filename, sheet.bytes, "application/pdf");
  });
}
