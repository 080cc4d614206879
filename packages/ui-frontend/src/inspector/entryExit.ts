// Entry and exit points chosen for the selection from where sewing arrives and leaves.
import {
  createAction,
  type ActionRecord,
  type DesignState,
  type Point,
  type VectorObject,
} from "../document";
import { chooseEntryExitStates, closedContourStates } from "../geometry/entryExit";
import { invertTransform, transformPoint } from "../geometry/transforms";

const centre = (b: readonly number[]): Point => ({ x: (b[0] + b[2]) / 2, y: (b[1] + b[3]) / 2 });

function worldCentre(state: DesignState, id: string): Point | null {
  const v = state.vectorObjects.find((o) => o.id === id);
  if (v) {
    const c = centre(v.bounding_box);
    return transformPoint(v.transform, c.x, c.y);
  }
  const b = state.blocks.find((o) => o.id === id);
  if (b) {
    const c = centre(b.bounding_box);
    return transformPoint(b.transform, c.x, c.y);
  }
  return null;
}

/** One `vector.update_fill_params` per object whose points the shortest travel places. */
export function autoEntryExitActions(state: DesignState, ids: readonly string[]): ActionRecord[] {
  const wanted = new Set(ids);
  const order = state.stitchOrder.filter((id) => wanted.has(id));
  const members: {
    object: VectorObject;
    states: NonNullable<ReturnType<typeof closedContourStates>>;
  }[] = [];
  for (const id of order) {
    const object = state.vectorObjects.find((v) => v.id === id);
    if (!object) continue;
    const states = closedContourStates(object.shape.contours, object.transform);
    if (states) members.push({ object, states });
  }
  if (members.length === 0) return [];
  const first = state.stitchOrder.indexOf(members[0].object.id);
  const last = state.stitchOrder.indexOf(members[members.length - 1].object.id);
  const before = first > 0 ? worldCentre(state, state.stitchOrder[first - 1]) : null;
  const after =
    last >= 0 && last + 1 < state.stitchOrder.length
      ? worldCentre(state, state.stitchOrder[last + 1])
      : null;
  const chosen = chooseEntryExitStates(
    members.map((m) => ({ states: m.states })),
    before,
    after,
  );
  const out: ActionRecord[] = [];
  members.forEach((m, i) => {
    const inv = invertTransform(m.object.transform);
    const local = (p: Point | null) => (p ? transformPoint(inv, p.x, p.y) : null);
    const entry = local(chosen[i].entry);
    const exit = local(chosen[i].exit);
    if (!entry && !exit) return;
    const params: Record<string, Point> = {};
    if (entry) params.entryPoint = entry;
    if (exit) params.exitPoint = exit;
    out.push(
      createAction("vector.update_fill_params", { id: m.object.id, params }) as ActionRecord,
    );
  });
  return out;
}
