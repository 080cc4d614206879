// Position, size and rotation of the selection as numbers around the page's anchor.
import type { ActionRecord, DesignState, Point } from "../document";
import {
  collectTransformTargets,
  planWorldChange,
  type TransformTarget,
} from "../editor/transforms";
import { selectionRect } from "../editor/selection/targets";
import {
  multiplyTransforms,
  rotateAboutPoint,
  rotationMatrix,
  scaleMatrix,
  transformPoint,
  translationMatrix,
} from "../geometry/transforms";
import { boxAnchorPoint, objectAnchorPoint, rotatedTightBox, wrapDeg, type Anchor } from "./anchor";

export const MIN_SIZE_MM = 0.01;

export interface SelectionGeometry {
  targets: TransformTarget[];
  /** World position of the anchor point. */
  x: number;
  y: number;
  w: number;
  h: number;
  /** The frame the size is measured in. */
  frameDeg: number;
  /** Null when the selected objects' rotations differ. */
  rotation: number | null;
}

export function selectionGeometry(
  state: DesignState,
  ids: readonly string[],
  anchor: Anchor,
): SelectionGeometry | null {
  const { targets } = collectTransformTargets(state, new Set(ids));
  if (targets.length === 0) return null;
  const single = targets.length === 1 ? targets[0] : null;
  const vector =
    single?.kind === "vector" ? state.vectorObjects.find((v) => v.id === single.id) : undefined;
  if (single && vector && vector.shape.parametric?.kind !== "pixel_grid") {
    const deg = Number.isFinite(vector.rotationDeg) ? vector.rotationDeg : 0;
    const box = rotatedTightBox(vector.shape, deg);
    if (box) {
      const world = multiplyTransforms(single.chain, vector.transform);
      const at = objectAnchorPoint(vector, anchor);
      const p = transformPoint(world, at.x, at.y);
      const sx = Math.hypot(world[0], world[1]);
      const sy = Math.hypot(world[2], world[3]);
      return {
        targets,
        x: p.x,
        y: p.y,
        w: (box[2] - box[0]) * sx,
        h: (box[3] - box[1]) * sy,
        frameDeg: deg + (Math.atan2(world[1], world[0]) * 180) / Math.PI,
        rotation: wrapDeg(deg),
      };
    }
  }
  const r = selectionRect(targets);
  if (!r) return null;
  const p = boxAnchorPoint([r.x, r.y, r.x + r.w, r.y + r.h], anchor);
  const rotations = new Set<number>();
  for (const t of targets) {
    const v = t.kind === "vector" ? state.vectorObjects.find((o) => o.id === t.id) : undefined;
    rotations.add(
      wrapDeg(
        v ? v.rotationDeg || 0 : (Math.atan2(t.transform[1], t.transform[0]) * 180) / Math.PI,
      ),
    );
  }
  return {
    targets,
    x: p.x,
    y: p.y,
    w: r.w,
    h: r.h,
    frameDeg: 0,
    rotation: rotations.size === 1 ? [...rotations][0] : null,
  };
}

export function positionActions(
  state: DesignState,
  g: SelectionGeometry,
  to: { x?: number; y?: number },
): ActionRecord[] {
  const dx = to.x === undefined ? 0 : to.x - g.x;
  const dy = to.y === undefined ? 0 : to.y - g.y;
  if (!Number.isFinite(dx + dy) || (Math.abs(dx) <= 1e-9 && Math.abs(dy) <= 1e-9)) return [];
  return planWorldChange(state, g.targets, translationMatrix(dx, dy), { bake: false }).actions;
}

/** Scales in the size's frame about the anchor point; sizes are floored at 0.01 mm. */
export function sizeActions(
  state: DesignState,
  g: SelectionGeometry,
  to: { w?: number; h?: number },
): ActionRecord[] {
  const factor = (n: number | undefined, o: number) =>
    n === undefined || !Number.isFinite(n) || o < 1e-6 ? 1 : Math.max(MIN_SIZE_MM, n) / o;
  const sx = factor(to.w, g.w);
  const sy = factor(to.h, g.h);
  if (Math.abs(sx - 1) <= 1e-12 && Math.abs(sy - 1) <= 1e-12) return [];
  const th = (g.frameDeg * Math.PI) / 180;
  const w = [
    translationMatrix(g.x, g.y),
    rotationMatrix(th),
    scaleMatrix(sx, sy),
    rotationMatrix(-th),
    translationMatrix(-g.x, -g.y),
  ].reduce((m, n) => multiplyTransforms(m, n));
  return planWorldChange(state, g.targets, w, { bake: true }).actions;
}

/** Rotates each selected item about the anchor point to the typed absolute angle. */
export function rotationActions(
  state: DesignState,
  g: SelectionGeometry,
  toDeg: number,
): ActionRecord[] {
  if (!Number.isFinite(toDeg)) return [];
  const target = wrapDeg(toDeg);
  const centre: Point = { x: g.x, y: g.y };
  if (g.rotation !== null) {
    const delta = wrapDeg(target - g.rotation);
    if (delta === 0) return [];
    const w = rotateAboutPoint((delta * Math.PI) / 180, centre.x, centre.y);
    return planWorldChange(state, g.targets, w, { bake: true, rotateDeg: delta }).actions;
  }
  // Mixed: every item turns to the typed angle.
  const out: ActionRecord[] = [];
  for (const t of g.targets) {
    const one = selectionGeometry(state, [t.id], "middle-center");
    if (!one || one.rotation === null) continue;
    const delta = wrapDeg(target - one.rotation);
    if (delta === 0) continue;
    const w = rotateAboutPoint((delta * Math.PI) / 180, one.x, one.y);
    out.push(...planWorldChange(state, [t], w, { bake: true, rotateDeg: delta }).actions);
  }
  return out;
}

/** The other side's new value while the proportions are locked. */
export function lockedSize(
  changed: "w" | "h",
  value: number,
  w: number,
  h: number,
): { w: number; h: number } {
  if (w <= 1e-6 || h <= 1e-6) return changed === "w" ? { w: value, h } : { w, h: value };
  return changed === "w" ? { w: value, h: h * (value / w) } : { w: w * (value / h), h: value };
}
