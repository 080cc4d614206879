// The scene: folders, names, visibility and locks of leaves, pictures, guides, sewing order and design fields.
import type { FillParams } from "../../stitch-settings/fillParams";
import {
  canonicalHex,
  cloneGuide,
  IDENTITY_TRANSFORM,
  type BulkOverrides,
  type DesignState,
  type Guide,
  type RefImage,
  type SceneFolder,
  type SceneTree,
  type StitchBlock,
  type Transform2D,
  type VectorObject,
} from "../model";
import {
  clampIndex,
  copyTransform,
  deleteLeaves,
  hasOwn,
  idInUse,
  insertAt,
  own,
  patchAnyObject,
  put,
  replaceAt,
  sameList,
  sectionGuard,
  setField,
  unchanged,
  unhandled,
  updateFolder,
  updateRefImage,
  type ActionOf,
  type P,
  type ReduceResult,
  appendLeaves,
  childrenWithout,
  removeLeaves,
} from "./common";

export const SCENE_ACTIONS = [
  "ref_image.add",
  "ref_image.delete",
  "ref_image.update_transform",
  "ref_image.update_opacity",
  "object.rename",
  "object.set_visibility",
  "object.toggle_visibility",
  "object.set_locked",
  "object.toggle_lock",
  "scene.create",
  "scene.delete",
  "scene.rename",
  "scene.move",
  "scene.reparent",
  "scene.reorder_child",
  "scene.toggle_collapse",
  "scene.toggle_visible",
  "scene.toggle_locked",
  "scene.set_visibility",
  "scene.set_locked",
  "scene.set_transform",
  "scene.set_bulk_overrides",
  "scene.bake",
  "design.set_title",
  "design.set_hoop",
  "design.set_fabric_preset",
  "stitch.reorder",
  "stitch.reorder_many",
  "guide.add",
  "guide.update",
  "guide.delete",
] as const;
export type SceneAction = ActionOf<(typeof SCENE_ACTIONS)[number]>;
export const isSceneAction = sectionGuard(SCENE_ACTIONS);

