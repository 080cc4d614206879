import type { FillParams, FillParamsPatch } from "../stitch-settings/fillParams";
import type { ActionPayloads, ActionRecord } from "./actions";
import {
  IDENTITY_TRANSFORM,
  canonicalHex,
  cloneGuide,
  decodePixelCells,
  encodePixelCells,
  normaliseTieParams,
  shapeNodeBoundingBox,
  verticesBoundingBox,
  type BulkOverrides,
  type ConnectionType,
  type DesignState,
  type Guide,
  type ObjectShape,
  type PaletteEntry,
  type PathNode,
  type PixelGridParams,
  type Point,
  type RefImage,
  type SceneFolder,
  type SceneTree,
  type StitchBlock,
  type StitchVertices,
  type Transform2D,
  type VectorObject,
} from "./model";

export interface ReduceResult {
  state: DesignState;
  touchedIds: string[];
}

type P<K extends keyof ActionPayloads> = ActionPayloads[K];

const unchanged = (state: DesignState): ReduceResult => ({ state, touchedIds: [] });

// ---------------------------------------------------------------- helpers

const hasOwn = (o: object, key: string): boolean => Object.prototype.hasOwnProperty.call(o, key);

/** The own entry under an id; ids such as "constructor" never reach inherited members. */
function own<T>(rec: Readonly<Record<string, T>>, key: string): T | undefined {
  return hasOwn(rec, key) ? rec[key] : undefined;
}

/** Sets an own entry, so that an id such as "__proto__" stays an ordinary key. */
function put<T>(rec: Record<string, T>, key: string, value: T): void {
  Object.defineProperty(rec, key, { value, writable: true, enumerable: true, configurable: true });
}

function clampIndex(i: number, lo: number, hi: number): number {
  if (!Number.isFinite(i)) return lo;
  return Math.max(lo, Math.min(hi, Math.trunc(i)));
}

const copyTransform = (t: ArrayLike<number>): Transform2D => Array.from(t);
const copyBox = (b: ArrayLike<number>) => Array.from(b);

function replaceAt<T>(list: readonly T[], index: number, item: T): T[] {
  const out = list.slice();
  out[index] = item;
  return out;
}

function insertAt<T>(list: readonly T[], index: number, items: readonly T[]): T[] {
  return [...list.slice(0, index), ...items, ...list.slice(index)];
}

