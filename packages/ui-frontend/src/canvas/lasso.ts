// The lasso: a freehand trail whose enclosed items are picked by the centres of their boxes.
import type { DesignState } from "../document";
import { guideBounds, worldBoxes, type Box } from "../editor/selection";
import { resolveSceneVisibility } from "../scene/resolve";

type Pt = { x: number; y: number };

/** Trail points lie at least this far apart (mm). */
export const LASSO_STEP_MM = 0.5;

/** The trail with `p` appended when it lies far enough from the last point. */
export function extendTrail(trail: Pt[], p: Pt): Pt[] {
  if (!Number.isFinite(p.x) || !Number.isFinite(p.y)) return trail;
  const last = trail[trail.length - 1];
  if (last && Math.hypot(p.x - last.x, p.y - last.y) < LASSO_STEP_MM) return trail;
  trail.push({ x: p.x, y: p.y });
  return trail;
}

function inside(trail: readonly Pt[], x: number, y: number): boolean {
  let odd = false;
  for (let i = 0, j = trail.length - 1; i < trail.length; j = i++) {
    const a = trail[i],
      b = trail[j];
    if (a.y > y !== b.y > y && x < ((b.x - a.x) * (y - a.y)) / (b.y - a.y) + a.x) odd = !odd;
  }
  return odd;
}

/** Visible, unlocked items whose box centre lies inside the closed trail; none for fewer than 3 points. */
export function itemsInLasso(state: DesignState, trail: readonly Pt[]): string[] {
  if (trail.length < 3) return [];
  const scene = resolveSceneVisibility(state);
  const boxes = worldBoxes(state);
  const out: string[] = [];
  const consider = (id: string, box: Box | undefined) => {
    if (!box || scene.hiddenIds.has(id) || scene.lockedIds.has(id)) return;
    if (inside(trail, (box[0] + box[2]) / 2, (box[1] + box[3]) / 2)) out.push(id);
  };
  for (const v of state.vectorObjects) consider(v.id, boxes.get(v.id));
  for (const b of state.blocks) consider(b.id, boxes.get(b.id));
  for (const r of state.refImages) consider(r.id, boxes.get(r.id));
  for (const g of state.guides) if (g.visible && !g.locked) consider(g.id, guideBounds(g));
  return out;
}

/** The selection after a lasso: replace, add to or take from the current one. */
export function combineSelection(current: readonly string[], picked: readonly string[], mode: "replace" | "add" | "remove"): string[] {
  if (mode === "replace") return [...picked];
  if (mode === "add") return [...new Set([...current, ...picked])];
  const drop = new Set(picked);
  return current.filter((id) => !drop.has(id));
}
