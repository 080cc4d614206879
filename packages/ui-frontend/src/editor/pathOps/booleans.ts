// Union, subtract, intersect and exclude of selected shapes or of a folder's contents. Every
// engine call finishes before the undo step starts, so a failure leaves the design untouched.
import type {
  DesignState,
  DocumentStore,
  ObjectShape,
  SceneFolder,
  VectorObject,
} from "../../document";
import { createAction } from "../../document";
import { isIdentityTransform, multiplyTransforms } from "../../geometry";
import { isBooleanShape } from "../commands/operations";
import {
  DEFAULT_WELD_MM,
  asShapes,
  bySewingOrder,
  engineShape,
  errorText,
  identityOf,
  intoFolderFrame,
  resultLists,
  worldShapeOf,
  type GeometryPlatform,
  type ResultLists,
} from "./common";

export type BooleanOperation = "union" | "intersection" | "difference" | "symmetricDifference";

export interface BooleanContext {
  store: DocumentStore;
  platform: GeometryPlatform;
  weldMm?: number;
  isReadOnly?: () => boolean;
  onError?: (op: BooleanOperation, error: unknown) => void;
  onEmpty?: (op: BooleanOperation) => void;
}

interface BooleanAnswer {
  resultShapes: ObjectShape[];
  resultAShapes?: ObjectShape[];
  resultBShapes?: ObjectShape[];
}

async function pairOp(
  ctx: BooleanContext,
  a: ObjectShape,
  b: ObjectShape,
  op: BooleanOperation,
): Promise<BooleanAnswer> {
  const r = (await ctx.platform.booleanOp(engineShape(a), engineShape(b), op)) as Record<
    string,
    unknown
  > | null;
  if (!r || typeof r !== "object") throw new Error("invalid engine result");
  return {
    resultShapes: asShapes(r.resultShapes),
    ...(r.resultAShapes !== undefined ? { resultAShapes: asShapes(r.resultAShapes) } : {}),
    ...(r.resultBShapes !== undefined ? { resultBShapes: asShapes(r.resultBShapes) } : {}),
  };
}

const vectorsOf = (state: DesignState, ids: readonly string[]): VectorObject[] => {
  const byId = new Map(state.vectorObjects.map((v) => [v.id, v]));
  return ids
    .map((id) => byId.get(id))
    .filter((v): v is VectorObject => !!v && isBooleanShape(v) && !v.locked);
};

function booleanAction(
  state: DesignState,
  ids: string[],
  op: BooleanOperation,
  lists: ResultLists,
) {
  return createAction("vector.boolean_op", {
    ids,
    operation: op,
    ...lists,
    resultPaths: intoFolderFrame(state, ids[0], lists.resultPaths),
  });
}

/** Booleans of the selected objects; true when the design changed. */
export async function booleanOpSelection(
  ctx: BooleanContext,
  ids: readonly string[],
  op: BooleanOperation,
): Promise<boolean> {
  if (ctx.isReadOnly?.()) return false;
  const state = ctx.store.getSnapshot();
  const objs = vectorsOf(state, bySewingOrder(state, ids));
  if (objs.length < 2) return false;
  const pair = op === "difference" || op === "symmetricDifference";
  if (pair && objs.length !== 2) return false;
  const world = objs.map((v) => worldShapeOf(state, v));
  const order = objs.map((v) => v.id);

  let lists: ResultLists | null = null;
  try {
    if (!pair) {
      const shapes = asShapes(
        await ctx.platform.booleanOpMany(world.map(engineShape), op, ctx.weldMm ?? DEFAULT_WELD_MM),
      );
      if (shapes.length) lists = resultLists(shapes, objs[0].id, identityOf(objs[0]));
    } else {
      const r = await pairOp(ctx, world[0], world[1], op);
      if (r.resultShapes.length) lists = pairLists(objs[0], objs[1], op, r);
    }
  } catch (e) {
    ctx.onError?.(op, e);
    return false;
  }
  const now = ctx.store.getSnapshot();
  ctx.store.pushUndo();
  if (!lists) {
    ctx.store.dispatch(createAction("vector.delete", { ids: order }));
    ctx.onEmpty?.(op);
    return true;
  }
  ctx.store.dispatch(booleanAction(now, order, op, lists));
  return true;
}

/** Subtract: every piece is A's; exclude: A's pieces, then B's keeping B's id. */
function pairLists(
  a: VectorObject,
  b: VectorObject,
  op: BooleanOperation,
  r: BooleanAnswer,
): ResultLists {
  if (op !== "symmetricDifference" || !r.resultAShapes || !r.resultBShapes)
    return resultLists(r.resultShapes, a.id, identityOf(a));
  const lists = resultLists(r.resultAShapes, a.id, identityOf(a));
  return resultLists(r.resultBShapes, b.id, identityOf(b), lists);
}

// ---- folder contents ----

export type FolderBooleanOperation = "union" | "intersection" | "symmetricDifference";

