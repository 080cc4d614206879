// The satin column tool: two rails drawn by alternate presses (left first), closable on the
// left rail's first node; the rails' corresponding nodes become the column's rungs.
import { newUuid, type ObjectShape, type PathNode, type Point } from "../../document";
import { CLOSE_DISTANCE_PX, DEFAULT_MIN_DRAG_PX } from "./pen";
import { dragClosingJoint, finishClosingClick, finishPointerUp, smoothNodesAt } from "./rail";
import { pxToMm, scaleHitRadius, type PointerKind } from "./tolerance";

export type Side = "left" | "right";

export interface SatinToolState {
  nextSide: Side;
  leftPoints: readonly PathNode[];
  rightPoints: readonly PathNode[];
  cursorX: number;
  cursorY: number;
  dragStart: Point | null;
  dragSide: Side | null;
  leftClosed: boolean;
  rightClosed: boolean;
  pendingClose: null | "left";
  pendingCloseDragged: boolean;
  leftCurve: ReadonlySet<number>;
  rightCurve: ReadonlySet<number>;
  /** The left rail as it was when a closing press began, restored if it is cancelled. */
  beforeClose?: readonly PathNode[];
}

/** The warning the application shows when a column cannot be made. */
export const SATIN_NEEDS_TWO_ANCHORS_KEY = "app.satinNeedsTwoAnchors";

export function initialSatinToolState(): SatinToolState {
  return {
    nextSide: "left",
    leftPoints: [],
    rightPoints: [],
    cursorX: 0,
    cursorY: 0,
    dragStart: null,
    dragSide: null,
    leftClosed: false,
    rightClosed: false,
    pendingClose: null,
    pendingCloseDragged: false,
    leftCurve: new Set(),
    rightCurve: new Set(),
  };
}

const rail = (s: SatinToolState, side: Side) =>
  side === "left"
    ? { points: s.leftPoints, curve: s.leftCurve }
    : { points: s.rightPoints, curve: s.rightCurve };
const withRail = (
  s: SatinToolState,
  side: Side,
  points: readonly PathNode[],
  curve?: ReadonlySet<number>,
): SatinToolState =>
  side === "left"
    ? { ...s, leftPoints: points, leftCurve: curve ?? s.leftCurve }
    : { ...s, rightPoints: points, rightCurve: curve ?? s.rightCurve };
const finite = (x: number, y: number) => Number.isFinite(x) && Number.isFinite(y);
const dist = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y);

/** The rail the next press adds to. */
export function satinToolActiveSide(s: SatinToolState): Side {
  return s.nextSide;
}

/** The left rail may close: it is its turn, it is open, both rails are as long and it has two nodes. */
export function satinCanClose(s: SatinToolState): boolean {
  return (
    s.nextSide === "left" &&
    !s.leftClosed &&
    s.leftPoints.length === s.rightPoints.length &&
    s.leftPoints.length >= 2
  );
}

export function satinPointerDown(
  s: SatinToolState,
  x: number,
  y: number,
  corner: boolean,
  zoom: number,
  curve: boolean,
  pointerType: PointerKind = "mouse",
): SatinToolState {
  if (!finite(x, y)) return s;
  const p = { x, y };
  if (
    satinCanClose(s) &&
    dist(s.leftPoints[0], p) <= pxToMm(scaleHitRadius(CLOSE_DISTANCE_PX, pointerType), zoom)
  ) {
    const out = {
      ...s,
      pendingClose: "left" as const,
      pendingCloseDragged: false,
      dragStart: p,
      dragSide: null,
      beforeClose: s.leftPoints,
      cursorX: x,
      cursorY: y,
    };
    if (curve) {
      out.leftCurve = new Set([...s.leftCurve, 0]);
      out.rightCurve = new Set([...s.rightCurve, 0]);
    }
    return out;
  }
  const side = s.nextSide;
  const r = rail(s, side);
  const set = new Set(r.curve);
  if (curve) set.add(r.points.length);
  const points = smoothNodesAt(
    [...r.points, { x, y, nodeType: corner && !curve ? "corner" : "smooth" }],
    set,
    { closed: false },
  );
  return {
    ...withRail(s, side, points, set),
    nextSide: side === "left" ? "right" : "left",
    dragStart: p,
    dragSide: side,
    leftClosed: false,
    rightClosed: false,
    pendingClose: null,
    pendingCloseDragged: false,
    cursorX: x,
    cursorY: y,
  };
}

