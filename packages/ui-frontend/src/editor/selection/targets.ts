// What a transform acts on: the selected items with the folder chain around each, and the
// pictures that follow them.
import type { DesignState, Transform2D } from "../../document";
import { multiplyTransforms } from "../../geometry/transforms";
import {
  buildParentMap,
  folderWorldTransform,
  resolveSceneVisibility,
  type ParentMap,
} from "../../scene/resolve";
import { transformBounds, unionBounds, type Box } from "./boxes";
import { followingRefImageIds, selectedOrUnderSelected } from "./followers";

export type TargetKind = "vector" | "refImage" | "block" | "folder";

export interface TransformTarget {
  id: string;
  kind: TargetKind;
  transform: Transform2D;
  localBBox: Box;
  /** The group transforms of the folders around the item, outermost first. */
  chain: Transform2D;
  follows?: boolean;
}

const finiteBox = (b: readonly number[]): b is Box => b.length === 4 && b.every(Number.isFinite);

export function targetWorldBox(t: TransformTarget): Box | null {
  if (!finiteBox(t.localBBox)) return null;
  const box = transformBounds(t.localBBox, multiplyTransforms(t.chain, t.transform));
  return box.every(Number.isFinite) ? box : null;
}

function target(
  state: DesignState,
  parents: ParentMap,
  id: string,
  kind: TargetKind,
  transform: Transform2D,
  localBBox: readonly number[],
  follows?: boolean,
): TransformTarget {
  const t: TransformTarget = {
    id,
    kind,
    transform,
    localBBox: [localBBox[0], localBBox[1], localBBox[2], localBBox[3]],
    chain: folderWorldTransform(state.sceneTree, id, parents),
  };
  if (follows) t.follows = true;
  return t;
}

/** The pictures that follow the selection, as targets marked `follows`. */
export function refImageTransformTargets(
  state: DesignState,
  selection: ReadonlySet<string>,
): TransformTarget[] {
  const ids = new Set(followingRefImageIds(state, selection));
  if (ids.size === 0) return [];
  const parents = buildParentMap(state.sceneTree);
  return state.refImages
    .filter((r) => ids.has(r.id))
    .map((r) =>
      target(
        state,
        parents,
        r.id,
        "refImage",
        r.transform,
        [0, 0, r.baseWidth, r.baseHeight],
        true,
      ),
    );
}

/**
 * The selected vector objects, pictures and blocks (in that order), then the following pictures.
 * `ignored` counts selected folders and unknown ids.
 */
export function collectTransformTargets(
  state: DesignState,
  selection: ReadonlySet<string>,
): { targets: TransformTarget[]; ignored: number } {
  const parents = buildParentMap(state.sceneTree);
  const targets: TransformTarget[] = [];
  for (const v of state.vectorObjects)
    if (selection.has(v.id))
      targets.push(target(state, parents, v.id, "vector", v.transform, v.bounding_box));
  for (const r of state.refImages)
    if (selection.has(r.id))
      targets.push(
        target(state, parents, r.id, "refImage", r.transform, [0, 0, r.baseWidth, r.baseHeight]),
      );
  for (const b of state.blocks)
    if (selection.has(b.id))
      targets.push(target(state, parents, b.id, "block", b.transform, b.bounding_box));
  const ignored = selection.size - targets.length;
  targets.push(...refImageTransformTargets(state, selection));
  return { targets, ignored };
}

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The box of the non-following targets as {x, y, w, h}; null when none has a usable box. */
export function selectionRect(targets: readonly TransformTarget[]): Rect | null {
  const u = unionBounds(
    targets.flatMap((t) => {
      const b = t.follows ? null : targetWorldBox(t);
      return b ? [b] : [];
    }),
  );
  return u ? { x: u[0], y: u[1], w: u[2] - u[0], h: u[3] - u[1] } : null;
}

/** World bounds of a folder: the union of its visible leaf items' world boxes. */
export function folderBounds(state: DesignState, folderId: string): Box | null {
  const parents = buildParentMap(state.sceneTree);
  const hidden = resolveSceneVisibility(state).hiddenIds;
  const only = new Set([folderId]);
  const boxes: Box[] = [];
  const add = (id: string, transform: Transform2D, box: readonly number[]) => {
    if (
      hidden.has(id) ||
      id === folderId ||
      !finiteBox(box) ||
      !selectedOrUnderSelected(id, only, parents)
    )
      return;
    boxes.push(
      transformBounds(
        box,
        multiplyTransforms(folderWorldTransform(state.sceneTree, id, parents), transform),
      ),
    );
  };
  for (const v of state.vectorObjects) add(v.id, v.transform, v.bounding_box);
  for (const b of state.blocks) add(b.id, b.transform, b.bounding_box);
  for (const r of state.refImages) add(r.id, r.transform, [0, 0, r.baseWidth, r.baseHeight]);
  return unionBounds(boxes.filter((b) => b.every(Number.isFinite)));
}

/**
 * The selected items not inside a selected folder, then each selected folder not inside
 * another, the folder with an identity transform and its contents' bounds.
 */
export function collectSelectionItems(
  state: DesignState,
  selection: ReadonlySet<string>,
): TransformTarget[] {
  const parents = buildParentMap(state.sceneTree);
  const inside = (id: string) => {
    const p = parents.get(id);
    return p != null && selectedOrUnderSelected(p, selection, parents);
  };
  const out = collectTransformTargets(state, selection).targets.filter(
    (t) => !t.follows && !inside(t.id),
  );
  for (const id of selection) {
    if (!state.sceneTree.folders[id] || inside(id)) continue;
    const box = folderBounds(state, id);
    if (!box) continue;
    out.push({
      id,
      kind: "folder",
      transform: [1, 0, 0, 1, 0, 0],
      localBBox: box,
      chain: [1, 0, 0, 1, 0, 0],
    });
  }
  return out;
}
