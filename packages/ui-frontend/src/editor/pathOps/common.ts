// Shared steps of the path operations: world frames, engine answers, result identities and
// piece names.
import type { DesignState, ObjectShape, Point, Transform2D, VectorObject } from "../../document";
import { IDENTITY_TRANSFORM, newUuid } from "../../document";
import { invertTransform } from "../../geometry";
import type { Platform } from "../../platform/types";
import { autoNameForShape, uniqueObjectNames } from "../../editing/names";
import { applyGroupTransforms, buildParentMap, folderWorldTransform } from "../../scene/resolve";
import { transformShape } from "../transforms/bake";
import type { FillParams } from "../../stitch-settings/fillParams";

export type GeometryPlatform = Pick<
  Platform,
  "booleanOp" | "booleanOpMany" | "sliceShape" | "sliceShapeByPaths"
>;

/** The weld distance when the user setting is absent. */
export const DEFAULT_WELD_MM = 0.1;

export const errorText = (e: unknown): string =>
  e instanceof Error ? e.message : typeof e === "string" ? e : String(e);

/** The object's full placement: its folders' group transforms, then its own. */
export function worldTransformOf(state: DesignState, id: string): Transform2D {
  const v = state.vectorObjects.find((o) => o.id === id);
  return applyGroupTransforms(
    state.sceneTree,
    id,
    v?.transform ?? IDENTITY_TRANSFORM,
    buildParentMap(state.sceneTree),
  );
}

/** The object's outline in world millimetres. */
export function worldShapeOf(state: DesignState, v: VectorObject): ObjectShape {
  return transformShape(v.shape, worldTransformOf(state, v.id));
}

/** The outline alone, as the engine takes it. */
export const engineShape = (s: ObjectShape): { contours: ObjectShape["contours"] } => ({
  contours: s.contours,
});

/** A world shape brought into the frame of the folder that holds `id` (stored with the identity). */
export function intoFolderFrame(
  state: DesignState,
  id: string,
  shapes: ObjectShape[],
): ObjectShape[] {
  const f = folderWorldTransform(state.sceneTree, id);
  const inv = invertTransform(f);
  return shapes.map((s) => transformShape(s, inv));
}

const finitePoint = (p: unknown): p is Point =>
  !!p &&
  typeof p === "object" &&
  Number.isFinite((p as Point).x) &&
  Number.isFinite((p as Point).y);

/** Engine shapes checked field by field; a malformed answer is an engine failure. */
export function asShapes(x: unknown): ObjectShape[] {
  if (!Array.isArray(x)) throw new Error("invalid engine result");
  return x.map((s) => {
    const contours = (s as ObjectShape | null)?.contours;
    if (!Array.isArray(contours)) throw new Error("invalid engine result");
    return {
      contours: contours.map((c) => {
        if (!c || !Array.isArray(c.points) || !c.points.every(finitePoint))
          throw new Error("invalid engine result");
        return {
          ...c,
          id: typeof c.id === "string" && c.id ? c.id : newUuid(),
          closed: c.closed !== false,
        };
      }),
    };
  });
}

export interface Identity {
  color: string;
  colorName: string;
  fillParams: FillParams;
}
export const identityOf = (v: VectorObject): Identity => ({
  color: v.color,
  colorName: v.color_name,
  fillParams: v.fillParams,
});

export interface ResultLists {
  resultPaths: ObjectShape[];
  resultIds: string[];
  resultColors: string[];
  resultColorNames: string[];
  resultFillParamsArray: FillParams[];
}

/** Result lists for pieces taking one identity; the first keeps `keepId`. */
export function resultLists(
  pieces: ObjectShape[],
  keepId: string,
  who: Identity,
  into?: ResultLists,
): ResultLists {
  const out = into ?? {
    resultPaths: [],
    resultIds: [],
    resultColors: [],
    resultColorNames: [],
    resultFillParamsArray: [],
  };
  pieces.forEach((p, i) => {
    out.resultPaths.push(p);
    out.resultIds.push(i === 0 ? keepId : newUuid());
    out.resultColors.push(who.color);
    out.resultColorNames.push(who.colorName);
    out.resultFillParamsArray.push(structuredClone(who.fillParams));
  });
  return out;
}

/** Ids ordered by the design's sewing order, ids not in it first. */
export function bySewingOrder(state: DesignState, ids: readonly string[]): string[] {
  const at = new Map(state.stitchOrder.map((id, i) => [id, i]));
  return ids
    .map((id, k) => ({ id, k, i: at.get(id) ?? -1 }))
    .sort((a, b) => a.i - b.i || a.k - b.k)
    .map((e) => e.id);
}

const TEXT_NAME_MAX = 24;

/** A text piece's name: its text with whitespace collapsed, cut to 24 characters with "…". */
export function textPieceName(text: string): string {
  const t = text.replace(/\s+/g, " ").trim();
  const chars = [...t];
  return chars.length > TEXT_NAME_MAX ? chars.slice(0, TEXT_NAME_MAX).join("") + "…" : t;
}

/**
 * Names of the pieces of `v`: text pieces by their text, others by the object's name; none when
 * nothing has a name, else missing ones take the kind's default and all are made unique.
 */
export function pieceNames(
  state: DesignState,
  v: VectorObject,
  pieces: ObjectShape[],
  exclude: Iterable<string>,
): string[] | undefined {
  const named = pieces.map((p) =>
    p.parametric?.kind === "text"
      ? textPieceName(p.parametric.text) || null
      : v.customName?.trim() || null,
  );
  if (named.every((n) => !n)) return undefined;
  const bases = named.map(
    (n, i) => n ?? autoNameForShape(pieces[i].parametric?.kind ?? v.shape.parametric?.kind),
  );
  return uniqueObjectNames(state, bases, exclude);
}

/** Whether the object's outline and placement are the ones the operation read. */
export function unchangedSince(before: DesignState, now: DesignState, id: string): boolean {
  const a = before.vectorObjects.find((o) => o.id === id);
  const b = now.vectorObjects.find((o) => o.id === id);
  if (!a || !b || a.shape !== b.shape || a.locked !== b.locked) return false;
  return worldTransformOf(before, id).every((x, i) => x === worldTransformOf(now, id)[i]);
}

/** Parameters (t on p1→p2, u on q1→q2) of a proper crossing, or null. */
export function crossing(
  p1: Point,
  p2: Point,
  q1: Point,
  q2: Point,
): { t: number; u: number } | null {
  const rx = p2.x - p1.x,
    ry = p2.y - p1.y,
    sx = q2.x - q1.x,
    sy = q2.y - q1.y;
  const den = rx * sy - ry * sx;
  if (Math.abs(den) < 1e-15) return null;
  const t = ((q1.x - p1.x) * sy - (q1.y - p1.y) * sx) / den;
  const u = ((q1.x - p1.x) * ry - (q1.y - p1.y) * rx) / den;
  return t >= 0 && t <= 1 && u >= 0 && u <= 1 ? { t, u } : null;
}
