// Divide by drawing: line-art strokes cut the selected fills into pieces, sewn before the lines.
import type { DocumentStore, ObjectShape, VectorObject } from "../../document";
import { createAction } from "../../document";
import { shapeArea } from "../nodes/geometry";
import { applySplits } from "./cut";
import {
  asShapes,
  engineShape,
  unchangedSince,
  worldShapeOf,
  type GeometryPlatform,
} from "./common";
import { partitionLineArt } from "./partitionLineArt";

export interface DivideContext {
  store: DocumentStore;
  platform: GeometryPlatform;
  isReadOnly?: () => boolean;
  onError?: (cause: unknown) => void;
  onNoDivide?: () => void;
}

const DIVIDE_JOIN_MM = 0.3;
const MIN_PIECE_AREA_MM2 = 2;

/** Divides the selected fills by the selected drawings; returns all piece ids. */
export async function divideByDrawing(
  ctx: DivideContext,
  ids: readonly string[],
): Promise<string[]> {
  if (ctx.isReadOnly?.()) return [];
  const before = ctx.store.getSnapshot();
  const parts = partitionLineArt(before, ids);
  if (!parts) return [];
  const byId = new Map(before.vectorObjects.map((v) => [v.id, v]));
  const paths = {
    contours: parts.drawings.flatMap((id) => worldShapeOf(before, byId.get(id)!).contours),
  };
  const divided: { v: VectorObject; pieces: ObjectShape[] }[] = [];
  try {
    for (const id of parts.shapes) {
      const v = byId.get(id)!;
      const pieces = asShapes(
        await ctx.platform.sliceShapeByPaths(
          engineShape(worldShapeOf(before, v)), // The engine takes the cutting paths as one compound path.
          paths as never,
          DIVIDE_JOIN_MM,
        ),
      ).filter((p) => shapeArea(p) >= MIN_PIECE_AREA_MM2);
      if (pieces.length >= 2) divided.push({ v, pieces });
    }
  } catch (e) {
    ctx.onError?.(e);
    return [];
  }
  // The user may have edited while the engine worked: apply only what is still as it was read.
  const now = ctx.store.getSnapshot();
  const fresh = divided.filter((d) => unchangedSince(before, now, d.v.id));
  if (fresh.length === 0 || ctx.isReadOnly?.()) {
    ctx.onNoDivide?.();
    return [];
  }
  const pieceIds = applySplits(ctx.store, fresh);
  reorderBeforeDrawings(ctx.store, parts.drawings, pieceIds);
  return pieceIds;
}

/** Pieces sewn after the earliest-sewn drawing move before it, in the same undo step. */
function reorderBeforeDrawings(store: DocumentStore, drawings: string[], pieceIds: string[]): void {
  const order = store.getSnapshot().stitchOrder;
  const pos = new Map(order.map((id, i) => [id, i]));
  const first = drawings.filter((id) => pos.has(id)).sort((a, b) => pos.get(a)! - pos.get(b)!)[0];
  if (!first) return;
  const late = pieceIds.filter((id) => (pos.get(id) ?? -1) > pos.get(first)!);
  if (late.length)
    store.dispatch(createAction("stitch.reorder_many", { ids: late, beforeId: first }));
}
