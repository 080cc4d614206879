// Small builders shared by the document tests and the benchmark.
import type { ActionPayloads, ActionRecord, ActionType } from "./actions";
import { createAction } from "./actions";
import {
  createEmptyDesign,
  type DesignState,
  type ObjectShape,
  type SceneFolder,
  type SceneTree,
  type StitchBlock,
  type VectorObject,
} from "./model";
import { applyAction } from "./reducer";

export function act<K extends ActionType>(type: K, payload: ActionPayloads[K]): ActionRecord {
  return createAction(type, payload, { timestamp: 0 }) as ActionRecord;
}

export function square(id: string, x = 0, y = 0, size = 10): ObjectShape {
  return {
    contours: [
      {
        id,
        closed: true,
        points: [
          { x, y },
          { x: x + size, y },
          { x: x + size, y: y + size },
          { x, y: y + size },
        ],
      },
    ],
  };
}

export function vectorAdd(
  id: string,
  color = "#303231",
  shape: ObjectShape = square(`${id}-c`),
): ActionRecord {
  return act("vector.add", {
    id,
    shape,
    color,
    color_name: "Thread",
    fillParams: { fillType: "tatami" },
    transform: [1, 0, 0, 1, 0, 0],
    bounding_box: [0, 0, 10, 10],
    visible: true,
    locked: false,
  });
}

export function blockAdd(
  id: string,
  vertices: number[] = [0, 0, 1, 1, 1, 1, 2, 2, 1],
  color = "#AE1725",
): ActionRecord {
  return act("block.add", {
    id,
    color,
    color_name: "Cherry",
    vertices,
    transform: [1, 0, 0, 1, 0, 0],
    bounding_box: [0, 0, 2, 2],
    stitch_count: vertices.length / 3,
    visible: true,
    locked: false,
    patternIndex: 0,
  });
}

export function build(
  actions: ActionRecord[],
  start: DesignState = createEmptyDesign("00000000-0000-4000-8000-000000000000"),
): DesignState {
  return actions.reduce((s, a) => applyAction(s, a).state, start);
}

/** A vector object record for tests that build snapshots directly. */
export function vectorObject(id: string, over: Partial<VectorObject> = {}): VectorObject {
  return {
    id,
    shape: square(`${id}-c`),
    fillParams: { fillType: "tatami" },
    color: "#303231",
    color_name: "Thread",
    transform: [1, 0, 0, 1, 0, 0],
    rotationDeg: 0,
    bounding_box: [0, 0, 10, 10],
    stitchCount: 0,
    visible: true,
    locked: false,
    ...over,
  };
}

/** A stitch block record for tests that build snapshots directly. */
export function stitchBlock(
  id: string,
  vertices: number[],
  over: Partial<StitchBlock> = {},
): StitchBlock {
  return {
    id,
    patternIndex: 0,
    color: "#ae1725",
    color_name: "Cherry",
    vertices,
    stitch_count: vertices.length / 3,
    transform: [1, 0, 0, 1, 0, 0],
    bounding_box: [0, 0, 0, 0],
    visible: true,
    locked: false,
    ...over,
  };
}

/**
 * A snapshot holding the given records at the root in the given order
 * (stitch order too), plus folders; a folder's `children` lists its items,
 * sub-folders included, and folders with a null parent sit at the root.
 */
export function designOf(parts: {
  vectors?: VectorObject[];
  blocks?: StitchBlock[];
  folders?: (Omit<SceneFolder, "name" | "collapsed" | "visible" | "locked"> &
    Partial<SceneFolder> & { children: string[] })[];
  order?: string[];
  palette?: DesignState["palette"];
}): DesignState {
  const s = createEmptyDesign("00000000-0000-4000-8000-000000000000");
  const vectors = parts.vectors ?? [];
  const blocks = parts.blocks ?? [];
  const leaves = [...blocks, ...vectors].map((o) => o.id);
  const folders: SceneTree["folders"] = {};
  const children: SceneTree["children"] = { "": [] };
  const placed = new Set<string>();
  for (const f of parts.folders ?? []) {
    const { children: kids, ...rest } = f;
    folders[f.id] = { name: f.id, collapsed: false, visible: true, locked: false, ...rest };
    children[f.id] = kids;
    kids.forEach((k) => placed.add(k));
    if (f.parentId === null) children[""].push(f.id);
  }
  for (const f of parts.folders ?? []) placed.add(f.id);
  children[""] = [...children[""], ...leaves.filter((id) => !placed.has(id))];
  return {
    ...s,
    vectorObjects: vectors,
    blocks,
    sceneTree: { folders, children },
    stitchOrder: parts.order ?? leaves,
    palette: parts.palette ?? s.palette,
  };
}
