// Palette editing commands shared by every caller (palette strip, inspector, palettes dialog,
// agent). Each one is a single undo step and refuses read-only designs.
import { type ActionRecord, createAction } from "../document/actions";
import { newUuid, type ThreadMapping } from "../document/model";
import type { DocumentStore } from "../document/store";
import { isLineArt } from "../lineArt/layers";
import { mapPaletteToOwnedThreads as mapToOwned, type OwnedThread } from "./matching/apply";
import { DEFAULT_THREAD_WEIGHT, isValidThreadWeight, threadWeightOf } from "./threads/weights";
import { isTatamiGradient } from "./gradientPair";

export interface PaletteEditContext {
  store: DocumentStore;
  isReadOnly: () => boolean;
  onReadOnlyAttempt: () => void;
  /** The selected object ids (used when picking a colour recolours the selection). */
  getSelection?: () => readonly string[];
}

export interface NewPaletteColor {
  hex?: string;
  name?: string;
  weight?: number | null;
  thread?: ThreadMapping | null;
}

export interface PaletteColorChange {
  hex: string;
  name: string;
  weight?: number | null;
  /** Undefined keeps the mapping, null clears it. */
  thread?: ThreadMapping | null;
}

const lower = (hex: string) => hex.toLowerCase();

function blocked(ctx: PaletteEditContext): boolean {
  if (!ctx.isReadOnly()) return false;
  ctx.onReadOnlyAttempt();
  return true;
}

function commit(ctx: PaletteEditContext, actions: readonly ActionRecord[]): void {
  if (actions.length === 0) return;
  ctx.store.pushUndo();
  for (const a of actions) ctx.store.dispatch(a);
}

function sameMapping(a: ThreadMapping | null | undefined, b: ThreadMapping | null | undefined) {
  if (!a || !b) return !a && !b;
  return (
    a.brand === b.brand &&
    a.chart === b.chart &&
    a.code === b.code &&
    a.name === b.name &&
    lower(a.hex) === lower(b.hex)
  );
}

/** Makes a colour current and recolours the selection with it. */
export function setCurrentPaletteColor(ctx: PaletteEditContext, id: string): boolean {
  if (blocked(ctx)) return false;
  const state = ctx.store.getSnapshot();
  const color = state.palette.find((p) => p.id === id);
  if (!color) return false;
  const selected = new Set(ctx.getSelection?.() ?? []);
  const alreadyActive =
    state.activePaletteColorId === id && lower(state.currentColor) === lower(color.hex);
  if (alreadyActive && selected.size === 0) return false;
  const hex = lower(color.hex);
  const targets = [
    ...state.blocks.filter((b) => selected.has(b.id) && lower(b.color) !== hex),
    ...state.vectorObjects.filter(
      (o) => selected.has(o.id) && lower(o.color) !== hex && !isTatamiGradient(o),
    ),
  ];
  const actions: ActionRecord[] = [];
  if (!alreadyActive)
    actions.push(createAction("palette.set_current_color", { hex: color.hex, name: color.name }));
  for (const t of targets)
    actions.push(
      createAction("object.set_color", { id: t.id, color: color.hex, colorName: color.name }),
    );
  if (targets.length > 0) ctx.store.pushUndo();
  for (const a of actions) ctx.store.dispatch(a);
  return true;
}

/** Appends a colour and makes it current; the new id, or null when refused. */
export function addPaletteColor(
  ctx: PaletteEditContext,
  color: NewPaletteColor = {},
): string | null {
  if (blocked(ctx)) return null;
  const state = ctx.store.getSnapshot();
  const id = newUuid();
  const hex = lower(color.hex ?? "#888888");
  const name = color.name?.trim() || `Color ${state.palette.length + 1}`;
  const entry: { id: string; hex: string; name: string; weight?: number } = { id, hex, name };
  if (isValidThreadWeight(color.weight) && color.weight !== DEFAULT_THREAD_WEIGHT)
    entry.weight = color.weight;
  const actions: ActionRecord[] = [
    createAction("palette.add", { color: entry }),
    createAction("palette.set_current_color", { hex, name }),
  ];
  if (color.thread)
    actions.push(
      createAction("thread.set_catalog_mapping", { paletteColorId: id, mapping: color.thread }),
    );
  commit(ctx, actions);
  return id;
}

