// Selection geometry: world boxes, hit testing, transform handles, gesture previews, snapping
// and smart guides. World millimetres with y up; pixel tolerances are divided by the zoom.
import type { DesignState, Point, Transform2D, VectorObject } from "../../document";
import { VertexType } from "../../document";
import { hitTestObject } from "../../editing/canvasHelpers";
import { multiplyTransforms, transformPoint } from "../../geometry/transforms";
import { applyGroupTransforms, buildParentMap, resolveSceneVisibility } from "../../scene/resolve";
import { niceGridStep, type HandleId } from "../../canvas/rules";

export { followingRefImageIds, selectionWithFollowers, FOLDER_DEPTH_LIMIT } from "./followers";
export * from "./guides";
export * from "./guideEdit";
export * from "./viewport";
export {
  collectSelectionItems,
  collectTransformTargets,
  folderBounds,
  refImageTransformTargets,
  selectionRect,
  targetWorldBox,
  type Rect,
  type TargetKind,
  type TransformTarget,
} from "./targets";
import { selectedOrUnderSelected } from "./followers";
import { distToSegment, guideBounds, hitGuide } from "./guides";
export { boundsOverlap, transformBounds, unionBounds, type Box } from "./boxes";
import { boundsOverlap, transformBounds, unionBounds, type Box } from "./boxes";

export type ItemKind = "vector" | "block" | "image" | "guide";

export interface ItemRef {
  id: string;
  kind: ItemKind;
  localBox: Box;
  transform: Transform2D;
}

/** Every drawn item of the design by id, with its local box and own transform. */
export function itemRefs(state: DesignState): Map<string, ItemRef> {
  const out = new Map<string, ItemRef>();
  for (const v of state.vectorObjects)
    out.set(v.id, {
      id: v.id,
      kind: "vector",
      localBox: v.bounding_box as Box,
      transform: v.transform,
    });
  for (const b of state.blocks)
    out.set(b.id, {
      id: b.id,
      kind: "block",
      localBox: b.bounding_box as Box,
      transform: b.transform,
    });
  for (const r of state.refImages)
    out.set(r.id, {
      id: r.id,
      kind: "image",
      localBox: [0, 0, r.baseWidth, r.baseHeight],
      transform: r.transform,
    });
  for (const g of state.guides)
    out.set(g.id, {
      id: g.id,
      kind: "guide",
      localBox: guideBounds(g),
      transform: [1, 0, 0, 1, 0, 0],
    });
  return out;
}

/** The item's world matrix: its folders' group transforms (outermost first), then its own. */
export function worldMatrix(state: DesignState, id: string, own: Transform2D): Transform2D {
  const parents = buildParentMap(state.sceneTree);
  // Items at the root (most of them) need no folder walk.
  if ((parents.get(id) ?? null) === null) return own;
  return applyGroupTransforms(state.sceneTree, id, own, parents);
}

const worldBoxCache = new WeakMap<DesignState, Map<string, Box>>();

/**
 * World boxes of every vector object, block and picture, computed once per snapshot (snapshots
 * never change), so pointer moves over one document only test the candidates near the pointer.
 */
export function worldBoxes(state: DesignState): Map<string, Box> {
  let out = worldBoxCache.get(state);
  if (out) return out;
  out = new Map();
  const put = (id: string, local: readonly number[], own: Transform2D) => {
    if (local.length === 4 && local.every(Number.isFinite))
      out!.set(id, transformBounds(local, worldMatrix(state, id, own)));
  };
  for (const v of state.vectorObjects) put(v.id, v.bounding_box, v.transform);
  for (const b of state.blocks) put(b.id, b.bounding_box, b.transform);
  for (const r of state.refImages) put(r.id, [0, 0, r.baseWidth, r.baseHeight], r.transform);
  worldBoxCache.set(state, out);
  return out;
}

export function itemWorldBox(state: DesignState, ref: ItemRef): Box {
  return transformBounds(ref.localBox, worldMatrix(state, ref.id, ref.transform));
}

