// Selection transforms as undo steps: move, resize, rotate, flip, absolute transforms and
// single-item gesture commits. Moves compose a translation and never bake; anything with a
// linear part bakes vector objects (pixel art excepted), which are then regenerated.
import type { ActionRecord, DesignState, Transform2D, VectorObject } from "../../document";
import { createAction, encodePixelCells as encode } from "../../document";
import {
  invertTransform,
  isIdentityTransform,
  multiplyTransforms,
  rotateAboutPoint,
  scaleAboutPoint,
  translationMatrix,
} from "../../geometry/transforms";
import { conjugateTransform, resolveSceneVisibility } from "../../scene/resolve";
import { selectionBounds, unionBounds, type Box } from "../selection";
import {
  collectSelectionItems,
  refImageTransformTargets,
  selectionRect,
  targetWorldBox,
  type TransformTarget,
} from "../selection/targets";
import { isLinearIdentity, vectorTransformAction } from "./bake";
import { setFolderTransformAction } from "./move";
import { flipPixelCells, pixelGridToContours } from "./pixelContours";

export interface TransformContext {
  getSnapshot: () => DesignState;
  pushUndo: () => void;
  dispatch: (a: ActionRecord) => void;
  isReadOnly?: () => boolean;
  onReadOnlyAttempt?: () => void;
  /** Regenerates the given vector objects now. */
  flushVectorRegens?: (ids: string[], options?: { warnTooSmall?: boolean }) => void;
}

/** The slice of the document store the store-level operations use. */
export type TransformStore = Pick<TransformContext, "getSnapshot" | "pushUndo" | "dispatch">;

/** A context over a store object (a class instance: its methods are bound, not spread). */
export function storeContext(
  store: TransformStore,
  extra: Partial<TransformContext> = {},
): TransformContext {
  return {
    getSnapshot: () => store.getSnapshot(),
    pushUndo: () => store.pushUndo(),
    dispatch: (a) => store.dispatch(a),
    ...extra,
  };
}

interface Planned {
  actions: ActionRecord[];
  baked: string[];
}

/** Rotation angle of a matrix's linear part, in degrees. */
export const rotationOfDeg = (m: Transform2D): number => (Math.atan2(m[1], m[0]) * 180) / Math.PI;

/** Degrees normalised to [−180, 180). */
export function normalizeDeg(d: number): number {
  const r = (((d + 180) % 360) + 360) % 360;
  return r - 180;
}

/**
 * Actions that apply the world change `w` to each target through its folder chain.
 * `rotateDeg` is added to vector objects' `rotationDeg`; `bake` false keeps every matrix.
 */
export function planWorldChange(
  state: DesignState,
  targets: readonly TransformTarget[],
  w: Transform2D,
  opts: { bake: boolean; rotateDeg?: number },
): Planned {
  const out: Planned = { actions: [], baked: [] };
  if (isIdentityTransform(w)) return out;
  const vectors = new Map(state.vectorObjects.map((v) => [v.id, v]));
  for (const t of targets) {
    if (t.kind === "folder") {
      const a = setFolderTransformAction(state, t.id, w);
      if (a) out.actions.push(a);
      continue;
    }
    const next = multiplyTransforms(conjugateTransform(t.chain, w), t.transform);
    if (!next.every(Number.isFinite)) continue;
    if (t.kind === "vector") {
      const v = vectors.get(t.id);
      if (!v) continue;
      const rot = opts.rotateDeg ? normalizeDeg((v.rotationDeg ?? 0) + opts.rotateDeg) : undefined;
      if (!opts.bake) {
        out.actions.push(
          createAction("vector.update_transform", { id: v.id, transform: next }) as ActionRecord,
        );
        continue;
      }
      const { action, baked } = vectorTransformAction(v, next, rot);
      out.actions.push(action);
      if (baked) out.baked.push(v.id);
    } else if (t.kind === "block") {
      out.actions.push(
        createAction("block.update_transform", { id: t.id, transform: next }) as ActionRecord,
      );
    } else {
      out.actions.push(
        createAction("ref_image.update_transform", { id: t.id, transform: next }) as ActionRecord,
      );
    }
  }
  return out;
}

