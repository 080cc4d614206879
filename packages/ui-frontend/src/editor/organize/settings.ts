// Shared settings of several objects, text part summaries and reference
// pictures carried between the design and a sub-editor.
import {
  createAction,
  isFolderId,
  type ActionRecord,
  type DesignState,
  type DocumentStore,
  type ObjectShape,
  type RefImage,
  type VectorObject,
} from "../../document";
import type { FillParams, FillParamsPatch } from "../../stitch-settings/fillParams";
import { getTextParts, splitObjectByColor } from "../../scene/colorParts";
import { buildParentMap } from "../../scene/resolve";
import { applyLayerDrop, layerDropKey, planLayerDrop } from "./layerDrop";

const POINT_KEYS = new Set(["entryPoint", "exitPoint"]);

/** JSON with object keys sorted, so equal settings compare equal. */
export function stableJson(value: unknown): string {
  return JSON.stringify(value, (_k, v) =>
    v && typeof v === "object" && !Array.isArray(v)
      ? Object.fromEntries(
          Object.keys(v as object)
            .sort()
            .map((k) => [k, (v as Record<string, unknown>)[k]]),
        )
      : v,
  );
}

/** Not a text object with per-part fill types, not line art, not pixel art. */
export function isPlainVectorObject(o: VectorObject): boolean {
  const kind = o.shape.parametric?.kind;
  if (kind === "line_art" || kind === "pixel_grid") return false;
  return getTextParts(o.shape) === null;
}

export interface CommonSettings {
  fillType: string;
  vectors: VectorObject[];
  differingKeys: string[];
}

export function commonSettings(
  state: DesignState,
  selection: readonly string[],
): CommonSettings | null {
  if (selection.length < 2) return null;
  const byId = new Map(state.vectorObjects.map((v) => [v.id, v]));
  const vectors: VectorObject[] = [];
  for (const id of selection) {
    const v = byId.get(id);
    if (!v || !isPlainVectorObject(v)) return null;
    vectors.push(v);
  }
  const fillType = vectors[0].fillParams.fillType;
  if (vectors.some((v) => v.fillParams.fillType !== fillType)) return null;
  const keys = new Set<string>();
  for (const v of vectors)
    for (const k of Object.keys(v.fillParams)) if (!POINT_KEYS.has(k)) keys.add(k);
  const differingKeys: string[] = [];
  for (const k of keys) {
    const first = stableJson(vectors[0].fillParams[k] ?? null);
    if (vectors.some((v) => stableJson(v.fillParams[k] ?? null) !== first)) differingKeys.push(k);
  }
  return { fillType, vectors, differingKeys: differingKeys.sort() };
}

export interface SettingsContext {
  store: DocumentStore;
  isReadOnly: () => boolean;
  onReadOnlyAttempt: () => void;
}

/** One undo step setting the patch on every object; entry and exit points stay each object's own. */
export function applySettingsToAll(
  ctx: SettingsContext,
  vectors: readonly VectorObject[],
  patch: FillParamsPatch,
): boolean {
  const params: FillParamsPatch = {};
  for (const [k, v] of Object.entries(patch)) if (!POINT_KEYS.has(k)) params[k] = v;
  if (Object.keys(params).length === 0 || vectors.length === 0) return false;
  if (ctx.isReadOnly()) {
    ctx.onReadOnlyAttempt();
    return false;
  }
  ctx.store.pushUndo();
  for (const v of vectors)
    ctx.store.dispatch(
      createAction("vector.update_fill_params", { id: v.id, params: { ...params } }),
    );
  return true;
}

/** Whether a patch holds stitch settings (anything but the entry, exit and fill-centre points). */
export function hasStitchSettings(patch: Readonly<Record<string, unknown>>): boolean {
  return Object.keys(patch).some(
    (k) => k !== "entryPoint" && k !== "exitPoint" && k !== "fillCentre",
  );
}

export interface TextPartSummary {
  fillTypes: ("satin" | "tatami" | "running")[];
  countByFillType: Partial<Record<"satin" | "tatami" | "running", number>>;
  instanceId: string | undefined;
  satinWidthApplies: boolean;
}

export function textPartSummary(shape: ObjectShape): TextPartSummary | null {
  const parts = getTextParts(shape);
  if (!parts) return null;
  const countByFillType: TextPartSummary["countByFillType"] = {};
  for (const p of parts) countByFillType[p.fillType] = (countByFillType[p.fillType] ?? 0) + 1;
  const fillTypes = (["satin", "tatami", "running"] as const).filter((t) => countByFillType[t]);
  const par = shape.parametric as { fnzInstanceId?: string };
  return {
    fillTypes,
    countByFillType,
    instanceId: par.fnzInstanceId,
    satinWidthApplies: parts.some((p) => p.fillType === "satin" && p.contourIndices.length < 2),
  };
}

// ---------------------------------------------------------------- groups

export interface GroupEntry {
  groupId: string;
  name: string;
  /** Names of its ancestor folders from the top. */
  path: string[];
  partIds: string[];
  /** Every candidate is already directly in it. */
  holdsAll: boolean;
}

/** The selected items that can join a group, in sewing order. */
export function addToGroupCandidates(state: DesignState, selection: readonly string[]): string[] {
  const chosen = new Set(selection.filter((id) => !isFolderId(id)));
  return state.stitchOrder.filter((id) => chosen.has(id));
}

