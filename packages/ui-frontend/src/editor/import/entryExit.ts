// Automatic entry and exit points for a set of objects: runs of same-coloured objects in the
// sewing order get the entry/exit pair per member that shortens travel between them and the
// stitches sewn just before and after the run.
import { createAction, type ActionRecord } from "../../document/actions";
import type { DesignState, Point, VectorObject } from "../../document/model";
import { invertTransform, transformPoint } from "../../geometry/transforms";
import { applyGroupTransforms } from "../../scene/resolve";

const NODE_PICKS = 10;

/** The selection, or every vector object when nothing is selected. */
export function selectionOrAll(snapshot: DesignState, selection: Iterable<string>): string[] {
  const ids = [...selection];
  return ids.length > 0 ? ids : snapshot.vectorObjects.map((v) => v.id);
}

function canHaveEntry(v: VectorObject): boolean {
  const kind = v.shape.parametric?.kind;
  if (kind === "text" || kind === "line_art" || kind === "satin_column") return false;
  return v.fillParams.fillType !== "running";
}

interface Sewn {
  first: Point | null;
  last: Point | null;
}

function sewnEnds(snapshot: DesignState, id: string): Sewn | null {
  const v = snapshot.vectorObjects.find((o) => o.id === id);
  const b = v ? undefined : snapshot.blocks.find((o) => o.id === id);
  const verts = v ? v.stitchVertices : b?.vertices;
  const obj = v ?? b;
  if (!obj || !verts || verts.length < 3) return null;
  const m = applyGroupTransforms(snapshot.sceneTree, id, obj.transform);
  const n = Math.floor(verts.length / 3) * 3;
  return {
    first: transformPoint(m, verts[0], verts[1]),
    last: transformPoint(m, verts[n - 3], verts[n - 2]),
  };
}

function colorOf(snapshot: DesignState, id: string): string | null {
  const v = snapshot.vectorObjects.find((o) => o.id === id);
  if (v) return v.color.toLowerCase();
  const b = snapshot.blocks.find((o) => o.id === id);
  return b ? String((b as { color?: string }).color ?? "").toLowerCase() : null;
}

/** World-space candidate points on the largest contour: nodes picked evenly plus those nearest the anchors. */
function candidates(snapshot: DesignState, v: VectorObject, anchors: Point[]): Point[] {
  const contour = v.shape.contours
    .filter((c) => c.points.length >= 3)
    .sort((a, b) => b.points.length - a.points.length)[0];
  if (!contour) return [];
  const m = applyGroupTransforms(snapshot.sceneTree, v.id, v.transform);
  const world = contour.points.map((p) => transformPoint(m, p.x, p.y));
  const picks = new Set<number>();
  const k = Math.min(NODE_PICKS, world.length);
  for (let i = 0; i < k; i++) picks.add(Math.floor((i * world.length) / k));
  for (const a of anchors) {
    let best = 0;
    world.forEach((p, i) => {
      if (Math.hypot(p.x - a.x, p.y - a.y) < Math.hypot(world[best].x - a.x, world[best].y - a.y))
        best = i;
    });
    picks.add(best);
  }
  return [...picks].sort((a, b) => a - b).map((i) => world[i]);
}

const dist = (a: Point | null, b: Point) => (a ? Math.hypot(a.x - b.x, a.y - b.y) : 0);

