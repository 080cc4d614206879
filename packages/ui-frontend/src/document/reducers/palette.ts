// The palette, thread mappings and object colours.
import { canonicalHex, type DesignState, type PaletteEntry } from "../model";
import {
  clampIndex,
  patchAnyObject,
  replaceAt,
  sectionGuard,
  unchanged,
  unhandled,
  type ActionOf,
  type P,
  type ReduceResult,
} from "./common";

export const PALETTE_ACTIONS = [
  "palette.add",
  "palette.remove",
  "palette.rename",
  "palette.update_color",
  "palette.set_current_color",
  "palette.reorder",
  "palette.set_weight",
  "thread.set_catalog_mapping",
  "object.set_color",
] as const;
export type PaletteAction = ActionOf<(typeof PALETTE_ACTIONS)[number]>;
export const isPaletteAction = sectionGuard(PALETTE_ACTIONS);

export function reducePalette(state: DesignState, action: PaletteAction): ReduceResult {
  switch (action.type) {
    case "palette.add": {
      const c = action.payload.color;
      if (state.palette.some((e) => e.id === c.id)) return unchanged(state);
      const entry: PaletteEntry = { id: c.id, hex: canonicalHex(c.hex), name: c.name };
      if (c.weight !== undefined) entry.weight = c.weight;
      return { state: { ...state, palette: [...state.palette, entry] }, touchedIds: [] };
    }
    case "palette.remove":
      return paletteRemove(state, action.payload);
    case "palette.rename": {
      const name = action.payload.name;
      return paletteEntryUpdate(state, action.payload.colorId, (e) =>
        e.name === name ? null : { ...e, name },
      );
    }
    case "palette.update_color":
      return paletteUpdateColor(state, action.payload);
    case "palette.set_current_color":
      return paletteSetCurrentColor(state, action.payload);
    case "palette.reorder":
      return paletteReorder(state, action.payload);
    case "palette.set_weight": {
      const w = action.payload.weight;
      return paletteEntryUpdate(state, action.payload.colorId, (e) => {
        if (w === null) {
          if (e.weight === undefined) return null;
          const next = { ...e };
          delete next.weight;
          return next;
        }
        return e.weight === w ? null : { ...e, weight: w };
      });
    }
    case "thread.set_catalog_mapping":
      return setCatalogMapping(state, action.payload);
    case "object.set_color": {
      const color = canonicalHex(action.payload.color);
      const name = action.payload.colorName;
      const recolor = <T extends { color: string; color_name: string }>(o: T): T | null =>
        o.color === color && o.color_name === name ? null : { ...o, color, color_name: name };
      return patchAnyObject(state, action.payload.id, { block: recolor, vector: recolor });
    }
    default:
      return unhandled(action);
  }
}

function paletteRemove(state: DesignState, p: P<"palette.remove">): ReduceResult {
  const i = state.palette.findIndex((e) => e.id === p.colorId);
  if (i < 0) return unchanged(state);
  const palette = state.palette.filter((_, j) => j !== i);
  const next: DesignState = { ...state, palette };
  if (state.activePaletteColorId === p.colorId) {
    const first = palette[0];
    next.activePaletteColorId = first ? first.id : null;
    if (first) {
      next.currentColor = first.hex;
      next.currentColorName = first.name;
    }
  }
  return { state: next, touchedIds: [] };
}

