import { type ActionRecord, createAction } from "../../document/actions";
import type { DocumentStore } from "../../document/store";
import type { LineArtLayer } from "../../lineArt/layers";
import { gradientBlendRecolorActions } from "../../files/importPattern";
import { resolveSceneVisibility } from "../../scene/resolve";
import type { ThreadColor } from "../threads/catalog";
import { DEFAULT_THREAD_WEIGHT, isValidThreadWeight, threadWeightOf } from "../threads/weights";
import { assignColors } from "./assign";
import { collectUsedColors, planColorReduction } from "./reduce";

export interface RecolorContext {
  store: DocumentStore;
  isReadOnly: () => boolean;
  onReadOnlyAttempt: () => void;
}

export interface EditResult {
  changed: { added: string[]; updated: string[]; removed: string[] };
  warnings: string[];
}

export function emptyEditResult(): EditResult {
  return { changed: { added: [], updated: [], removed: [] }, warnings: [] };
}

/** Applies a colour remap as one undo step; returns the number of actions dispatched. */
export function applyColorRemap(ctx: RecolorContext, remap: ReadonlyMap<string, string>): number {
  if (ctx.isReadOnly()) {
    ctx.onReadOnlyAttempt();
    return 0;
  }
  const state = ctx.store.getSnapshot();
  const target = (hex: string) => remap.get(hex.toLowerCase()) ?? hex.toLowerCase();
  const actions: ActionRecord[] = [];

  for (const p of state.palette) {
    const to = target(p.hex);
    if (to !== p.hex.toLowerCase()) {
      actions.push(
        createAction("palette.update_color", { colorId: p.id, newHex: to, oldHex: p.hex }),
      );
    }
  }

  const { hiddenIds } = resolveSceneVisibility(state);
  const used = collectUsedColors(state, hiddenIds);
  const keeperOf = new Map<string, { id: string; name: string; weight: number }>();
  for (const p of state.palette) {
    const to = target(p.hex);
    const weight = used.weightByHex.get(p.hex.toLowerCase()) ?? 0;
    const cur = keeperOf.get(to);
    if (!cur || weight > cur.weight) keeperOf.set(to, { id: p.id, name: p.name, weight });
  }

  const paletteHexes = new Set(state.palette.map((p) => p.hex.toLowerCase()));
  for (const o of used.objects) {
    const from = o.color.toLowerCase();
    const to = target(from);
    if (paletteHexes.has(from) || to === from) continue;
    const colorName = keeperOf.get(to)?.name || o.colorName;
    actions.push(createAction("object.set_color", { id: o.id, color: to, colorName }));
  }

  const blends = new Set<string>();
  for (const v of state.vectorObjects) {
    const blend = v.fillParams.tatamiBlendColor;
    if (typeof blend === "string") blends.add(blend.toLowerCase());
  }
  for (const blend of blends) {
    const to = target(blend);
    if (to === blend) continue;
    const name = keeperOf.get(to)?.name;
    actions.push(
      ...gradientBlendRecolorActions(
        state.vectorObjects,
        blend,
        name ? { hex: to, name } : { hex: to },
      ),
    );
  }

  const keeperIdOf = new Map<string, string>();
  for (const p of state.palette) {
    const keeper = keeperOf.get(target(p.hex));
    if (keeper && keeper.id !== p.id) keeperIdOf.set(p.id, keeper.id);
  }
  for (const v of state.vectorObjects) {
    const p = v.shape.parametric;
    if (p?.kind !== "line_art" || !p.layers?.some((l) => l.colorId && keeperIdOf.has(l.colorId)))
      continue;
    const layers: LineArtLayer[] = p.layers.map((l) =>
      l.colorId && keeperIdOf.has(l.colorId) ? { ...l, colorId: keeperIdOf.get(l.colorId) } : l,
    );
    actions.push(
      createAction("vector.update_shape", {
        id: v.id,
        shape: { ...v.shape, parametric: { ...p, layers } },
      }),
    );
  }

  for (const id of keeperIdOf.keys()) actions.push(createAction("palette.remove", { colorId: id }));

  if (actions.length === 0) return 0;
  ctx.store.pushUndo();
  for (const a of actions) ctx.store.dispatch(a);
  return actions.length;
}

export function mergeColorsAtDistance(
  ctx: RecolorContext,
  { threshold }: { threshold: number },
): { merged: number; actions: number } {
  const state = ctx.store.getSnapshot();
  const { hiddenIds } = resolveSceneVisibility(state);
  const plan = planColorReduction(collectUsedColors(state, hiddenIds), threshold);
  const merged = plan.groups.reduce((n, g) => n + g.sources.length - 1, 0);
  return { merged, actions: applyColorRemap(ctx, plan.remap) };
}

export interface OwnedThread {
  brand: string;
  chart: string;
  weight?: number;
  color: ThreadColor;
}

/** Sews each palette colour with an owned thread: catalog mappings and weights, hexes kept. */
export function mapPaletteToOwnedThreads(
  { store }: { store: DocumentStore },
  { ownedThreads, injective }: { ownedThreads: readonly OwnedThread[]; injective: boolean },
): EditResult & { updated: string[] } {
  const palette = store.getSnapshot().palette;
  const none = { ...emptyEditResult(), updated: [] };
  if (ownedThreads.length === 0 || palette.length === 0) return none;
  if (injective && palette.length > ownedThreads.length) return none;
  const picks = assignColors(
    palette.map((p) => p.hex),
    ownedThreads.map((t) => t.color.hex),
    { injective },
  );
  const actions: ActionRecord[] = [];
  const updated: string[] = [];
  palette.forEach((p, i) => {
    const pick = picks[i];
    if (pick === null) return;
    const t = ownedThreads[pick];
    const { code, name, hex } = t.color;
    actions.push(
      createAction("thread.set_catalog_mapping", {
        paletteColorId: p.id,
        mapping: { brand: t.brand, chart: t.chart, code, name, hex },
      }),
    );
    const weight = t.color.weight ?? t.weight;
    // Weight 40 is stored as none, so a 40 thread on an unweighted colour changes nothing.
    if (isValidThreadWeight(weight) && weight !== threadWeightOf(p)) {
      const stored = weight === DEFAULT_THREAD_WEIGHT ? null : weight;
      actions.push(createAction("palette.set_weight", { colorId: p.id, weight: stored }));
    }
    updated.push(p.id);
  });
  if (actions.length === 0) return none;
  store.pushUndo();
  for (const a of actions) store.dispatch(a);
  return { ...emptyEditResult(), updated };
}
