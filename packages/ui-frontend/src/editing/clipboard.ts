// The object clipboard (one per page, apart from the system clipboard), duplicating, and the
// desktop's clipboard keys inside text fields.
import { useEffect } from "react";
import { createAction, type ActionRecord } from "../document/actions";
import {
  cloneGuide,
  newUuid,
  SCENE_ID_PREFIX,
  type DesignState,
  type ObjectShape,
  type SceneTree,
  type StitchBlock,
  type Transform2D,
  type VectorObject,
} from "../document/model";
import type { DocumentStore } from "../document/store";
import { multiplyTransforms, transformPoint } from "../geometry/transforms";
import { i18n } from "../i18n";
import { getPlatform } from "../platform/platform";
import { applyGroupTransforms } from "../scene/resolve";
import {
  collapseSelectionToGroups,
  defaultGroupName,
  pickableIdsUnder,
  pickContext,
} from "./groups";
import { copyName } from "./names";

export interface ObjectClipboard {
  vectors: VectorObject[];
  blocks: StitchBlock[];
  groups: { name: string; memberIds: string[] }[];
}

let clipboard: ObjectClipboard | null = null;

function copyShape(shape: ObjectShape): ObjectShape {
  return structuredClone(shape);
}

/** The given objects as the clipboard holds them: world transforms, no stitches, their groups. */
export function copyOut(state: DesignState, ids: readonly string[]): ObjectClipboard | null {
  const wanted = new Set(ids);
  const world = (id: string, t: Transform2D) => applyGroupTransforms(state.sceneTree, id, t);
  const vectors = state.vectorObjects
    .filter((v) => wanted.has(v.id))
    .map((v) => {
      const { stitchVertices: _s, stitchRuns: _r, ...rest } = v;
      return {
        ...rest,
        shape: copyShape(v.shape),
        fillParams: { ...v.fillParams },
        transform: world(v.id, v.transform),
        bounding_box: Array.from(v.bounding_box),
      } as VectorObject;
    });
  const blocks = state.blocks
    .filter((b) => wanted.has(b.id))
    .map((b) => ({
      ...b,
      vertices: Array.from(b.vertices),
      transform: world(b.id, b.transform),
      bounding_box: Array.from(b.bounding_box),
    }));
  if (vectors.length === 0 && blocks.length === 0) return null;
  const ctx = pickContext(state);
  const groups = collapseSelectionToGroups(ctx, ids)
    .filter((id) => Object.prototype.hasOwnProperty.call(state.sceneTree.folders, id))
    .map((id) => ({
      name: state.sceneTree.folders[id].name,
      memberIds: pickableIdsUnder(ctx, id).filter((m) => wanted.has(m)),
    }));
  return { vectors, blocks, groups };
}

export function copyObjects(state: DesignState, ids: readonly string[]): boolean {
  const copied = copyOut(state, ids);
  if (!copied) return false;
  clipboard = copied;
  return true;
}

export function cutObjects(state: DesignState, ids: readonly string[]) {
  const copied = copyObjects(state, ids);
  const wanted = new Set(ids);
  return {
    copied,
    deletedVectorIds: copied
      ? state.vectorObjects.filter((v) => wanted.has(v.id)).map((v) => v.id)
      : [],
    deletedBlockIds: copied ? state.blocks.filter((b) => wanted.has(b.id)).map((b) => b.id) : [],
  };
}

export function hasClipboardObjects(): boolean {
  return !!clipboard && clipboard.vectors.length + clipboard.blocks.length > 0;
}

/** What the object clipboard holds now (null when empty); callers must not change it. */
export function peekObjectClipboard(): Readonly<ObjectClipboard> | null {
  return clipboard;
}

/** For tests: empties the object clipboard. */
export function clearObjectClipboard(): void {
  clipboard = null;
}

export interface PastePlanItem<T> {
  original: T;
  id: string;
  transform: Transform2D;
}

export interface PastePlan {
  vectors: PastePlanItem<VectorObject>[];
  blocks: PastePlanItem<StitchBlock>[];
  groups: { name: string; memberIds: string[] }[];
}

const PASTE_OFFSET_MM = 5;

function worldBoxCentre(items: { bounding_box: number[]; transform: Transform2D }[]): {
  x: number;
  y: number;
} {
  let minX = Infinity,
    minY = Infinity,
    maxX = -Infinity,
    maxY = -Infinity;
  for (const it of items) {
    const [x0, y0, x1, y1] = it.bounding_box;
    for (const [x, y] of [
      [x0, y0],
      [x1, y0],
      [x1, y1],
      [x0, y1],
    ]) {
      const p = transformPoint(it.transform, x, y);
      minX = Math.min(minX, p.x);
      minY = Math.min(minY, p.y);
      maxX = Math.max(maxX, p.x);
      maxY = Math.max(maxY, p.y);
    }
  }
  return { x: (minX + maxX) / 2, y: (minY + maxY) / 2 };
}

