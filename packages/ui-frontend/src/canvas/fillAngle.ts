// The fill-angle tool: a drag across an object sets the direction its fill stitches run.
import { createAction, type ActionRecord, type DocumentStore } from "../document";
import type { FillParams, FillParamsPatch } from "../stitch-settings/fillParams";

type Pt = { x: number; y: number };

export interface FillAngleDrag {
  startMm: Pt;
  endMm: Pt;
  /** Degrees in the document frame (y up), in (−90, 90]: a fill has no front or back. */
  angleDeg: number;
  snapped: boolean;
}

/** The drag from start to the pointer; Shift rounds the direction to 15° keeping the length. */
export function fillAngleDrag(start: Pt, pointer: Pt, shift: boolean): FillAngleDrag {
  const dx = pointer.x - start.x,
    dy = pointer.y - start.y;
  const len = Math.hypot(dx, dy);
  let deg = len > 0 ? (Math.atan2(dy, dx) * 180) / Math.PI : 0;
  let end = { ...pointer };
  if (shift && len > 0) {
    deg = Math.round(deg / 15) * 15;
    const a = (deg * Math.PI) / 180;
    end = { x: start.x + Math.cos(a) * len, y: start.y + Math.sin(a) * len };
  }
  let angle = ((deg % 180) + 180) % 180;
  if (angle > 90) angle -= 180;
  if (angle === -90) angle = 90;
  return { startMm: { ...start }, endMm: end, angleDeg: Math.round(angle * 10) / 10, snapped: shift };
}

/** The patch that gives an object the drawn angle; null when its stitch type has no drawable angle. */
export function fillAnglePatch(params: FillParams, angleDeg: number): FillParamsPatch | null {
  if (!Number.isFinite(angleDeg)) return null;
  if (params.fillType === "tatami") return { angle: angleDeg };
  if (params.fillType === "satin" && params.satinFill === "inner" && typeof params.satinAngle === "number") return { satinAngle: angleDeg };
  return null;
}

/** Gives every selected object with a drawable angle the drawn one, as one undo step; how many changed. */
export function applyFillAngle(store: DocumentStore, selection: readonly string[], angleDeg: number): number {
  const chosen = new Set(selection);
  const actions = store
    .getSnapshot()
    .vectorObjects.filter((v) => chosen.has(v.id) && !v.locked)
    .map((v) => ({ id: v.id, params: fillAnglePatch(v.fillParams, angleDeg) }))
    .filter((a): a is { id: string; params: FillParamsPatch } => a.params !== null);
  if (!actions.length) return 0;
  store.pushUndo();
  for (const a of actions) store.dispatch(createAction("vector.update_fill_params", a) as ActionRecord);
  return actions.length;
}
