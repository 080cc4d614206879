// The pen: Bezier paths by click (corner or automatic nodes) and drag (handles), closed by
// pressing near the first node.
import { newUuid, type ObjectShape, type PathNode, type Point } from "../../document";
import { dragClosingJoint, finishClosingClick, finishPointerUp, smoothNodesAt } from "./rail";
import { pxToMm, scaleHitRadius, type PointerKind } from "./tolerance";

export const CLOSE_DISTANCE_PX = 8;
export const DEFAULT_MIN_DRAG_PX = 4;

export interface PathToolState {
  points: readonly PathNode[];
  cursorX: number;
  cursorY: number;
  dragStart: Point | null;
  pendingClose: boolean;
  pendingCloseDragged: boolean;
  firstHandleOutInferred: boolean;
  /** Nodes whose handles are computed automatically. */
  curvePoints: ReadonlySet<number>;
  /** The nodes as they were when a closing press began, restored if it is cancelled. */
  beforeClose?: readonly PathNode[];
}

export function initialPathToolState(): PathToolState {
  return {
    points: [],
    cursorX: 0,
    cursorY: 0,
    dragStart: null,
    pendingClose: false,
    pendingCloseDragged: false,
    firstHandleOutInferred: false,
    curvePoints: new Set(),
  };
}

export const penReset = initialPathToolState;

const dist = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y);
const finite = (x: number, y: number) => Number.isFinite(x) && Number.isFinite(y);

/** Whether a press at p closes a path whose first node is `first`. */
export function nearFirst(
  first: PathNode,
  p: Point,
  zoom: number,
  pointerType: PointerKind,
): boolean {
  return dist(first, p) <= pxToMm(scaleHitRadius(CLOSE_DISTANCE_PX, pointerType), zoom);
}

export function penPointerDown(
  state: PathToolState,
  x: number,
  y: number,
  zoom: number,
  corner: boolean,
  curve: boolean,
  pointerType: PointerKind = "mouse",
): PathToolState {
  if (!finite(x, y)) return state;
  const p = { x, y };
  const pts = state.points;
  if (pts.length >= 2 && nearFirst(pts[0], p, zoom, pointerType)) {
    const curvePoints = new Set(state.curvePoints);
    if (curve) curvePoints.add(0);
    return {
      ...state,
      pendingClose: true,
      pendingCloseDragged: false,
      dragStart: p,
      curvePoints,
      beforeClose: pts,
      cursorX: x,
      cursorY: y,
    };
  }
  const node: PathNode = { x, y, nodeType: corner && !curve ? "corner" : "smooth" };
  const curvePoints = new Set(state.curvePoints);
  if (curve) curvePoints.add(pts.length);
  const points = smoothNodesAt([...pts, node], curvePoints, { closed: false });
  return {
    ...state,
    points,
    curvePoints,
    dragStart: p,
    cursorX: x,
    cursorY: y,
    pendingClose: false,
    pendingCloseDragged: false,
  };
}

