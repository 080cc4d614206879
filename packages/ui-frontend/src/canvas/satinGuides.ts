// The satin-guide tool: lines drawn edge to edge across an inner satin steer the direction of
// its stitches. Guides are stored in the object's own frame, so they follow its transform.
import {
  createAction,
  type ActionRecord,
  type DesignState,
  type DocumentStore,
  type Point,
  type VectorObject,
} from "../document";
import {
  addSatinGuide,
  getSatinGuides,
  hitSatinGuide,
  isInnerSatinWithoutAngle,
  removeSatinGuide,
  snapSatinGuide,
  type SatinGuide,
} from "../editing/canvasHelpers";
import { transformPoint } from "../geometry/transforms";
import { worldTransformOf } from "../editor/pathOps/common";
import type { FillParamsPatch } from "../stitch-settings/fillParams";

export const SATIN_GUIDE_TOOL = "satin_guide";

/** Both ends of a guide snap onto the outline within this many screen pixels; Alt+click removes within it too. */
export const SATIN_GUIDE_SNAP_PX = 12;

/** A guide being dragged, in world millimetres; `lands` when releasing here would store it. */
export interface SatinGuideDraft {
  objectId: string;
  a: Point;
  b: Point;
  lands: boolean;
}

/** What the painter draws: the target's stored guides in world millimetres, and the draft. */
export interface SatinGuidesOverlay {
  guides: readonly [Point, Point][];
  draft: { a: Point; b: Point; lands: boolean } | null;
  armed: boolean;
}

/** Inner satin without one angle on a closed outline: the only fill the guides steer. */
export function takesSatinGuides(v: VectorObject): boolean {
  const { contours, parametric } = v.shape;
  return (
    isInnerSatinWithoutAngle(v) &&
    parametric?.kind !== "satin_column" &&
    contours.length > 0 &&
    contours.every((c) => c.closed)
  );
}

/** The one selected object that takes guides, or null. */
function selectedGuideObject(
  state: DesignState,
  selection: readonly string[],
): VectorObject | null {
  if (selection.length !== 1) return null;
  const v = state.vectorObjects.find((o) => o.id === selection[0]);
  return v && takesSatinGuides(v) ? v : null;
}

/** The object the tool edits: the single selected, visible, unlocked object that takes guides. */
export function satinGuideTarget(
  state: DesignState,
  selection: readonly string[],
): VectorObject | null {
  const v = selectedGuideObject(state, selection);
  return v && v.visible && !v.locked ? v : null;
}

export type SatinGuidePress =
  { kind: "remove"; objectId: string; index: number } | { kind: "draft"; draft: SatinGuideDraft };

/** A press with the tool: Alt removes the guide under the pointer, otherwise a draft starts. */
export function pressSatinGuide(
  state: DesignState,
  selection: readonly string[],
  world: Point,
  zoom: number,
  alt: boolean,
): SatinGuidePress | null {
  const v = satinGuideTarget(state, selection);
  if (!v) return null;
  if (alt) {
    const index = hitSatinGuide(
      v,
      world,
      SATIN_GUIDE_SNAP_PX / zoom,
      worldTransformOf(state, v.id),
    );
    return index === null ? null : { kind: "remove", objectId: v.id, index };
  }
  return {
    kind: "draft",
    draft: { objectId: v.id, a: { ...world }, b: { ...world }, lands: false },
  };
}

/** The guide a draft would store on release (in the object's frame), or null when it misses the outline. */
export function landingGuide(
  state: DesignState,
  draft: SatinGuideDraft,
  zoom: number,
): SatinGuide | null {
  const v = state.vectorObjects.find((o) => o.id === draft.objectId);
  if (!v || !(zoom > 0)) return null;
  return snapSatinGuide(
    v,
    draft.a,
    draft.b,
    SATIN_GUIDE_SNAP_PX / zoom,
    worldTransformOf(state, v.id),
  );
}

/** The draft with its free end at the pointer. */
export function moveSatinGuide(
  state: DesignState,
  draft: SatinGuideDraft,
  world: Point,
  zoom: number,
): SatinGuideDraft {
  const next = { ...draft, b: { ...world } };
  return { ...next, lands: landingGuide(state, next, zoom) !== null };
}

/** A release stores the guide when the draft lands on the outline. */
export function releaseSatinGuide(
  state: DesignState,
  draft: SatinGuideDraft,
  zoom: number,
): { objectId: string; guide: SatinGuide } | null {
  const guide = landingGuide(state, draft, zoom);
  return guide && { objectId: draft.objectId, guide };
}

/** Escape drops a draft in progress; with none it leaves the tool. */
export const escapeSatinGuide = (draft: SatinGuideDraft | null): "cancelDraft" | "leaveTool" =>
  draft ? "cancelDraft" : "leaveTool";

/** A draft survives a tool change only when the tool stays the satin-guide tool. */
export const draftAfterToolChange = (
  draft: SatinGuideDraft | null,
  tool: string,
): SatinGuideDraft | null => (tool === SATIN_GUIDE_TOOL ? draft : null);

/** The guides of the selected object that takes them, mapped to the world, with the draft. */
export function satinGuidesOverlay(
  state: DesignState,
  selection: readonly string[],
  draft: SatinGuideDraft | null,
  armed: boolean,
): SatinGuidesOverlay | null {
  const v = selectedGuideObject(state, selection);
  const m = v ? worldTransformOf(state, v.id) : null;
  const guides =
    v && m
      ? getSatinGuides(v).map(([p, q]): [Point, Point] => [
          transformPoint(m, p.x, p.y),
          transformPoint(m, q.x, q.y),
        ])
      : [];
  if (!guides.length && !draft) return null;
  return { guides, draft: draft && { a: draft.a, b: draft.b, lands: draft.lands }, armed };
}

/** Stores one fill-settings change of an object as its own undo step; false when the object is gone. */
function commitGuides(
  store: DocumentStore,
  objectId: string,
  patch: (v: VectorObject) => FillParamsPatch,
): boolean {
  const v = store.getSnapshot().vectorObjects.find((o) => o.id === objectId);
  if (!v) return false;
  store.pushUndo();
  store.dispatch(
    createAction("vector.update_fill_params", { id: objectId, params: patch(v) }) as ActionRecord,
  );
  return true;
}

export const drawSatinGuide = (
  store: DocumentStore,
  objectId: string,
  guide: SatinGuide,
): boolean => commitGuides(store, objectId, (v) => addSatinGuide(v, guide));

export function eraseSatinGuide(store: DocumentStore, objectId: string, index: number): boolean {
  const v = store.getSnapshot().vectorObjects.find((o) => o.id === objectId);
  if (!v || !Number.isInteger(index) || index < 0 || index >= getSatinGuides(v).length)
    return false;
  return commitGuides(store, objectId, (o) => removeSatinGuide(o, index));
}