export function groupSewRanges(state: DesignState, selection: readonly string[]): GroupEntry[] {
  const tree = state.sceneTree;
  const parents = buildParentMap(tree);
  const position = new Map(state.stitchOrder.map((id, i) => [id, i]));
  const candidates = addToGroupCandidates(state, selection);
  const leavesOf = (folderId: string): string[] => {
    const out: string[] = [];
    const seen = new Set<string>();
    const walk = (key: string) => {
      if (seen.has(key)) return;
      seen.add(key);
      for (const c of tree.children[key] ?? []) isFolderId(c) ? walk(c) : out.push(c);
    };
    walk(folderId);
    return out;
  };
  const entries = Object.values(tree.folders).map((f) => {
    const path: string[] = [];
    const seen = new Set<string>([f.id]);
    for (
      let p = f.parentId;
      p !== null && tree.folders[p] && !seen.has(p);
      p = tree.folders[p].parentId
    ) {
      seen.add(p);
      path.unshift(tree.folders[p].name);
    }
    const partIds = leavesOf(f.id);
    const latest = Math.max(-1, ...partIds.map((id) => position.get(id) ?? -1));
    return {
      latest,
      entry: {
        groupId: f.id,
        name: f.name,
        path,
        partIds,
        holdsAll: candidates.length > 0 && candidates.every((id) => parents.get(id) === f.id),
      },
    };
  });
  return entries.sort((a, b) => b.latest - a.latest).map((e) => e.entry);
}

// ---------------------------------------------------------------- visibility filters

/** The visible items not in the selection; nothing when the selection is empty. */
export function hideNonSelectedIds(
  items: readonly { id: string; ownVisible: boolean }[],
  selection: readonly string[],
): string[] {
  if (selection.length === 0) return [];
  const chosen = new Set(selection);
  return items.filter((i) => i.ownVisible && !chosen.has(i.id)).map((i) => i.id);
}

const colourKey = (c: string) => c.trim().toLowerCase();

/** An item's colours: its own plus those of its colour parts. */
function coloursOf(state: DesignState, id: string): string[] {
  const v = state.vectorObjects.find((o) => o.id === id);
  if (v)
    return [v.color, ...(splitObjectByColor(v, state.palette) ?? []).map((p) => p.color)].map(
      colourKey,
    );
  const b = state.blocks.find((o) => o.id === id);
  return b ? [colourKey(b.color)] : [];
}

/** The visible items sharing none of the selected items' colours. */
export function hideOtherColourIds(
  state: DesignState,
  items: readonly { id: string; ownVisible: boolean }[],
  selection: readonly string[],
): string[] {
  const wanted = new Set(selection.flatMap((id) => coloursOf(state, id)));
  if (wanted.size === 0) return [];
  return items
    .filter((i) => i.ownVisible && !coloursOf(state, i.id).some((c) => wanted.has(c)))
    .map((i) => i.id);
}

// ---------------------------------------------------------------- reference pictures

/** The design's visible reference pictures as actions for a sub-editor's store (locked there). */
export function refImageCopyActions(state: DesignState): ActionRecord[] {
  return state.refImages
    .filter((r) => r.visible)
    .map(
      (r) =>
        createAction("ref_image.add", {
          id: r.id,
          name: r.name,
          assetPath: r.assetPath,
          baseWidth: r.baseWidth,
          baseHeight: r.baseHeight,
          opacity: r.opacity,
          visible: true,
          locked: true,
          transform: [...r.transform],
        }) as ActionRecord,
    );
}

export interface RefImageChanges {
  added: RefImage[];
  removed: string[];
  moved: RefImage[];
  actions: ActionRecord[];
}

export function refImageChanges(
  before: readonly RefImage[],
  after: readonly RefImage[],
): RefImageChanges {
  const old = new Map(before.map((r) => [r.id, r]));
  const now = new Set(after.map((r) => r.id));
  const added = after.filter((r) => !old.has(r.id));
  const removed = before.filter((r) => !now.has(r.id)).map((r) => r.id);
  const moved = after.filter((r) => {
    const o = old.get(r.id);
    return o !== undefined && r.transform.some((v, i) => !(Math.abs(v - o.transform[i]) <= 1e-9));
  });
  const actions: ActionRecord[] = [];
  if (removed.length > 0)
    actions.push(createAction("ref_image.delete", { ids: removed }) as ActionRecord);
  for (const r of moved)
    actions.push(
      createAction("ref_image.update_transform", {
        id: r.id,
        transform: [...r.transform],
      }) as ActionRecord,
    );
  for (const r of added)
    actions.push(
      createAction("ref_image.add", {
        id: r.id,
        name: r.name,
        assetPath: r.assetPath,
        baseWidth: r.baseWidth,
        baseHeight: r.baseHeight,
        opacity: r.opacity,
        visible: true,
        locked: false,
        transform: [...r.transform],
      }) as ActionRecord,
    );
  return { added, removed, moved, actions };
}

export type { FillParams };

/**
 * Moves the selected items, in sewing order, into a folder without changing
 * their sewing positions; the number moved. One undo step, and none when
 * nothing moves.
 */
export function addToGroup(
  ctx: SettingsContext,
  folderId: string,
  selection: readonly string[],
): number {
  if (ctx.isReadOnly()) {
    ctx.onReadOnlyAttempt();
    return 0;
  }
  const start = ctx.store.getSnapshot();
  if (!Object.prototype.hasOwnProperty.call(start.sceneTree.folders, folderId)) return 0;
  const parents = buildParentMap(start.sceneTree);
  const candidates = addToGroupCandidates(start, selection).filter(
    (id) => parents.get(id) !== folderId,
  );
  let moved = 0;
  for (const id of candidates) {
    const state = ctx.store.getSnapshot();
    const next = state.stitchOrder[state.stitchOrder.indexOf(id) + 1] ?? null;
    const slot = { dropParentKey: layerDropKey(folderId), dropBeforeId: next };
    if (!planLayerDrop(state, id, slot)) continue;
    if (moved === 0) ctx.store.pushUndo();
    if (applyLayerDrop(ctx.store, id, slot)) moved++;
  }
  return moved;
}
