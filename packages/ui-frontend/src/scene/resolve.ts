import type { DesignState, SceneTree, Transform2D } from "../document/model";
import {
  IDENTITY_TRANSFORM,
  invertTransform,
  isIdentityTransform,
  multiplyTransforms,
} from "../geometry/transforms";

/** Item id (object, block, picture, guide or folder) → parent folder id, null at the root. */
export type ParentMap = Map<string, string | null>;

export interface EffectiveStyle {
  color: string;
  color_name: string;
  fillOpacity: number;
  colorMaskedByAncestor: boolean;
  maskedBy: { color: string | null; fillOpacity: string | null };
}

export interface SceneResolution {
  hiddenIds: Set<string>;
  lockedIds: Set<string>;
  overridesByObject: Map<string, EffectiveStyle>;
  parentMap: ParentMap;
}

interface StyleBase {
  color: string;
  color_name: string;
  fillOpacity?: number;
}

const hasOwn = (o: object, k: string) => Object.prototype.hasOwnProperty.call(o, k);

const parentMapCache = new WeakMap<SceneTree, ParentMap>();

export function buildParentMap(tree: SceneTree): ParentMap {
  const cached = parentMapCache.get(tree);
  if (cached) return cached;
  const map: ParentMap = new Map();
  for (const key of Object.keys(tree.children)) {
    const parent = key === "" ? null : key;
    for (const id of tree.children[key]) if (!map.has(id)) map.set(id, parent);
  }
  parentMapCache.set(tree, map);
  return map;
}

/** The item's ancestor folders from the nearest outwards, stopping at a missing folder or a cycle. */
function* ancestors(tree: SceneTree, id: string, parents: ParentMap) {
  const seen = new Set<string>();
  let cur = parents.get(id) ?? null;
  while (cur !== null && !seen.has(cur) && hasOwn(tree.folders, cur)) {
    seen.add(cur);
    yield tree.folders[cur];
    cur = parents.get(cur) ?? null;
  }
}

export function resolveBulkOverrides(
  tree: SceneTree,
  id: string,
  base: StyleBase,
  parentMap?: ParentMap,
): EffectiveStyle {
  const parents = parentMap ?? buildParentMap(tree);
  let colorFolder: { id: string; color: string; name?: string } | null = null;
  let opacityFolder: { id: string; value: number } | null = null;
  for (const f of ancestors(tree, id, parents)) {
    const o = f.bulkOverrides;
    if (!o) continue;
    if (!colorFolder && o.color !== undefined)
      colorFolder = { id: f.id, color: o.color, name: o.color_name };
    if (!opacityFolder && o.fillOpacity !== undefined)
      opacityFolder = { id: f.id, value: o.fillOpacity };
    if (colorFolder && opacityFolder) break;
  }
  return styleOf(base, colorFolder, opacityFolder);
}

function styleOf(
  base: StyleBase,
  colorFolder: { id: string; color: string; name?: string } | null,
  opacityFolder: { id: string; value: number } | null,
): EffectiveStyle {
  return {
    color: colorFolder ? colorFolder.color : base.color,
    color_name: colorFolder?.name ?? base.color_name,
    fillOpacity: opacityFolder ? opacityFolder.value : (base.fillOpacity ?? 1),
    colorMaskedByAncestor: colorFolder !== null,
    maskedBy: { color: colorFolder?.id ?? null, fillOpacity: opacityFolder?.id ?? null },
  };
}

interface FolderState {
  hidden: boolean;
  locked: boolean;
  color: { id: string; color: string; name?: string } | null;
  opacity: { id: string; value: number } | null;
}

const resolutionCache = new WeakMap<DesignState, SceneResolution>();

/**
 * Hidden, locked and effective style of every item. Each folder is resolved
 * once (from its parent's resolution), so the cost is linear in items plus folders.
 */