/** Runs a plan as one undo step; false (nothing pushed) for an empty plan or a read-only design. */
function commit(ctx: TransformContext, plan: Planned, regenerate = true): boolean {
  if (plan.actions.length === 0) return false;
  if (ctx.isReadOnly?.()) {
    ctx.onReadOnlyAttempt?.();
    return false;
  }
  ctx.pushUndo();
  for (const a of plan.actions) ctx.dispatch(a);
  if (regenerate && plan.baked.length) ctx.flushVectorRegens?.(plan.baked, { warnTooSmall: true });
  return true;
}

const centreOf = (targets: readonly TransformTarget[]) => {
  const r = selectionRect(targets);
  return r ? { x: r.x + r.w / 2, y: r.y + r.h / 2 } : null;
};

function moveAxis(
  ctx: TransformContext,
  targets: readonly TransformTarget[],
  from: number,
  to: number,
  axis: 0 | 1,
): boolean {
  const d = to - from;
  if (targets.length === 0 || !Number.isFinite(d) || d === 0) return false;
  const w = axis === 0 ? translationMatrix(d, 0) : translationMatrix(0, d);
  return commit(ctx, planWorldChange(ctx.getSnapshot(), targets, w, { bake: false }));
}

export const moveSelectionX = (
  ctx: TransformContext,
  targets: readonly TransformTarget[],
  from: number,
  to: number,
) => moveAxis(ctx, targets, from, to, 0);
export const moveSelectionY = (
  ctx: TransformContext,
  targets: readonly TransformTarget[],
  from: number,
  to: number,
) => moveAxis(ctx, targets, from, to, 1);

/** Scales the targets about their centre so the box gets the new size; false when nothing changed. */
export function resizeSelection(
  ctx: TransformContext,
  targets: readonly TransformTarget[],
  oldRect: { w: number; h: number },
  newSize: { w?: number | null; h?: number | null },
): boolean {
  const factor = (nv: number | null | undefined, ov: number) =>
    typeof nv === "number" && Number.isFinite(nv) && nv > 0 && Number.isFinite(ov) && ov >= 1e-6
      ? nv / ov
      : 1;
  return scaleTargets(ctx, targets, factor(newSize.w, oldRect.w), factor(newSize.h, oldRect.h));
}

function scaleTargets(
  ctx: TransformContext,
  targets: readonly TransformTarget[],
  sx: number,
  sy: number,
): boolean {
  if (targets.length === 0 || (sx === 1 && sy === 1)) return false;
  const c = centreOf(targets);
  if (!c) return false;
  return commit(
    ctx,
    planWorldChange(ctx.getSnapshot(), targets, scaleAboutPoint(sx, sy, c.x, c.y), { bake: true }),
  );
}

/** Mirrors the targets about their centre, through the resize path. */
export function flipTargets(
  ctx: TransformContext,
  targets: readonly TransformTarget[],
  axis: "horizontal" | "vertical",
): boolean {
  return axis === "horizontal"
    ? scaleTargets(ctx, targets, -1, 1)
    : scaleTargets(ctx, targets, 1, -1);
}

/** Rotates the targets counter-clockwise by toDeg − fromDeg about their centre. */
export function rotateSelectionTo(
  ctx: TransformContext,
  targets: readonly TransformTarget[],
  fromDeg: number | null | undefined,
  toDeg: number,
): boolean {
  const delta = toDeg - (fromDeg ?? 0);
  if (targets.length === 0 || !Number.isFinite(delta) || delta === 0) return false;
  const c = centreOf(targets);
  if (!c) return false;
  const w = rotateAboutPoint((delta * Math.PI) / 180, c.x, c.y);
  return commit(
    ctx,
    planWorldChange(ctx.getSnapshot(), targets, w, { bake: true, rotateDeg: delta }),
  );
}

