import type { FillParams, FillParamsPatch } from "../../stitch-settings/fillParams";
import type { ActionPayloads, ActionRecord, ActionType } from "../actions";
import {
  type ConnectionType,
  type DesignState,
  type Guide,
  type RefImage,
  type SceneFolder,
  type SceneTree,
  type StitchBlock,
  type StitchVertices,
  type Transform2D,
  type VectorObject,
} from "../model";

export interface ReduceResult {
  state: DesignState;
  touchedIds: string[];
}

export type P<K extends keyof ActionPayloads> = ActionPayloads[K];

/** The action records of the given types. */
export type ActionOf<T extends ActionType> = Extract<ActionRecord, { type: T }>;

/** A type guard for one section's action types. */
export function sectionGuard<T extends ActionType>(types: readonly T[]) {
  const set = new Set<string>(types);
  return (action: ActionRecord): action is ActionOf<T> => set.has(action.type);
}

/** Reached only when a type escapes every section: the compiler proves it cannot. */
export function unhandled(action: never): never {
  throw new Error("applyAction: unhandled action type " + String(Object(action).type));
}

export const unchanged = (state: DesignState): ReduceResult => ({ state, touchedIds: [] });

// ---------------------------------------------------------------- helpers

export const hasOwn = (o: object, key: string): boolean =>
  Object.prototype.hasOwnProperty.call(o, key);

/** The own entry under an id; ids such as "constructor" never reach inherited members. */
export function own<T>(rec: Readonly<Record<string, T>>, key: string): T | undefined {
  return hasOwn(rec, key) ? rec[key] : undefined;
}

/** Sets an own entry, so that an id such as "__proto__" stays an ordinary key. */
export function put<T>(rec: Record<string, T>, key: string, value: T): void {
  Object.defineProperty(rec, key, { value, writable: true, enumerable: true, configurable: true });
}

export function clampIndex(i: number, lo: number, hi: number): number {
  if (!Number.isFinite(i)) return lo;
  return Math.max(lo, Math.min(hi, Math.trunc(i)));
}

export const copyTransform = (t: ArrayLike<number>): Transform2D => Array.from(t);
export const copyBox = (b: ArrayLike<number>) => Array.from(b);

export function replaceAt<T>(list: readonly T[], index: number, item: T): T[] {
  const out = list.slice();
  out[index] = item;
  return out;
}

export function insertAt<T>(list: readonly T[], index: number, items: readonly T[]): T[] {
  return [...list.slice(0, index), ...items, ...list.slice(index)];
}

export function sameList<T>(a: readonly T[], b: readonly T[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/** True when the id already names a leaf or a folder anywhere in the design. */
export function idInUse(state: DesignState, id: string): boolean {
  return (
    state.blocks.some((b) => b.id === id) ||
    state.vectorObjects.some((v) => v.id === id) ||
    state.refImages.some((r) => r.id === id) ||
    state.guides.some((g) => g.id === id) ||
    hasOwn(state.sceneTree.folders, id)
  );
}

export function appendLeaves(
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
export function childrenWithout(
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

export function overridesWithout(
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

export function removeLeaves(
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

export function mergeParams(old: FillParams, patch: FillParamsPatch): FillParams {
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

export function copyVertices(v: StitchVertices): StitchVertices {
  return Array.isArray(v) ? v.slice() : v.slice();
}

export function updateVector(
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

export function updateBlock(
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

export function updateRefImage(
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

export function updateFolder(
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
export function patchAnyObject(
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
export function deleteLeaves(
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
export function setField<K extends keyof DesignState>(
  state: DesignState,
  key: K,
  value: DesignState[K],
): ReduceResult {
  if (state[key] === value) return unchanged(state);
  return { state: { ...state, [key]: value }, touchedIds: [] };
}