function planFrom(
  from: ObjectClipboard,
  o: { kind: "default" | "inPlace" | "atCursor"; worldX?: number; worldY?: number },
): PastePlan {
  let dx = 0,
    dy = 0;
  if (o.kind === "default") {
    dx = PASTE_OFFSET_MM;
    dy = -PASTE_OFFSET_MM;
  } else if (o.kind === "atCursor") {
    const c = worldBoxCentre([...from.vectors, ...from.blocks]);
    dx = (o.worldX ?? c.x) - c.x;
    dy = (o.worldY ?? c.y) - c.y;
  }
  const move: Transform2D = [1, 0, 0, 1, dx, dy];
  const item = <T extends { transform: Transform2D }>(original: T) => ({
    original,
    id: newUuid(),
    transform: multiplyTransforms(move, original.transform),
  });
  return {
    vectors: from.vectors.map(item),
    blocks: from.blocks.map(item),
    groups: from.groups.map((g) => ({ name: g.name, memberIds: g.memberIds.slice() })),
  };
}

export function clipboardPastePlan(o: {
  kind: "default" | "inPlace" | "atCursor";
  worldX?: number;
  worldY?: number;
}): PastePlan | null {
  return hasClipboardObjects() ? planFrom(clipboard!, o) : null;
}

function escapeRegExp(s: string): string {
  return s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/** A default group name gets the next free default; another name a free numbered variant. */
export function groupCopyName(tree: SceneTree, name: string): string {
  const marker = "\u0000N\u0000";
  const pattern = escapeRegExp(i18n.t("layers.groupDefaultName", { n: marker })).replace(
    marker,
    "\\d+",
  );
  if (new RegExp(`^${pattern}$`).test(name)) return defaultGroupName(tree);
  const used = new Set(Object.values(tree.folders).map((f) => f.name));
  if (!used.has(name)) return name;
  for (let n = 2; ; n++) if (!used.has(`${name} ${n}`)) return `${name} ${n}`;
}

export function pasteClipboardObjects(store: DocumentStore, plan: PastePlan): string[] {
  const state = store.getSnapshot();
  const actions: ActionRecord[] = [];
  const newIdOf = new Map<string, string>();
  const rename = (id: string, name: string | undefined) => {
    if (name && name.trim() !== "")
      actions.push(createAction("object.rename", { id, customName: copyName(state, name) }));
  };
  for (const { original: v, id, transform } of plan.vectors) {
    newIdOf.set(v.id, id);
    const payload: Record<string, unknown> = {
      id,
      shape: copyShape(v.shape),
      color: v.color,
      color_name: v.color_name,
      fillParams: { ...v.fillParams },
      transform,
      bounding_box: Array.from(v.bounding_box),
      visible: v.visible,
      locked: v.locked,
    };
    if (v.fillOpacity !== undefined) payload.fillOpacity = v.fillOpacity;
    if (v.tieParams !== undefined) payload.tieParams = v.tieParams;
    actions.push(createAction("vector.add", payload as never));
    if (v.rotationDeg !== 0)
      actions.push(
        createAction("vector.update_shape", {
          id,
          shape: copyShape(v.shape),
          rotationDeg: v.rotationDeg,
        }),
      );
    if (v.fabricPresetId)
      actions.push(
        createAction("vector.set_fabric_preset", {
          id,
          fabricPresetId: v.fabricPresetId,
          params: {},
        }),
      );
    rename(id, v.customName);
  }
  for (const { original: b, id, transform } of plan.blocks) {
    newIdOf.set(b.id, id);
    const payload: Record<string, unknown> = {
      id,
      color: b.color,
      color_name: b.color_name,
      vertices: Array.from(b.vertices),
      transform,
      bounding_box: Array.from(b.bounding_box),
      stitch_count: b.stitch_count,
      visible: b.visible,
      locked: b.locked,
      patternIndex: b.patternIndex,
    };
    if (b.tieParams !== undefined) payload.tieParams = b.tieParams;
    actions.push(createAction("block.add", payload as never));
    rename(id, b.customName);
  }
  // Group names are chosen against the tree as it grows, so two pasted groups never share one.
  let tree = state.sceneTree;
  for (const g of plan.groups) {
    const members = g.memberIds.map((m) => newIdOf.get(m)).filter((m): m is string => !!m);
    if (members.length === 0) continue;
    const folderId = SCENE_ID_PREFIX + newUuid();
    const name = groupCopyName(tree, g.name);
    tree = {
      ...tree,
      folders: {
        ...tree.folders,
        [folderId]: {
          id: folderId,
          name,
          parentId: null,
          collapsed: false,
          visible: true,
          locked: false,
        },
      },
    };
    actions.push(
      createAction("scene.create", { id: folderId, name, parentId: null, insertIndex: 0 }),
    );
    actions.push(
      createAction("scene.reparent", { ids: members, newParentId: folderId, newIndex: 0 }),
    );
  }
  store.pushUndo();
  for (const a of actions) store.dispatch(a);
  return [...plan.vectors.map((v) => v.id), ...plan.blocks.map((b) => b.id)];
}

export function duplicateObjects(
  store: DocumentStore,
  state: DesignState,
  ids: readonly string[],
  inPlace = false,
): { ids: string[]; copyOf: Map<string, string> } {
  const copied = copyOut(state, ids);
  if (!copied) return { ids: [], copyOf: new Map() };
  const plan = planFrom(copied, { kind: inPlace ? "inPlace" : "default" });
  const newIds = pasteClipboardObjects(store, plan);
  const copyOf = new Map<string, string>();
  for (const item of [...plan.vectors, ...plan.blocks]) copyOf.set(item.original.id, item.id);
  return { ids: newIds, copyOf };
}

export function duplicateGuides(
  store: DocumentStore,
  state: DesignState,
  ids: readonly string[],
  markUndo = true,
  makeId: () => string = () => "gde_" + newUuid(),
): string[] {
  const wanted = new Set(ids);
  const guides = state.guides.filter((g) => wanted.has(g.id));
  if (guides.length === 0) return [];
  if (markUndo) store.pushUndo();
  return guides.map((g) => {
    const copy = { ...cloneGuide(g), id: makeId() };
    store.dispatch(createAction("guide.add", copy as never));
    return copy.id;
  });
}

export async function copyTextToClipboard(text: string): Promise<boolean> {
  try {
    const c = (
      globalThis as { navigator?: { clipboard?: { writeText(t: string): Promise<void> } } }
    ).navigator?.clipboard;
    if (!c) return false;
    await c.writeText(text);
    return true;
  } catch {
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Clipboard keys in text fields (the desktop web view handles them only partly on its own)

export interface FieldText {
  value: string;
  selectionStart: number;
  selectionEnd: number;
  maxLength: number;
  multiline: boolean;
}

/** The field's text after pasting: line endings made LF, or dropped in a single-line field. */
export function insertPastedText(
  field: FieldText,
  pasted: string,
): { value: string; caret: number } {
  let text = pasted.replace(/\r\n?/g, "\n");
  if (!field.multiline) text = text.replace(/\n/g, "");
  const before = field.value.slice(0, field.selectionStart);
  const after = field.value.slice(field.selectionEnd);
  if (field.maxLength >= 0)
    text = text.slice(0, Math.max(0, field.maxLength - before.length - after.length));
  return { value: before + text + after, caret: before.length + text.length };
}

type TextField = HTMLInputElement | HTMLTextAreaElement;

function selectableField(target: EventTarget | null): TextField | null {
  if (typeof HTMLTextAreaElement !== "undefined" && target instanceof HTMLTextAreaElement)
    return target;
  if (typeof HTMLInputElement !== "undefined" && target instanceof HTMLInputElement) {
    try {
      // Inputs without selection support (number, email, ...) report null here.
      return target.selectionStart === null ? null : target;
    } catch {
      return null;
    }
  }
  return null;
}

function onTextFieldKey(event: KeyboardEvent, readText: () => Promise<string | null>): void {
  if (!(event.metaKey || event.ctrlKey) || event.altKey || event.shiftKey) return;
  const key = event.key.toLowerCase();
  if (!["a", "c", "x", "v"].includes(key)) return;
  const field = selectableField(event.target);
  if (!field) return;
  const start = field.selectionStart ?? 0,
    end = field.selectionEnd ?? 0;
  const locked = field.readOnly || field.disabled;
  if (key === "a") {
    event.preventDefault();
    field.select();
  } else if (key === "v") {
    if (locked) return;
    event.preventDefault();
    void readText().then((text) => {
      if (text === null) return;
      const r = insertPastedText(
        {
          value: field.value,
          selectionStart: start,
          selectionEnd: end,
          maxLength: field.maxLength,
          multiline: field instanceof HTMLTextAreaElement,
        },
        text,
      );
      field.value = r.value;
      field.setSelectionRange(r.caret, r.caret);
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
  } else {
    if (start === end) return;
    if (key === "x" && locked) return;
    event.preventDefault();
    void copyTextToClipboard(field.value.slice(start, end));
    if (key === "x") {
      field.setRangeText("", start, end, "start");
      field.dispatchEvent(new Event("input", { bubbles: true }));
    }
  }
}

/** Installed once by the application shell; active where the host clipboard can be read. */
export function useTextFieldClipboard(): void {
  useEffect(() => {
    const read = getPlatform().readClipboardText;
    if (!read || typeof document === "undefined") return;
    const handler = (e: KeyboardEvent) => onTextFieldKey(e, read);
    document.addEventListener("keydown", handler, true);
    return () => document.removeEventListener("keydown", handler, true);
  }, []);
}