/** Changes a colour's hex, name, weight and thread; true when the hex changed. */
export function updatePaletteColor(
  ctx: PaletteEditContext,
  id: string,
  change: PaletteColorChange,
): boolean {
  if (blocked(ctx)) return false;
  const state = ctx.store.getSnapshot();
  const color = state.palette.find((p) => p.id === id);
  if (!color) return false;
  const oldHex = lower(color.hex);
  const newHex = lower(change.hex);
  const hexChanged = newHex !== oldHex;
  const name = change.name.trim();
  const nameChanged = name !== "" && name !== color.name;
  const weightChanged =
    isValidThreadWeight(change.weight) && change.weight !== threadWeightOf(color);
  const current = state.catalogMappings.get(id) ?? null;
  const threadChanged = change.thread !== undefined && !sameMapping(change.thread, current);
  if (!hexChanged && !nameChanged && !weightChanged && !threadChanged) return false;

  const actions: ActionRecord[] = [];
  if (hexChanged) {
    actions.push(createAction("palette.update_color", { colorId: id, newHex, oldHex: color.hex }));
    for (const o of state.vectorObjects) {
      const blend = o.fillParams.tatamiBlendColor;
      if (typeof blend === "string" && lower(blend) === oldHex)
        actions.push(
          createAction("vector.update_fill_params", {
            id: o.id,
            params: { tatamiBlendColor: newHex },
          }),
        );
    }
  }
  if (nameChanged) actions.push(createAction("palette.rename", { colorId: id, name }));
  if (weightChanged) {
    const w = change.weight as number;
    actions.push(
      createAction("palette.set_weight", {
        colorId: id,
        weight: w === DEFAULT_THREAD_WEIGHT ? null : w,
      }),
    );
  }
  if (threadChanged)
    actions.push(
      createAction("thread.set_catalog_mapping", {
        paletteColorId: id,
        mapping: change.thread ?? null,
      }),
    );
  const finalName = nameChanged ? name : color.name;
  const tracksCurrent = state.activePaletteColorId === id || lower(state.currentColor) === oldHex;
  if (
    tracksCurrent &&
    !(lower(state.currentColor) === newHex && state.currentColorName === finalName)
  )
    actions.push(createAction("palette.set_current_color", { hex: newHex, name: finalName }));
  commit(ctx, actions);
  return hexChanged;
}

/** Removes a colour; its users move to a same-hex twin or the fallback colour. */
export function removePaletteColor(ctx: PaletteEditContext, id: string): void {
  if (blocked(ctx)) return;
  const state = ctx.store.getSnapshot();
  const color = state.palette.find((p) => p.id === id);
  if (!color || state.palette.length <= 1) return;
  const rest = state.palette.filter((p) => p.id !== id);
  const fallback = rest.find((p) => p.id === state.activePaletteColorId) ?? rest[0]!;
  const hex = lower(color.hex);
  const twin = rest.find((p) => lower(p.hex) === hex);
  const actions: ActionRecord[] = [];
  if (!twin) {
    for (const o of [...state.vectorObjects, ...state.blocks])
      if (lower(o.color) === hex)
        actions.push(
          createAction("object.set_color", {
            id: o.id,
            color: fallback.hex,
            colorName: fallback.name,
          }),
        );
    for (const o of state.vectorObjects) {
      const blend = o.fillParams.tatamiBlendColor;
      if (typeof blend === "string" && lower(blend) === hex)
        actions.push(
          createAction("vector.update_fill_params", {
            id: o.id,
            params: { tatamiBlendColor: fallback.hex, tatamiBlendColorName: fallback.name },
          }),
        );
    }
  }
  const heir = twin ?? fallback;
  for (const o of state.vectorObjects) {
    const p = o.shape.parametric;
    if (!isLineArt(p) || !p.layers?.some((l) => l.colorId === id)) continue;
    const layers = p.layers.map((l) => (l.colorId === id ? { ...l, colorId: heir.id } : l));
    actions.push(
      createAction("vector.update_shape", {
        id: o.id,
        shape: { ...o.shape, parametric: { ...p, layers } },
      }),
    );
  }
  actions.push(createAction("palette.remove", { colorId: id }));
  commit(ctx, actions);
}

export function renamePaletteColor(ctx: PaletteEditContext, id: string, name: string): void {
  if (blocked(ctx)) return;
  const color = ctx.store.getSnapshot().palette.find((p) => p.id === id);
  const trimmed = name.trim();
  if (!color || trimmed === "" || trimmed === color.name) return;
  commit(ctx, [createAction("palette.rename", { colorId: id, name: trimmed })]);
}

export function reorderPalette(ctx: PaletteEditContext, fromIndex: number, toIndex: number): void {
  if (blocked(ctx) || fromIndex === toIndex) return;
  commit(ctx, [createAction("palette.reorder", { fromIndex, toIndex })]);
}

export function setPaletteColorWeight(
  ctx: PaletteEditContext,
  id: string,
  weight: number | null,
): void {
  if (blocked(ctx)) return;
  if (weight !== null && !isValidThreadWeight(weight)) return;
  const color = ctx.store.getSnapshot().palette.find((p) => p.id === id);
  if (!color) return;
  if (weight === null ? color.weight === undefined : weight === threadWeightOf(color)) return;
  commit(ctx, [createAction("palette.set_weight", { colorId: id, weight })]);
}

/** Links every palette colour to its nearest owned thread (read-only guarded). */
export function mapPaletteToOwnedThreads(
  ctx: PaletteEditContext,
  options: { ownedThreads: readonly OwnedThread[]; injective: boolean },
): string[] {
  if (blocked(ctx)) return [];
  return mapToOwned(ctx, options).updated;
}
