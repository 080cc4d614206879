// Store operations and selection rules behind the editing commands.
import {
  createAction,
  DEFAULT_TIE_PARAMS,
  type ActionRecord,
  type DesignState,
  type DocumentStore,
  type VectorObject,
} from "../../document";
import { refreshAutoEntryExit } from "../../editing/entryExit";
import { holeIndices, removeHoleContours } from "../nodes/shapeOps";
import { stableJson } from "../organize/settings";

const act = <K extends Parameters<typeof createAction>[0]>(
  type: K,
  payload: Parameters<typeof createAction<K>>[1],
) => createAction(type, payload) as ActionRecord;

// Snapshots never change, so lookups built once per snapshot serve every rule asked of it.
const vectorIndexes = new WeakMap<DesignState, Map<string, VectorObject>>();
const parentIndexes = new WeakMap<DesignState, Map<string, string>>();

export function vectorById(state: DesignState, id: string): VectorObject | undefined {
  let index = vectorIndexes.get(state);
  if (!index) {
    index = new Map(state.vectorObjects.map((v) => [v.id, v]));
    vectorIndexes.set(state, index);
  }
  return index.get(id);
}

export function isFolder(state: DesignState, id: string): boolean {
  return Object.prototype.hasOwnProperty.call(state.sceneTree.folders, id);
}

// ---- sewing order ----

export function isReorderable(state: DesignState, selection: ReadonlySet<string>, readOnly: boolean): boolean {
  if (readOnly || selection.size === 0) return false;
  const order = new Set(state.stitchOrder);
  for (const id of selection) if (!order.has(id)) return false;
  return true;
}

function reorder(store: DocumentStore, ids: string[], beforeId: string | null): void {
  const previous = store.getSnapshot();
  store.pushUndo();
  store.dispatch(act("stitch.reorder_many", { ids, beforeId }));
  // The moved objects and their old and new neighbours sew from new places.
  refreshAutoEntryExit(store, previous, ids);
}

function selectedInOrder(order: readonly string[], selection: ReadonlySet<string>): number[] {
  const out: number[] = [];
  order.forEach((id, i) => {
    if (selection.has(id)) out.push(i);
  });
  return out;
}

/** Moves the selection one place later (+1) or earlier (-1); false when it is already at that end. */
export function sendByOneStep(store: DocumentStore, selection: ReadonlySet<string>, dir: 1 | -1): boolean {
  const order = store.getSnapshot().stitchOrder;
  const pos = selectedInOrder(order, selection);
  if (pos.length === 0) return false;
  const first = pos[0];
  const last = pos[pos.length - 1];
  if (dir === 1 && last === order.length - 1) return false;
  if (dir === -1 && first === 0) return false;
  const ids = pos.map((i) => order[i]);
  const beforeId = dir === 1 ? (order[last + 2] ?? null) : order[first - 1];
  reorder(store, ids, beforeId);
  return true;
}

/** Moves the selection to the end (+1) or the start (-1) of the sewing order. */
export function sendToEnd(store: DocumentStore, selection: ReadonlySet<string>, dir: 1 | -1): boolean {
  const order = store.getSnapshot().stitchOrder;
  const pos = selectedInOrder(order, selection);
  if (pos.length === 0) return false;
  const ids = pos.map((i) => order[i]);
  const beforeId = dir === 1 ? null : (order.find((id) => !selection.has(id)) ?? null);
  // Already there: no step.
  if (dir === 1 && pos[0] === order.length - pos.length) return false;
  if (dir === -1 && pos[pos.length - 1] === pos.length - 1) return false;
  reorder(store, ids, beforeId);
  return true;
}

// ---- visibility ----

/** Shows everything hidden if anything is; else hides the selected (or every) visible item. */
export function toggleHideSelection(store: DocumentStore, selection: ReadonlySet<string>): number {
  const s = store.getSnapshot();
  const items = [...s.vectorObjects, ...s.blocks, ...s.refImages].map((o) => ({ id: o.id, visible: o.visible }));
  let changes: { id: string; visible: boolean }[];
  if (items.some((o) => !o.visible)) changes = items.filter((o) => !o.visible).map((o) => ({ id: o.id, visible: true }));
  else
    changes = items
      .filter((o) => selection.size === 0 || selection.has(o.id))
      .map((o) => ({ id: o.id, visible: false }));
  if (changes.length === 0) return 0;
  store.pushUndo();
  for (const c of changes) store.dispatch(act("object.set_visibility", c));
  return changes.length;
}

// ---- shape rules ----

const NON_BOOLEAN_KINDS = new Set(["text", "satin_column", "line_art"]);

export function isBooleanShape(v: VectorObject | undefined): boolean {
  if (!v) return false;
  const first = v.shape.contours[0];
  if (!first || !first.closed) return false;
  const kind = v.shape.parametric?.kind;
  return !(kind && NON_BOOLEAN_KINDS.has(kind));
}

export function isBooleanEligible(state: DesignState, selection: ReadonlySet<string>, readOnly: boolean): boolean {
  if (readOnly || selection.size === 0) return false;
  for (const id of selection) if (!isBooleanShape(vectorById(state, id))) return false;
  return true;
}

/** Not a text with per-part fill types, not line art, not pixel art. */
export function isPlainVector(v: VectorObject): boolean {
  const p = v.shape.parametric;
  if (!p) return true;
  if (p.kind === "text") return !(p.parts && p.parts.length > 0);
  return p.kind !== "line_art" && p.kind !== "pixel_grid";
}

/** Removable holes: only outlines without a parametric description have them. */
export function hasHoles(v: VectorObject): boolean {
  return holeIndices(v.shape).length > 0;
}

