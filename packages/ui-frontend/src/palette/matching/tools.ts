import { z } from "zod";
import type { DesignState } from "../../document/model";
import type { DocumentStore } from "../../document/store";
import { resolveSceneVisibility } from "../../scene/resolve";
import { loadThreadChartById, type PublicAssetContext } from "../threads/catalog";
import { type EditResult, mapPaletteToOwnedThreads, mergeColorsAtDistance } from "./apply";
import { collectUsedColors, mergeSteps } from "./reduce";

/** The members of the agent tool context these tools use. */
export interface MatchingToolContext extends PublicAssetContext {
  store: DocumentStore;
  regen: { ensureGenerated(ids: readonly string[]): Promise<void> };
  signal: AbortSignal;
  /** Moves objects as one block before `beforeId` (null: the end), refreshing entry and exit points. */
  reorderObjects(ids: readonly string[], beforeId: string | null): { updated: string[] };
}

export interface AgentTool<P extends z.ZodTypeAny, R extends z.ZodTypeAny> {
  name: string;
  description: string;
  params: P;
  result: R;
  kind: "edit";
  runtimes: "all";
  cost: "free";
  run(ctx: MatchingToolContext, params: z.infer<P>): Promise<z.infer<R>>;
}

const idList = z.array(z.string());
const editResultSchema = z.object({
  changed: z.object({ added: idList, updated: idList, removed: idList }),
  warnings: z.array(z.string()),
});

function throwIfAborted(signal: AbortSignal): void {
  if (signal.aborted) throw new Error("stopped");
}

/** Records added, changed or removed between two snapshots, by record identity. */
function diffRecords(before: DesignState, after: DesignState): EditResult["changed"] {
  const records = (s: DesignState) =>
    new Map<string, unknown>([...s.vectorObjects, ...s.blocks].map((o) => [o.id, o]));
  const a = records(before);
  const b = records(after);
  const changed: EditResult["changed"] = { added: [], updated: [], removed: [] };
  for (const [id, rec] of b) {
    if (!a.has(id)) changed.added.push(id);
    else if (a.get(id) !== rec) changed.updated.push(id);
  }
  for (const id of a.keys()) if (!b.has(id)) changed.removed.push(id);
  return changed;
}

function visibleVectorIds(state: DesignState): string[] {
  const { hiddenIds } = resolveSceneVisibility(state);
  return state.vectorObjects.filter((o) => !hiddenIds.has(o.id)).map((o) => o.id);
}

function usedColorsOf(state: DesignState) {
  return collectUsedColors(state, resolveSceneVisibility(state).hiddenIds);
}

const reduceParams = z
  .object({
    maxColors: z.number().int().min(1).max(64).optional(),
    distance: z.number().finite().min(0).max(0.5).optional(),
    mapToChart: z.string().min(1).max(80).optional(),
  })
  .strict()
  .refine((p) => !(p.maxColors !== undefined && p.distance !== undefined), {
    message: "give maxColors or distance, not both",
  })
  .refine(
    (p) => p.maxColors !== undefined || p.distance !== undefined || p.mapToChart !== undefined,
    {
      message: "nothing to do",
    },
  );

const reduceResult = editResultSchema.extend({
  colorsBefore: z.number().int(),
  colorsAfter: z.number().int(),
  distance: z.number().nullable(),
  mapped: z.number().int(),
});

const DISTANCE_STEP = 0.005;
const DISTANCE_MAX = 0.5;

/**
 * The first step distance whose merge leaves at most `maxColors`, else the
 * widest one. One run to the widest distance gives every step's count: a
 * smaller threshold stops after the merges whose distances all lie within it.
 */
export function distanceForMaxColors(
  used: ReturnType<typeof collectUsedColors>,
  maxColors: number,
): { distance: number; left: number; reached: boolean } {
  const steps = mergeSteps(used.weighted, DISTANCE_MAX);
  const prefixMax: number[] = [];
  for (const s of steps) prefixMax.push(Math.max(prefixMax.at(-1) ?? 0, s.distance));
  let left = used.weighted.length;
  let done = 0;
  for (let step = 0; step * DISTANCE_STEP <= DISTANCE_MAX + 1e-9; step++) {
    const d = Math.round(step * DISTANCE_STEP * 1000) / 1000;
    if (d > 0) while (done < steps.length && prefixMax[done] <= d) done++;
    left = done === 0 ? used.weighted.length : steps[done - 1].targetsLeft;
    if (left <= maxColors) return { distance: d, left, reached: true };
  }
  return { distance: DISTANCE_MAX, left, reached: false };
}

