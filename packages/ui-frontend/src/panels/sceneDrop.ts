// Drops in the scene panel: where a dragged item or folder lands in the scene tree.
import { createAction, type ActionRecord, type SceneTree } from "../document";

export interface DropSlot {
  /** A folder id, "" for the top level (scene panel), or a layers drop key (layers panel). */
  dropParentKey: string;
  dropBeforeId: string | null;
}

export type SceneDropPlan = "no-op" | "invalid" | { newParentId: string | null; newIndex: number };

const MAX_WALK = 1000;

function parentOf(tree: SceneTree): Map<string, string> {
  const out = new Map<string, string>();
  for (const [key, kids] of Object.entries(tree.children)) for (const id of kids) out.set(id, key);
  return out;
}

export function planSceneDrop(tree: SceneTree, draggedId: string, slot: DropSlot): SceneDropPlan {
  if (slot.dropBeforeId === draggedId) return "no-op";
  const target = slot.dropParentKey;
  if (target !== "" && !Object.prototype.hasOwnProperty.call(tree.folders, target)) return "invalid";
  // A folder cannot go into itself or anything below it.
  const parents = parentOf(tree);
  let cur: string | undefined = target;
  for (let i = 0; cur && i < MAX_WALK; i++) {
    if (cur === draggedId) return "invalid";
    cur = parents.get(cur);
  }
  const present = tree.children[target] ?? [];
  const list = present.filter((id) => id !== draggedId);
  const at = slot.dropBeforeId === null ? -1 : list.indexOf(slot.dropBeforeId);
  const newIndex = at < 0 ? list.length : at;
  const currentParent = parents.get(draggedId) ?? "";
  if (currentParent === target && present.indexOf(draggedId) === newIndex) return "no-op";
  return { newParentId: target === "" ? null : target, newIndex };
}

export type DropResult = "ok" | "no-op" | "invalid" | "read-only";

export interface DropContext {
  tree: () => SceneTree;
  pushUndo: () => void;
  dispatch: (a: ActionRecord) => void;
  isReadOnly?: boolean;
  onReadOnlyAttempt?: () => void;
}

export function sceneDrop(ctx: DropContext, draggedId: string, slot: DropSlot): DropResult {
  const plan = planSceneDrop(ctx.tree(), draggedId, slot);
  if (plan === "no-op" || plan === "invalid") return plan;
  if (ctx.isReadOnly) {
    ctx.onReadOnlyAttempt?.();
    return "read-only";
  }
  ctx.pushUndo();
  ctx.dispatch(createAction("scene.reparent", { ids: [draggedId], newParentId: plan.newParentId, newIndex: plan.newIndex }) as ActionRecord);
  return "ok";
}