/** The `scene.bake` that writes a folder's group transform and bulk overrides into its children. */
export function folderBakeAction(state: DesignState, folder: SceneFolder) {
  const g = folder.groupTransform;
  const o = folder.bulkOverrides;
  const hasTransform = !!g && !isIdentityTransform(g);
  const hasOverrides =
    !!o && (o.color !== undefined || o.color_name !== undefined || o.fillOpacity !== undefined);
  if (!hasTransform && !hasOverrides) return null;
  const children = state.sceneTree.children[folder.id] ?? [];
  const objectDeltas = [];
  const childFolderDeltas = [];
  const compose = (t: number[]) => (hasTransform ? multiplyTransforms(g!, t) : t.slice());
  for (const id of children) {
    const v = state.vectorObjects.find((x) => x.id === id);
    const b = state.blocks.find((x) => x.id === id);
    const r = state.refImages.find((x) => x.id === id);
    const sub = state.sceneTree.folders[id];
    if (v) {
      objectDeltas.push({
        id,
        priorTransform: v.transform.slice(),
        nextTransform: compose(v.transform),
        ...(o?.color !== undefined ? { priorColor: v.color, nextColor: o.color } : {}),
        ...(o?.color_name !== undefined
          ? { priorColorName: v.color_name, nextColorName: o.color_name }
          : {}),
        ...(o?.fillOpacity !== undefined
          ? { priorFillOpacity: v.fillOpacity ?? 1, nextFillOpacity: o.fillOpacity }
          : {}),
      });
    } else if (b) {
      objectDeltas.push({
        id,
        priorTransform: b.transform.slice(),
        nextTransform: compose(b.transform),
        ...(o?.color !== undefined ? { priorColor: b.color, nextColor: o.color } : {}),
        ...(o?.color_name !== undefined
          ? { priorColorName: b.color_name, nextColorName: o.color_name }
          : {}),
      });
    } else if (r) {
      objectDeltas.push({
        id,
        priorTransform: r.transform.slice(),
        nextTransform: compose(r.transform),
      });
    } else if (sub) {
      const own = sub.bulkOverrides ?? {};
      childFolderDeltas.push({
        id,
        priorGroupTransform: sub.groupTransform ?? null,
        nextGroupTransform: hasTransform
          ? compose(sub.groupTransform ?? [1, 0, 0, 1, 0, 0])
          : (sub.groupTransform ?? null),
        priorBulkOverrides: sub.bulkOverrides ?? null,
        nextBulkOverrides: hasOverrides ? { ...o, ...own } : (sub.bulkOverrides ?? null),
      });
    }
  }
  return createAction("scene.bake", {
    id: folder.id,
    priorGroupTransform: g ?? null,
    priorBulkOverrides: o ?? null,
    objectDeltas,
    childFolderDeltas,
  });
}

/**
 * Union, intersection or exclude of a folder's eligible direct children. The folded exclude
 * keeps the pairs it finished when a later pair fails, all in the one undo step.
 */
export async function executeFolderBooleanOp(
  ctx: BooleanContext,
  folderId: string,
  op: FolderBooleanOperation,
): Promise<boolean> {
  if (ctx.isReadOnly?.()) return false;
  const state = ctx.store.getSnapshot();
  const folder = state.sceneTree.folders[folderId];
  if (!folder) return false;
  const objs = vectorsOf(state, bySewingOrder(state, state.sceneTree.children[folderId] ?? []));
  if (objs.length < 2) return false;
  // Results take the overridden colours the bake writes into the objects.
  const o = folder.bulkOverrides;
  const who = (v: VectorObject) => ({
    ...identityOf(v),
    ...(o?.color !== undefined ? { color: o.color } : {}),
    ...(o?.color_name !== undefined ? { colorName: o.color_name } : {}),
  });
  const world = objs.map((v) => worldShapeOf(state, v));

  const steps: { ids: string[]; lists: ResultLists | null }[] = [];
  let failure: unknown = null;
  if (op !== "symmetricDifference") {
    try {
      const shapes = asShapes(
        await ctx.platform.booleanOpMany(world.map(engineShape), op, ctx.weldMm ?? DEFAULT_WELD_MM),
      );
      steps.push({
        ids: objs.map((v) => v.id),
        lists: shapes.length ? resultLists(shapes, objs[0].id, who(objs[0])) : null,
      });
    } catch (e) {
      ctx.onError?.(op, e);
      return false;
    }
  } else {
    let acc = world[0];
    for (let k = 1; k < objs.length; k++) {
      try {
        const r = await pairOp(ctx, acc, world[k], op);
        if (!r.resultShapes.length) {
          steps.push({ ids: [objs[0].id, objs[k].id], lists: null });
          break;
        }
        const lists = pairLists(
          { ...objs[0], ...{ color: who(objs[0]).color, color_name: who(objs[0]).colorName } },
          { ...objs[k], ...{ color: who(objs[k]).color, color_name: who(objs[k]).colorName } },
          op,
          r,
        );
        steps.push({ ids: [objs[0].id, objs[k].id], lists });
        acc = lists.resultPaths[0];
      } catch (e) {
        failure = e;
        break;
      }
    }
  }
  if (steps.length === 0) {
    if (failure !== null) ctx.onError?.(op, failure);
    return false;
  }

  ctx.store.pushUndo();
  const bake = folderBakeAction(ctx.store.getSnapshot(), folder);
  if (bake) ctx.store.dispatch(bake);
  let empty = false;
  for (const s of steps) {
    const now = ctx.store.getSnapshot();
    if (!s.lists) {
      ctx.store.dispatch(
        createAction("vector.delete", {
          ids: s.ids.filter((id) => now.vectorObjects.some((v) => v.id === id)),
        }),
      );
      empty = true;
      continue;
    }
    ctx.store.dispatch(booleanAction(now, s.ids, op, s.lists));
  }
  if (empty) ctx.onEmpty?.(op);
  if (failure !== null) ctx.onError?.(op, failure);
  return true;
}

export { errorText };