export const reduceColorsTool: AgentTool<typeof reduceParams, typeof reduceResult> = {
  name: "reduce_colors",
  description:
    "Merges close colors into one thread each (fewer color changes), either down to maxColors or at a merge distance (OKLab, 0 to 0.5; 0.08 is the dialog's default), and/or sews every palette color with its nearest thread in a chart (mapToChart, an id from list_options threadCharts). maxColors may not be reachable without merging clearly different colors; the result then says so.",
  params: reduceParams,
  result: reduceResult,
  kind: "edit",
  runtimes: "all",
  cost: "free",
  async run(ctx, params) {
    const { store } = ctx;
    const start = store.getSnapshot();
    await ctx.regen.ensureGenerated(visibleVectorIds(start));
    const used = usedColorsOf(store.getSnapshot());
    const colorsBefore = used.weighted.length;
    const warnings: string[] = [];
    let distance: number | null = params.distance ?? null;
    if (params.maxColors !== undefined) {
      const found = distanceForMaxColors(used, params.maxColors);
      distance = found.distance;
      if (!found.reached) {
        warnings.push(
          `${params.maxColors} colors is out of reach: the widest merge leaves ${found.left}`,
        );
      }
    }
    const recolor = { store, isReadOnly: () => false, onReadOnlyAttempt: () => {} };
    if (distance !== null && distance > 0) mergeColorsAtDistance(recolor, { threshold: distance });
    throwIfAborted(ctx.signal);
    let mapped = 0;
    if (params.mapToChart !== undefined) {
      const chart = await loadThreadChartById(ctx, params.mapToChart);
      throwIfAborted(ctx.signal);
      const ownedThreads = chart.colors.map((color) => ({
        brand: chart.brand,
        chart: chart.chart,
        ...(chart.weight !== undefined ? { weight: chart.weight } : {}),
        color,
      }));
      mapped = mapPaletteToOwnedThreads({ store }, { ownedThreads, injective: false }).updated
        .length;
    }
    const after = store.getSnapshot();
    return {
      changed: diffRecords(start, after),
      warnings,
      colorsBefore,
      colorsAfter: usedColorsOf(after).weighted.length,
      distance,
      mapped,
    };
  },
};

const reorderParams = z
  .object({
    ids: z.array(z.string()),
    before: z.string().optional(),
    after: z.string().optional(),
    to: z.enum(["first", "last"]).optional(),
  })
  .strict()
  .refine((p) => [p.before, p.after, p.to].filter((v) => v !== undefined).length === 1, {
    message: "give exactly one of before, after, to",
  });

const reorderResult = editResultSchema.extend({ sewOrder: z.array(z.string()) });

export const reorderSequenceTool: AgentTool<typeof reorderParams, typeof reorderResult> = {
  name: "reorder_sequence",
  description:
    "Changes the sew order: the objects move as one block, keeping their order among themselves, to just before or after another object, or first or last. Their entry and exit points re-snap to the new neighbors. Returns the new sew order.",
  params: reorderParams,
  result: reorderResult,
  kind: "edit",
  runtimes: "all",
  cost: "free",
  async run(ctx, params) {
    const start = ctx.store.getSnapshot();
    const known = new Set([
      ...start.vectorObjects.map((o) => o.id),
      ...start.blocks.map((b) => b.id),
    ]);
    const anchor = params.before ?? params.after;
    const named = anchor === undefined ? params.ids : [...params.ids, anchor];
    const unknown = named.filter((id) => !known.has(id));
    if (unknown.length > 0)
      throw new Error(`no stitched object with id ${unknown.slice(0, 5).join(", ")}`);
    if (anchor !== undefined && params.ids.includes(anchor)) {
      throw new Error("the anchor cannot be one of the objects being moved");
    }
    const moving = new Set(params.ids);
    const remaining = start.stitchOrder.filter((id) => !moving.has(id));
    let beforeId: string | null;
    if (params.to === "last") beforeId = null;
    else if (params.to === "first") beforeId = remaining[0] ?? null;
    else if (params.before !== undefined) beforeId = params.before;
    else {
      const at = remaining.indexOf(params.after as string);
      beforeId = at >= 0 && at + 1 < remaining.length ? remaining[at + 1] : null;
    }
    const moved = ctx.reorderObjects(params.ids, beforeId);
    const after = ctx.store.getSnapshot();
    const changed = diffRecords(start, after);
    for (const id of moved.updated) if (!changed.updated.includes(id)) changed.updated.push(id);
    return {
      changed,
      warnings: [],
      sewOrder: after.stitchOrder.filter((id) => known.has(id)),
    };
  },
};