export function reduceScene(state: DesignState, action: SceneAction): ReduceResult {
  switch (action.type) {
    case "ref_image.add": {
      const p = action.payload;
      if (idInUse(state, p.id)) return unchanged(state);
      const r: RefImage = { ...p, transform: copyTransform(p.transform) };
      return {
        state: { ...state, refImages: [...state.refImages, r], ...appendLeaves(state, [p.id]) },
        touchedIds: [p.id],
      };
    }
    case "ref_image.delete":
      return deleteLeaves(state, action.payload.ids, "refImages");
    case "ref_image.update_transform": {
      const p = action.payload;
      return updateRefImage(state, p.id, (r) => ({ ...r, transform: copyTransform(p.transform) }));
    }
    case "ref_image.update_opacity": {
      const p = action.payload;
      return updateRefImage(state, p.id, (r) =>
        r.opacity === p.opacity ? null : { ...r, opacity: p.opacity },
      );
    }

    case "object.rename": {
      const name = action.payload.customName;
      const rename = <T extends { customName?: string }>(o: T): T | null =>
        o.customName === name ? null : { ...o, customName: name };
      return patchAnyObject(state, action.payload.id, {
        block: rename,
        vector: rename,
        guide: rename,
        ref: (r) => (r.name === name ? null : { ...r, name }),
      });
    }
    case "object.set_visibility":
      return setObjectFlag(state, action.payload.id, "visible", action.payload.visible);
    case "object.toggle_visibility":
      return setObjectFlag(state, action.payload.id, "visible");
    case "object.set_locked":
      return setObjectFlag(state, action.payload.id, "locked", action.payload.locked);
    case "object.toggle_lock":
      return setObjectFlag(state, action.payload.id, "locked");

    case "scene.create":
      return sceneCreate(state, action.payload);
    case "scene.delete":
      return sceneDelete(state, action.payload);
    case "scene.rename": {
      const p = action.payload;
      return updateFolder(state, p.id, (f) => (f.name === p.name ? null : { ...f, name: p.name }));
    }
    case "scene.move":
      return sceneMove(state, action.payload);
    case "scene.reparent":
      return sceneReparent(state, action.payload);
    case "scene.reorder_child":
      return sceneReorderChild(state, action.payload);
    case "scene.toggle_collapse":
      return updateFolder(state, action.payload.id, (f) => ({ ...f, collapsed: !f.collapsed }));
    case "scene.toggle_visible":
      return updateFolder(state, action.payload.id, (f) => ({ ...f, visible: !f.visible }));
    case "scene.toggle_locked":
      return updateFolder(state, action.payload.id, (f) => ({ ...f, locked: !f.locked }));
    case "scene.set_visibility": {
      const v = action.payload.visible;
      return updateFolder(state, action.payload.id, (f) =>
        f.visible === v ? null : { ...f, visible: v },
      );
    }
    case "scene.set_locked": {
      const l = action.payload.locked;
      return updateFolder(state, action.payload.id, (f) =>
        f.locked === l ? null : { ...f, locked: l },
      );
    }
    case "scene.set_transform": {
      const t = action.payload.transform;
      return updateFolder(state, action.payload.id, (f) => ({
        ...f,
        groupTransform: copyTransform(t),
      }));
    }
    case "scene.set_bulk_overrides": {
      const o = action.payload.overrides;
      return updateFolder(state, action.payload.id, (f) => {
        if (o === null && f.bulkOverrides === undefined) return null;
        return withGroup(f, f.groupTransform, o);
      });
    }
    case "scene.bake":
      return sceneBake(state, action.payload);

    case "design.set_title":
      return setField(state, "title", action.payload.title);
    case "design.set_hoop":
      return setField(state, "activeHoopName", action.payload.name);
    case "design.set_fabric_preset":
      return setField(state, "fabricPresetId", action.payload.fabricPresetId);
    case "stitch.reorder":
      return stitchReorder(state, action.payload);
    case "stitch.reorder_many":
      return stitchReorderMany(state, action.payload);
    case "guide.add":
      return guideAdd(state, action.payload);
    case "guide.update":
      return guideUpdate(state, action.payload);
    case "guide.delete":
      return guideDelete(state, action.payload.id);
    default:
      return unhandled(action);
  }
}
/** Sets or toggles a flag of every leaf record with that id. */
function setObjectFlag(
  state: DesignState,
  id: string,
  flag: "visible" | "locked",
  value?: boolean,
): ReduceResult {
  const set = <T extends { visible: boolean; locked: boolean }>(o: T): T | null => {
    const next = value ?? !o[flag];
    return o[flag] === next ? null : { ...o, [flag]: next };
  };
  return patchAnyObject(state, id, { block: set, vector: set, ref: set, guide: set });
}

function folderExists(state: DesignState, id: string | null): boolean {
  return id === null || hasOwn(state.sceneTree.folders, id);
}

/** True when `target` is `folderId` or lies inside it (walking parents, stopping at a repeat). */
function isSelfOrDescendant(tree: SceneTree, folderId: string, target: string | null): boolean {
  const seen = new Set<string>();
  let cur = target;
  while (cur !== null && !seen.has(cur)) {
    if (cur === folderId) return true;
    seen.add(cur);
    cur = own(tree.folders, cur)?.parentId ?? null;
  }
  return false;
}

function sceneCreate(state: DesignState, p: P<"scene.create">): ReduceResult {
  if (idInUse(state, p.id) || !folderExists(state, p.parentId)) return unchanged(state);
  const key = p.parentId ?? "";
  const list = own(state.sceneTree.children, key) ?? [];
  const children = {
    ...state.sceneTree.children,
    [key]: insertAt(list, clampIndex(p.insertIndex, 0, list.length), [p.id]),
  };
  if (!hasOwn(children, p.id)) put(children, p.id, []);
  const folder: SceneFolder = {
    id: p.id,
    name: p.name,
    parentId: p.parentId,
    collapsed: false,
    visible: true,
    locked: false,
  };
  return {
    state: {
      ...state,
      sceneTree: { folders: { ...state.sceneTree.folders, [p.id]: folder }, children },
    },
    touchedIds: [p.id],
  };
}

