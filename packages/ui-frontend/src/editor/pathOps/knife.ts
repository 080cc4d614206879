// The cutter's drawing aids: snapping cut points onto the selected outlines, and the pen
// draft's nodes turned into the polyline a cut is made with.
import type { DesignState, PathNode, Point } from "../../document";
import { flattenContour } from "../../geometry/paths";
import { transformPoint } from "../../geometry/transforms";
import { flattenNodes } from "../nodes/geometry";
import { smoothNodeHandles } from "../tools/rail";
import { worldTransformOf } from "./common";

export interface KnifeTargets {
  nodes: Point[];
  /** Flattened outlines in world millimetres, closed ones repeating their first point. */
  outlines: Point[][];
}

const SNAP_PX = 8;

/** Nodes and outlines of the selected, unlocked vector objects in world coordinates. */
export function knifeSnapTargets(state: DesignState, ids: readonly string[]): KnifeTargets {
  const want = new Set(ids);
  const out: KnifeTargets = { nodes: [], outlines: [] };
  for (const v of state.vectorObjects) {
    if (!want.has(v.id) || v.locked || v.visible === false) continue;
    const m = worldTransformOf(state, v.id);
    for (const c of v.shape.contours) {
      for (const n of c.points) out.nodes.push(transformPoint(m, n.x, n.y));
      const flat = flattenContour(c, 4);
      const pts: Point[] = [];
      for (let i = 0; i + 1 < flat.length; i += 2)
        pts.push(transformPoint(m, flat[i], flat[i + 1]));
      if (c.closed && pts.length > 2) pts.push(pts[0]);
      if (pts.length > 1) out.outlines.push(pts);
    }
  }
  return out;
}

export interface KnifeSnap {
  point: Point;
  kind: "node" | "edge";
}

/** The nearest node within 8 px, else the nearest outline point within 8 px, else null. */
export function knifeSnap(t: KnifeTargets, p: Point, zoom: number): KnifeSnap | null {
  const r = SNAP_PX / zoom;
  let best: Point | null = null;
  let bestD = r;
  for (const n of t.nodes) {
    const d = Math.hypot(n.x - p.x, n.y - p.y);
    if (d <= bestD) {
      bestD = d;
      best = n;
    }
  }
  if (best) return { point: { x: best.x, y: best.y }, kind: "node" };
  bestD = r;
  for (const line of t.outlines) {
    for (let i = 1; i < line.length; i++) {
      const a = line[i - 1],
        b = line[i];
      if (Math.max(a.x, b.x) < p.x - r || Math.min(a.x, b.x) > p.x + r) continue;
      if (Math.max(a.y, b.y) < p.y - r || Math.min(a.y, b.y) > p.y + r) continue;
      const dx = b.x - a.x,
        dy = b.y - a.y;
      const l2 = dx * dx + dy * dy;
      const s = l2 > 0 ? Math.min(1, Math.max(0, ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2)) : 0;
      const q = { x: a.x + dx * s, y: a.y + dy * s };
      const d = Math.hypot(q.x - p.x, q.y - p.y);
      if (d <= bestD) {
        bestD = d;
        best = q;
      }
    }
  }
  return best ? { point: best, kind: "edge" } : null;
}

/** A knife line's end with Shift held: the angle from the start snapped to 45°. */
export function constrainAngle(start: Point, p: Point): Point {
  const dx = p.x - start.x,
    dy = p.y - start.y;
  const len = Math.hypot(dx, dy);
  if (!(len > 0)) return p;
  const a = Math.round(Math.atan2(dy, dx) / (Math.PI / 4)) * (Math.PI / 4);
  const along = len * Math.cos(Math.atan2(dy, dx) - a);
  return { x: start.x + along * Math.cos(a), y: start.y + along * Math.sin(a) };
}

/** A pen draft node: `auto` ones take smooth handles from their neighbours. */
export interface PenNode extends PathNode {
  auto?: boolean;
}

/** The pen draft as the polyline a cut is made with (curves flattened). */
export function penPolyline(nodes: readonly PenNode[], closed: boolean): Point[] {
  const points: PathNode[] = nodes.map((n, i) => {
    if (!n.auto) return { x: n.x, y: n.y, handleIn: n.handleIn, handleOut: n.handleOut };
    const s = smoothNodeHandles(nodes, i, closed);
    return { x: n.x, y: n.y, handleIn: s.handleIn, handleOut: s.handleOut };
  });
  return flattenNodes({ id: "cut", closed, points }, 24);
}
