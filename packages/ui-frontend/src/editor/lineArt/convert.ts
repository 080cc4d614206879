// Converting ordinary paths into one line-art object sewn as redwork.
import { createAction, type ActionRecord } from "../../document/actions";
import type { Contour, DesignState, PathNode, Point, VectorObject } from "../../document/model";
import { transformPoint } from "../../geometry/transforms";
import { newLineArtParametric } from "../../lineArt/route";
import { applyGroupTransforms } from "../../scene/resolve";
import { runningParams } from "../../stitch-settings/conversions";
import type { FillParams } from "../../stitch-settings/fillParams";
import { shapeBounds } from "../tools/draft";
import type { DropdownMenuItem } from "../../ui/menu/DropdownMenu";

const NOT_CONVERTIBLE = new Set(["text", "pixel_grid", "line_art"]);

export function isConvertibleToLineArt(v: VectorObject): boolean {
  const kind = v.shape.parametric?.kind;
  if (kind && NOT_CONVERTIBLE.has(kind)) return false;
  return v.shape.contours.some((c) => c.points.length >= 2);
}

function convertibleSelection(snapshot: DesignState, selection: Iterable<string>): VectorObject[] {
  const ids = new Set(selection);
  // Sewing order decides which object is "first" and survives.
  const byId = new Map(snapshot.vectorObjects.map((v) => [v.id, v]));
  const ordered = snapshot.stitchOrder.filter((id) => ids.has(id)).map((id) => byId.get(id));
  const rest = snapshot.vectorObjects.filter(
    (v) => ids.has(v.id) && !snapshot.stitchOrder.includes(v.id),
  );
  return [...ordered, ...rest].filter((v): v is VectorObject => !!v && isConvertibleToLineArt(v));
}

/**
 * Actions turning every convertible selected object into strokes of the first one (world
 * coordinates, identity transform, new contour ids); the others are deleted. Null when the
 * selection holds nothing convertible.
 */
export function convertToLineArt(
  snapshot: DesignState,
  selection: Iterable<string>,
  newId: () => string,
): ActionRecord[] | null {
  const objs = convertibleSelection(snapshot, selection);
  if (objs.length === 0) return null;
  const contours: Contour[] = [];
  for (const v of objs) {
    const m = applyGroupTransforms(snapshot.sceneTree, v.id, v.transform);
    const map = (p: Point) => transformPoint(m, p.x, p.y);
    for (const c of v.shape.contours) {
      if (c.points.length < 2) continue;
      const points = c.points.map((p) => {
        const q: PathNode = { ...map(p) };
        if (p.handleIn) q.handleIn = map(p.handleIn);
        if (p.handleOut) q.handleOut = map(p.handleOut);
        if (p.nodeType) q.nodeType = p.nodeType;
        return q;
      });
      contours.push({ id: newId(), points, closed: c.closed });
    }
  }
  const first = objs[0];
  const shape = { contours, parametric: newLineArtParametric() };
  const fillParams: FillParams = runningParams("trim");
  if (first.fillParams.fillType === "running" && first.fillParams.runStitchLength !== undefined)
    fillParams.runStitchLength = first.fillParams.runStitchLength;
  const actions: ActionRecord[] = [
    createAction("vector.update_shape", {
      id: first.id,
      shape,
      transform: [1, 0, 0, 1, 0, 0],
      fillParams,
      rotationDeg: 0,
      bounding_box: shapeBounds(shape) ?? [0, 0, 0, 0],
    }),
  ];
  const others = objs.slice(1).map((v) => v.id);
  if (others.length > 0) actions.push(createAction("vector.delete", { ids: others }));
  return actions;
}

export interface ConvertItemDeps {
  store: { getSnapshot(): DesignState; pushUndo(): void; dispatch(a: ActionRecord): void };
  selection: readonly string[];
  isReadOnly: () => boolean;
  onReadOnlyAttempt: () => void;
  setSelection: (ids: string[]) => void;
  newId: () => string;
  label: string;
}

/** Runs the conversion as one undo step; the surviving object stays selected. */
export function runConvertToLineArt(d: Omit<ConvertItemDeps, "label">): boolean {
  if (d.isReadOnly()) {
    d.onReadOnlyAttempt();
    return false;
  }
  const actions = convertToLineArt(d.store.getSnapshot(), d.selection, d.newId);
  if (!actions) return false;
  d.store.pushUndo();
  for (const a of actions) d.store.dispatch(a);
  d.setSelection([(actions[0].payload as { id: string }).id]);
  return true;
}

/** The floating bar's convert item; disabled when nothing selected can become line art. */
export function lineArtConvertItems(d: ConvertItemDeps): DropdownMenuItem[] {
  const snapshot = d.store.getSnapshot();
  const ids = new Set(d.selection);
  const any = snapshot.vectorObjects.some((v) => ids.has(v.id) && isConvertibleToLineArt(v));
  return [
    {
      kind: "item",
      id: "convert.to_line_art",
      label: d.label,
      disabled: !any,
      onSelect: () => void runConvertToLineArt(d),
    },
  ];
}