function sceneDelete(state: DesignState, p: P<"scene.delete">): ReduceResult {
  const tree = state.sceneTree;
  if (!folderExists(state, p.id) || p.id === "") return unchanged(state);
  // Every folder below the deleted one goes, listed or not, so none is left
  // pointing at a missing parent.
  const goneFolders = new Set<string>([p.id]);
  for (const f of p.descendantFolderIds) if (folderExists(state, f) && f !== "") goneFolders.add(f);
  const stack = [...goneFolders];
  while (stack.length > 0) {
    const key = stack.pop()!;
    for (const c of own(tree.children, key) ?? []) {
      if (hasOwn(tree.folders, c) && !goneFolders.has(c)) {
        goneFolders.add(c);
        stack.push(c);
      }
    }
  }
  // Listed objects first, then any other leaf that sat in a removed folder, so nothing drops out of the tree.
  const rejoin: string[] = [];
  const rejoinSet = new Set<string>();
  const addRejoin = (id: string) => {
    if (
      !rejoinSet.has(id) &&
      !goneFolders.has(id) &&
      !hasOwn(tree.folders, id) &&
      idInUse(state, id)
    ) {
      rejoinSet.add(id);
      rejoin.push(id);
    }
  };
  p.descendantObjectIds.forEach(addRejoin);
  for (const f of goneFolders) for (const c of own(tree.children, f) ?? []) addRejoin(c);

  const folders = { ...tree.folders };
  const rawChildren = { ...tree.children };
  for (const f of goneFolders) {
    delete folders[f];
    delete rawChildren[f];
  }
  const removeFromLists = new Set<string>([...goneFolders, ...rejoinSet]);
  const children = { ...childrenWithout(rawChildren, removeFromLists) };
  const target =
    p.rejoinParentId !== null && hasOwn(folders, p.rejoinParentId) ? p.rejoinParentId : "";
  const list = own(children, target) ?? [];
  put(children, target, insertAt(list, clampIndex(p.rejoinIndex, 0, list.length), rejoin));
  return {
    state: { ...state, sceneTree: { folders, children } },
    touchedIds: [p.id, ...rejoin, ...[...goneFolders].filter((f) => f !== p.id)],
  };
}

function sceneMove(state: DesignState, p: P<"scene.move">): ReduceResult {
  const tree = state.sceneTree;
  const folder = own(tree.folders, p.id);
  if (!folder || !folderExists(state, p.newParentId)) return unchanged(state);
  if (isSelfOrDescendant(tree, p.id, p.newParentId)) return unchanged(state);
  const key = p.newParentId ?? "";
  const children = { ...childrenWithout(tree.children, new Set([p.id])) };
  const list = own(children, key) ?? [];
  const moved = insertAt(list, clampIndex(p.newIndex, 0, list.length), [p.id]);
  put(children, key, moved);
  const oldKey = folder.parentId ?? "";
  if (folder.parentId === p.newParentId && sameList(moved, own(tree.children, oldKey) ?? []))
    return unchanged(state);
  const folders =
    folder.parentId === p.newParentId
      ? tree.folders
      : { ...tree.folders, [p.id]: { ...folder, parentId: p.newParentId } };
  return { state: { ...state, sceneTree: { folders, children } }, touchedIds: [p.id] };
}