export function penPointerMove(
  state: PathToolState,
  x: number,
  y: number,
  zoom: number,
  breakHandle = false,
  minDragPx = DEFAULT_MIN_DRAG_PX,
): PathToolState {
  if (!finite(x, y)) return state;
  const c = { x, y };
  const moved = { ...state, cursorX: x, cursorY: y };
  const pts = state.points;
  const n = pts.length;
  if (!state.dragStart) {
    if (n > 0 && state.curvePoints.has(n - 1))
      return {
        ...moved,
        points: smoothNodesAt(pts, state.curvePoints, { closed: false, ahead: c }),
      };
    return moved;
  }
  const minDrag = pxToMm(minDragPx, zoom);
  if (state.pendingClose) {
    if (n < 2 || dist(c, state.dragStart) < minDrag) return moved;
    const curvePoints = new Set(state.curvePoints);
    curvePoints.delete(0);
    curvePoints.delete(n - 1);
    return { ...moved, points: dragClosingJoint(pts, c), curvePoints, pendingCloseDragged: true };
  }
  if (n === 0) return moved;
  const i = n - 1;
  const p = pts[i];
  if (dist(c, state.dragStart) < minDrag && !p.handleOut) return moved;
  let m: Point = c;
  const d = dist(c, p);
  if (d < minDrag) {
    if (d === 0) m = p.handleOut ?? { x: p.x + minDrag, y: p.y };
    else m = { x: p.x + ((c.x - p.x) / d) * minDrag, y: p.y + ((c.y - p.y) / d) * minDrag };
  }
  const points = pts.slice();
  let inferred = state.firstHandleOutInferred;
  if (breakHandle) points[i] = { ...p, nodeType: "corner", handleOut: m };
  else if (i === 0) {
    points[i] = { ...p, nodeType: "smooth", handleOut: m };
    inferred = false;
  } else
    points[i] = {
      ...p,
      nodeType: p.nodeType ?? "smooth",
      handleIn: { x: 2 * p.x - m.x, y: 2 * p.y - m.y },
      handleOut: m,
    };
  const curvePoints = new Set(state.curvePoints);
  curvePoints.delete(i);
  if (i === 1) {
    const f = points[0];
    if (f.nodeType !== "corner" && (!f.handleOut || inferred)) {
      const to = points[1].handleIn ?? points[1];
      points[0] = { ...f, handleOut: { x: f.x + (to.x - f.x) / 3, y: f.y + (to.y - f.y) / 3 } };
      inferred = true;
    }
  }
  return { ...moved, points, curvePoints, firstHandleOutInferred: inferred };
}

export interface PenUpResult {
  draft: PathToolState;
  committed: ObjectShape | null;
  closed: boolean;
}

export function penPointerUp(state: PathToolState): PenUpResult {
  if (state.pendingClose && state.points.length >= 2) {
    const joined = state.pendingCloseDragged
      ? state.points.slice()
      : finishClosingClick(state.points);
    const points = smoothNodesAt(joined, state.curvePoints, { closed: true });
    const shape: ObjectShape = { contours: [{ id: newUuid(), closed: true, points }] };
    return {
      draft: { ...initialPathToolState(), cursorX: state.cursorX, cursorY: state.cursorY },
      committed: shape,
      closed: true,
    };
  }
  const points = state.dragStart ? finishPointerUp(state.points, state.curvePoints) : state.points;
  const draft: PathToolState = {
    ...state,
    points,
    dragStart: null,
    pendingClose: false,
    pendingCloseDragged: false,
  };
  delete draft.beforeClose;
  return { draft, committed: null, closed: false };
}

export function penCancelDrag(state: PathToolState): PathToolState {
  if (state.pendingClose) {
    const out: PathToolState = {
      ...state,
      points: state.beforeClose ?? state.points,
      pendingClose: false,
      pendingCloseDragged: false,
      dragStart: null,
    };
    delete out.beforeClose;
    return out;
  }
  return state.dragStart ? penPointerUp(state).draft : state;
}

export function penDeleteLast(state: PathToolState): PathToolState {
  const points = state.points.slice(0, -1);
  const curvePoints = new Set([...state.curvePoints].filter((i) => i < points.length));
  const out: PathToolState = {
    ...state,
    points: smoothNodesAt(points, curvePoints, { closed: false }),
    curvePoints,
    dragStart: null,
    pendingClose: false,
    pendingCloseDragged: false,
    firstHandleOutInferred: points.length >= 1 && state.firstHandleOutInferred,
  };
  delete out.beforeClose;
  return out;
}

/** The open path drawn so far, or null under two nodes. */
export function penOpenShape(state: PathToolState): ObjectShape | null {
  if (state.points.length < 2) return null;
  return {
    contours: [{ id: newUuid(), closed: false, points: state.points.map((p) => ({ ...p })) }],
  };
}