/** World box of the selection (folders by their leaves), hidden items left out. */
export function selectionBounds(state: DesignState, selection: ReadonlySet<string>): Box | null {
  const refs = itemRefs(state);
  const hidden = resolveSceneVisibility(state).hiddenIds;
  const parents = buildParentMap(state.sceneTree);
  const boxes: Box[] = [];
  for (const ref of refs.values()) {
    if (ref.kind === "guide" || hidden.has(ref.id)) continue;
    if (!inSelection(ref.id, selection, parents)) continue;
    boxes.push(itemWorldBox(state, ref));
  }
  return unionBounds(boxes);
}

/** The id or one of its ancestor folders is selected. */
export function inSelection(
  id: string,
  selection: ReadonlySet<string>,
  parents: Map<string, string | null>,
): boolean {
  return selectedOrUnderSelected(id, selection, parents);
}

export const GUIDE_HIT_PX = 6;
export const OBJECT_HIT_PX = 5;

function hitBlockStitches(
  v: ArrayLike<number>,
  m: Transform2D,
  x: number,
  y: number,
  tol: number,
): boolean {
  const n = Math.floor(v.length / 3);
  let prev: Point | null = null;
  for (let i = 0; i < n; i++) {
    if (v[i * 3 + 2] !== VertexType.Stitch) {
      prev = null;
      continue;
    }
    const p = transformPoint(m, v[i * 3], v[i * 3 + 1]);
    if (
      prev
        ? distToSegment(x, y, prev.x, prev.y, p.x, p.y) <= tol
        : Math.hypot(x - p.x, y - p.y) <= tol
    )
      return true;
    prev = p;
  }
  return false;
}

export interface HitResult {
  id: string;
  kind: ItemKind;
}

/** Satin outlines are hit by half their width (3 mm wide when unset); columns and inner satin by area. */
function satinReach(v: VectorObject): { extra: number; asFilled: boolean } {
  const f = v.fillParams;
  if (f.fillType !== "satin" || v.shape.parametric?.kind === "satin_column")
    return { extra: 0, asFilled: false };
  const contours = v.shape.contours;
  if (f.satinFill === "inner" && contours.length > 0 && contours.every((c) => c.closed))
    return { extra: 0, asFilled: true };
  const w = Number(f.satinWidth);
  return { extra: (Number.isFinite(w) && w > 0 ? w : 3) / 2, asFilled: false };
}

const hasPoints = (v: VectorObject) => v.shape.contours.some((c) => c.points.length > 0);

/** Whether a world point hits the vector object drawn with world matrix m. */
export function hitVectorObject(
  v: VectorObject,
  m: Transform2D,
  x: number,
  y: number,
  tol: number,
): boolean {
  if (!hasPoints(v) || !m.every(Number.isFinite)) return false;
  const { extra, asFilled } = satinReach(v);
  const box = v.bounding_box;
  if (box.length === 4 && box.every(Number.isFinite)) {
    const wb = transformBounds(box, m);
    const grow = tol + extra;
    if (x < wb[0] - grow || x > wb[2] + grow || y < wb[1] - grow || y > wb[3] + grow) return false;
  }
  return hitTestObject(
    v.shape,
    String(v.fillParams.fillType ?? "tatami"),
    m,
    x,
    y,
    tol,
    extra,
    asFilled,
  );
}