export function satinPointerMove(
  s: SatinToolState,
  x: number,
  y: number,
  zoom: number,
  corner = false,
  keepLength = false,
  minDragPx = DEFAULT_MIN_DRAG_PX,
): SatinToolState {
  if (!finite(x, y)) return s;
  const c = { x, y };
  const moved = { ...s, cursorX: x, cursorY: y };
  if (!s.dragStart || dist(c, s.dragStart) < pxToMm(minDragPx, zoom)) return moved;
  if (s.pendingClose) {
    const n = s.leftPoints.length;
    const leftCurve = new Set(s.leftCurve);
    leftCurve.delete(0);
    leftCurve.delete(n - 1);
    return {
      ...moved,
      leftPoints: dragClosingJoint(s.leftPoints, c),
      leftCurve,
      pendingCloseDragged: true,
    };
  }
  if (!s.dragSide) return moved;
  const r = rail(s, s.dragSide);
  const i = r.points.length - 1;
  if (i < 0) return moved;
  const p = r.points[i];
  const v = { x: c.x - p.x, y: c.y - p.y };
  let node: PathNode;
  if (corner) {
    node = {
      ...p,
      nodeType: "corner",
      handleOut: { x: p.x + (2 * v.x) / 3, y: p.y + (2 * v.y) / 3 },
    };
    if (i > 0) node.handleIn = { x: p.x - v.x / 3, y: p.y - v.y / 3 };
    else delete node.handleIn;
  } else if (keepLength) {
    node = { ...p, nodeType: "smooth", handleOut: c };
    const len = p.handleIn ? dist(p.handleIn, p) : 0;
    const vl = Math.hypot(v.x, v.y);
    if (p.handleIn && vl > 0)
      node.handleIn = { x: p.x - (v.x / vl) * len, y: p.y - (v.y / vl) * len };
  } else {
    node = { ...p, nodeType: p.nodeType ?? "smooth", handleOut: c };
    if (i > 0) node.handleIn = { x: 2 * p.x - c.x, y: 2 * p.y - c.y };
    else delete node.handleIn;
  }
  const points = r.points.slice();
  points[i] = node;
  const set = new Set(r.curve);
  set.delete(i);
  return withRail(moved, s.dragSide, points, set);
}

export function satinPointerUp(s: SatinToolState): SatinToolState {
  if (s.pendingClose) {
    const left = s.pendingCloseDragged ? s.leftPoints.slice() : finishClosingClick(s.leftPoints);
    const right =
      s.rightPoints.length >= 2 ? finishClosingClick(s.rightPoints) : s.rightPoints.slice();
    const out: SatinToolState = {
      ...s,
      leftPoints: smoothNodesAt(left, s.leftCurve, { closed: true }),
      rightPoints: smoothNodesAt(right, s.rightCurve, { closed: true }),
      leftClosed: true,
      rightClosed: true,
      pendingClose: null,
      pendingCloseDragged: false,
      dragStart: null,
      dragSide: null,
    };
    delete out.beforeClose;
    return out;
  }
  if (!s.dragSide) return { ...s, dragStart: null };
  const r = rail(s, s.dragSide);
  return {
    ...withRail(s, s.dragSide, finishPointerUp(r.points, r.curve)),
    dragStart: null,
    dragSide: null,
  };
}

export function satinCancelDrag(s: SatinToolState): SatinToolState {
  if (s.pendingClose) {
    const out: SatinToolState = {
      ...s,
      leftPoints: s.beforeClose ?? s.leftPoints,
      pendingClose: null,
      pendingCloseDragged: false,
      dragStart: null,
    };
    delete out.beforeClose;
    return out;
  }
  return s.dragStart ? satinPointerUp(s) : s;
}

export function satinDeleteLast(s: SatinToolState): SatinToolState {
  if (s.pendingClose) return satinCancelDrag(s);
  const side: Side = s.nextSide === "left" ? "right" : "left";
  const r = rail(s, side);
  if (r.points.length === 0) return s;
  const points = r.points.slice(0, -1);
  const set = new Set([...r.curve].filter((i) => i < points.length));
  return {
    ...withRail(s, side, smoothNodesAt(points, set, { closed: false }), set),
    nextSide: side,
    leftClosed: false,
    rightClosed: false,
    dragStart: null,
    dragSide: null,
  };
}

/** The column drawn so far: both rails cut to the shorter one; null under two nodes per rail. */
export function satinToolToShape(
  s: SatinToolState,
): { shape: ObjectShape; boundingBox: [number, number, number, number] } | null {
  const n = Math.min(s.leftPoints.length, s.rightPoints.length);
  if (n < 2) return null;
  const closed = s.leftClosed && s.rightClosed;
  const cut = (pts: readonly PathNode[], curve: ReadonlySet<number>) =>
    smoothNodesAt(
      pts.slice(0, n),
      [...curve].filter((i) => i < n),
      { closed },
    ).map((p) => ({ ...p }));
  const left = cut(s.leftPoints, s.leftCurve);
  const right = cut(s.rightPoints, s.rightCurve);
  const leftId = newUuid(),
    rightId = newUuid();
  const all = [...left, ...right];
  const xs = all.map((p) => p.x),
    ys = all.map((p) => p.y);
  return {
    shape: {
      contours: [
        { id: leftId, closed, points: left },
        { id: rightId, closed, points: right },
      ],
      parametric: {
        kind: "satin_column",
        leftRailContourId: leftId,
        rightRailContourId: rightId,
        rungs: left.map((p, i) => [
          { x: p.x, y: p.y },
          { x: right[i].x, y: right[i].y },
        ]),
        closed,
      },
    },
    boundingBox: [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)],
  };
}
