import type { RunSheetHoop } from "../../pictures/runSheet";
import type { RunSheetWriter } from "../export/run";
import { exportRunSheetPdf, type Translate } from "./exportRunSheetPdf";

export * from "./exportRunSheetPdf";
export * from "./texts";

/** The export run's run-sheet step, bound to the UI language and the active hoop. */
export function createRunSheetWriter(options: {
  translate: Translate;
  language: () => string;
  hoop: () => RunSheetHoop | null;
}): RunSheetWriter {
  return (input) =>
    exportRunSheetPdf({
      blocks: input.blocks,
      state: input.state,
      paper: input.paper,
      baseFilename: input.baseFilename,
      formats: input.formats,
      translate: options.translate,
      language: options.language(),
      hoop: options.hoop(),
    });
}