/** What lies under a world point: guides first (last drawn wins), then items from the top. */
export function hitTestGuidesAndObjects(
  state: DesignState,
  orderedIds: readonly string[],
  x: number,
  y: number,
  zoom: number,
  opts: { ignoreLocked?: boolean } = {},
): HitResult | null {
  if (!Number.isFinite(x) || !Number.isFinite(y) || !(zoom > 0)) return null;
  const scene = resolveSceneVisibility(state);
  const locked = (id: string) => !opts.ignoreLocked && scene.lockedIds.has(id);
  const gTol = GUIDE_HIT_PX / zoom;
  for (let i = state.guides.length - 1; i >= 0; i--) {
    const g = state.guides[i];
    if (scene.hiddenIds.has(g.id) || !g.visible || locked(g.id) || (!opts.ignoreLocked && g.locked))
      continue;
    const gb = guideBounds(g);
    if (x < gb[0] - gTol || x > gb[2] + gTol || y < gb[1] - gTol || y > gb[3] + gTol) continue;
    if (hitGuide(g, x, y, gTol)) return { id: g.id, kind: "guide" };
  }
  const tol = OBJECT_HIT_PX / zoom;
  const { vectors, blocks, images, maxReach } = indexOf(state);
  const boxes = worldBoxes(state);
  const grow = tol + maxReach;
  for (let i = orderedIds.length - 1; i >= 0; i--) {
    const id = orderedIds[i];
    const wb = boxes.get(id);
    if (wb && (x < wb[0] - grow || x > wb[2] + grow || y < wb[1] - grow || y > wb[3] + grow))
      continue;
    if (scene.hiddenIds.has(id) || locked(id)) continue;
    const v = vectors.get(id);
    if (v) {
      if (hitVectorObject(v, worldMatrix(state, id, v.transform), x, y, tol))
        return { id, kind: "vector" };
      continue;
    }
    const b = blocks.get(id);
    if (b) {
      const m = worldMatrix(state, id, b.transform);
      const wb = transformBounds(b.bounding_box, m);
      if (x < wb[0] - tol || x > wb[2] + tol || y < wb[1] - tol || y > wb[3] + tol) continue;
      if (hitBlockStitches(b.vertices, m, x, y, tol)) return { id, kind: "block" };
      continue;
    }
    const r = images.get(id);
    if (r) {
      const wb = transformBounds(
        [0, 0, r.baseWidth, r.baseHeight],
        worldMatrix(state, id, r.transform),
      );
      if (x >= wb[0] && x <= wb[2] && y >= wb[1] && y <= wb[3]) return { id, kind: "image" };
    }
  }
  return null;
}

type Indexed = {
  /** The largest satin half width, which can reach past a box. */
  maxReach: number;
  vectors: Map<string, DesignState["vectorObjects"][number]>;
  blocks: Map<string, DesignState["blocks"][number]>;
  images: Map<string, DesignState["refImages"][number]>;
};
const indexCache = new WeakMap<DesignState, Indexed>();

/** Records by id, kept per snapshot so repeated pointer moves over one document reuse them. */
function indexOf(state: DesignState): Indexed {
  let out = indexCache.get(state);
  if (!out) {
    let maxReach = 0;
    for (const v of state.vectorObjects) maxReach = Math.max(maxReach, satinReach(v).extra);
    out = {
      maxReach,
      vectors: new Map(state.vectorObjects.map((v) => [v.id, v])),
      blocks: new Map(state.blocks.map((b) => [b.id, b])),
      images: new Map(state.refImages.map((r) => [r.id, r])),
    };
    indexCache.set(state, out);
  }
  return out;
}

const INSIDE_FRACTIONS = [0.5, 0.25, 0.75, 0];
const INSIDE_CANDIDATES = 14;

/**
 * A point that hits the object (under matrix m) and passes `accept`: the centre of its world
 * box first, then points along each contour; at most 14 candidates are tried.
 */
export function pointInsideObject(
  v: VectorObject,
  m: Transform2D,
  accept: (p: Point) => boolean = () => true,
): Point | null {
  const candidates: Point[] = [];
  const box = v.bounding_box;
  if (box.length === 4 && box.every(Number.isFinite)) {
    const wb = transformBounds(box, m);
    candidates.push({ x: (wb[0] + wb[2]) / 2, y: (wb[1] + wb[3]) / 2 });
  }
  for (const c of v.shape.contours) {
    const n = c.points.length;
    if (n === 0) continue;
    const seen = new Set<number>();
    for (const f of INSIDE_FRACTIONS) {
      const i = Math.min(n - 1, Math.floor(f * n));
      if (seen.has(i)) continue;
      seen.add(i);
      candidates.push(transformPoint(m, c.points[i].x, c.points[i].y));
    }
    if (candidates.length >= INSIDE_CANDIDATES) break;
  }
  const { extra, asFilled } = satinReach(v);
  const fillType = String(v.fillParams.fillType ?? "tatami");
  for (const p of candidates.slice(0, INSIDE_CANDIDATES)) {
    if (!Number.isFinite(p.x) || !Number.isFinite(p.y)) continue;
    if (hitTestObject(v.shape, fillType, m, p.x, p.y, 0, extra, asFilled) && accept(p)) return p;
  }
  return null;
}

