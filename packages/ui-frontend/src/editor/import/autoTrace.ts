// Auto-trace: a picture traced by the engine into SVG, read back as a vector drawing and
// inserted like any other import.
import type { DocumentStore } from "../../document/store";
import type { RgbaImage } from "./pictures";
import {
  applyVectorImport,
  parseVectorFile,
  payloadFromSvgRecord,
  type VectorImportResult,
  type VectorParseOutcome,
  type VectorParser,
} from "./vectorFiles";

export interface TracePlatform extends VectorParser {
  autodigitizeTraceImageToSvg(
    rgba: Uint8Array,
    width: number,
    height: number,
    paramsJson: string,
  ): Promise<string>;
}

export async function traceImageToSvg(
  platform: TracePlatform,
  o: { image: RgbaImage; params: string },
): Promise<string> {
  const rgba =
    o.image.rgba instanceof Uint8Array ? o.image.rgba : new Uint8Array(o.image.rgba.buffer);
  return platform.autodigitizeTraceImageToSvg(rgba, o.image.width, o.image.height, o.params);
}

/** Reads traced SVG text as an SVG import; the bytes are kept for callers that show or resend them. */
export async function parseTraceSvg(
  platform: VectorParser,
  o: { svg: string; name: string },
): Promise<{ bytes: Uint8Array; outcome: VectorParseOutcome }> {
  const bytes = new TextEncoder().encode(o.svg);
  return {
    bytes,
    outcome: await parseVectorFile(
      platform,
      bytes,
      o.name.endsWith(".svg") ? o.name : `${o.name}.svg`,
    ),
  };
}

/** Inserts a traced drawing as one undo step; nothing when the trace holds no shapes. */
export function applyAutoTraceImport(
  store: DocumentStore,
  o: { outcome: VectorParseOutcome; groupName: string; fabricPresetId: string },
): VectorImportResult {
  const record = o.outcome.ok ? o.outcome.result : null;
  const { payload, warnings } = payloadFromSvgRecord(record, store.getSnapshot(), {
    fabricPresetId: o.fabricPresetId,
  });
  return applyVectorImport({ store }, { payload, extras: { groupName: o.groupName, warnings } });
}
