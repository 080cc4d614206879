// Editable vector objects: shapes, stitch settings and cached stitches.
import type { FillParams } from "../../stitch-settings/fillParams";
import {
  canonicalHex,
  IDENTITY_TRANSFORM,
  normaliseTieParams,
  shapeNodeBoundingBox,
  type DesignState,
  type ObjectShape,
  type PaletteEntry,
  type PathNode,
  type Point,
  type VectorObject,
} from "../model";
import {
  appendLeaves,
  copyBox,
  copyTransform,
  deleteLeaves,
  idInUse,
  insertAt,
  mergeParams,
  overridesWithout,
  own,
  put,
  replaceAt,
  sectionGuard,
  unchanged,
  unhandled,
  updateVector,
  type ActionOf,
  type P,
  type ReduceResult,
  childrenWithout,
} from "./common";

export const VECTOR_ACTIONS = [
  "vector.add",
  "import.svg",
  "vector.delete",
  "vector.update_transform",
  "vector.update_shape",
  "vector.boolean_op",
  "vector.split",
  "vector.update_node_type",
  "satin.regenerate_rungs",
  "vector.update_fill_params",
  "vector.set_fabric_preset",
  "vector.update_fill_opacity",
  "vector.update_stitch_cache",
] as const;
export type VectorAction = ActionOf<(typeof VECTOR_ACTIONS)[number]>;
export const isVectorAction = sectionGuard(VECTOR_ACTIONS);

export function reduceVectors(state: DesignState, action: VectorAction): ReduceResult {
  switch (action.type) {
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
    default:
      return unhandled(action);
  }
}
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
