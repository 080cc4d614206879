// File → Import SVG / PDF…: choose a file, read it through the engine and insert its paths.
import type { DocumentStore } from "../../document/store";
import { loadUserSettings } from "../../settings/userSettings";
import {
  applyVectorImport,
  importGroupName,
  parseVectorFile,
  payloadFromSvgRecord,
  sniffVectorFormat,
  VECTOR_FILE_ACCEPT,
  vectorImportRejectKey,
  type VectorParser,
} from "./vectorFiles";

export interface ImportSvgDeps {
  store: DocumentStore;
  platform: VectorParser & { pdfPageCount?(bytes: Uint8Array): Promise<number> };
  /** Asks which page of a PDF of several to import (0-based); null cancels. */
  choosePdfPage?: (count: number) => Promise<number | null>;
  isReadOnly: boolean;
  onReadOnlyAttempt: () => void;
  pick: (accept: string) => Promise<{ name: string; arrayBuffer(): Promise<ArrayBuffer> } | null>;
  toast: (text: string, level?: "info" | "error" | "success") => void;
  t: (key: string, params?: Record<string, unknown>) => string;
  setSelection: (ids: string[]) => void;
  setTool: (tool: string) => void;
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** Runs the whole import; resolves to the new object ids (empty when nothing was added). */
export async function importSvgFromPicker(d: ImportSvgDeps): Promise<string[]> {
  if (d.isReadOnly) {
    d.onReadOnlyAttempt();
    return [];
  }
  const file = await d.pick(VECTOR_FILE_ACCEPT);
  if (!file) return [];
  const storeAtStart = d.store;
  let bytes: Uint8Array;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (e) {
    d.toast(d.t("vectorImport.failed", { detail: errorText(e) }), "error");
    return [];
  }
  let outcome;
  try {
    let page = 0;
    if (
      sniffVectorFormat(bytes, file.name) === "pdf" &&
      d.platform.pdfPageCount &&
      d.choosePdfPage
    ) {
      const count = await d.platform.pdfPageCount(bytes);
      if (count > 1) {
        const chosen = await d.choosePdfPage(count);
        if (chosen === null) return [];
        page = Math.min(count - 1, Math.max(0, Math.floor(chosen)));
      }
    }
    outcome = await parseVectorFile(d.platform, bytes, file.name, {}, page);
  } catch (e) {
    d.toast(d.t("vectorImport.failed", { detail: errorText(e) }), "error");
    return [];
  }
  if (!outcome.ok) {
    d.toast(d.t(vectorImportRejectKey(outcome.format)), "error");
    return [];
  }
  if (d.store !== storeAtStart) return [];
  const state = d.store.getSnapshot();
  const settings = loadUserSettings();
  const { payload, warnings } = payloadFromSvgRecord(outcome.result, state, {
    fabricPresetId: state.fabricPresetId,
    toolSettings: {
      toolDefaults: settings.toolDefaults,
      fabricCalibrations: settings.fabricCalibrations,
    },
  });
  if (payload.objects.length === 0) {
    d.toast(d.t("vectorImport.noPaths"), "info");
    return [];
  }
  const r = applyVectorImport(
    { store: d.store },
    {
      payload,
      extras: { groupName: importGroupName(file.name), warnings },
    },
  );
  for (const w of r.warnings) d.toast(w, "info");
  d.setSelection(r.groupId ? [r.groupId] : r.added);
  d.setTool("select");
  return r.added;
}