function sceneReparent(state: DesignState, p: P<"scene.reparent">): ReduceResult {
  const tree = state.sceneTree;
  if (!folderExists(state, p.newParentId)) return unchanged(state);
  const moved: string[] = [];
  const seen = new Set<string>();
  for (const id of p.ids) {
    if (seen.has(id) || id === "" || !idInUse(state, id)) continue;
    // Moving a folder into itself or below itself would make a cycle.
    if (hasOwn(tree.folders, id) && isSelfOrDescendant(tree, id, p.newParentId))
      return unchanged(state);
    seen.add(id);
    moved.push(id);
  }
  if (moved.length === 0) return unchanged(state);
  const key = p.newParentId ?? "";
  const children = { ...childrenWithout(tree.children, seen) };
  const list = own(children, key) ?? [];
  put(children, key, insertAt(list, clampIndex(p.newIndex, 0, list.length), moved));
  let folders = tree.folders;
  for (const id of moved) {
    const f = own(tree.folders, id);
    if (f && f.parentId !== p.newParentId) {
      if (folders === tree.folders) folders = { ...tree.folders };
      put(folders, id, { ...f, parentId: p.newParentId });
    }
  }
  const changed =
    folders !== tree.folders ||
    Object.keys(children).some((k) => !sameList(children[k], own(tree.children, k) ?? []));
  if (!changed) return unchanged(state);
  return { state: { ...state, sceneTree: { folders, children } }, touchedIds: moved };
}

function sceneReorderChild(state: DesignState, p: P<"scene.reorder_child">): ReduceResult {
  if (!folderExists(state, p.parentId)) return unchanged(state);
  const key = p.parentId ?? "";
  const list = own(state.sceneTree.children, key);
  if (
    !list ||
    list.length === 0 ||
    !Number.isInteger(p.fromIndex) ||
    p.fromIndex < 0 ||
    p.fromIndex >= list.length
  ) {
    return unchanged(state);
  }
  const to = clampIndex(p.toIndex, 0, list.length - 1);
  if (to === p.fromIndex) return unchanged(state);
  const id = list[p.fromIndex];
  const next = list.slice();
  next.splice(p.fromIndex, 1);
  next.splice(to, 0, id);
  return {
    state: {
      ...state,
      sceneTree: {
        folders: state.sceneTree.folders,
        children: { ...state.sceneTree.children, [key]: next },
      },
    },
    touchedIds: [id],
  };
}

function copyOverrides(o: BulkOverrides): BulkOverrides {
  const out: BulkOverrides = {};
  if (o.color !== undefined) out.color = canonicalHex(o.color);
  if (o.color_name !== undefined) out.color_name = o.color_name;
  if (o.fillOpacity !== undefined) out.fillOpacity = o.fillOpacity;
  return out;
}

function withGroup(
  f: SceneFolder,
  transform: Transform2D | null | undefined,
  overrides: BulkOverrides | null | undefined,
): SceneFolder {
  const next: SceneFolder = { ...f };
  if (transform) next.groupTransform = copyTransform(transform);
  else delete next.groupTransform;
  if (overrides) next.bulkOverrides = copyOverrides(overrides);
  else delete next.bulkOverrides;
  return next;
}