/** Gives one vector object an absolute transform, kept or baked, then regenerates it. */
export function applyObjectTransform(args: {
  store: TransformStore;
  snapshot?: DesignState;
  vectorId: string;
  transform: Transform2D;
  rotationDeg?: number;
  flushVectorRegens?: TransformContext["flushVectorRegens"];
}): boolean {
  const state = args.snapshot ?? args.store.getSnapshot();
  const v = state.vectorObjects.find((o) => o.id === args.vectorId);
  if (!v || !args.transform.every(Number.isFinite)) return false;
  const { action } = vectorTransformAction(v, args.transform, args.rotationDeg);
  args.store.pushUndo();
  args.store.dispatch(action);
  args.flushVectorRegens?.([v.id]);
  return true;
}

const itemsCentre = (items: readonly TransformTarget[]) => {
  const u = unionBounds(
    items.flatMap((t) => {
      const b = targetWorldBox(t);
      return b ? [b] : [];
    }),
  );
  return u ? { x: (u[0] + u[2]) / 2, y: (u[1] + u[3]) / 2 } : null;
};

/** Rotates items (from `collectSelectionItems`) about their common centre; returns the baked ids. */
export function rotateItems(args: {
  store: TransformStore;
  items: readonly TransformTarget[];
  deltaDeg: number;
}): string[] {
  const { store, items, deltaDeg } = args;
  if (items.length === 0 || !Number.isFinite(deltaDeg) || deltaDeg === 0) return [];
  const c = itemsCentre(items);
  if (!c) return [];
  const plan = planWorldChange(
    store.getSnapshot(),
    items,
    rotateAboutPoint((deltaDeg * Math.PI) / 180, c.x, c.y),
    {
      bake: true,
      rotateDeg: deltaDeg,
    },
  );
  commit(storeContext(store), plan, false);
  return plan.baked;
}

/** Moves items by a world offset without baking. */
export function translateItems(args: {
  store: TransformStore;
  items: readonly TransformTarget[];
  dx: number;
  dy: number;
}): boolean {
  const { store, items, dx, dy } = args;
  if (!Number.isFinite(dx) || !Number.isFinite(dy) || (dx === 0 && dy === 0)) return false;
  return commit(
    storeContext(store),
    planWorldChange(store.getSnapshot(), items, translationMatrix(dx, dy), { bake: false }),
  );
}

/**
 * Commits a canvas gesture's world preview to the selection as one undo step: a translation
 * composes matrices, a rotation or scale bakes; rotations add their angle to `rotationDeg`.
 * Returns the baked ids, or null when nothing was committed.
 */
export function commitSelectionGesture(
  ctx: TransformContext,
  selection: ReadonlySet<string>,
  preview: Transform2D,
  mode: "translate" | "rotate" | "scale",
): string[] | null {
  if (isIdentityTransform(preview) || !preview.every(Number.isFinite)) return null;
  const state = ctx.getSnapshot();
  const items = collectSelectionItems(state, selection);
  const withFollowers = [...items, ...refImageTransformTargets(state, selection)];
  const translate = mode === "translate" || isLinearIdentity(preview);
  const plan = planWorldChange(state, withFollowers, preview, {
    bake: !translate,
    rotateDeg: mode === "rotate" ? rotationOfDeg(preview) : undefined,
  });
  return commit(ctx, plan) ? plan.baked : null;
}

/** Commits a gesture on a selection of exactly one item; see `commitSelectionGesture`. */
export function commitTransformGesture(args: {
  store: TransformStore;
  selection: ReadonlySet<string>;
  preview: Transform2D;
  mode: "translate" | "rotate" | "scale";
  flushVectorRegens?: TransformContext["flushVectorRegens"];
}): boolean {
  if (args.selection.size !== 1) return false;
  return (
    commitSelectionGesture(
      storeContext(args.store, { flushVectorRegens: args.flushVectorRegens }),
      args.selection,
      args.preview,
      args.mode,
    ) !== null
  );
}

/** The mirror about `c` on an axis. */
export const mirrorAbout = (
  axis: "horizontal" | "vertical",
  c: { x: number; y: number },
): Transform2D => (axis === "horizontal" ? [-1, 0, 0, 1, 2 * c.x, 0] : [1, 0, 0, -1, 0, 2 * c.y]);