/** Removes the object's hole contours in one undo step; false when it has none. */
export function fillHoles(store: DocumentStore, id: string): boolean {
  const v = vectorById(store.getSnapshot(), id);
  if (!v || v.locked) return false;
  const shape = removeHoleContours(v.shape);
  if (!shape) return false;
  store.pushUndo();
  store.dispatch(act("vector.update_shape", { id, shape } as never));
  return true;
}

/** Whether a single selected satin column or plain path can run the other way. */
export function canReverseDirection(v: VectorObject): boolean {
  const p = v.shape.parametric;
  if (p?.kind === "satin_column") return true;
  if (p) return false;
  return v.shape.contours.length > 0 && v.shape.contours.every((c) => c.points.length >= 2);
}

// ---- stitch settings ----

const NOT_COPIED = new Set(["entryPoint", "exitPoint", "fillCentre"]);

export interface ClipboardContent {
  vectors: readonly VectorObject[];
  blocks: readonly unknown[];
}

export function canPasteStitchSettings(
  state: DesignState,
  selection: ReadonlySet<string>,
  clip: ClipboardContent | null,
): boolean {
  if (!clip || clip.vectors.length !== 1 || clip.blocks.length !== 0) return false;
  if (!isPlainVector(clip.vectors[0]) || selection.size === 0) return false;
  for (const id of selection) {
    const v = vectorById(state, id);
    if (!v || !isPlainVector(v)) return false;
  }
  return true;
}

/** Copies the clipboard object's settings onto the selection in one undo step; false when nothing changes. */
export function pasteStitchSettings(store: DocumentStore, selection: ReadonlySet<string>, source: VectorObject): boolean {
  const state = store.getSnapshot();
  const actions: ActionRecord[] = [];
  const tieIds: string[] = [];
  const srcTie = source.tieParams ?? DEFAULT_TIE_PARAMS;
  const src = source.fillParams as unknown as Record<string, unknown>;
  for (const v of state.vectorObjects) {
    if (!selection.has(v.id)) continue;
    const own = v.fillParams as unknown as Record<string, unknown>;
    const patch: Record<string, unknown> = {};
    for (const key of new Set([...Object.keys(src), ...Object.keys(own)])) {
      if (NOT_COPIED.has(key)) continue;
      const value = Object.prototype.hasOwnProperty.call(src, key) ? src[key] : undefined;
      if (stableJson(value ?? null) !== stableJson(own[key] ?? null)) patch[key] = value ?? null;
    }
    if (Object.keys(patch).length > 0) actions.push(act("vector.update_fill_params", { id: v.id, params: patch } as never));
    if (stableJson(v.tieParams ?? DEFAULT_TIE_PARAMS) !== stableJson(srcTie)) tieIds.push(v.id);
    if ((v.fabricPresetId ?? null) !== (source.fabricPresetId ?? null))
      actions.push(
        act("vector.set_fabric_preset", { id: v.id, fabricPresetId: source.fabricPresetId ?? null, params: {} } as never),
      );
  }
  if (tieIds.length > 0)
    actions.push(act("tie.set_params", { ids: tieIds, params: { tieIn: srcTie.tieIn, tieOff: srcTie.tieOff } } as never));
  if (actions.length === 0) return false;
  store.pushUndo();
  for (const a of actions) store.dispatch(a);
  return true;
}

// ---- groups ----

function parentOf(state: DesignState, id: string): string | null {
  let index = parentIndexes.get(state);
  if (!index) {
    index = new Map();
    for (const [parent, kids] of Object.entries(state.sceneTree.children)) for (const k of kids) index.set(k, parent);
    parentIndexes.set(state, index);
  }
  return index.get(id) ?? null;
}

/** One selected folder, or all selected items are exactly the contents of one folder. */
export function isExactlyOneGroup(state: DesignState, selection: ReadonlySet<string>): boolean {
  if (selection.size === 0) return false;
  if (selection.size === 1) {
    const [only] = selection;
    if (isFolder(state, only)) return true;
  }
  let parent: string | null | undefined;
  for (const id of selection) {
    const p = parentOf(state, id);
    if (parent === undefined) parent = p;
    else if (parent !== p) return false;
  }
  if (!parent) return false;
  const kids = state.sceneTree.children[parent] ?? [];
  return kids.length === selection.size && kids.every((k) => selection.has(k));
}

export function someCanJoinGroup(state: DesignState, selection: ReadonlySet<string>): boolean {
  const folders = Object.keys(state.sceneTree.folders);
  if (folders.length === 0) return false;
  for (const id of selection) {
    const p = parentOf(state, id);
    // An item can join a folder it is not already in and that is not itself.
    if (folders.some((f) => f !== id && f !== p)) return true;
  }
  return false;
}

/** Stitch blocks selected directly or inside selected folders. */
export function selectedBlockCount(state: DesignState, selection: ReadonlySet<string>, deep: boolean): number {
  const blocks = new Set(state.blocks.map((b) => b.id));
  const seen = new Set<string>();
  const visit = (id: string) => {
    if (seen.has(id)) return;
    seen.add(id);
    if (deep && isFolder(state, id)) for (const k of state.sceneTree.children[id] ?? []) visit(k);
  };
  for (const id of selection) visit(id);
  let n = 0;
  for (const id of seen) if (blocks.has(id) && (deep || selection.has(id))) n++;
  return n;
}

/** One folder selected that directly holds at least two boolean shapes. */
export function folderBooleanTarget(state: DesignState, selection: ReadonlySet<string>): string | null {
  if (selection.size !== 1) return null;
  const [id] = selection;
  if (!isFolder(state, id)) return null;
  const n = (state.sceneTree.children[id] ?? []).filter((k) => isBooleanShape(vectorById(state, k))).length;
  return n >= 2 ? id : null;
}
