// Reference images that travel with a selection: a picture traced inside a group follows the
// group's drawn contents once every one of them is selected.
import type { DesignState } from "../../document";
import { buildParentMap, type ParentMap } from "../../scene/resolve";

/** Folder nesting beyond this is treated as absent, so cyclic or hostile trees stay bounded. */
export const FOLDER_DEPTH_LIMIT = 64;

/** The id or one of its ancestor folders (within the depth limit) is in the set. */
export function selectedOrUnderSelected(
  id: string,
  selection: ReadonlySet<string>,
  parents: ParentMap,
): boolean {
  let cur: string | null | undefined = id;
  for (let i = 0; cur != null && i <= FOLDER_DEPTH_LIMIT; i++) {
    if (selection.has(cur)) return true;
    cur = parents.get(cur);
  }
  return false;
}

/** The vector objects and blocks in a folder's subtree, at most 64 levels down. */
function drawnLeaves(state: DesignState, folderId: string, drawn: ReadonlySet<string>): string[] {
  const out: string[] = [];
  const seen = new Set<string>();
  const walk = (id: string, depth: number) => {
    if (depth > FOLDER_DEPTH_LIMIT || seen.has(id)) return;
    seen.add(id);
    for (const child of state.sceneTree.children[id] ?? []) {
      if (drawn.has(child)) out.push(child);
      else if (state.sceneTree.folders[child]) walk(child, depth + 1);
    }
  };
  walk(folderId, 1);
  return out;
}

export function followingRefImageIds(state: DesignState, selection: ReadonlySet<string>): string[] {
  if (selection.size === 0 || state.refImages.length === 0) return [];
  const parents = buildParentMap(state.sceneTree);
  const drawn = new Set<string>();
  for (const v of state.vectorObjects) drawn.add(v.id);
  for (const b of state.blocks) drawn.add(b.id);
  const verdict = new Map<string, boolean>();
  const out: string[] = [];
  for (const img of state.refImages) {
    if (selectedOrUnderSelected(img.id, selection, parents)) continue;
    let folder = parents.get(img.id) ?? null;
    for (let level = 0; folder !== null && level < FOLDER_DEPTH_LIMIT; level++) {
      if (!state.sceneTree.folders[folder]) break;
      let follows = verdict.get(folder);
      if (follows === undefined) {
        const leaves = drawnLeaves(state, folder, drawn);
        if (leaves.length > 0)
          follows = leaves.every((id) => selectedOrUnderSelected(id, selection, parents));
        if (follows !== undefined) verdict.set(folder, follows);
      }
      if (follows !== undefined) {
        if (follows) out.push(img.id);
        break;
      }
      folder = parents.get(folder) ?? null;
    }
  }
  return out;
}

/** The selection plus the pictures that follow it. */
export function selectionWithFollowers(
  state: DesignState,
  selection: ReadonlySet<string>,
): Set<string> {
  const out = new Set(selection);
  for (const id of followingRefImageIds(state, selection)) out.add(id);
  return out;
}
