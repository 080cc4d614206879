// The picture of a group header: the stitches of every member, placed where they sew.
import type { DesignState, Transform2D } from "../document";
import { transformPoint } from "../geometry/transforms";
import { applyGroupTransforms, buildParentMap, type ParentMap } from "../scene/resolve";
import { splitObjectByColor } from "../scene/colorParts";

export interface GroupStroke {
  /** Stitch vertices (x, y, type) in design millimetres. */
  vertices: number[];
  color: string;
}

function placed(vertices: ArrayLike<number>, m: Transform2D): number[] {
  const out = new Array<number>(vertices.length - (vertices.length % 3));
  for (let i = 0; i + 2 < vertices.length; i += 3) {
    const p = transformPoint(m, vertices[i], vertices[i + 1]);
    out[i] = p.x;
    out[i + 1] = p.y;
    out[i + 2] = vertices[i + 2];
  }
  return out;
}

// Placed strokes per item record: records are immutable, so a record with the same tree and palette
// gives the same strokes, and headers redraw only when a member changed.
const placedCache = new WeakMap<object, { tree: unknown; palette: unknown; strokes: GroupStroke[] }>();

function cached(record: object, state: DesignState, make: () => GroupStroke[]): GroupStroke[] {
  const hit = placedCache.get(record);
  if (hit && hit.tree === state.sceneTree && hit.palette === state.palette) return hit.strokes;
  const strokes = make();
  placedCache.set(record, { tree: state.sceneTree, palette: state.palette, strokes });
  return strokes;
}

/**
 * Strokes of the vector objects and stitch blocks among `ids` that have at least two stitch
 * vertices: per-colour parts where an object has them, each through its full transform with
 * its groups, in sewing order.
 */
export function groupHeaderStrokes(
  state: DesignState,
  ids: readonly string[],
  parents: ParentMap = buildParentMap(state.sceneTree),
): GroupStroke[] {
  const wanted = new Set(ids);
  const rank = new Map(state.stitchOrder.map((id, i) => [id, i]));
  const items: { at: number; strokes: GroupStroke[] }[] = [];
  for (const v of state.vectorObjects) {
    if (!wanted.has(v.id) || !v.stitchVertices || v.stitchVertices.length < 6) continue;
    const vertices = v.stitchVertices;
    const strokes = cached(v, state, () => {
      const m = applyGroupTransforms(state.sceneTree, v.id, v.transform, parents);
      const parts = splitObjectByColor(v, state.palette);
      return parts
        ? parts.filter((p) => p.vertices.length >= 6).map((p) => ({ vertices: placed(p.vertices, m), color: p.color }))
        : [{ vertices: placed(vertices, m), color: v.color }];
    });
    items.push({ at: rank.get(v.id) ?? Infinity, strokes });
  }
  for (const b of state.blocks) {
    if (!wanted.has(b.id) || b.vertices.length < 6) continue;
    const strokes = cached(b, state, () => [
      { vertices: placed(b.vertices, applyGroupTransforms(state.sceneTree, b.id, b.transform, parents)), color: b.color },
    ]);
    items.push({ at: rank.get(b.id) ?? Infinity, strokes });
  }
  items.sort((a, b) => a.at - b.at);
  return items.flatMap((i) => i.strokes);
}

/** Every item id under a folder, at any depth (folders themselves left out). */
export function leavesUnder(state: DesignState, folderId: string): string[] {
  const { children, folders } = state.sceneTree;
  const out: string[] = [];
  const seen = new Set<string>();
  const stack = [folderId];
  while (stack.length) {
    const key = stack.pop()!;
    if (seen.has(key)) continue;
    seen.add(key);
    for (const id of children[key] ?? []) {
      if (Object.prototype.hasOwnProperty.call(folders, id)) stack.push(id);
      else out.push(id);
    }
  }
  return out;
}
