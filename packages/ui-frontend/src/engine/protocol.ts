// Messages between the page's worker pool and the stitch workers. Every request carries a
// positive `id` and is answered once with the same `id`: a reply of the type's reply kind, or
// an "error" reply. "ready" and "initFailed" come unprompted, once, when the engine loads.

export type StitchRequestType =
  | "runningStitch"
  | "tatamiFill"
  | "fillStitch"
  | "satin"
  | "crossStitchGrid"
  | "satinGrid"
  | "satinGridMinCellMm"
  | "syncAllVertices"
  | "encodePattern"
  | "decodePicture"
  | "analyzeDensity"
  | "encodeColorSidecar"
  | "encodeSnapshot"
  | "parseSvgBytes"
  | "parsePdfBytes"
  | "pdfPageCount"
  | "booleanOp"
  | "booleanOpMany"
  | "simplifyEvenOdd"
  | "sliceShape"
  | "sliceShapeByPaths"
  | "growInto"
  | "shapeSatinColumns"
  | "letteringLayout"
  | "letteringFaceIndex"
  | "letteringDigitizeGlyph"
  | "offsetPolylineWithCorners"
  | "offsetBezierPathWithCorners"
  | "satinFromCenterline"
  | "autodigitizePhotostitchPlan"
  | "autodigitizePhotostitchReconnect"
  | "autodigitizeTraceImageToSvg"
  | "autodigitizeRedworkPaths"
  | "autodigitizeStitchTypes"
  | "autodigitizeTraceMask";

/** A request without its id: the type and the type's own fields. */
export interface StitchRequestTemplate {
  type: StitchRequestType;
  [field: string]: unknown;
}

export interface StitchWorkerRequest extends StitchRequestTemplate {
  id: number;
}

/** A worker's message: a reply (with `id`) or one of "ready", "initFailed", "error". */
export interface StitchWorkerResponse {
  type: string;
  id?: number;
  message?: string;
  trapped?: boolean;
  [field: string]: unknown;
}

/** What a request resolves with: the reply's fields under the client's kind name. */
export interface StitchWorkerResult {
  kind: string;
  [field: string]: unknown;
}

/** The client's kind for a reply type: "result" is "vertices", the satin columns drop "Result". */
export function resultKindOf(replyType: string): string {
  if (replyType === "result") return "vertices";
  if (replyType === "shapeSatinColumnsResult") return "shapeSatinColumns";
  return replyType;
}
