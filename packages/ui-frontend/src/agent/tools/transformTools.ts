// The selection transforms as agents call them: by ids, with strict parameters, under an undo
// context whose read-only check always passes and whose regeneration is the tool context's.
import { z } from "zod";
import { duplicateObjects } from "../../editing/clipboard";
import {
  collectSelectionItems,
  collectTransformTargets,
  selectionRect,
} from "../../editor/selection/targets";
import {
  flipSelection,
  moveSelectionX,
  moveSelectionY,
  resizeSelection,
  rotateItems,
  storeContext,
} from "../../editor/transforms/ops";
import type { ToolContext } from "./runner";

const finite = z.number().finite();
const ids = z.array(z.string().min(1)).min(1).max(10_000);

export const rotateIdsParams = z.object({ ids, degrees: finite.min(-3600).max(3600) }).strict();
export const flipIdsParams = z.object({ ids, axis: z.enum(["horizontal", "vertical"]) }).strict();
export const duplicateIdsParams = z.object({ ids }).strict();
export const moveIdsParams = z
  .object({ ids, dx: finite.min(-1e5).max(1e5), dy: finite.min(-1e5).max(1e5) })
  .strict();
export const resizeIdsParams = z
  .object({
    ids,
    w: finite.positive().max(1e5).optional(),
    h: finite.positive().max(1e5).optional(),
  })
  .strict()
  .refine((p) => p.w !== undefined || p.h !== undefined, { message: "give w, h or both" });

const regenOf = (ctx: ToolContext) => (list: string[]) => {
  void ctx.regen.ensureGenerated(list);
};

export async function rotateIds(
  ctx: ToolContext,
  p: z.infer<typeof rotateIdsParams>,
): Promise<{ updated: string[] }> {
  const items = collectSelectionItems(ctx.store.getSnapshot(), new Set(p.ids));
  const baked = rotateItems({ store: ctx.store, items, deltaDeg: p.degrees });
  if (baked.length) await ctx.regen.ensureGenerated(baked);
  return { updated: p.degrees === 0 ? [] : items.map((i) => i.id) };
}

export function flipIds(
  ctx: ToolContext,
  p: z.infer<typeof flipIdsParams>,
): { updated: string[]; committed: boolean } {
  const { committed } = flipSelection({
    axis: p.axis,
    store: ctx.store,
    selection: new Set(p.ids),
    flushVectorRegens: regenOf(ctx),
  });
  return { updated: committed ? [...p.ids] : [], committed };
}

export function duplicateIds(
  ctx: ToolContext,
  p: z.infer<typeof duplicateIdsParams>,
): { added: string[] } {
  return { added: duplicateObjects(ctx.store, ctx.store.getSnapshot(), p.ids).ids };
}

const targetsOf = (ctx: ToolContext, list: readonly string[]) =>
  collectTransformTargets(ctx.store.getSnapshot(), new Set(list)).targets;

export function moveIds(ctx: ToolContext, p: z.infer<typeof moveIdsParams>): { updated: string[] } {
  const tctx = storeContext(ctx.store, { flushVectorRegens: regenOf(ctx) });
  const x = moveSelectionX(tctx, targetsOf(ctx, p.ids), 0, p.dx);
  const y = moveSelectionY(tctx, targetsOf(ctx, p.ids), 0, p.dy);
  return { updated: x || y ? targetsOf(ctx, p.ids).map((t) => t.id) : [] };
}

export async function resizeIds(
  ctx: ToolContext,
  p: z.infer<typeof resizeIdsParams>,
): Promise<{ updated: string[] }> {
  const targets = targetsOf(ctx, p.ids);
  const rect = selectionRect(targets);
  if (!rect) return { updated: [] };
  let baked: string[] = [];
  const tctx = storeContext(ctx.store, { flushVectorRegens: (list) => (baked = list) });
  const done = resizeSelection(tctx, targets, rect, { w: p.w, h: p.h });
  if (baked.length) await ctx.regen.ensureGenerated(baked);
  return { updated: done ? targets.map((t) => t.id) : [] };
}