/** The pixel-art cell flip, when `next` mirrors the grid's columns or rows relative to `current`. */
function pixelFlip(
  v: VectorObject,
  next: Transform2D,
): { axis: "columns" | "rows"; fix: Transform2D } | null {
  const par = v.shape.parametric;
  if (par?.kind !== "pixel_grid") return null;
  const rel = multiplyTransforms(invertTransform(v.transform), next);
  const near = (a: number, b: number) => Math.abs(a - b) < 1e-9;
  if (!near(rel[1], 0) || !near(rel[2], 0)) return null;
  if (near(rel[0], -1) && near(rel[3], 1))
    return { axis: "columns", fix: [-1, 0, 0, 1, par.cols * par.cellMm, 0] };
  if (near(rel[0], 1) && near(rel[3], -1))
    return { axis: "rows", fix: [1, 0, 0, -1, 0, par.rows * par.cellMm] };
  return null;
}

const sameTransform = (a: Transform2D, b: Transform2D) =>
  a.every((x, i) => Math.abs(x - b[i]) < 1e-9);

/** Mirrors the selection about the centre of its bounds as one undo step. */
export function flipSelection(args: {
  axis: "horizontal" | "vertical";
  store: TransformStore;
  selection: ReadonlySet<string>;
  snapshot?: DesignState;
  flags?: { isReadOnly?: () => boolean; onReadOnlyAttempt?: () => void };
  flushVectorRegens?: TransformContext["flushVectorRegens"];
}): { committed: boolean } {
  const state = args.snapshot ?? args.store.getSnapshot();
  const bounds: Box | null = selectionBounds(state, args.selection);
  if (!bounds) return { committed: false };
  const ctx = storeContext(args.store, {
    ...args.flags,
    flushVectorRegens: args.flushVectorRegens,
  });
  const w = mirrorAbout(args.axis, {
    x: (bounds[0] + bounds[2]) / 2,
    y: (bounds[1] + bounds[3]) / 2,
  });
  if (args.selection.size === 1) {
    const [id] = args.selection;
    if (state.sceneTree.folders[id]) {
      const a = setFolderTransformAction(state, id, w);
      return { committed: !!a && commit(ctx, { actions: [a], baked: [] }) };
    }
  }
  const hidden = resolveSceneVisibility(state).hiddenIds;
  const targets = collectSelectionItems(state, args.selection).filter((t) => !hidden.has(t.id));
  const vectors = new Map(state.vectorObjects.map((v) => [v.id, v]));
  const plan: Planned = { actions: [], baked: [] };
  const flipped: string[] = [];
  for (const t of targets) {
    const v = t.kind === "vector" ? vectors.get(t.id) : undefined;
    const next = multiplyTransforms(conjugateTransform(t.chain, w), t.transform);
    const px = v ? pixelFlip(v, next) : null;
    if (v && px && v.shape.parametric?.kind === "pixel_grid") {
      const grid = v.shape.parametric;
      const cells = flipPixelCells(grid, px.axis);
      if (!cells) continue;
      const traced = pixelGridToContours({ ...grid, cells: encode(cells) });
      plan.actions.push(
        createAction("pixel.set_cells", {
          id: v.id,
          cols: grid.cols,
          rows: grid.rows,
          cells: encode(cells),
          contours: traced.contours,
          regions: traced.regions,
          bounding_box: traced.bounding_box,
        }) as ActionRecord,
      );
      const placed = multiplyTransforms(next, px.fix);
      if (!sameTransform(placed, v.transform))
        plan.actions.push(
          createAction("vector.update_transform", { id: v.id, transform: placed }) as ActionRecord,
        );
      flipped.push(v.id);
      continue;
    }
    const one = planWorldChange(state, [t], w, { bake: true });
    plan.actions.push(...one.actions);
    plan.baked.push(...one.baked);
  }
  const committed = commit(ctx, plan, false);
  if (committed) {
    const regen = [...plan.baked, ...flipped];
    if (regen.length) ctx.flushVectorRegens?.(regen, { warnTooSmall: true });
  }
  return { committed };
}