/** The locked item under a point, for feedback; null when the hit item is not locked. */
export function lockedItemAt(
  state: DesignState,
  orderedIds: readonly string[],
  x: number,
  y: number,
  zoom: number,
): string | null {
  const hit = hitTestGuidesAndObjects(state, orderedIds, x, y, zoom, { ignoreLocked: true });
  if (!hit) return null;
  return resolveSceneVisibility(state).lockedIds.has(hit.id) ? hit.id : null;
}

/** Ids (not hidden, not locked) whose world box overlaps the rectangle. */
export function itemsInRect(state: DesignState, rect: readonly number[]): string[] {
  const scene = resolveSceneVisibility(state);
  const boxes = worldBoxes(state);
  const out: string[] = [];
  const consider = (id: string, box: readonly number[] | undefined) => {
    if (box && boundsOverlap(box, rect) && !scene.hiddenIds.has(id) && !scene.lockedIds.has(id))
      out.push(id);
  };
  for (const v of state.vectorObjects) consider(v.id, boxes.get(v.id));
  for (const b of state.blocks) consider(b.id, boxes.get(b.id));
  for (const r of state.refImages) consider(r.id, boxes.get(r.id));
  for (const g of state.guides) if (g.visible && !g.locked) consider(g.id, guideBounds(g));
  return out;
}

// ---------------------------------------------------------------------------------------------
// Transform handles and gestures

export const HANDLE_ORDER: readonly Exclude<HandleId, "rotate">[] = [
  "nw",
  "n",
  "ne",
  "e",
  "se",
  "s",
  "sw",
  "w",
];

export function transformHandles(box: readonly number[], zoom: number): Record<HandleId, Point> {
  const [x0, y0, x1, y1] = box;
  const cx = (x0 + x1) / 2,
    cy = (y0 + y1) / 2;
  return {
    nw: { x: x0, y: y1 },
    n: { x: cx, y: y1 },
    ne: { x: x1, y: y1 },
    e: { x: x1, y: cy },
    se: { x: x1, y: y0 },
    s: { x: cx, y: y0 },
    sw: { x: x0, y: y0 },
    w: { x: x0, y: cy },
    rotate: { x: cx, y: y1 + 20 / zoom },
  };
}

export type PointerKind = "mouse" | "pen" | "touch";

export function hitTransformHandle(
  box: readonly number[],
  x: number,
  y: number,
  zoom: number,
  pointerType: PointerKind = "mouse",
): HandleId | null {
  const h = transformHandles(box, zoom);
  const d = (p: Point) => Math.hypot(p.x - x, p.y - y) * zoom;
  if (pointerType !== "mouse") {
    const radius = pointerType === "touch" ? 22 : 12;
    let best: HandleId | null = null;
    let bestD = radius;
    for (const id of [...HANDLE_ORDER, "rotate"] as HandleId[])
      if (d(h[id]) <= bestD) {
        bestD = d(h[id]);
        best = id;
      }
    return best;
  }
  if (d(h.rotate) <= 10) return "rotate";
  for (const id of HANDLE_ORDER) if (d(h[id]) <= 8) return id;
  return null;
}

export const DRAG_START_PX = 4;

/** A press becomes a drag once the pointer has moved 4 px. */
export function dragStarted(start: Point, now: Point, thresholdPx = DRAG_START_PX): boolean {
  return Math.hypot(now.x - start.x, now.y - start.y) >= thresholdPx;
}

export interface TransformGesture {
  mode: "translate" | "rotate" | "scale";
  startCombined: Box;
  startWorld: Point;
  scaleHandle: HandleId | null;
  pivot: Point | null;
  preview: Transform2D;
}

