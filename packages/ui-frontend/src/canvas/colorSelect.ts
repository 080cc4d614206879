// The colour-select tool: a click picks every object that sews the clicked object's first colour.
import type { DesignState } from "../document";
import { resolveSceneVisibility } from "../scene/resolve";
import { splitObjectByColor } from "../scene/colorParts";

const key = (c: string) => c.trim().toLowerCase();

/** The first colour an item sews: its first colour part, else its own colour; null for other ids. */
export function firstSewnColor(state: DesignState, id: string): string | null {
  const v = state.vectorObjects.find((o) => o.id === id);
  if (v) return splitObjectByColor(v, state.palette)?.[0]?.color ?? v.color;
  return state.blocks.find((b) => b.id === id)?.color ?? null;
}

/**
 * The selection after a colour-select click on `hitId`: every unlocked visible vector object and
 * block sewing that colour first, replacing the selection, added to it ("add") or taken out of it
 * ("remove"). Null when the id sews nothing.
 */
export function colorSelection(state: DesignState, hitId: string, current: readonly string[], mode: "replace" | "add" | "remove"): string[] | null {
  const wanted = firstSewnColor(state, hitId);
  if (wanted === null) return null;
  const { hiddenIds, lockedIds } = resolveSceneVisibility(state);
  const usable = (o: { id: string; visible: boolean; locked: boolean }) => o.visible && !o.locked && !hiddenIds.has(o.id) && !lockedIds.has(o.id);
  const items = new Map<string, { id: string; visible: boolean; locked: boolean }>();
  for (const o of [...state.vectorObjects, ...state.blocks]) items.set(o.id, o);
  const matching = state.stitchOrder.filter((id) => {
    const o = items.get(id);
    if (!o || !usable(o)) return false;
    const c = firstSewnColor(state, id);
    return c !== null && key(c) === key(wanted);
  });
  if (mode === "replace") return matching;
  if (mode === "add") return [...current, ...matching.filter((id) => !current.includes(id))];
  const drop = new Set(matching);
  return current.filter((id) => !drop.has(id));
}
