// Stitch blocks from machine files.
import {
  canonicalHex,
  normaliseTieParams,
  verticesBoundingBox,
  type DesignState,
  type StitchBlock,
} from "../model";
import {
  copyBox,
  copyTransform,
  copyVertices,
  deleteLeaves,
  idInUse,
  insertAt,
  own,
  put,
  replaceAt,
  sectionGuard,
  unchanged,
  unhandled,
  updateBlock,
  type ActionOf,
  type P,
  type ReduceResult,
  appendLeaves,
} from "./common";

export const BLOCK_ACTIONS = [
  "block.add",
  "block.delete",
  "block.move",
  "block.update_transform",
  "block.update_vertices",
  "block.update_vertex_type",
  "block.split",
] as const;
export type BlockAction = ActionOf<(typeof BLOCK_ACTIONS)[number]>;
export const isBlockAction = sectionGuard(BLOCK_ACTIONS);

export function reduceBlocks(state: DesignState, action: BlockAction): ReduceResult {
  switch (action.type) {
    case "block.add":
      return blockAdd(state, action.payload);
    case "block.delete":
      return deleteLeaves(state, action.payload.ids, "blocks");
    case "block.move":
      return blockMove(state, action.payload);
    case "block.update_transform": {
      const p = action.payload;
      return updateBlock(state, p.id, (b) => ({ ...b, transform: copyTransform(p.transform) }));
    }
    case "block.update_vertices": {
      const p = action.payload;
      // The count is derived from the vertices; keep it in step with them.
      return updateBlock(state, p.id, (b) => ({
        ...b,
        vertices: p.vertices,
        bounding_box: copyBox(p.bounding_box),
        stitch_count: Math.floor(p.vertices.length / 3),
      }));
    }
    case "block.update_vertex_type": {
      const p = action.payload;
      return updateBlock(state, p.id, (b) => {
        const count = Math.floor(b.vertices.length / 3);
        if (p.index < 0 || p.index >= count || b.vertices[p.index * 3 + 2] === p.type) return null;
        const vertices = copyVertices(b.vertices);
        vertices[p.index * 3 + 2] = p.type;
        return { ...b, vertices };
      });
    }
    case "block.split":
      return blockSplit(state, action.payload);
    default:
      return unhandled(action);
  }
}
function blockAdd(state: DesignState, p: P<"block.add">): ReduceResult {
  if (idInUse(state, p.id)) return unchanged(state);
  const block: StitchBlock = {
    id: p.id,
    patternIndex: p.patternIndex,
    color: canonicalHex(p.color),
    color_name: p.color_name,
    vertices: p.vertices,
    stitch_count: p.stitch_count,
    transform: copyTransform(p.transform),
    bounding_box: copyBox(p.bounding_box),
    visible: p.visible,
    locked: p.locked,
  };
  if (p.tieParams !== undefined) block.tieParams = normaliseTieParams(p.tieParams);
  return {
    state: { ...state, blocks: [...state.blocks, block], ...appendLeaves(state, [p.id]) },
    touchedIds: [p.id],
  };
}
function blockMove(state: DesignState, p: P<"block.move">): ReduceResult {
  const want = new Set(p.ids);
  const touched: string[] = [];
  const blocks = state.blocks.map((b) => {
    if (!want.has(b.id)) return b;
    touched.push(b.id);
    const t = copyTransform(b.transform);
    t[4] += p.dx;
    t[5] += p.dy;
    return { ...b, transform: t };
  });
  if (touched.length === 0) return unchanged(state);
  return { state: { ...state, blocks }, touchedIds: touched };
}

function blockSplit(state: DesignState, p: P<"block.split">): ReduceResult {
  const i = state.blocks.findIndex((b) => b.id === p.id);
  if (i < 0 || idInUse(state, p.newId)) return unchanged(state);
  const old = state.blocks[i];
  const k = p.pointIndex;
  const end = (k + 1) * 3;
  if (!(end > 0 && end < old.vertices.length)) return unchanged(state);
  const keptVerts = old.vertices.slice(0, end);
  const newVerts = old.vertices.slice(k * 3);
  const kept: StitchBlock = {
    ...old,
    vertices: keptVerts,
    bounding_box: verticesBoundingBox(keptVerts),
    stitch_count: keptVerts.length / 3,
  };
  const split: StitchBlock = {
    ...old,
    id: p.newId,
    patternIndex: state.blocks.length,
    vertices: newVerts,
    bounding_box: verticesBoundingBox(newVerts),
    stitch_count: newVerts.length / 3,
  };
  delete split.customName;
  const blocks = replaceAt(state.blocks, i, kept);
  blocks.push(split);

  const at = state.stitchOrder.indexOf(p.id);
  const stitchOrder =
    at < 0 ? [...state.stitchOrder, p.newId] : insertAt(state.stitchOrder, at + 1, [p.newId]);
  const children = { ...state.sceneTree.children };
  let placed = false;
  for (const key of Object.keys(children)) {
    const j = children[key].indexOf(p.id);
    if (j >= 0) {
      put(children, key, insertAt(children[key], j + 1, [p.newId]));
      placed = true;
      break;
    }
  }
  if (!placed) put(children, "", [...(own(children, "") ?? []), p.newId]);
  return {
    state: {
      ...state,
      blocks,
      stitchOrder,
      sceneTree: { folders: state.sceneTree.folders, children },
    },
    touchedIds: [p.id, p.newId],
  };
}

// ---------------------------------------------------------------- vectors
