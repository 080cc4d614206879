import { generateStitches } from "../engine/generateStitches";
import * as pool from "../engine/stitchPool";
import { fromSyncedBlock, toEncodableBlock } from "./blocks";
import type { BlockLike, EngineOperations, GridSlotBlock, SyncOptions } from "./types";

// The pool hands typed arrays over to the worker, which detaches them: every
// array a caller passes is copied first so that the caller's stays usable.
const f64 = (a: ArrayLike<number>) => Float64Array.from(a);

// Each block's vertices go out as a Float64Array copy, which the pool transfers.
const blocksOut = (blocks: readonly BlockLike[]) => blocks.map(toEncodableBlock);

/** Grid cells as the engine reads them: unsigned 32-bit, so the empty cell −1 arrives as 0xFFFFFFFF. */
function gridCells(cells: Int32Array | number[]): Uint32Array {
  const signed = cells instanceof Int32Array ? cells.slice() : Int32Array.from(cells);
  return new Uint32Array(signed.buffer);
}

function slotBlocks(raw: unknown[]): GridSlotBlock[] {
  return raw.map((b) => {
    const r = b as { slot: number; vertices: ArrayLike<number>; stitch_count?: number };
    const vertices = Array.from(r.vertices ?? []);
    let count = r.stitch_count;
    if (typeof count !== "number") {
      count = 0;
      for (let i = 2; i < vertices.length; i += 3) if (vertices[i] === 1) count++;
    }
    return { slot: r.slot, vertices, stitchCount: count };
  });
}

function overridesObject(
  o: SyncOptions["connectionOverrides"],
): Record<string, string> | undefined {
  if (!o || o.size === 0) return undefined;
  const out: Record<string, string> = {};
  for (const [k, v] of o) out[k] = v;
  return out;
}

/** The engine operations served by the stitch-worker pool. */
export function createPoolEngine(): EngineOperations {
  return {
    generateStitches: (input) => generateStitches(input),
    crossStitchFromGrid: async (g) =>
      slotBlocks(
        await pool.requestCrossStitchGrid(
          gridCells(g.cells),
          g.cols,
          g.rows,
          Uint8Array.from(g.paletteRgb),
          g.cellSizeMm,
        ),
      ),
    satinGridFromGrid: async (g) => {
      const options: Record<string, unknown> = { cellSizeMm: g.cellSizeMm };
      if (g.direction !== undefined) options.direction = g.direction;
      if (g.bleedMm !== undefined) options.bleedMm = g.bleedMm;
      if (g.zigzagSpacingMm !== undefined) options.zigzagSpacingMm = g.zigzagSpacingMm;
      if (g.maxTravelMm !== undefined) options.maxTravelMm = g.maxTravelMm;
      return slotBlocks(
        await pool.requestSatinGrid(
          gridCells(g.cells),
          g.cols,
          g.rows,
          Uint8Array.from(g.paletteRgb),
          options,
        ),
      );
    },
    satinGridMinCellMm: () => pool.requestSatinGridMinCellMm(),
    syncAllVertices: async (blocks, o) =>
      (
        (await pool.requestSyncAllVertices(
          blocksOut(blocks),
          o.thresholdMm,
          o.spacingMm,
          overridesObject(o.connectionOverrides),
        )) as BlockLike[]
      ).map(fromSyncedBlock),
    encodePattern: (blocks, format, options) =>
      pool.requestEncodePattern(blocksOut(blocks), format, options ?? {}) as Promise<
        Uint8Array | string
      >,
    encodeColorSidecar: (blocks, ext) => pool.requestEncodeColorSidecar(blocksOut(blocks), ext),
    analyzeDensity: (blocks, options) =>
      pool.requestAnalyzeDensity(blocksOut(blocks), options ?? null),
    encodeSnapshot: (blocks) => pool.requestEncodeSnapshot(blocksOut(blocks)),
    parseSvgBytes: (bytes, resolve) => pool.requestParseSvgBytes(bytes.slice(), resolve),
    parsePdfBytes: (bytes, page, resolve) =>
      pool.requestParsePdfBytes(bytes.slice(), page, resolve),
    pdfPageCount: (bytes) => pool.requestPdfPageCount(bytes.slice()) as Promise<number>,
    letteringLayout: (font, face, text, size, spacing, align, lineHeight) =>
      pool.requestLetteringLayout(font.slice(), face, text, size, spacing, lineHeight, align),
    letteringFaceIndex: (font, face) => pool.requestLetteringFaceIndex(font.slice(), face),
    letteringDigitizeGlyph: (font, face, gid, method, cov) =>
      pool.requestLetteringDigitizeGlyph(font.slice(), face, gid, method, cov),
    booleanOp: (a, b, op) => pool.requestBooleanOp(a, b, op),
    booleanOpMany: (shapes, op, weld) => pool.requestBooleanOpMany(shapes, op, weld),
    sliceShape: (shape, cut) => pool.requestSliceShape(shape, cut),
    sliceShapeByPaths: (shape, cuts, join) => pool.requestSliceShapeByPaths(shape, cuts, join),
    growInto: (shape, into, mm, minW, weld) => pool.requestGrowInto(shape, into, mm, minW, weld),
    decodePicture: (bytes) => pool.requestDecodePicture(bytes.slice()),
    autodigitizePhotostitchPlan: (rgb, w, h, p) =>
      pool.requestPhotostitchPlan(rgb.slice(), w, h, p) as Promise<{
        planJson: string;
        blocks: unknown[];
      }>,
    autodigitizePhotostitchReconnect: (plan, re) =>
      pool.requestPhotostitchReconnect(plan, re) as Promise<unknown[]>,
    autodigitizeTraceImageToSvg: (rgba, w, h, p) =>
      pool.requestTraceImageToSvg(rgba.slice(), w, h, p) as Promise<string>,
    autodigitizeRedworkPaths: (input, p) => pool.requestRedworkPaths(input, p),
    autodigitizeStitchTypes: (regions, p) => pool.requestStitchTypes(regions, p),
    autodigitizeTraceMask: (mask, w, h, p) => pool.requestTraceMask(mask.slice(), w, h, p),
    offsetBezierPathWithCorners: (anchors, out, inn, half, closed, corner) =>
      pool.requestOffsetBezierPathWithCorners(
        f64(anchors),
        f64(out),
        f64(inn),
        half,
        closed,
        corner,
      ),
  };
}