function sceneBake(state: DesignState, p: P<"scene.bake">): ReduceResult {
  const tree = state.sceneTree;
  const folder = own(tree.folders, p.id);
  if (!folder) return unchanged(state);
  let blocks = state.blocks;
  let vectorObjects = state.vectorObjects;
  let refImages = state.refImages;
  const touched = [p.id];
  for (const d of p.objectDeltas) {
    let hit = false;
    const vi = vectorObjects.findIndex((v) => v.id === d.id);
    if (vi >= 0) {
      const v = vectorObjects[vi];
      const next: VectorObject = { ...v, transform: copyTransform(d.nextTransform) };
      if (d.nextColor !== undefined) next.color = canonicalHex(d.nextColor);
      if (d.nextColorName !== undefined) next.color_name = d.nextColorName;
      if (d.nextFillOpacity !== undefined) next.fillOpacity = d.nextFillOpacity;
      const patch = d.fillParamsPatch;
      if (patch && Object.keys(patch).length > 0) {
        const fp: FillParams = { ...v.fillParams };
        for (const key of Object.keys(patch)) put(fp, key, patch[key].next);
        next.fillParams = fp;
      }
      vectorObjects = replaceAt(vectorObjects, vi, next);
      hit = true;
    }
    const bi = blocks.findIndex((b) => b.id === d.id);
    if (bi >= 0) {
      const b = blocks[bi];
      const next: StitchBlock = { ...b, transform: copyTransform(d.nextTransform) };
      if (d.nextColor !== undefined) next.color = canonicalHex(d.nextColor);
      if (d.nextColorName !== undefined) next.color_name = d.nextColorName;
      blocks = replaceAt(blocks, bi, next);
      hit = true;
    }
    const ri = refImages.findIndex((r) => r.id === d.id);
    if (ri >= 0) {
      refImages = replaceAt(refImages, ri, {
        ...refImages[ri],
        transform: copyTransform(d.nextTransform),
      });
      hit = true;
    }
    if (hit) touched.push(d.id);
  }
  const folders = { ...tree.folders };
  for (const d of p.childFolderDeltas) {
    const f = own(folders, d.id);
    if (!f || d.id === p.id) continue;
    put(folders, d.id, withGroup(f, d.nextGroupTransform, d.nextBulkOverrides));
    touched.push(d.id);
  }
  put(folders, p.id, withGroup(folder, IDENTITY_TRANSFORM, null));
  return {
    state: {
      ...state,
      blocks,
      vectorObjects,
      refImages,
      sceneTree: { folders, children: tree.children },
    },
    touchedIds: touched,
  };
}

// ---------------------------------------------------------------- palette

function stitchReorder(state: DesignState, p: P<"stitch.reorder">): ReduceResult {
  if (p.beforeId === p.id) return unchanged(state);
  const at = state.stitchOrder.indexOf(p.id);
  if (at < 0) return unchanged(state);
  const rest = state.stitchOrder.filter((id) => id !== p.id);
  const before = p.beforeId === null ? -1 : rest.indexOf(p.beforeId);
  const stitchOrder = insertAt(rest, before < 0 ? rest.length : before, [p.id]);
  if (sameList(stitchOrder, state.stitchOrder)) return unchanged(state);
  return { state: { ...state, stitchOrder }, touchedIds: [p.id] };
}

function stitchReorderMany(state: DesignState, p: P<"stitch.reorder_many">): ReduceResult {
  const want = new Set(p.ids);
  const moved = state.stitchOrder.filter((id) => want.has(id));
  if (moved.length === 0) return unchanged(state);
  const rest = state.stitchOrder.filter((id) => !want.has(id));
  const before = p.beforeId === null || want.has(p.beforeId) ? -1 : rest.indexOf(p.beforeId);
  const stitchOrder = insertAt(rest, before < 0 ? rest.length : before, moved);
  if (sameList(stitchOrder, state.stitchOrder)) return unchanged(state);
  return { state: { ...state, stitchOrder }, touchedIds: moved };
}

function guideAdd(state: DesignState, g: Guide): ReduceResult {
  if (idInUse(state, g.id)) return unchanged(state);
  return {
    state: { ...state, guides: [...state.guides, cloneGuide(g)], ...appendLeaves(state, [g.id]) },
    touchedIds: [g.id],
  };
}

function guideUpdate(state: DesignState, g: Guide): ReduceResult {
  const i = state.guides.findIndex((x) => x.id === g.id);
  if (i < 0) return unchanged(state);
  return {
    state: { ...state, guides: replaceAt(state.guides, i, cloneGuide(g)) },
    touchedIds: [g.id],
  };
}

function guideDelete(state: DesignState, id: string): ReduceResult {
  if (!state.guides.some((g) => g.id === id)) return unchanged(state);
  const gone = new Set([id]);
  return {
    state: {
      ...state,
      guides: state.guides.filter((g) => g.id !== id),
      ...removeLeaves(state, gone, false),
    },
    touchedIds: [id],
  };
}

// ---------------------------------------------------------------- dispatch