export function autoEntryExitActions(
  snapshot: DesignState,
  ids: Iterable<string>,
  hiddenIds: ReadonlySet<string>,
): ActionRecord[] {
  const wanted = new Set(ids);
  const byId = new Map(snapshot.vectorObjects.map((v) => [v.id, v]));
  const isCandidate = (id: string) => {
    const v = byId.get(id);
    return !!v && wanted.has(id) && !hiddenIds.has(id) && canHaveEntry(v);
  };
  const order = snapshot.stitchOrder.filter((id) => !hiddenIds.has(id));
  const runs: { start: number; end: number }[] = [];
  let cur: { start: number; end: number; color: string } | null = null;
  order.forEach((id, i) => {
    if (isCandidate(id)) {
      const color = byId.get(id)!.color.toLowerCase();
      if (cur && cur.color === color) cur.end = i;
      else {
        if (cur) runs.push(cur);
        cur = { start: i, end: i, color };
      }
      return;
    }
    // An item that sews where it sews breaks the run.
    if (cur && sewnEnds(snapshot, id)) {
      runs.push(cur);
      cur = null;
    }
  });
  if (cur) runs.push(cur);

  const actions: ActionRecord[] = [];
  for (const run of runs) {
    const color = colorOf(snapshot, order[run.start]);
    let before: Point | null = null;
    for (let i = run.start - 1; i >= 0 && !before; i--) {
      const s = sewnEnds(snapshot, order[i]);
      if (!s) continue;
      before = colorOf(snapshot, order[i]) === color ? s.last : null;
      break;
    }
    let after: Point | null = null;
    for (let i = run.end + 1; i < order.length; i++) {
      const s = sewnEnds(snapshot, order[i]);
      if (!s) continue;
      after = colorOf(snapshot, order[i]) === color ? s.first : null;
      break;
    }
    const members = order
      .slice(run.start, run.end + 1)
      .filter(isCandidate)
      .map((id) => byId.get(id)!);
    const anchors = [before, after].filter((p): p is Point => !!p);
    const pts = members.map((v) => candidates(snapshot, v, anchors));
    const used = members.map((_, i) => i).filter((i) => pts[i].length > 0);
    if (used.length === 0) continue;
    // Shortest chain over (entry, exit) pairs, member by member.
    type Cell = { cost: number; from: number };
    const pairs = used.map((i) => {
      const p = pts[i];
      const out: [number, number][] = [];
      for (let a = 0; a < p.length; a++)
        for (let b = 0; b < p.length; b++) if (a !== b || p.length === 1) out.push([a, b]);
      return out;
    });
    const table: Cell[][] = [];
    used.forEach((mi, k) => {
      const p = pts[mi];
      const row: Cell[] = pairs[k].map(([e]) => {
        if (k === 0) return { cost: dist(before, p[e]), from: -1 };
        const prev = pts[used[k - 1]];
        let best = { cost: Infinity, from: -1 };
        pairs[k - 1].forEach(([, x], j) => {
          const c = table[k - 1][j].cost + Math.hypot(prev[x].x - p[e].x, prev[x].y - p[e].y);
          if (c < best.cost) best = { cost: c, from: j };
        });
        return best;
      });
      if (k === used.length - 1 && after)
        pairs[k].forEach(
          ([, x], j) => (row[j] = { ...row[j], cost: row[j].cost + dist(after, p[x]) }),
        );
      table.push(row);
    });
    let j = 0;
    const lastRow = table[table.length - 1];
    lastRow.forEach((c, i) => {
      if (c.cost < lastRow[j].cost) j = i;
    });
    for (let k = used.length - 1; k >= 0; k--) {
      const v = members[used[k]];
      const [e, x] = pairs[k][j];
      const inv = invertTransform(applyGroupTransforms(snapshot.sceneTree, v.id, v.transform));
      const local = (p: Point) => transformPoint(inv, p.x, p.y);
      actions.push(
        createAction("vector.update_fill_params", {
          id: v.id,
          params: { entryPoint: local(pts[used[k]][e]), exitPoint: local(pts[used[k]][x]) },
        }),
      );
      j = table[k][j].from;
    }
  }
  return actions;
}

/** Sets entry and exit for the selection (or everything) as one undo step; false when nothing changed. */
export function runAutoEntryExit(d: {
  store: { getSnapshot(): DesignState; pushUndo(): void; dispatch(a: ActionRecord): void };
  selection: Iterable<string>;
  hiddenIds: ReadonlySet<string>;
}): boolean {
  const s = d.store.getSnapshot();
  const actions = autoEntryExitActions(s, selectionOrAll(s, d.selection), d.hiddenIds);
  if (actions.length === 0) return false;
  d.store.pushUndo();
  for (const a of actions) d.store.dispatch(a);
  return true;
}