function sameList<T>(a: readonly T[], b: readonly T[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/** True when the id already names a leaf or a folder anywhere in the design. */
function idInUse(state: DesignState, id: string): boolean {
  return (
    state.blocks.some((b) => b.id === id) ||
    state.vectorObjects.some((v) => v.id === id) ||
    state.refImages.some((r) => r.id === id) ||
    state.guides.some((g) => g.id === id) ||
    hasOwn(state.sceneTree.folders, id)
  );
}

function appendLeaves(
  state: DesignState,
  ids: readonly string[],
): Pick<DesignState, "stitchOrder" | "sceneTree"> {
  const root = own(state.sceneTree.children, "") ?? [];
  return {
    stitchOrder: [...state.stitchOrder, ...ids],
    sceneTree: {
      folders: state.sceneTree.folders,
      children: { ...state.sceneTree.children, "": [...root, ...ids] },
    },
  };
}

/** Children lists without the given ids; lists that hold none of them keep their identity. */
function childrenWithout(
  children: SceneTree["children"],
  gone: ReadonlySet<string>,
): SceneTree["children"] {
  let out: SceneTree["children"] | null = null;
  for (const key of Object.keys(children)) {
    const list = children[key];
    if (list.some((id) => gone.has(id))) {
      out ??= { ...children };
      put(
        out,
        key,
        list.filter((id) => !gone.has(id)),
      );
    }
  }
  return out ?? children;
}

function overridesWithout(
  overrides: DesignState["connectionOverrides"],
  gone: ReadonlySet<string>,
) {
  let out: Map<string, ConnectionType> | null = null;
  for (const key of overrides.keys()) {
    const bar = key.indexOf("|");
    const a = bar < 0 ? key : key.slice(0, bar);
    const b = bar < 0 ? "" : key.slice(bar + 1);
    if (gone.has(a) || gone.has(b)) {
      out ??= new Map(overrides);
      out.delete(key);
    }
  }
  return out ?? overrides;
}

function removeLeaves(
  state: DesignState,
  gone: ReadonlySet<string>,
  sewn: boolean,
): Partial<DesignState> {
  const order = state.stitchOrder.some((id) => gone.has(id))
    ? state.stitchOrder.filter((id) => !gone.has(id))
    : state.stitchOrder;
  const children = childrenWithout(state.sceneTree.children, gone);
  const out: Partial<DesignState> = {
    stitchOrder: order,
    sceneTree:
      children === state.sceneTree.children
        ? state.sceneTree
        : { folders: state.sceneTree.folders, children },
  };
  if (sewn) out.connectionOverrides = overridesWithout(state.connectionOverrides, gone);
  return out;
}

function mergeParams(old: FillParams, patch: FillParamsPatch): FillParams {
  const out: FillParams = { ...old };
  for (const key of Object.keys(patch)) {
    const value = patch[key];
    if (value === undefined) continue;
    // Every object must keep a stitch type: a null fillType is ignored.
    if (value === null) {
      if (key !== "fillType") delete out[key];
    } else {
      put(out, key, value as FillParams[string]);
    }
  }
  return out;
}

function copyVertices(v: StitchVertices): StitchVertices {
  return Array.isArray(v) ? v.slice() : v.slice();
}

function updateVector(
  state: DesignState,
  id: string,
  fn: (v: VectorObject) => VectorObject | null,
): ReduceResult {
  const i = state.vectorObjects.findIndex((v) => v.id === id);
  if (i < 0) return unchanged(state);
  const next = fn(state.vectorObjects[i]);
  if (!next || next === state.vectorObjects[i]) return unchanged(state);
  return {
    state: { ...state, vectorObjects: replaceAt(state.vectorObjects, i, next) },
    touchedIds: [id],
  };
}

function updateBlock(
  state: DesignState,
  id: string,
  fn: (b: StitchBlock) => StitchBlock | null,
): ReduceResult {
  const i = state.blocks.findIndex((b) => b.id === id);
  if (i < 0) return unchanged(state);
  const next = fn(state.blocks[i]);
  if (!next || next === state.blocks[i]) return unchanged(state);
  return { state: { ...state, blocks: replaceAt(state.blocks, i, next) }, touchedIds: [id] };
}

function updateRefImage(
  state: DesignState,
  id: string,
  fn: (r: RefImage) => RefImage | null,
): ReduceResult {
  const i = state.refImages.findIndex((r) => r.id === id);
  if (i < 0) return unchanged(state);
  const next = fn(state.refImages[i]);
  if (!next || next === state.refImages[i]) return unchanged(state);
  return { state: { ...state, refImages: replaceAt(state.refImages, i, next) }, touchedIds: [id] };
}

function updateFolder(
  state: DesignState,
  id: string,
  fn: (f: SceneFolder) => SceneFolder | null,
): ReduceResult {
  const f = own(state.sceneTree.folders, id);
  if (!f) return unchanged(state);
  const next = fn(f);
  if (!next || next === f) return unchanged(state);
  return {
    state: {
      ...state,
      sceneTree: {
        folders: { ...state.sceneTree.folders, [id]: next },
        children: state.sceneTree.children,
      },
    },
    touchedIds: [id],
  };
}

/** Patches every record with that id among blocks, vector objects, pictures and guides. */
function patchAnyObject(
  state: DesignState,
  id: string,
  patch: {
    block?: (b: StitchBlock) => StitchBlock | null;
    vector?: (v: VectorObject) => VectorObject | null;
    ref?: (r: RefImage) => RefImage | null;
    guide?: (g: Guide) => Guide | null;
  },
): ReduceResult {
  const mapList = <T extends { id: string }>(list: T[], fn?: (t: T) => T | null): T[] => {
    if (!fn) return list;
    let out: T[] | null = null;
    for (let i = 0; i < list.length; i++) {
      if (list[i].id !== id) continue;
      const next = fn(list[i]);
      if (next && next !== list[i]) {
        out ??= list.slice();
        out[i] = next;
      }
    }
    return out ?? list;
  };
  const blocks = mapList(state.blocks, patch.block);
  const vectorObjects = mapList(state.vectorObjects, patch.vector);
  const refImages = mapList(state.refImages, patch.ref);
  const guides = mapList(state.guides, patch.guide);
  if (
    blocks === state.blocks &&
    vectorObjects === state.vectorObjects &&
    refImages === state.refImages &&
    guides === state.guides
  ) {
    return unchanged(state);
  }
  return { state: { ...state, blocks, vectorObjects, refImages, guides }, touchedIds: [id] };
}

// ---------------------------------------------------------------- blocks

function blockAdd(state: DesignState, p: P<"block.add">): ReduceResult {
  if (idInUse(state, p.id)) return unchanged(state);
  const block: StitchBlock = {
    id: p.id,
    patternIndex: p.patternIndex,
    color: canonicalHex(p.color),
    color_name: p.color_name,
    vertices: p.vertices,
    stitch_count: p.stitch_count,
    transform: copyTransform(p.transform),
    bounding_box: copyBox(p.bounding_box),
    visible: p.visible,
    locked: p.locked,
  };
  if (p.tieParams !== undefined) block.tieParams = normaliseTieParams(p.tieParams);
  return {
    state: { ...state, blocks: [...state.blocks, block], ...appendLeaves(state, [p.id]) },
    touchedIds: [p.id],
  };
}

function deleteLeaves(
  state: DesignState,
  ids: readonly string[],
  kind: "blocks" | "vectorObjects" | "refImages",
): ReduceResult {
  const want = new Set(ids);
  const list = state[kind] as { id: string }[];
  const gone = new Set(list.filter((o) => want.has(o.id)).map((o) => o.id));
  if (gone.size === 0) return unchanged(state);
  return {
    state: {
      ...state,
      [kind]: list.filter((o) => !gone.has(o.id)),
      ...removeLeaves(state, gone, kind !== "refImages"),
    },
    touchedIds: [...gone],
  };
}

function blockMove(state: DesignState, p: P<"block.move">): ReduceResult {
  const want = new Set(p.ids);
  const touched: string[] = [];
  const blocks = state.blocks.map((b) => {
    if (!want.has(b.id)) return b;
    touched.push(b.id);
    const t = copyTransform(b.transform);
    t[4] += p.dx;
    t[5] += p.dy;
    return { ...b, transform: t };
  });
  if (touched.length === 0) return unchanged(state);
  return { state: { ...state, blocks }, touchedIds: touched };
}

function blockSplit(state: DesignState, p: P<"block.split">): ReduceResult {
  const i = state.blocks.findIndex((b) => b.id === p.id);
  if (i < 0 || idInUse(state, p.newId)) return unchanged(state);
  const old = state.blocks[i];
  const k = p.pointIndex;
  const end = (k + 1) * 3;
  if (!(end > 0 && end < old.vertices.length)) return unchanged(state);
  const keptVerts = old.vertices.slice(0, end);
  const newVerts = old.vertices.slice(k * 3);
  const kept: StitchBlock = {
    ...old,
    vertices: keptVerts,
    bounding_box: verticesBoundingBox(keptVerts),
    stitch_count: keptVerts.length / 3,
  };
  const split: StitchBlock = {
    ...old,
    id: p.newId,
    patternIndex: state.blocks.length,
    vertices: newVerts,
    bounding_box: verticesBoundingBox(newVerts),
    stitch_count: newVerts.length / 3,
  };
  delete split.customName;
  const blocks = replaceAt(state.blocks, i, kept);
  blocks.push(split);

  const at = state.stitchOrder.indexOf(p.id);
  const stitchOrder =
    at < 0 ? [...state.stitchOrder, p.newId] : insertAt(state.stitchOrder, at + 1, [p.newId]);
  const children = { ...state.sceneTree.children };
  let placed = false;
  for (const key of Object.keys(children)) {
    const j = children[key].indexOf(p.id);
    if (j >= 0) {
      put(children, key, insertAt(children[key], j + 1, [p.newId]));
      placed = true;
      break;
    }
  }
  if (!placed) put(children, "", [...(own(children, "") ?? []), p.newId]);
  return {
    state: {
      ...state,
      blocks,
      stitchOrder,
      sceneTree: { folders: state.sceneTree.folders, children },
    },
    touchedIds: [p.id, p.newId],
  };
}

// ---------------------------------------------------------------- vectors

function newVector(p: P<"vector.add"> | P<"import.svg">["objects"][number]): VectorObject {
  const v: VectorObject = {
    id: p.id,
    shape: p.shape,
    fillParams: p.fillParams,
    color: canonicalHex(p.color),
    color_name: p.color_name,
    transform: copyTransform(p.transform),
    rotationDeg: 0,
    bounding_box: copyBox(p.bounding_box),
    stitchCount: 0,
    visible: p.visible,
    locked: p.locked,
  };
  if (p.fillOpacity !== undefined) v.fillOpacity = p.fillOpacity;
  return v;
}

function vectorAdd(state: DesignState, p: P<"vector.add">): ReduceResult {
  if (idInUse(state, p.id)) return unchanged(state);
  const v = newVector(p);
  if (p.tieParams !== undefined) v.tieParams = normaliseTieParams(p.tieParams);
  if (p.customName !== undefined) v.customName = p.customName;
  return {
    state: { ...state, vectorObjects: [...state.vectorObjects, v], ...appendLeaves(state, [p.id]) },
    touchedIds: [p.id],
  };
}

function importSvg(state: DesignState, p: P<"import.svg">): ReduceResult {
  const seen = new Set<string>();
  const added: VectorObject[] = [];
  for (const o of p.objects) {
    // An id already in use would break the one-leaf-per-id rule.
    if (seen.has(o.id) || idInUse(state, o.id)) continue;
    seen.add(o.id);
    added.push(newVector(o));
  }
  const paletteIds = new Set(state.palette.map((e) => e.id));
  const newEntries: PaletteEntry[] = [];
  for (const c of p.newPaletteColors ?? []) {
    if (paletteIds.has(c.id)) continue;
    paletteIds.add(c.id);
    newEntries.push({ id: c.id, hex: canonicalHex(c.hex), name: c.name });
  }
  if (added.length === 0 && newEntries.length === 0) return unchanged(state);
  const ids = added.map((v) => v.id);
  const next: DesignState = { ...state };
  if (added.length > 0)
    Object.assign(
      next,
      { vectorObjects: [...state.vectorObjects, ...added] },
      appendLeaves(state, ids),
    );
  if (newEntries.length > 0) next.palette = [...state.palette, ...newEntries];
  return { state: next, touchedIds: ids };
}

function vectorUpdateShape(state: DesignState, p: P<"vector.update_shape">): ReduceResult {
  return updateVector(state, p.id, (v) => {
    const next: VectorObject = { ...v, shape: p.shape };
    if (p.transform !== undefined) next.transform = copyTransform(p.transform);
    if (p.stitchVertices !== undefined) next.stitchVertices = p.stitchVertices;
    if (p.stitchCount !== undefined) next.stitchCount = p.stitchCount;
    if (p.bounding_box !== undefined) next.bounding_box = copyBox(p.bounding_box);
    if (p.fillParams !== undefined) next.fillParams = p.fillParams;
    if (p.rotationDeg !== undefined) next.rotationDeg = p.rotationDeg;
    return next;
  });
}

interface Results {
  resultPaths: ObjectShape[];
  resultIds: string[];
  resultColors: string[];
  resultColorNames: string[];
  resultFillParamsArray: FillParams[];
  resultCustomNames?: string[];
}

/** Removes the named vector objects and puts the results where the first one was. */
function replaceByResults(
  state: DesignState,
  removeIds: readonly string[],
  r: Results,
): ReduceResult {
  const want = new Set(removeIds);
  const gone = new Set(state.vectorObjects.filter((v) => want.has(v.id)).map((v) => v.id));
  if (gone.size === 0) return unchanged(state);
  const firstId = removeIds[0];
  const seen = new Set<string>();
  const results: VectorObject[] = [];
  for (let i = 0; i < r.resultPaths.length; i++) {
    const id = r.resultIds[i];
    // A result id that names a surviving object or repeats would duplicate a leaf.
    if (seen.has(id) || (!gone.has(id) && idInUse(state, id))) continue;
    seen.add(id);
    const v: VectorObject = {
      id,
      shape: r.resultPaths[i],
      fillParams: r.resultFillParamsArray[i],
      color: canonicalHex(r.resultColors[i]),
      color_name: r.resultColorNames[i],
      transform: copyTransform(IDENTITY_TRANSFORM),
      rotationDeg: 0,
      bounding_box: shapeNodeBoundingBox(r.resultPaths[i]),
      stitchCount: 0,
      visible: true,
      locked: false,
    };
    const name = r.resultCustomNames?.[i];
    if (name) v.customName = name;
    results.push(v);
  }
  const resultIds = results.map((v) => v.id);

  const vectorObjects = [...state.vectorObjects.filter((v) => !gone.has(v.id)), ...results];

  let stitchOrder: string[];
  const at = gone.has(firstId) ? state.stitchOrder.indexOf(firstId) : -1;
  if (at >= 0) {
    stitchOrder = [];
    for (const id of state.stitchOrder) {
      if (id === firstId) stitchOrder.push(...resultIds);
      else if (!gone.has(id)) stitchOrder.push(id);
    }
  } else {
    stitchOrder = [...state.stitchOrder.filter((id) => !gone.has(id)), ...resultIds];
  }

  let holderKey: string | null = null;
  let holderIndex = 0;
  if (gone.has(firstId)) {
    for (const key of Object.keys(state.sceneTree.children)) {
      const j = state.sceneTree.children[key].indexOf(firstId);
      if (j >= 0) {
        holderKey = key;
        holderIndex = j;
        break;
      }
    }
  }
  const children = { ...childrenWithout(state.sceneTree.children, gone) };
  if (holderKey !== null) {
    const list = children[holderKey];
    put(children, holderKey, insertAt(list, Math.min(holderIndex, list.length), resultIds));
  } else {
    put(children, "", [...(own(children, "") ?? []), ...resultIds]);
  }

  return {
    state: {
      ...state,
      vectorObjects,
      stitchOrder,
      sceneTree: { folders: state.sceneTree.folders, children },
      connectionOverrides: overridesWithout(state.connectionOverrides, gone),
    },
    touchedIds: [...gone, ...resultIds.filter((id) => !gone.has(id))],
  };
}

const HANDLE_EPS = 1e-9;
const LEN_EPS = 1e-12;

function dist(a: Point, b: Point): number {
  return Math.hypot(a.x - b.x, a.y - b.y);
}

/** The node with its handles rebuilt for the new type; null when only the type changes. */
function retypeNode(
  node: PathNode,
  prev: PathNode | null,
  next: PathNode | null,
  type: "smooth" | "symmetric",
): PathNode | null {
  const P = { x: node.x, y: node.y };
  const hasIn = node.handleIn !== undefined && dist(node.handleIn, P) > HANDLE_EPS;
  const hasOut = node.handleOut !== undefined && dist(node.handleOut, P) > HANDLE_EPS;
  if (hasIn && hasOut) {
    const hi = node.handleIn!;
    const ho = node.handleOut!;
    const len = dist(ho, hi);
    if (len < LEN_EPS) return null;
    const u = { x: (ho.x - hi.x) / len, y: (ho.y - hi.y) / len };
    let lo = dist(ho, P);
    let li = dist(hi, P);
    if (type === "symmetric") lo = li = (lo + li) / 2;
    return {
      ...node,
      handleOut: { x: P.x + u.x * lo, y: P.y + u.y * lo },
      handleIn: { x: P.x - u.x * li, y: P.y - u.y * li },
    };
  }
  if (hasIn || hasOut) {
    const h = (hasIn ? node.handleIn : node.handleOut)!;
    if (dist(h, P) < LEN_EPS) return null;
    const mirror = { x: 2 * P.x - h.x, y: 2 * P.y - h.y };
    return hasIn ? { ...node, handleOut: mirror } : { ...node, handleIn: mirror };
  }
  let u: Point;
  let length: number;
  if (prev && next) {
    const d = dist(next, prev);
    if (d < LEN_EPS) return null;
    u = { x: (next.x - prev.x) / d, y: (next.y - prev.y) / d };
    length = Math.min(dist(P, prev), dist(P, next)) / 3;
  } else if (next) {
    const d = dist(next, P);
    if (d < LEN_EPS) return null;
    u = { x: (next.x - P.x) / d, y: (next.y - P.y) / d };
    length = d / 3;
  } else if (prev) {
    const d = dist(P, prev);
    if (d < LEN_EPS) return null;
    u = { x: (P.x - prev.x) / d, y: (P.y - prev.y) / d };
    length = d / 3;
  } else {
    return null;
  }
  if (length < LEN_EPS) return null;
  return {
    ...node,
    handleIn: { x: P.x - u.x * length, y: P.y - u.y * length },
    handleOut: { x: P.x + u.x * length, y: P.y + u.y * length },
  };
}

function vectorUpdateNodeType(state: DesignState, p: P<"vector.update_node_type">): ReduceResult {
  return updateVector(state, p.id, (v) => {
    const contour = v.shape.contours[p.contour];
    if (!Number.isInteger(p.contour) || p.contour < 0 || !contour) return null;
    const pts = contour.points;
    if (!Number.isInteger(p.index) || p.index < 0 || p.index >= pts.length) return null;
    const node = pts[p.index];
    if ((node.nodeType ?? "smooth") === p.nodeType) return null;
    const n = pts.length;
    const prev = p.index > 0 ? pts[p.index - 1] : contour.closed && n > 1 ? pts[n - 1] : null;
    const next = p.index < n - 1 ? pts[p.index + 1] : contour.closed && n > 1 ? pts[0] : null;
    const rebuilt = p.nodeType === "corner" ? null : retypeNode(node, prev, next, p.nodeType);
    const newNode: PathNode = { ...(rebuilt ?? node), nodeType: p.nodeType };
    const contours = replaceAt(v.shape.contours, p.contour, {
      ...contour,
      points: replaceAt(pts, p.index, newNode),
    });
    const shape: ObjectShape = { ...v.shape, contours };
    const par = v.shape.parametric;
    if (!(par && par.kind === "satin_column" && contours.length === 2)) delete shape.parametric;
    return { ...v, shape };
  });
}

// ---------------------------------------------------------------- pixel grids

function gridOf(v: VectorObject): PixelGridParams | null {
  const par = v.shape.parametric;
  return par && par.kind === "pixel_grid" ? par : null;
}

interface PixelExtras {
  contours?: ObjectShape["contours"];
  regions?: PixelGridParams["regions"];
  bounding_box?: ArrayLike<number>;
}

function pixelCase(
  state: DesignState,
  id: string,
  extras: PixelExtras,
  update: (g: PixelGridParams) => PixelGridParams,
): ReduceResult {
  return updateVector(state, id, (v) => {
    const grid = gridOf(v);
    if (!grid) return null;
    const nextGrid = update(grid);
    if (nextGrid === grid && extras.contours === undefined) return null;
    const par: PixelGridParams & { kind: "pixel_grid" } = { ...nextGrid, kind: "pixel_grid" };
    if (extras.regions !== undefined) par.regions = extras.regions;
    else delete par.regions;
    const next: VectorObject = {
      ...v,
      shape: { ...v.shape, contours: extras.contours ?? [], parametric: par },
    };
    if (extras.bounding_box !== undefined) next.bounding_box = copyBox(extras.bounding_box);
    return next;
  });
}

function pixelSetCells(state: DesignState, p: P<"pixel.set_cells">): ReduceResult {
  return pixelCase(state, p.id, p, (g) => {
    if (!decodePixelCells(p.cols, p.rows, p.cells)) return g;
    const next: PixelGridParams = { ...g, cols: p.cols, rows: p.rows, cells: p.cells.slice() };
    if (p.slots !== undefined) next.slots = p.slots;
    if (p.cellMm !== undefined) next.cellMm = p.cellMm;
    return next;
  });
}

function pixelPaintCells(state: DesignState, p: P<"pixel.paint_cells">): ReduceResult {
  return pixelCase(state, p.id, p, (g) => {
    if (p.cells.length % 3 !== 0) return g;
    const values = decodePixelCells(g.cols, g.rows, g.cells);
    if (!values) return g;
    for (let i = 0; i < p.cells.length; i += 3) {
      const col = p.cells[i];
      const row = p.cells[i + 1];
      const slot = p.cells[i + 2];
      if (!Number.isInteger(col) || !Number.isInteger(row) || !Number.isInteger(slot)) continue;
      if (col < 0 || col >= g.cols || row < 0 || row >= g.rows) continue;
      values[row * g.cols + col] = slot;
    }
    const next: PixelGridParams = { ...g, cells: encodePixelCells(values) };
    if (p.slots !== undefined) next.slots = p.slots;
    return next;
  });
}

function pixelSetParams(state: DesignState, p: P<"pixel.set_params">): ReduceResult {
  return pixelCase(state, p.id, p, (g) => {
    const next: PixelGridParams = { ...g };
    let changed = false;
    if (p.method !== undefined && p.method !== g.method) {
      next.method = p.method;
      changed = true;
    }
    if (p.cellMm !== undefined && p.cellMm !== g.cellMm) {
      next.cellMm = p.cellMm;
      changed = true;
    }
    for (const key of ["satinDirection", "satinDensityMm", "satinBleedMm", "slotOrder"] as const) {
      const value = p[key];
      if (value === undefined) continue;
      if (value === null) {
        if (key in next) {
          delete next[key];
          changed = true;
        }
      } else if (
        key === "slotOrder"
          ? !(Array.isArray(g.slotOrder) && sameList(g.slotOrder, value as number[]))
          : g[key] !== value
      ) {
        (next as unknown as Record<string, unknown>)[key] =
          key === "slotOrder" ? (value as number[]).slice() : value;
        changed = true;
      }
    }
    return changed ? next : g;
  });
}

// ---------------------------------------------------------------- scene tree

function folderExists(state: DesignState, id: string | null): boolean {
  return id === null || hasOwn(state.sceneTree.folders, id);
}

/** True when `target` is `folderId` or lies inside it (walking parents, stopping at a repeat). */
function isSelfOrDescendant(tree: SceneTree, folderId: string, target: string | null): boolean {
  const seen = new Set<string>();
  let cur = target;
  while (cur !== null && !seen.has(cur)) {
    if (cur === folderId) return true;
    seen.add(cur);
    cur = own(tree.folders, cur)?.parentId ?? null;
  }
  return false;
}

function sceneCreate(state: DesignState, p: P<"scene.create">): ReduceResult {
  if (idInUse(state, p.id) || !folderExists(state, p.parentId)) return unchanged(state);
  const key = p.parentId ?? "";
  const list = own(state.sceneTree.children, key) ?? [];
  const children = {
    ...state.sceneTree.children,
    [key]: insertAt(list, clampIndex(p.insertIndex, 0, list.length), [p.id]),
  };
  if (!hasOwn(children, p.id)) put(children, p.id, []);
  const folder: SceneFolder = {
    id: p.id,
    name: p.name,
    parentId: p.parentId,
    collapsed: false,
    visible: true,
    locked: false,
  };
  return {
    state: {
      ...state,
      sceneTree: { folders: { ...state.sceneTree.folders, [p.id]: folder }, children },
    },
    touchedIds: [p.id],
  };
}

function sceneDelete(state: DesignState, p: P<"scene.delete">): ReduceResult {
  const tree = state.sceneTree;
  if (!folderExists(state, p.id) || p.id === "") return unchanged(state);
  // Every folder below the deleted one goes, listed or not, so none is left
  // pointing at a missing parent.
  const goneFolders = new Set<string>([p.id]);
  for (const f of p.descendantFolderIds) if (folderExists(state, f) && f !== "") goneFolders.add(f);
  const stack = [...goneFolders];
  while (stack.length > 0) {
    const key = stack.pop()!;
    for (const c of own(tree.children, key) ?? []) {
      if (hasOwn(tree.folders, c) && !goneFolders.has(c)) {
        goneFolders.add(c);
        stack.push(c);
      }
    }
  }
  // Listed objects first, then any other leaf that sat in a removed folder, so nothing drops out of the tree.
  const rejoin: string[] = [];
  const rejoinSet = new Set<string>();
  const addRejoin = (id: string) => {
    if (
      !rejoinSet.has(id) &&
      !goneFolders.has(id) &&
      !hasOwn(tree.folders, id) &&
      idInUse(state, id)
    ) {
      rejoinSet.add(id);
      rejoin.push(id);
    }
  };
  p.descendantObjectIds.forEach(addRejoin);
  for (const f of goneFolders) for (const c of own(tree.children, f) ?? []) addRejoin(c);

  const folders = { ...tree.folders };
  const rawChildren = { ...tree.children };
  for (const f of goneFolders) {
    delete folders[f];
    delete rawChildren[f];
  }
  const removeFromLists = new Set<string>([...goneFolders, ...rejoinSet]);
  const children = { ...childrenWithout(rawChildren, removeFromLists) };
  const target =
    p.rejoinParentId !== null && hasOwn(folders, p.rejoinParentId) ? p.rejoinParentId : "";
  const list = own(children, target) ?? [];
  put(children, target, insertAt(list, clampIndex(p.rejoinIndex, 0, list.length), rejoin));
  return {
    state: { ...state, sceneTree: { folders, children } },
    touchedIds: [p.id, ...rejoin, ...[...goneFolders].filter((f) => f !== p.id)],
  };
}

function sceneMove(state: DesignState, p: P<"scene.move">): ReduceResult {
  const tree = state.sceneTree;
  const folder = own(tree.folders, p.id);
  if (!folder || !folderExists(state, p.newParentId)) return unchanged(state);
  if (isSelfOrDescendant(tree, p.id, p.newParentId)) return unchanged(state);
  const key = p.newParentId ?? "";
  const children = { ...childrenWithout(tree.children, new Set([p.id])) };
  const list = own(children, key) ?? [];
  const moved = insertAt(list, clampIndex(p.newIndex, 0, list.length), [p.id]);
  put(children, key, moved);
  const oldKey = folder.parentId ?? "";
  if (folder.parentId === p.newParentId && sameList(moved, own(tree.children, oldKey) ?? []))
    return unchanged(state);
  const folders =
    folder.parentId === p.newParentId
      ? tree.folders
      : { ...tree.folders, [p.id]: { ...folder, parentId: p.newParentId } };
  return { state: { ...state, sceneTree: { folders, children } }, touchedIds: [p.id] };
}

function sceneReparent(state: DesignState, p: P<"scene.reparent">): ReduceResult {
  const tree = state.sceneTree;
  if (!folderExists(state, p.newParentId)) return unchanged(state);
  const moved: string[] = [];
  const seen = new Set<string>();
  for (const id of p.ids) {
    if (seen.has(id) || id === "" || !idInUse(state, id)) continue;
    // Moving a folder into itself or below itself would make a cycle.
    if (hasOwn(tree.folders, id) && isSelfOrDescendant(tree, id, p.newParentId))
      return unchanged(state);
    seen.add(id);
    moved.push(id);
  }
  if (moved.length === 0) return unchanged(state);
  const key = p.newParentId ?? "";
  const children = { ...childrenWithout(tree.children, seen) };
  const list = own(children, key) ?? [];
  put(children, key, insertAt(list, clampIndex(p.newIndex, 0, list.length), moved));
  let folders = tree.folders;
  for (const id of moved) {
    const f = own(tree.folders, id);
    if (f && f.parentId !== p.newParentId) {
      if (folders === tree.folders) folders = { ...tree.folders };
      put(folders, id, { ...f, parentId: p.newParentId });
    }
  }
  const changed =
    folders !== tree.folders ||
    Object.keys(children).some((k) => !sameList(children[k], own(tree.children, k) ?? []));
  if (!changed) return unchanged(state);
  return { state: { ...state, sceneTree: { folders, children } }, touchedIds: moved };
}

function sceneReorderChild(state: DesignState, p: P<"scene.reorder_child">): ReduceResult {
  if (!folderExists(state, p.parentId)) return unchanged(state);
  const key = p.parentId ?? "";
  const list = own(state.sceneTree.children, key);
  if (
    !list ||
    list.length === 0 ||
    !Number.isInteger(p.fromIndex) ||
    p.fromIndex < 0 ||
    p.fromIndex >= list.length
  ) {
    return unchanged(state);
  }
  const to = clampIndex(p.toIndex, 0, list.length - 1);
  if (to === p.fromIndex) return unchanged(state);
  const id = list[p.fromIndex];
  const next = list.slice();
  next.splice(p.fromIndex, 1);
  next.splice(to, 0, id);
  return {
    state: {
      ...state,
      sceneTree: {
        folders: state.sceneTree.folders,
        children: { ...state.sceneTree.children, [key]: next },
      },
    },
    touchedIds: [id],
  };
}

function copyOverrides(o: BulkOverrides): BulkOverrides {
  const out: BulkOverrides = {};
  if (o.color !== undefined) out.color = canonicalHex(o.color);
  if (o.color_name !== undefined) out.color_name = o.color_name;
  if (o.fillOpacity !== undefined) out.fillOpacity = o.fillOpacity;
  return out;
}

function withGroup(
  f: SceneFolder,
  transform: Transform2D | null | undefined,
  overrides: BulkOverrides | null | undefined,
): SceneFolder {
  const next: SceneFolder = { ...f };
  if (transform) next.groupTransform = copyTransform(transform);
  else delete next.groupTransform;
  if (overrides) next.bulkOverrides = copyOverrides(overrides);
  else delete next.bulkOverrides;
  return next;
}

function sceneBake(state: DesignState, p: P<"scene.bake">): ReduceResult {
  const tree = state.sceneTree;
  const folder = own(tree.folders, p.id);
  if (!folder) return unchanged(state);
  let blocks = state.blocks;
  let vectorObjects = state.vectorObjects;
  let refImages = state.refImages;
  const touched = [p.id];
  for (const d of p.objectDeltas) {
    let hit = false;
    const vi = vectorObjects.findIndex((v) => v.id === d.id);
    if (vi >= 0) {
      const v = vectorObjects[vi];
      const next: VectorObject = { ...v, transform: copyTransform(d.nextTransform) };
      if (d.nextColor !== undefined) next.color = canonicalHex(d.nextColor);
      if (d.nextColorName !== undefined) next.color_name = d.nextColorName;
      if (d.nextFillOpacity !== undefined) next.fillOpacity = d.nextFillOpacity;
      const patch = d.fillParamsPatch;
      if (patch && Object.keys(patch).length > 0) {
        const fp: FillParams = { ...v.fillParams };
        for (const key of Object.keys(patch)) put(fp, key, patch[key].next);
        next.fillParams = fp;
      }
      vectorObjects = replaceAt(vectorObjects, vi, next);
      hit = true;
    }
    const bi = blocks.findIndex((b) => b.id === d.id);
    if (bi >= 0) {
      const b = blocks[bi];
      const next: StitchBlock = { ...b, transform: copyTransform(d.nextTransform) };
      if (d.nextColor !== undefined) next.color = canonicalHex(d.nextColor);
      if (d.nextColorName !== undefined) next.color_name = d.nextColorName;
      blocks = replaceAt(blocks, bi, next);
      hit = true;
    }
    const ri = refImages.findIndex((r) => r.id === d.id);
    if (ri >= 0) {
      refImages = replaceAt(refImages, ri, {
        ...refImages[ri],
        transform: copyTransform(d.nextTransform),
      });
      hit = true;
    }
    if (hit) touched.push(d.id);
  }
  const folders = { ...tree.folders };
  for (const d of p.childFolderDeltas) {
    const f = own(folders, d.id);
    if (!f || d.id === p.id) continue;
    put(folders, d.id, withGroup(f, d.nextGroupTransform, d.nextBulkOverrides));
    touched.push(d.id);
  }
  put(folders, p.id, withGroup(folder, IDENTITY_TRANSFORM, null));
  return {
    state: {
      ...state,
      blocks,
      vectorObjects,
      refImages,
      sceneTree: { folders, children: tree.children },
    },
    touchedIds: touched,
  };
}

// ---------------------------------------------------------------- palette

function paletteRemove(state: DesignState, p: P<"palette.remove">): ReduceResult {
  const i = state.palette.findIndex((e) => e.id === p.colorId);
  if (i < 0) return unchanged(state);
  const palette = state.palette.filter((_, j) => j !== i);
  const next: DesignState = { ...state, palette };
  if (state.activePaletteColorId === p.colorId) {
    const first = palette[0];
    next.activePaletteColorId = first ? first.id : null;
    if (first) {
      next.currentColor = first.hex;
      next.currentColorName = first.name;
    }
  }
  return { state: next, touchedIds: [] };
}

function paletteUpdateColor(state: DesignState, p: P<"palette.update_color">): ReduceResult {
  const i = state.palette.findIndex((e) => e.id === p.colorId);
  if (i < 0) return unchanged(state);
  const newHex = canonicalHex(p.newHex);
  const oldHex = canonicalHex(p.oldHex);
  const touched: string[] = [];
  const recolor = <T extends { id: string; color: string }>(o: T): T => {
    if (canonicalHex(o.color) !== oldHex || o.color === newHex) return o;
    touched.push(o.id);
    return { ...o, color: newHex };
  };
  const blocks = state.blocks.map(recolor);
  const vectorObjects = state.vectorObjects.map(recolor);
  const next: DesignState = { ...state };
  if (state.palette[i].hex !== newHex)
    next.palette = replaceAt(state.palette, i, { ...state.palette[i], hex: newHex });
  if (touched.length > 0) {
    next.blocks = blocks.some((b, j) => b !== state.blocks[j]) ? blocks : state.blocks;
    next.vectorObjects = vectorObjects.some((v, j) => v !== state.vectorObjects[j])
      ? vectorObjects
      : state.vectorObjects;
  }
  // New objects take the current colour; keep it in step with the edited active thread.
  if (
    state.activePaletteColorId === p.colorId &&
    canonicalHex(state.currentColor) === oldHex &&
    state.currentColor !== newHex
  ) {
    next.currentColor = newHex;
  }
  if (
    next.palette === state.palette &&
    touched.length === 0 &&
    next.currentColor === state.currentColor
  )
    return unchanged(state);
  return { state: next, touchedIds: touched };
}

function paletteSetCurrentColor(
  state: DesignState,
  p: P<"palette.set_current_color">,
): ReduceResult {
  const hex = canonicalHex(p.hex);
  let palette = state.palette;
  let active = state.activePaletteColorId;
  if (p.newId !== undefined && !state.palette.some((e) => e.id === p.newId)) {
    palette = [...state.palette, { id: p.newId, hex, name: p.name }];
    active = p.newId;
  } else {
    const match = state.palette.find((e) => canonicalHex(e.hex) === hex);
    if (match) active = match.id;
  }
  if (
    palette === state.palette &&
    active === state.activePaletteColorId &&
    hex === state.currentColor &&
    p.name === state.currentColorName
  ) {
    return unchanged(state);
  }
  return {
    state: {
      ...state,
      palette,
      activePaletteColorId: active,
      currentColor: hex,
      currentColorName: p.name,
    },
    touchedIds: [],
  };
}

function paletteReorder(state: DesignState, p: P<"palette.reorder">): ReduceResult {
  const n = state.palette.length;
  if (n < 2 || !Number.isInteger(p.fromIndex) || p.fromIndex < 0 || p.fromIndex >= n)
    return unchanged(state);
  const to = clampIndex(p.toIndex, 0, n - 1);
  if (to === p.fromIndex) return unchanged(state);
  const palette = state.palette.slice();
  const [entry] = palette.splice(p.fromIndex, 1);
  palette.splice(to, 0, entry);
  return { state: { ...state, palette }, touchedIds: [] };
}

function paletteEntryUpdate(
  state: DesignState,
  id: string,
  fn: (e: PaletteEntry) => PaletteEntry | null,
): ReduceResult {
  const i = state.palette.findIndex((e) => e.id === id);
  if (i < 0) return unchanged(state);
  const next = fn(state.palette[i]);
  if (!next) return unchanged(state);
  return { state: { ...state, palette: replaceAt(state.palette, i, next) }, touchedIds: [] };
}

function setCatalogMapping(state: DesignState, p: P<"thread.set_catalog_mapping">): ReduceResult {
  const old = state.catalogMappings.get(p.paletteColorId);
  const catalogMappings = new Map(state.catalogMappings);
  if (p.mapping === null) {
    if (!state.catalogMappings.has(p.paletteColorId)) return unchanged(state);
    catalogMappings.delete(p.paletteColorId);
  } else {
    const m = p.mapping;
    if (
      old &&
      old.brand === m.brand &&
      old.chart === m.chart &&
      old.code === m.code &&
      old.name === m.name &&
      sameHexText(old.hex, m.hex)
    ) {
      return unchanged(state);
    }
    catalogMappings.set(p.paletteColorId, {
      brand: m.brand,
      chart: m.chart,
      code: m.code,
      name: m.name,
      hex: canonicalHex(m.hex),
    });
  }
  return { state: { ...state, catalogMappings }, touchedIds: [] };
}

function sameHexText(a: string, b: string): boolean {
  return canonicalHex(a) === canonicalHex(b);
}

// ---------------------------------------------------------------- connections

const TOGGLE_ORDER: readonly ConnectionType[] = ["connected", "jump", "trim"];

function withOverride(state: DesignState, key: string, type: ConnectionType | null): ReduceResult {
  const has = state.connectionOverrides.has(key);
  if (type === null ? !has : state.connectionOverrides.get(key) === type) return unchanged(state);
  const connectionOverrides = new Map(state.connectionOverrides);
  if (type === null) connectionOverrides.delete(key);
  else connectionOverrides.set(key, type);
  return { state: { ...state, connectionOverrides }, touchedIds: [] };
}

function connectionToggle(state: DesignState, p: P<"connection.toggle">): ReduceResult {
  const inferred = p.inferred ?? "trim";
  const [first, second] = TOGGLE_ORDER.filter((t) => t !== inferred);
  const cur = state.connectionOverrides.get(p.key);
  const next = cur === undefined || cur === inferred ? first : cur === first ? second : null;
  return withOverride(state, p.key, next);
}

function tieSetParams(state: DesignState, p: P<"tie.set_params">): ReduceResult {
  if (p.ids.length === 0) return unchanged(state);
  const want = new Set(p.ids);
  const tie = normaliseTieParams(p.params);
  const touched = new Set<string>();
  const blocks = state.blocks.map((b) =>
    want.has(b.id) ? (touched.add(b.id), { ...b, tieParams: tie }) : b,
  );
  const vectorObjects = state.vectorObjects.map((v) =>
    want.has(v.id) ? (touched.add(v.id), { ...v, tieParams: tie }) : v,
  );
  if (touched.size === 0) return unchanged(state);
  return {
    state: {
      ...state,
      blocks: blocks.some((b, i) => b !== state.blocks[i]) ? blocks : state.blocks,
      vectorObjects: vectorObjects.some((v, i) => v !== state.vectorObjects[i])
        ? vectorObjects
        : state.vectorObjects,
    },
    touchedIds: [...touched],
  };
}

// ---------------------------------------------------------------- order and guides

function stitchReorder(state: DesignState, p: P<"stitch.reorder">): ReduceResult {
  if (p.beforeId === p.id) return unchanged(state);
  const at = state.stitchOrder.indexOf(p.id);
  if (at < 0) return unchanged(state);
  const rest = state.stitchOrder.filter((id) => id !== p.id);
  const before = p.beforeId === null ? -1 : rest.indexOf(p.beforeId);
  const stitchOrder = insertAt(rest, before < 0 ? rest.length : before, [p.id]);
  if (sameList(stitchOrder, state.stitchOrder)) return unchanged(state);
  return { state: { ...state, stitchOrder }, touchedIds: [p.id] };
}

function stitchReorderMany(state: DesignState, p: P<"stitch.reorder_many">): ReduceResult {
  const want = new Set(p.ids);
  const moved = state.stitchOrder.filter((id) => want.has(id));
  if (moved.length === 0) return unchanged(state);
  const rest = state.stitchOrder.filter((id) => !want.has(id));
  const before = p.beforeId === null || want.has(p.beforeId) ? -1 : rest.indexOf(p.beforeId);
  const stitchOrder = insertAt(rest, before < 0 ? rest.length : before, moved);
  if (sameList(stitchOrder, state.stitchOrder)) return unchanged(state);
  return { state: { ...state, stitchOrder }, touchedIds: moved };
}

function guideAdd(state: DesignState, g: Guide): ReduceResult {
  if (idInUse(state, g.id)) return unchanged(state);
  return {
    state: { ...state, guides: [...state.guides, cloneGuide(g)], ...appendLeaves(state, [g.id]) },
    touchedIds: [g.id],
  };
}

function guideUpdate(state: DesignState, g: Guide): ReduceResult {
  const i = state.guides.findIndex((x) => x.id === g.id);
  if (i < 0) return unchanged(state);
  return {
    state: { ...state, guides: replaceAt(state.guides, i, cloneGuide(g)) },
    touchedIds: [g.id],
  };
}

function guideDelete(state: DesignState, id: string): ReduceResult {
  if (!state.guides.some((g) => g.id === id)) return unchanged(state);
  const gone = new Set([id]);
  return {
    state: {
      ...state,
      guides: state.guides.filter((g) => g.id !== id),
      ...removeLeaves(state, gone, false),
    },
    touchedIds: [id],
  };
}

// ---------------------------------------------------------------- dispatch

function setField<K extends keyof DesignState>(
  state: DesignState,
  key: K,
  value: DesignState[K],
): ReduceResult {
  if (state[key] === value) return unchanged(state);
  return { state: { ...state, [key]: value }, touchedIds: [] };
}

/**
 * The only way a design changes: the next snapshot and the ids of the
 * objects that changed. Unchanged records keep their identity; an action
 * that changes nothing returns the very same snapshot.
 */
export function applyAction(state: DesignState, action: ActionRecord): ReduceResult {
  switch (action.type) {
    case "block.add":
      return blockAdd(state, action.payload);
    case "block.delete":
      return deleteLeaves(state, action.payload.ids, "blocks");
    case "block.move":
      return blockMove(state, action.payload);
    case "block.update_transform": {
      const p = action.payload;
      return updateBlock(state, p.id, (b) => ({ ...b, transform: copyTransform(p.transform) }));
    }
    case "block.update_vertices": {
      const p = action.payload;
      // The count is derived from the vertices; keep it in step with them.
      return updateBlock(state, p.id, (b) => ({
        ...b,
        vertices: p.vertices,
        bounding_box: copyBox(p.bounding_box),
        stitch_count: Math.floor(p.vertices.length / 3),
      }));
    }
    case "block.update_vertex_type": {
      const p = action.payload;
      return updateBlock(state, p.id, (b) => {
        const count = Math.floor(b.vertices.length / 3);
        if (p.index < 0 || p.index >= count || b.vertices[p.index * 3 + 2] === p.type) return null;
        const vertices = copyVertices(b.vertices);
        vertices[p.index * 3 + 2] = p.type;
        return { ...b, vertices };
      });
    }
    case "block.split":
      return blockSplit(state, action.payload);

    case "vector.add":
      return vectorAdd(state, action.payload);
    case "import.svg":
      return importSvg(state, action.payload);
    case "vector.delete":
      return deleteLeaves(state, action.payload.ids, "vectorObjects");
    case "vector.update_transform": {
      const p = action.payload;
      return updateVector(state, p.id, (v) => ({ ...v, transform: copyTransform(p.transform) }));
    }
    case "vector.update_shape":
      return vectorUpdateShape(state, action.payload);
    case "vector.boolean_op":
      return replaceByResults(state, action.payload.ids, action.payload);
    case "vector.split":
      return replaceByResults(state, [action.payload.id], action.payload);
    case "vector.update_node_type":
      return vectorUpdateNodeType(state, action.payload);
    case "satin.regenerate_rungs":
      return updateVector(state, action.payload.id, (v) => {
        const par = v.shape.parametric;
        if (!par || par.kind !== "satin_column" || par.rungs.length === 0) return null;
        return { ...v, shape: { ...v.shape, parametric: { ...par, rungs: [] } } };
      });
    case "vector.update_fill_params": {
      const p = action.payload;
      return updateVector(state, p.id, (v) => ({
        ...v,
        fillParams: mergeParams(v.fillParams, p.params),
      }));
    }
    case "vector.set_fabric_preset": {
      const p = action.payload;
      return updateVector(state, p.id, (v) => {
        const next: VectorObject = { ...v, fillParams: mergeParams(v.fillParams, p.params) };
        if (p.fabricPresetId === null) delete next.fabricPresetId;
        else next.fabricPresetId = p.fabricPresetId;
        return next;
      });
    }
    case "vector.update_fill_opacity": {
      const p = action.payload;
      return updateVector(state, p.id, (v) =>
        v.fillOpacity === p.opacity ? null : { ...v, fillOpacity: p.opacity },
      );
    }
    case "vector.update_stitch_cache": {
      const p = action.payload;
      return updateVector(state, p.id, (v) => ({
        ...v,
        stitchVertices: p.stitchVertices,
        stitchCount: p.stitchCount,
        bounding_box: copyBox(p.bounding_box),
      }));
    }

    case "pixel.set_cells":
      return pixelSetCells(state, action.payload);
    case "pixel.paint_cells":
      return pixelPaintCells(state, action.payload);
    case "pixel.set_params":
      return pixelSetParams(state, action.payload);

    case "ref_image.add": {
      const p = action.payload;
      if (idInUse(state, p.id)) return unchanged(state);
      const r: RefImage = { ...p, transform: copyTransform(p.transform) };
      return {
        state: { ...state, refImages: [...state.refImages, r], ...appendLeaves(state, [p.id]) },
        touchedIds: [p.id],
      };
    }
    case "ref_image.delete":
      return deleteLeaves(state, action.payload.ids, "refImages");
    case "ref_image.update_transform": {
      const p = action.payload;
      return updateRefImage(state, p.id, (r) => ({ ...r, transform: copyTransform(p.transform) }));
    }
    case "ref_image.update_opacity": {
      const p = action.payload;
      return updateRefImage(state, p.id, (r) =>
        r.opacity === p.opacity ? null : { ...r, opacity: p.opacity },
      );
    }

    case "object.rename": {
      const name = action.payload.customName;
      const rename = <T extends { customName?: string }>(o: T): T | null =>
        o.customName === name ? null : { ...o, customName: name };
      return patchAnyObject(state, action.payload.id, {
        block: rename,
        vector: rename,
        guide: rename,
        ref: (r) => (r.name === name ? null : { ...r, name }),
      });
    }
    case "object.set_color": {
      const color = canonicalHex(action.payload.color);
      const name = action.payload.colorName;
      const recolor = <T extends { color: string; color_name: string }>(o: T): T | null =>
        o.color === color && o.color_name === name ? null : { ...o, color, color_name: name };
      return patchAnyObject(state, action.payload.id, { block: recolor, vector: recolor });
    }
    case "object.set_visibility":
    case "object.toggle_visibility": {
      const p = action.payload as { id: string; visible?: boolean };
      const set = <T extends { visible: boolean }>(o: T): T | null => {
        const visible = p.visible ?? !o.visible;
        return o.visible === visible ? null : { ...o, visible };
      };
      return patchAnyObject(state, p.id, { block: set, vector: set, ref: set, guide: set });
    }
    case "object.set_locked":
    case "object.toggle_lock": {
      const p = action.payload as { id: string; locked?: boolean };
      const set = <T extends { locked: boolean }>(o: T): T | null => {
        const locked = p.locked ?? !o.locked;
        return o.locked === locked ? null : { ...o, locked };
      };
      return patchAnyObject(state, p.id, { block: set, vector: set, ref: set, guide: set });
    }

    case "scene.create":
      return sceneCreate(state, action.payload);
    case "scene.delete":
      return sceneDelete(state, action.payload);
    case "scene.rename": {
      const p = action.payload;
      return updateFolder(state, p.id, (f) => (f.name === p.name ? null : { ...f, name: p.name }));
    }
    case "scene.move":
      return sceneMove(state, action.payload);
    case "scene.reparent":
      return sceneReparent(state, action.payload);
    case "scene.reorder_child":
      return sceneReorderChild(state, action.payload);
    case "scene.toggle_collapse":
      return updateFolder(state, action.payload.id, (f) => ({ ...f, collapsed: !f.collapsed }));
    case "scene.toggle_visible":
      return updateFolder(state, action.payload.id, (f) => ({ ...f, visible: !f.visible }));
    case "scene.toggle_locked":
      return updateFolder(state, action.payload.id, (f) => ({ ...f, locked: !f.locked }));
    case "scene.set_visibility": {
      const v = action.payload.visible;
      return updateFolder(state, action.payload.id, (f) =>
        f.visible === v ? null : { ...f, visible: v },
      );
    }
    case "scene.set_locked": {
      const l = action.payload.locked;
      return updateFolder(state, action.payload.id, (f) =>
        f.locked === l ? null : { ...f, locked: l },
      );
    }
    case "scene.set_transform": {
      const t = action.payload.transform;
      return updateFolder(state, action.payload.id, (f) => ({
        ...f,
        groupTransform: copyTransform(t),
      }));
    }
    case "scene.set_bulk_overrides": {
      const o = action.payload.overrides;
      return updateFolder(state, action.payload.id, (f) => {
        if (o === null && f.bulkOverrides === undefined) return null;
        return withGroup(f, f.groupTransform, o);
      });
    }
    case "scene.bake":
      return sceneBake(state, action.payload);

    case "palette.add": {
      const c = action.payload.color;
      if (state.palette.some((e) => e.id === c.id)) return unchanged(state);
      const entry: PaletteEntry = { id: c.id, hex: canonicalHex(c.hex), name: c.name };
      if (c.weight !== undefined) entry.weight = c.weight;
      return { state: { ...state, palette: [...state.palette, entry] }, touchedIds: [] };
    }
    case "palette.remove":
      return paletteRemove(state, action.payload);
    case "palette.rename": {
      const name = action.payload.name;
      return paletteEntryUpdate(state, action.payload.colorId, (e) =>
        e.name === name ? null : { ...e, name },
      );
    }
    case "palette.update_color":
      return paletteUpdateColor(state, action.payload);
    case "palette.set_current_color":
      return paletteSetCurrentColor(state, action.payload);
    case "palette.reorder":
      return paletteReorder(state, action.payload);
    case "palette.set_weight": {
      const w = action.payload.weight;
      return paletteEntryUpdate(state, action.payload.colorId, (e) => {
        if (w === null) {
          if (e.weight === undefined) return null;
          const next = { ...e };
          delete next.weight;
          return next;
        }
        return e.weight === w ? null : { ...e, weight: w };
      });
    }
    case "thread.set_catalog_mapping":
      return setCatalogMapping(state, action.payload);

    case "connection.toggle":
      return connectionToggle(state, action.payload);
    case "connection.clear_override":
      return withOverride(state, action.payload.key, null);
    case "connection.set_override": {
      const p = action.payload;
      return withOverride(
        state,
        p.key,
        p.inferred !== undefined && p.inferred === p.type ? null : p.type,
      );
    }
    case "tie.set_params":
      return tieSetParams(state, action.payload);

    case "design.set_title":
      return setField(state, "title", action.payload.title);
    case "design.set_hoop":
      return setField(state, "activeHoopName", action.payload.name);
    case "design.set_fabric_preset":
      return setField(state, "fabricPresetId", action.payload.fabricPresetId);
    case "stitch.reorder":
      return stitchReorder(state, action.payload);
    case "stitch.reorder_many":
      return stitchReorderMany(state, action.payload);
    case "guide.add":
      return guideAdd(state, action.payload);
    case "guide.update":
      return guideUpdate(state, action.payload);
    case "guide.delete":
      return guideDelete(state, action.payload.id);

    default:
      throw new Error(
        "applyAction: unhandled action type " + String((action as { type: unknown }).type),
      );
  }
}

/** Applies the actions in order; the touched ids of all of them together. */
export function replayActions(
  actions: readonly ActionRecord[],
  start: DesignState,
): { state: DesignState; touchedIds: Set<string> } {
  let state = start;
  const touchedIds = new Set<string>();
  for (const a of actions) {
    const r = applyAction(state, a);
    state = r.state;
    for (const id of r.touchedIds) touchedIds.add(id);
  }
  return { state, touchedIds };
}