export function startTranslate(x: number, y: number, box: Box): TransformGesture {
  return {
    mode: "translate",
    startCombined: box,
    startWorld: { x, y },
    scaleHandle: null,
    pivot: null,
    preview: [1, 0, 0, 1, 0, 0],
  };
}

export function startHandleGesture(
  handle: HandleId,
  x: number,
  y: number,
  box: Box,
  pivot?: Point,
): TransformGesture {
  const centre = { x: (box[0] + box[2]) / 2, y: (box[1] + box[3]) / 2 };
  return handle === "rotate"
    ? {
        mode: "rotate",
        startCombined: box,
        startWorld: { x, y },
        scaleHandle: null,
        pivot: pivot ?? centre,
        preview: [1, 0, 0, 1, 0, 0],
      }
    : {
        mode: "scale",
        startCombined: box,
        startWorld: { x, y },
        scaleHandle: handle,
        pivot: null,
        preview: [1, 0, 0, 1, 0, 0],
      };
}

const OPPOSITE: Record<string, HandleId> = {
  nw: "se",
  se: "nw",
  n: "s",
  s: "n",
  ne: "sw",
  sw: "ne",
  e: "w",
  w: "e",
};

export function updateTransformGesture(
  g: TransformGesture,
  x: number,
  y: number,
  mods: { shift?: boolean; alt?: boolean } = {},
): TransformGesture {
  if (g.mode === "translate") {
    let dx = x - g.startWorld.x,
      dy = y - g.startWorld.y;
    if (mods.shift) {
      if (Math.abs(dx) >= Math.abs(dy)) dy = 0;
      else dx = 0;
    }
    return { ...g, preview: [1, 0, 0, 1, dx, dy] };
  }
  if (g.mode === "rotate") {
    const p = g.pivot!;
    let a = Math.atan2(y - p.y, x - p.x) - Math.atan2(g.startWorld.y - p.y, g.startWorld.x - p.x);
    if (mods.shift) a = Math.round(a / (Math.PI / 12)) * (Math.PI / 12);
    const c = Math.cos(a),
      s = Math.sin(a);
    return { ...g, preview: [c, s, -s, c, p.x - c * p.x + s * p.y, p.y - s * p.x - c * p.y] };
  }
  const box = g.startCombined;
  const hs = transformHandles(box, 1);
  const handle = g.scaleHandle ?? "se";
  const grabbed = hs[handle];
  const anchor = mods.alt
    ? { x: (box[0] + box[2]) / 2, y: (box[1] + box[3]) / 2 }
    : hs[OPPOSITE[handle]];
  let sx = grabbed.x - anchor.x !== 0 ? (x - anchor.x) / (grabbed.x - anchor.x) : 1;
  let sy = grabbed.y - anchor.y !== 0 ? (y - anchor.y) / (grabbed.y - anchor.y) : 1;
  if (handle === "n" || handle === "s") sx = 1;
  if (handle === "e" || handle === "w") sy = 1;
  if (mods.shift && handle.length === 2) {
    const m = Math.max(Math.abs(sx), Math.abs(sy));
    sx = Math.sign(sx || 1) * m;
    sy = Math.sign(sy || 1) * m;
  }
  return { ...g, preview: [sx, 0, 0, sy, anchor.x - sx * anchor.x, anchor.y - sy * anchor.y] };
}

export { multiplyTransforms };

// ---------------------------------------------------------------------------------------------
// Snapping

export interface SnapOptions {
  zoom: number;
  snapEnabled: boolean;
  snapGrid: boolean;
  /** Ctrl/Cmd held inverts snapEnabled. */
  modKey?: boolean;
  tutorialPoints?: readonly Point[];
  placementSnap?: (p: Point) => Point | null;
}

/** Grid step for snapping: the grid step, or its fifth when that is at least 4 px on screen. */
export function snapGridStep(zoom: number): number {
  const s = niceGridStep(zoom);
  return (s / 5) * zoom >= 4 ? s / 5 : s;
}

export function gridTolerance(zoom: number): number {
  return Math.min(8, snapGridStep(zoom) * zoom * 0.25) / zoom;
}

