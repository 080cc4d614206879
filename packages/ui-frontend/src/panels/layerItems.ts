// The layers panel's display list: item rows in display order with group headers around each
// consecutive run of a folder's members, and the group-block drop (item rows drop through the
// organize module's drop plan).
import { createAction, type ActionRecord, type DesignState, type SceneTree } from "../document";
import type { DropResult, DropSlot } from "./sceneDrop";

export type DisplayItem =
  | { kind: "row"; id: string; depth: number; groupId: string | null }
  | {
      kind: "group";
      groupId: string;
      blockKey: string;
      depth: number;
      memberIds: string[];
      part: number;
      parts: number;
      collapsed: boolean;
    };

export const GROUP_BLOCK_PREFIX = "group-block:";

function folderChain(tree: SceneTree, parents: Map<string, string>, id: string): string[] {
  const chain: string[] = [];
  const seen = new Set<string>();
  let cur = parents.get(id);
  while (cur && Object.prototype.hasOwnProperty.call(tree.folders, cur) && !seen.has(cur)) {
    seen.add(cur);
    chain.unshift(cur);
    cur = parents.get(cur);
  }
  return chain;
}

export function buildDisplayItems(tree: SceneTree, displayIds: readonly string[]): DisplayItem[] {
  const parents = new Map<string, string>();
  for (const [key, kids] of Object.entries(tree.children)) for (const id of kids) parents.set(id, key);
  const out: DisplayItem[] = [];
  const open: Extract<DisplayItem, { kind: "group" }>[] = [];
  const headerCount = new Map<string, number>();
  const all: Extract<DisplayItem, { kind: "group" }>[] = [];
  const chains = new Map<string, string[]>();
  for (const id of displayIds) {
    const chain = folderChain(tree, parents, id);
    chains.set(id, chain);
    let common = 0;
    while (common < open.length && common < chain.length && open[common].groupId === chain[common]) common++;
    open.length = common;
    for (let d = common; d < chain.length; d++) {
      const f = chain[d];
      const n = headerCount.get(f) ?? 0;
      headerCount.set(f, n + 1);
      const h = { kind: "group" as const, groupId: f, blockKey: `${f}#${n}`, depth: d, memberIds: [], part: n + 1, parts: 0, collapsed: !!tree.folders[f].collapsed };
      open.push(h);
      all.push(h);
      out.push(h);
    }
    for (const h of open) h.memberIds.push(id);
    out.push({ kind: "row", id, depth: chain.length, groupId: chain.at(-1) ?? null });
  }
  for (const h of all) h.parts = headerCount.get(h.groupId) ?? 1;
  // Collapse: a collapsed folder keeps its headers and hides what is inside them.
  return out.filter((item) => {
    if (item.kind === "group") {
      const chain = folderChain(tree, parents, item.groupId);
      return !chain.some((f) => tree.folders[f].collapsed);
    }
    return !(chains.get(item.id) ?? []).some((f) => tree.folders[f].collapsed);
  });
}

export interface LayerDropContext {
  state: () => DesignState;
  pushUndo: () => void;
  dispatch: (a: ActionRecord) => void;
  isReadOnly?: boolean;
  onReadOnlyAttempt?: () => void;
  items: () => readonly DisplayItem[];
}

/** A group block moves in sewing order only, as one undo step. */
export function dropGroupBlock(ctx: LayerDropContext, blockKey: string, slot: DropSlot): DropResult {
  const header = ctx.items().find((i): i is Extract<DisplayItem, { kind: "group" }> => i.kind === "group" && i.blockKey === blockKey);
  if (!header) return "no-op";
  if (slot.dropBeforeId !== null && header.memberIds.includes(slot.dropBeforeId)) return "no-op";
  const order = ctx.state().stitchOrder;
  const ids = [...header.memberIds].sort((a, b) => order.indexOf(a) - order.indexOf(b));
  if (ctx.isReadOnly) {
    ctx.onReadOnlyAttempt?.();
    return "read-only";
  }
  ctx.pushUndo();
  ctx.dispatch(createAction("stitch.reorder_many", { ids, beforeId: slot.dropBeforeId }) as ActionRecord);
  return "ok";
}