function paletteUpdateColor(state: DesignState, p: P<"palette.update_color">): ReduceResult {
  const i = state.palette.findIndex((e) => e.id === p.colorId);
  if (i < 0) return unchanged(state);
  const newHex = canonicalHex(p.newHex);
  const oldHex = canonicalHex(p.oldHex);
  const touched: string[] = [];
  const recolor = <T extends { id: string; color: string }>(o: T): T => {
    if (canonicalHex(o.color) !== oldHex || o.color === newHex) return o;
    touched.push(o.id);
    return { ...o, color: newHex };
  };
  const blocks = state.blocks.map(recolor);
  const vectorObjects = state.vectorObjects.map(recolor);
  const next: DesignState = { ...state };
  if (state.palette[i].hex !== newHex)
    next.palette = replaceAt(state.palette, i, { ...state.palette[i], hex: newHex });
  if (touched.length > 0) {
    next.blocks = blocks.some((b, j) => b !== state.blocks[j]) ? blocks : state.blocks;
    next.vectorObjects = vectorObjects.some((v, j) => v !== state.vectorObjects[j])
      ? vectorObjects
      : state.vectorObjects;
  }
  // New objects take the current colour; keep it in step with the edited active thread.
  if (
    state.activePaletteColorId === p.colorId &&
    canonicalHex(state.currentColor) === oldHex &&
    state.currentColor !== newHex
  ) {
    next.currentColor = newHex;
  }
  if (
    next.palette === state.palette &&
    touched.length === 0 &&
    next.currentColor === state.currentColor
  )
    return unchanged(state);
  return { state: next, touchedIds: touched };
}

function paletteSetCurrentColor(
  state: DesignState,
  p: P<"palette.set_current_color">,
): ReduceResult {
  const hex = canonicalHex(p.hex);
  let palette = state.palette;
  let active = state.activePaletteColorId;
  if (p.newId !== undefined && !state.palette.some((e) => e.id === p.newId)) {
    palette = [...state.palette, { id: p.newId, hex, name: p.name }];
    active = p.newId;
  } else {
    const match = state.palette.find((e) => canonicalHex(e.hex) === hex);
    if (match) active = match.id;
  }
  if (
    palette === state.palette &&
    active === state.activePaletteColorId &&
    hex === state.currentColor &&
    p.name === state.currentColorName
  ) {
    return unchanged(state);
  }
  return {
    state: {
      ...state,
      palette,
      activePaletteColorId: active,
      currentColor: hex,
      currentColorName: p.name,
    },
    touchedIds: [],
  };
}

function paletteReorder(state: DesignState, p: P<"palette.reorder">): ReduceResult {
  const n = state.palette.length;
  if (n < 2 || !Number.isInteger(p.fromIndex) || p.fromIndex < 0 || p.fromIndex >= n)
    return unchanged(state);
  const to = clampIndex(p.toIndex, 0, n - 1);
  if (to === p.fromIndex) return unchanged(state);
  const palette = state.palette.slice();
  const [entry] = palette.splice(p.fromIndex, 1);
  palette.splice(to, 0, entry);
  return { state: { ...state, palette }, touchedIds: [] };
}

function paletteEntryUpdate(
  state: DesignState,
  id: string,
  fn: (e: PaletteEntry) => PaletteEntry | null,
): ReduceResult {
  const i = state.palette.findIndex((e) => e.id === id);
  if (i < 0) return unchanged(state);
  const next = fn(state.palette[i]);
  if (!next) return unchanged(state);
  return { state: { ...state, palette: replaceAt(state.palette, i, next) }, touchedIds: [] };
}

function setCatalogMapping(state: DesignState, p: P<"thread.set_catalog_mapping">): ReduceResult {
  const old = state.catalogMappings.get(p.paletteColorId);
  const catalogMappings = new Map(state.catalogMappings);
  if (p.mapping === null) {
    if (!state.catalogMappings.has(p.paletteColorId)) return unchanged(state);
    catalogMappings.delete(p.paletteColorId);
  } else {
    const m = p.mapping;
    if (
      old &&
      old.brand === m.brand &&
      old.chart === m.chart &&
      old.code === m.code &&
      old.name === m.name &&
      sameHexText(old.hex, m.hex)
    ) {
      return unchanged(state);
    }
    catalogMappings.set(p.paletteColorId, {
      brand: m.brand,
      chart: m.chart,
      code: m.code,
      name: m.name,
      hex: canonicalHex(m.hex),
    });
  }
  return { state: { ...state, catalogMappings }, touchedIds: [] };
}

function sameHexText(a: string, b: string): boolean {
  return canonicalHex(a) === canonicalHex(b);
}

// ---------------------------------------------------------------- connections
