// Shared steps of the editing tools agents call: measuring as stitched, new-object settings,
// id checks, centring and stitch-order moves.
import { z } from "zod";
import { createAction, VertexType, type ActionRecord, type DesignState } from "../../document";
import { refreshAutoEntryExit } from "../../editing/entryExit";
import { multiplyTransforms } from "../../geometry/transforms";
import { folderWorldTransform } from "../../scene/resolve";
import type { FillParams } from "../../stitch-settings/fillParams";
import { unionBounds, type Box } from "../../editor/selection/boxes";
import { collectTransformTargets } from "../../editor/selection/targets";
import { moveSelectionX, moveSelectionY, storeContext } from "../../editor/transforms/ops";
import { defaultParamsForFillType } from "../../editor/tools/newObject";
import { throwIfAborted, type ToolContext } from "./runner";

export const BOUNDS_AS_STITCHED_NOTE =
  " boundsMm is the result as stitched, measured after it regenerated: it can differ from the size asked for. Tell the user this size, never the one you asked for.";

export const rectSchema = z
  .object({ x: z.number(), y: z.number(), w: z.number(), h: z.number() })
  .strict();
export const nullableRectSchema = rectSchema.nullable().optional();
export type RectMm = z.infer<typeof rectSchema>;

/** The ids that name an existing vector object or stitch block, in the given order. */
export function existingStitchIds(
  ctx: Pick<ToolContext, "store">,
  ids: readonly string[],
): string[] {
  const s = ctx.store.getSnapshot();
  const known = new Set([...s.vectorObjects.map((v) => v.id), ...s.blocks.map((b) => b.id)]);
  return ids.filter((id) => known.has(id));
}

const round1 = (v: number) => Math.round(v * 10) / 10;

/** World box of the stitch vertices of one object or block. */
function stitchBox(
  state: DesignState,
  id: string,
  vertices: ArrayLike<number> | undefined,
  own: number[],
): Box | null {
  if (!vertices || vertices.length < 3) return null;
  const m = multiplyTransforms(folderWorldTransform(state.sceneTree, id), own);
  let minX = Infinity,
    minY = Infinity,
    maxX = -Infinity,
    maxY = -Infinity;
  for (let i = 0; i + 2 < vertices.length; i += 3) {
    if (vertices[i + 2] !== VertexType.Stitch) continue;
    const x = vertices[i],
      y = vertices[i + 1];
    const wx = m[0] * x + m[2] * y + m[4],
      wy = m[1] * x + m[3] * y + m[5];
    if (!Number.isFinite(wx) || !Number.isFinite(wy)) continue;
    minX = Math.min(minX, wx);
    minY = Math.min(minY, wy);
    maxX = Math.max(maxX, wx);
    maxY = Math.max(maxY, wy);
  }
  return Number.isFinite(minX) ? [minX, minY, maxX, maxY] : null;
}

/** Regenerates the vector objects among the ids and returns their stitched bounds (0.1 mm), or null. */
export async function stitchedBoundsMm(
  ctx: Pick<ToolContext, "store" | "regen" | "signal">,
  ids: readonly string[],
): Promise<RectMm | null> {
  const wanted = new Set(ids);
  const vectors = ctx.store
    .getSnapshot()
    .vectorObjects.filter((v) => wanted.has(v.id))
    .map((v) => v.id);
  if (vectors.length) await ctx.regen.ensureGenerated(vectors);
  throwIfAborted(ctx.signal);
  const s = ctx.store.getSnapshot();
  const boxes: Box[] = [];
  const records = [
    ...s.vectorObjects.map((v) => ({
      id: v.id,
      vertices: v.stitchVertices,
      transform: v.transform,
    })),
    ...s.blocks.map((b) => ({ id: b.id, vertices: b.vertices, transform: b.transform })),
  ];
  for (const r of records) {
    const box = wanted.has(r.id) ? stitchBox(s, r.id, r.vertices, r.transform) : null;
    if (box) boxes.push(box);
  }
  const u = unionBounds(boxes);
  return u
    ? { x: round1(u[0]), y: round1(u[1]), w: round1(u[2] - u[0]), h: round1(u[3] - u[1]) }
    : null;
}

/** The stitch settings a new object of each type gets in this design. */
export function newObjectDefaults(
  ctx: Pick<ToolContext, "store" | "defaults">,
): Record<"tatami" | "running" | "satin", FillParams> {
  const fabric = ctx.store.getSnapshot().fabricPresetId;
  const settings = {
    toolDefaults: ctx.defaults.newObjects,
    fabricCalibrations: ctx.defaults.fabricCalibrations,
  };
  return {
    tatami: defaultParamsForFillType("tatami", "agent", fabric, settings),
    running: defaultParamsForFillType("running", "agent", fabric, settings),
    satin: defaultParamsForFillType("satin", "agent", fabric, settings),
  };
}

/** Moves the existing ids (with their following pictures) so their stitched centre lands on the point. */
export async function moveObjectsCenterTo(
  ctx: ToolContext,
  ids: readonly string[],
  point?: { x: number; y: number } | null,
): Promise<void> {
  if (!point) return;
  const existing = existingStitchIds(ctx, ids);
  if (existing.length === 0) return;
  const tctx = storeContext(ctx.store);
  const targets = () => collectTransformTargets(ctx.store.getSnapshot(), new Set(existing)).targets;
  const first = await stitchedBoundsMm(ctx, existing);
  if (!first) return;
  moveSelectionX(tctx, targets(), first.x + first.w / 2, point.x);
  const again = await stitchedBoundsMm(ctx, existing);
  if (!again) return;
  moveSelectionY(tctx, targets(), again.y + again.h / 2, point.y);
}

/**
 * Moves the listed ids that are in the stitch order as one block, in their order, to just
 * before `beforeId` (null: the end); one undo step, then entry and exit points are refreshed.
 */
export function reorderObjects(
  ctx: Pick<ToolContext, "store">,
  args: { ids: readonly string[]; beforeId: string | null },
): { updated: string[] } {
  const state = ctx.store.getSnapshot();
  const order = state.stitchOrder;
  const wanted = new Set(args.ids);
  const moving = order.filter((id) => wanted.has(id));
  if (moving.length === 0) return { updated: [] };
  const rest = order.filter((id) => !wanted.has(id));
  const at = args.beforeId === null ? rest.length : rest.indexOf(args.beforeId);
  if (at < 0) return { updated: [] };
  const next = [...rest.slice(0, at), ...moving, ...rest.slice(at)];
  if (next.every((id, i) => id === order[i])) return { updated: [] };
  ctx.store.pushUndo();
  ctx.store.dispatch(
    createAction("stitch.reorder_many", { ids: moving, beforeId: args.beforeId }) as ActionRecord,
  );
  refreshAutoEntryExit(ctx.store, state, moving);
  return { updated: moving };
}