export function snapPoint(p: Point, o: SnapOptions): Point {
  // The nearest tutorial point within 18 screen px wins over everything else.
  let best: Point | null = null;
  let bestD = 18 / o.zoom;
  for (const t of o.tutorialPoints ?? []) {
    const d = Math.hypot(t.x - p.x, t.y - p.y);
    if (d <= bestD) {
      best = t;
      bestD = d;
    }
  }
  if (best) return { x: best.x, y: best.y };
  const placed = o.placementSnap?.(p);
  if (placed) return placed;
  const on = o.modKey ? !o.snapEnabled : o.snapEnabled;
  if (!on || !o.snapGrid) return p;
  const step = snapGridStep(o.zoom);
  const tol = gridTolerance(o.zoom);
  const snap = (v: number) => {
    const r = Math.round(v / step) * step;
    return Math.abs(r - v) <= tol ? r : v;
  };
  return { x: snap(p.x), y: snap(p.y) };
}

export interface GuideLine {
  axis: "x" | "y";
  /** The aligned coordinate. */
  at: number;
  from: number;
  to: number;
  marks: number[];
}

export interface SmartGuideResult {
  dx: number;
  dy: number;
  lines: GuideLine[];
}

/**
 * Snaps a moving box to the min/middle/max lines of the other visible items and the hoop,
 * or to the grid; the smallest offset per axis wins.
 */
export function smartGuides(
  moving: Box,
  others: readonly Box[],
  o: { zoom: number; snapGrid: boolean; hoopBox?: Box | null },
): SmartGuideResult {
  const cands = [...others, ...(o.hoopBox ? [o.hoopBox] : [])];
  const tol = 8 / o.zoom;
  const axis = (k: 0 | 1) => {
    const mine = [moving[k], (moving[k] + moving[k + 2]) / 2, moving[k + 2]];
    let best = Infinity;
    let hits: { at: number; box: Box }[] = [];
    for (const b of cands) {
      const theirs = [b[k], (b[k] + b[k + 2]) / 2, b[k + 2]];
      for (const m of mine)
        for (const t of theirs) {
          const d = t - m;
          if (Math.abs(d) > tol) continue;
          if (Math.abs(d) < Math.abs(best) - 1e-9) {
            best = d;
            hits = [{ at: t, box: b }];
          } else if (Math.abs(d - best) <= 1e-9) hits.push({ at: t, box: b });
        }
    }
    let grid = Infinity;
    if (o.snapGrid) {
      const step = snapGridStep(o.zoom);
      const gtol = gridTolerance(o.zoom);
      for (const m of mine) {
        const d = Math.round(m / step) * step - m;
        if (Math.abs(d) <= gtol && Math.abs(d) < Math.abs(grid)) grid = d;
      }
    }
    if (Math.abs(grid) < Math.abs(best)) return { d: grid, hits: [] };
    return Number.isFinite(best) ? { d: best, hits } : { d: 0, hits: [] };
  };
  const ax = axis(0);
  const ay = axis(1);
  const moved: Box = [moving[0] + ax.d, moving[1] + ay.d, moving[2] + ax.d, moving[3] + ay.d];
  const lines: GuideLine[] = [];
  const group = (hits: { at: number; box: Box }[], k: 0 | 1): GuideLine[] => {
    const byAt = new Map<number, Box[]>();
    for (const h of hits) byAt.set(h.at, [...(byAt.get(h.at) ?? []), h.box]);
    const other = (k === 0 ? 1 : 0) as 0 | 1;
    return [...byAt].map(([at, boxes]) => {
      const all = [moved, ...boxes];
      return {
        axis: k === 0 ? "x" : "y",
        at,
        from: Math.min(...all.map((b) => b[other])),
        to: Math.max(...all.map((b) => b[other + 2])),
        marks: all.flatMap((b) => [b[other], b[other + 2]]),
      };
    });
  };
  lines.push(...group(ax.hits, 0), ...group(ay.hits, 1));
  return { dx: ax.d, dy: ay.d, lines };
}
