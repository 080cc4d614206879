// Align and distribute the selected items by their world boxes; one plan per click.
import type { ActionRecord, DesignState } from "../document";
import { collectTransformTargets, planWorldChange } from "../editor/transforms";
import { targetWorldBox } from "../editor/selection/targets";
import { translationMatrix } from "../geometry/transforms";

export type AlignMode =
  "left" | "centerX" | "right" | "top" | "centerY" | "bottom" | "distributeX" | "distributeY";
export const ALIGN_MODES: readonly AlignMode[] = [
  "left",
  "centerX",
  "right",
  "top",
  "centerY",
  "bottom",
  "distributeX",
  "distributeY",
];

/** Items an align mode needs: two, or three to distribute. */
export const alignMinimum = (m: AlignMode) => (m.startsWith("distribute") ? 3 : 2);

export function alignActions(
  state: DesignState,
  ids: readonly string[],
  mode: AlignMode,
): ActionRecord[] {
  const { targets } = collectTransformTargets(state, new Set(ids));
  const items = targets
    .filter((t) => !t.follows)
    .flatMap((t) => {
      const b = targetWorldBox(t);
      return b ? [{ t, b }] : [];
    });
  if (items.length < alignMinimum(mode)) return [];
  const minX = Math.min(...items.map((i) => i.b[0]));
  const maxX = Math.max(...items.map((i) => i.b[2]));
  const minY = Math.min(...items.map((i) => i.b[1]));
  const maxY = Math.max(...items.map((i) => i.b[3]));
  const moves = new Map<(typeof items)[number], [number, number]>();
  const distribute = (axis: 0 | 1) => {
    const lo = axis === 0 ? 0 : 1;
    const hi = axis === 0 ? 2 : 3;
    const sorted = [...items].sort((a, b) => (a.b[lo] + a.b[hi]) / 2 - (b.b[lo] + b.b[hi]) / 2);
    const total = sorted.reduce((s, i) => s + (i.b[hi] - i.b[lo]), 0);
    const span = (axis === 0 ? maxX - minX : maxY - minY) - total;
    const gap = span / (sorted.length - 1);
    let at = axis === 0 ? minX : minY;
    for (const i of sorted) {
      const d = at - i.b[lo];
      moves.set(i, axis === 0 ? [d, 0] : [0, d]);
      at += i.b[hi] - i.b[lo] + gap;
    }
  };
  for (const i of items) {
    const [x0, y0, x1, y1] = i.b;
    const dx =
      mode === "left"
        ? minX - x0
        : mode === "right"
          ? maxX - x1
          : mode === "centerX"
            ? (minX + maxX) / 2 - (x0 + x1) / 2
            : 0;
    const dy =
      mode === "bottom"
        ? minY - y0
        : mode === "top"
          ? maxY - y1
          : mode === "centerY"
            ? (minY + maxY) / 2 - (y0 + y1) / 2
            : 0;
    moves.set(i, [dx, dy]);
  }
  if (mode === "distributeX") distribute(0);
  if (mode === "distributeY") distribute(1);
  const out: ActionRecord[] = [];
  for (const [i, [dx, dy]] of moves) {
    if (Math.abs(dx) <= 1e-9 && Math.abs(dy) <= 1e-9) continue;
    out.push(...planWorldChange(state, [i.t], translationMatrix(dx, dy), { bake: false }).actions);
  }
  return out;
}