export function resolveSceneVisibility(state: DesignState): SceneResolution {
  const cached = resolutionCache.get(state);
  if (cached) return cached;
  const tree = state.sceneTree;
  const parentMap = buildParentMap(tree);
  const folderStates = new Map<string, FolderState | null>();
  const ROOT: FolderState = { hidden: false, locked: false, color: null, opacity: null };

  const resolveFolder = (id: string | null): FolderState => {
    if (id === null || !hasOwn(tree.folders, id)) return ROOT;
    const known = folderStates.get(id);
    if (known) return known;
    if (known === null) return ROOT; // a cycle in the parent links: stop here
    folderStates.set(id, null);
    const f = tree.folders[id];
    const up = resolveFolder(parentMap.get(id) ?? null);
    const o = f.bulkOverrides;
    const s: FolderState = {
      hidden: up.hidden || !f.visible,
      locked: up.locked || f.locked,
      color: o?.color !== undefined ? { id, color: o.color, name: o.color_name } : up.color,
      opacity: o?.fillOpacity !== undefined ? { id, value: o.fillOpacity } : up.opacity,
    };
    folderStates.set(id, s);
    return s;
  };

  const hiddenIds = new Set<string>();
  const lockedIds = new Set<string>();
  const overridesByObject = new Map<string, EffectiveStyle>();
  const visit = (id: string, visible: boolean, locked: boolean, base: StyleBase) => {
    const up = resolveFolder(parentMap.get(id) ?? null);
    if (!visible || up.hidden) hiddenIds.add(id);
    if (locked || up.locked) lockedIds.add(id);
    overridesByObject.set(id, styleOf(base, up.color, up.opacity));
  };
  for (const v of state.vectorObjects) visit(v.id, v.visible, v.locked, v);
  for (const b of state.blocks) visit(b.id, b.visible, b.locked, b);
  const plain = { color: "#000000", color_name: "" };
  for (const r of state.refImages) visit(r.id, r.visible, r.locked, plain);
  for (const g of state.guides) visit(g.id, g.visible, g.locked, plain);
  const out = { hiddenIds, lockedIds, overridesByObject, parentMap };
  resolutionCache.set(state, out);
  return out;
}

/** G₁·…·Gₖ·transform over the item's ancestor folders (outermost first). */
export function applyGroupTransforms(
  tree: SceneTree,
  id: string,
  transform: ArrayLike<number>,
  parentMap?: ParentMap,
): Transform2D {
  let out: Transform2D = Array.from(transform);
  for (const f of ancestors(tree, id, parentMap ?? buildParentMap(tree))) {
    if (f.groupTransform) out = multiplyTransforms(f.groupTransform, out);
  }
  return out;
}

export function folderWorldTransform(
  tree: SceneTree,
  id: string,
  parentMap?: ParentMap,
): Transform2D {
  return applyGroupTransforms(tree, id, IDENTITY_TRANSFORM, parentMap);
}

/** A⁻¹·W·A; W itself when A is exactly the identity. */
export function conjugateTransform(a: Transform2D, w: Transform2D): Transform2D {
  if (isIdentityTransform(a)) return [...w];
  return multiplyTransforms(invertTransform(a), multiplyTransforms(w, a));
}

/** The transform that, put in front of the item's own, moves it as W moves it in world space. */
export function toFolderFrame(
  tree: SceneTree,
  id: string,
  w: Transform2D,
  parentMap?: ParentMap,
): Transform2D {
  return conjugateTransform(folderWorldTransform(tree, id, parentMap), w);
}

export function isSelfOrAncestorIn(
  set: ReadonlySet<string>,
  id: string,
  parentMap: ParentMap,
): boolean {
  const seen = new Set<string>();
  let cur: string | null = id;
  while (cur !== null && !seen.has(cur)) {
    if (set.has(cur)) return true;
    seen.add(cur);
    cur = parentMap.get(cur) ?? null;
  }
  return false;
}

/** The child, on the way up from id, just below the nearest ancestor that is in the set. */
export function childBelowAncestorIn(
  set: ReadonlySet<string>,
  id: string,
  parentMap: ParentMap,
): string | null {
  if (set.has(id)) return null;
  const seen = new Set<string>([id]);
  let child = id;
  let cur = parentMap.get(id) ?? null;
  while (cur !== null && !seen.has(cur)) {
    if (set.has(cur)) return child;
    seen.add(cur);
    child = cur;
    cur = parentMap.get(cur) ?? null;
  }
  return null;
}
