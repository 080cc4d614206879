// Automatic entry and exit points: after objects move in the sewing order, each affected
// object enters at the node nearest to where the previous one ended and leaves at the node
// nearest to where the next one starts.
import { createAction } from "../document/actions";
import type {
  DesignState,
  Point,
  StitchVertices,
  Transform2D,
  VectorObject,
} from "../document/model";
import type { DocumentStore } from "../document/store";
import { cubicBezierPoint } from "../geometry/paths";
import { invertTransform, transformPoint } from "../geometry/transforms";
import { applyGroupTransforms, resolveSceneVisibility } from "../scene/resolve";

const CENTRE_SAMPLES = 32;
const SATIN_EXIT_MM = 5;

function neighbours(order: readonly string[], ids: ReadonlySet<string>): string[] {
  const out: string[] = [];
  order.forEach((id, i) => {
    if (!ids.has(id)) return;
    if (i > 0) out.push(order[i - 1]);
    if (i + 1 < order.length) out.push(order[i + 1]);
  });
  return out;
}

interface Sewn {
  vertices: StitchVertices | undefined;
  world: Transform2D;
}

function sewnOf(state: DesignState, id: string): Sewn | null {
  const v = state.vectorObjects.find((o) => o.id === id);
  const b = v ? undefined : state.blocks.find((o) => o.id === id);
  const obj = v ?? b;
  if (!obj) return null;
  return {
    vertices: v ? v.stitchVertices : b!.vertices,
    world: applyGroupTransforms(state.sceneTree, id, obj.transform),
  };
}

function vertexAt(s: Sewn, which: "first" | "last"): Point | null {
  const v = s.vertices;
  if (!v || v.length < 3) return null;
  const i = which === "first" ? 0 : Math.floor(v.length / 3) * 3 - 3;
  return transformPoint(s.world, v[i], v[i + 1]);
}

/** The centre line of a closed satin column: midpoints of the two rails, sampled per segment. */
function satinCentreLine(obj: VectorObject): Point[] | null {
  const p = obj.shape.parametric;
  if (!p || p.kind !== "satin_column" || !p.closed) return null;
  const left = obj.shape.contours.find((c) => c.id === p.leftRailContourId);
  const right = obj.shape.contours.find((c) => c.id === p.rightRailContourId);
  if (!left || !right || left.points.length < 2 || right.points.length < 2) return null;
  const segs = Math.min(left.points.length, right.points.length) - 1;
  const at = (rail: typeof left.points, i: number, t: number) => {
    const a = rail[i],
      b = rail[i + 1];
    return cubicBezierPoint(a, a.handleOut ?? a, b.handleIn ?? b, b, t);
  };
  const out: Point[] = [];
  for (let i = 0; i < segs; i++)
    for (let k = i === 0 ? 0 : 1; k <= CENTRE_SAMPLES; k++) {
      const t = k / CENTRE_SAMPLES;
      const l = at(left.points, i, t),
        r = at(right.points, i, t);
      out.push({ x: (l.x + r.x) / 2, y: (l.y + r.y) / 2 });
    }
  return out;
}

function nearestIndex(points: readonly Point[], target: Point): number {
  let best = -1,
    bestD = Infinity;
  points.forEach((p, i) => {
    const d = (p.x - target.x) ** 2 + (p.y - target.y) ** 2;
    if (d < bestD) {
      best = i;
      bestD = d;
    }
  });
  return best;
}

function nodes(obj: VectorObject): Point[] {
  return obj.shape.contours.flatMap((c) => c.points.map((p) => ({ x: p.x, y: p.y })));
}

export function refreshAutoEntryExit(
  store: DocumentStore,
  previous: DesignState,
  changedIds: readonly string[],
): void {
  const state = store.getSnapshot();
  const changed = new Set(changedIds);
  const affected = new Set([
    ...changedIds,
    ...neighbours(previous.stitchOrder, changed),
    ...neighbours(state.stitchOrder, changed),
  ]);
  const hidden = resolveSceneVisibility(state).hiddenIds;
  const order = state.stitchOrder;
  let lastExit: { at: number; world: Point } | null = null;

  order.forEach((id, index) => {
    if (!affected.has(id) || hidden.has(id)) return;
    const obj = state.vectorObjects.find((o) => o.id === id);
    if (!obj || obj.fillParams.fillType === "running" || obj.shape.parametric?.kind === "text")
      return;
    const world = applyGroupTransforms(state.sceneTree, id, obj.transform);
    const toLocal = invertTransform(world);
    const local = (p: Point) => transformPoint(toLocal, p.x, p.y);

    let entryTarget = lastExit && lastExit.at === index - 1 ? lastExit.world : null;
    for (let i = index - 1; !entryTarget && i >= 0; i--) {
      if (hidden.has(order[i])) continue;
      const s = sewnOf(state, order[i]);
      entryTarget = s ? vertexAt(s, "last") : null;
    }
    let exitTarget: Point | null = null;
    for (let i = index + 1; !exitTarget && i < order.length; i++) {
      if (hidden.has(order[i])) continue;
      const s = sewnOf(state, order[i]);
      exitTarget = s ? vertexAt(s, "first") : null;
    }

    const centre = satinCentreLine(obj);
    const candidates = centre ?? nodes(obj);
    if (candidates.length === 0) return;
    let entry: Point | null = null;
    let entryIndex = -1;
    if (entryTarget) {
      entryIndex = nearestIndex(candidates, local(entryTarget));
      entry = candidates[entryIndex];
    }
    let exit: Point | null = null;
    if (exitTarget) {
      exit = candidates[nearestIndex(candidates, local(exitTarget))];
    } else if (centre && entryIndex >= 0) {
      let walked = 0,
        i = entryIndex;
      while (i + 1 < centre.length && walked < SATIN_EXIT_MM) {
        walked += Math.hypot(centre[i + 1].x - centre[i].x, centre[i + 1].y - centre[i].y);
        i++;
      }
      exit = centre[i];
    }
    if (!entry && !exit) return;
    const params: Record<string, Point> = {};
    if (entry) params.entryPoint = { x: entry.x, y: entry.y };
    if (exit) params.exitPoint = { x: exit.x, y: exit.y };
    store.dispatch(createAction("vector.update_fill_params", { id, params }));
    if (exit) lastExit = { at: index, world: transformPoint(world, exit.x, exit.y) };
  });
}
