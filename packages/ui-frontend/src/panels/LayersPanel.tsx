// The layers panel: every drawn item in sewing order (last sewn on top unless firstSewnOnTop),
// group headers around each run of a folder's members, visibility, renaming and reordering.
import { Fragment, memo, useLayoutEffect, useCallback, useMemo, useRef, useState, type CSSProperties } from "react";
import { createAction, type ActionRecord, type DesignState, type DocumentStore } from "../document";
import { displayNames, sewNumbers, type DisplayName } from "../editing/names";
import { collapseSelectionToGroups, gatherGroupInSewOrder, groupObjects, pickContext, pickableIdsUnder, selectionAsGroup, ungroupFolder, type EditContext } from "../editing/groups";
import { refreshAutoEntryExit } from "../editing/entryExit";
import { nextLayerSelection } from "../editor/organize/nextLayerSelection";
import { addToGroupCandidates } from "../editor/organize/settings";
import { resolveSceneVisibility } from "../scene/resolve";
import { ItemThumbnail, type ThumbnailPayload } from "./ItemThumbnail";
import { buildDisplayItems, dropGroupBlock, GROUP_BLOCK_PREFIX, type DisplayItem } from "./layerItems";
import { dropLayerItem, isLayerDropKey, itemBeforeSlot, layerDropTargets, LAYERS_DROP_KEY, planLayerDrop, slotAfter, type LayerSlot } from "../editor/organize/layerDrop";
import { sameSlot, slotAttr, useRowDrag } from "./rowDrag";
import type { DropResult, DropSlot } from "./sceneDrop";
import { useStoreSnapshot } from "./useStoreSnapshot";
import { FolderIcon, LockIcon } from "./icons";
import { NameField } from "./NameField";
import { groupHeaderStrokes, leavesUnder } from "./groupStrokes";
import { Tooltip } from "../ui/kit/Tooltip";
import { THREAD_KEY_PREFIX, dropThreadInList, parseThreadDragKey, splitThreadOut, threadDragKey, threadList, threadListKey } from "./threads";
import { cellPaletteColorId, isPixelGrid } from "../scene/pixelGrid";
import { isLineArt, layerColor } from "../lineArt/layers";
import { useAppTranslation } from "../i18n/useAppTranslation";

export interface LayersPanelProps {
  store: DocumentStore;
  selection: readonly string[];
  setSelection: (ids: string[]) => void;
  isReadOnly?: boolean;
  onReadOnlyAttempt?: () => void;
  onOptimizeEntryExit?: () => void;
  canGroup?: boolean;
  firstSewnOnTop?: boolean;
  onRowContextMenu?: (e: { id: string; anchorX: number; anchorY: number }) => void;
  /** Where new objects go; with `onSetInsertSlot` the panel shows and moves the marker. */
  /** With it, the toolbar offers "Add to group…" for the selection. */
  onAddToGroup?: () => void;
  insertSlot?: LayerSlot | null;
  onSetInsertSlot?: (slot: LayerSlot | null) => void;
}

/** The drag key of the insertion marker. */
export const INSERT_MARKER_KEY = "insert-marker:";

export interface RowRecord {
  entry: DisplayName;
  thumbnail: ThumbnailPayload | null;
  ownVisible: boolean;
  effectivelyHidden: boolean;
  stitchSeq: number | null;
  parentKey: string;
  indexInParent: number;
  siblingCount: number;
}

// Guides have no kind text of their own; their tag's title says what they are.
const KIND_TITLE_KEY: Record<string, string> = { vector: "layers.kind.vector", block: "layers.kind.block", image: "layers.kind.image", guide: "layers.guideTagTitle" };

function sameThumb(a: ThumbnailPayload | null, b: ThumbnailPayload | null): boolean {
  if (a === b) return true;
  if (!a || !b || a.kind !== b.kind) return false;
  if (a.kind === "vector") return a.vector === (b as typeof a).vector;
  if (a.kind === "block") return a.block === (b as typeof a).block;
  if (a.kind === "guide") return a.guide === (b as typeof a).guide;
  return true;
}

function sameRecord(a: RowRecord, b: RowRecord): boolean {
  const x = a.entry,
    y = b.entry;
  return (
    x.id === y.id && x.kind === y.kind && x.orderIndex === y.orderIndex && x.customName === y.customName && x.displayName === y.displayName &&
    sameThumb(a.thumbnail, b.thumbnail) && a.ownVisible === b.ownVisible && a.effectivelyHidden === b.effectivelyHidden &&
    a.parentKey === b.parentKey && a.indexInParent === b.indexInParent && a.siblingCount === b.siblingCount && a.stitchSeq === b.stitchSeq
  );
}

/** Row records of a snapshot, reusing the previous record wherever nothing it shows changed. */
export function buildRowRecords(state: DesignState, previous: readonly RowRecord[]): RowRecord[] {
  const entries = displayNames(state, state.stitchOrder);
  const seq = sewNumbers(entries);
  const hidden = resolveSceneVisibility(state).hiddenIds;
  const vec = new Map(state.vectorObjects.map((o) => [o.id, o]));
  const blk = new Map(state.blocks.map((o) => [o.id, o]));
  const img = new Map(state.refImages.map((o) => [o.id, o]));
  const gde = new Map(state.guides.map((o) => [o.id, o]));
  const parentKey = new Map<string, [string, number, number]>();
  for (const [key, kids] of Object.entries(state.sceneTree.children)) kids.forEach((id, i) => parentKey.set(id, [key, i, kids.length]));
  const prev = new Map(previous.map((r) => [r.entry.id, r]));
  const out = entries.map((entry): RowRecord => {
    const id = entry.id;
    const v = vec.get(id),
      b = blk.get(id),
      g = gde.get(id),
      r = img.get(id);
    const thumbnail: ThumbnailPayload | null = v ? { kind: "vector", vector: v } : b ? { kind: "block", block: b } : g ? { kind: "guide", guide: g } : r ? { kind: "image" } : null;
    const own = (v ?? b ?? g ?? r)?.visible ?? true;
    const [pk, idx, count] = parentKey.get(id) ?? ["", -1, 0];
    const rec: RowRecord = { entry, thumbnail, ownVisible: own !== false, effectivelyHidden: hidden.has(id), stitchSeq: seq.get(id) ?? null, parentKey: pk, indexInParent: idx, siblingCount: count };
    const old = prev.get(id);
    return old && sameRecord(old, rec) ? old : rec;
  });
  return out.length === previous.length && out.every((r, i) => r === previous[i]) ? (previous as RowRecord[]) : out;
}

function sameIds(previous: string[], rows: readonly RowRecord[]): string[] {
  if (previous.length === rows.length && rows.every((r, i) => r.entry.id === previous[i])) return previous;
  return rows.map((r) => r.entry.id);
}

const styles: Record<string, CSSProperties> = {
  panel: { display: "flex", flexDirection: "column", height: "100%", minHeight: 0, fontSize: 13, color: "var(--text-primary)" },
  toolbar: { display: "flex", flexWrap: "wrap", gap: 4, padding: 6, borderBottom: "1px solid var(--panel-border)" },
  list: { flex: 1, overflowY: "auto", minHeight: 0 },
  empty: { padding: 16, color: "var(--text-muted)" },
  row: { display: "flex", alignItems: "center", gap: 4, height: 30, paddingRight: 6, borderLeft: "3px solid transparent", cursor: "default", userSelect: "none" },
  btn: { font: "inherit", fontSize: 12, whiteSpace: "nowrap", padding: "2px 6px", border: "1px solid var(--panel-border)", borderRadius: 4, background: "var(--button-bg, var(--panel-bg))", color: "inherit", cursor: "pointer" },
  icon: { font: "inherit", fontSize: 12, width: 18, height: 22, padding: 0, border: "none", background: "transparent", color: "inherit", cursor: "pointer" },
  slot: { height: 10 },
};

interface RowHandlers {
  click: (id: string, e: React.MouseEvent) => void;
  check: (id: string, checked: boolean, shift: boolean) => void;
  rename: (id: string, name: string) => void;
  toggleVisible: (id: string, visible: boolean) => void;
  move: (id: string, dir: 1 | -1) => void;
  contextMenu: (id: string, e: React.MouseEvent) => void;
  pointerDown: (e: React.PointerEvent, key: string) => void;
  insertAfter: (id: string, marked: boolean) => void;
}

const ItemRow = memo(function ItemRow(p: {
  rec: RowRecord;
  depth: number;
  selected: boolean;
  dragged: boolean;
  readOnly: boolean;
  upper: DropSlot | null;
  lower: DropSlot | null;
  upperActive: boolean;
  canForward: boolean;
  canBackward: boolean;
  reversed: boolean;
  /** Whether the row offers the insert-after button at all, and whether new objects go right after it. */
  canInsertAfter: boolean;
  marked: boolean;
  h: { current: RowHandlers };
}) {
  const { rec, h } = p;
  const { t } = useAppTranslation();
  const [renameRequest, setRenameRequest] = useState(0);
  const [hover, setHover] = useState(false);
  const id = rec.entry.id;
  const forward = (
    <button key="f" style={styles.icon} aria-label={t("layers.sendForward")} title={t(p.canForward ? "layers.sendForward" : "layers.alreadyAtFront")} disabled={p.readOnly || !p.canForward} onClick={() => h.current.move(id, 1)}>
      {p.reversed ? "▲" : "▼"}
    </button>
  );
  const backward = (
    <button key="b" style={styles.icon} aria-label={t("layers.sendBackward")} title={t(p.canBackward ? "layers.sendBackward" : "layers.alreadyAtBack")} disabled={p.readOnly || !p.canBackward} onClick={() => h.current.move(id, -1)}>
      {p.reversed ? "▼" : "▲"}
    </button>
  );
  return (
    <div
      role="row"
      data-layer-id={id}
      data-slot-upper={slotAttr(p.upper)}
      data-slot-lower={slotAttr(p.lower)}
      title={KIND_TITLE_KEY[rec.entry.kind] ? t(KIND_TITLE_KEY[rec.entry.kind]) : undefined}
      onPointerDown={(e) => h.current.pointerDown(e, id)}
      onClick={(e) => h.current.click(id, e)}
      onContextMenu={(e) => h.current.contextMenu(id, e)}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        ...styles.row,
        paddingLeft: 8 + 14 * p.depth,
        opacity: p.dragged || rec.effectivelyHidden ? 0.5 : 1,
        background: p.selected ? "color-mix(in srgb, var(--accent-bg) 16%, transparent)" : undefined,
        borderLeftColor: p.selected ? "var(--accent-bg)" : "transparent",
        boxShadow: p.upperActive ? "inset 0 2px 0 var(--accent-bg)" : undefined,
      }}
    >
      {!p.readOnly && (
        <span title={t("layers.dragToReorder")} style={{ cursor: "grab", color: "var(--text-muted)", width: 10 }} aria-hidden="true">
          ⋮⋮
        </span>
      )}
      <input type="checkbox" aria-label={t("scene.selectObject", { name: rec.entry.displayName })} checked={p.selected} onClick={(e) => e.stopPropagation()} onChange={(e) => h.current.check(id, e.target.checked, (e.nativeEvent as MouseEvent).shiftKey)} />
      <span
        style={{ width: 18, textAlign: "right", fontVariantNumeric: "tabular-nums", fontSize: 11, color: "var(--text-muted)", flex: "none" }}
        title={rec.stitchSeq === null ? undefined : t("layers.stitchSeqTitle", { n: rec.stitchSeq })}
      >
        {rec.stitchSeq ?? ""}
      </span>
      {rec.thumbnail && <ItemThumbnail payload={rec.thumbnail} />}
      <NameField
        name={rec.entry.displayName}
        editValue={rec.entry.customName ?? rec.entry.displayName}
        readOnly={p.readOnly}
        label={t("scene.renameTarget", { name: rec.entry.displayName })}
        editRequest={renameRequest}
        onCommit={(name) => h.current.rename(id, name)}
      />
      {rec.entry.kind === "image" && <span title={t("layers.refTagTitle")} style={{ fontSize: 10, opacity: 0.7 }}>{t("layers.refTag")}</span>}
      {rec.entry.kind === "guide" && <span title={t("layers.guideTagTitle")} style={{ fontSize: 10, opacity: 0.7 }}>{t("layers.guideTag")}</span>}
      {(hover || p.selected) && !p.readOnly && (
        <button style={styles.icon} aria-label={t("common.rename")} title={t("common.rename")} onClick={(e) => { e.stopPropagation(); setRenameRequest((n) => n + 1); }}>
          ✎
        </button>
      )}
      {p.canInsertAfter && rec.entry.kind !== "guide" && (hover || p.selected || p.marked) && (
        <Tooltip label={t(p.marked ? "layers.insertAfterStop" : "layers.insertAfter")} description={t(p.marked ? "layers.insertAfterStopDesc" : "layers.insertAfterDesc")}>
          <button
            style={{ ...styles.icon, color: p.marked ? "var(--accent-bg)" : "inherit" }}
            aria-label={t(p.marked ? "layers.insertAfterStop" : "layers.insertAfter")}
            aria-pressed={p.marked}
            onClick={(e) => { e.stopPropagation(); h.current.insertAfter(id, p.marked); }}
          >
            ↳
          </button>
        </Tooltip>
      )}
      <button style={styles.icon} aria-label={t(rec.ownVisible ? "layers.hideLayer" : "layers.showLayer")} title={t(rec.ownVisible ? "layers.hideLayer" : "layers.showLayer")} disabled={p.readOnly} onClick={(e) => { e.stopPropagation(); h.current.toggleVisible(id, !rec.ownVisible); }}>
        {rec.ownVisible ? "◉" : "○"}
      </button>
      {p.reversed ? [forward, backward] : [backward, forward]}
    </div>
  );
});

const GroupHeader = memo(function GroupHeader(p: {
  item: Extract<DisplayItem, { kind: "group" }>;
  name: string;
  /** The members' stitches; null shows a folder icon. */
  thumbnail: ThumbnailPayload | null;
  selected: boolean;
  hidden: boolean;
  locked: boolean;
  dragged: boolean;
  readOnly: boolean;
  upper: DropSlot | null;
  lower: DropSlot | null;
  onClick: () => void;
  onPointerDown: (e: React.PointerEvent) => void;
  act: (a: ActionRecord) => void;
  onBringTogether: () => void;
  onUngroup: () => void;
}) {
  const { item } = p;
  const { t } = useAppTranslation();
  const [hover, setHover] = useState(false);
  const [renameRequest, setRenameRequest] = useState(0);
  const show = hover || p.selected;
  const id = item.groupId;
  return (
    <div
      role="row"
      data-group-block={item.blockKey}
      data-slot-upper={slotAttr(p.upper)}
      data-slot-lower={slotAttr(p.lower)}
      onPointerDown={p.onPointerDown}
      onClick={p.onClick}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        ...styles.row,
        fontSize: 12,
        paddingLeft: 8 + 14 * item.depth,
        opacity: p.dragged || p.hidden ? 0.5 : 1,
        background: p.selected ? "color-mix(in srgb, var(--accent-bg) 16%, transparent)" : "color-mix(in srgb, var(--text-primary) 4%, transparent)",
        borderLeftColor: p.selected ? "var(--accent-bg)" : "transparent",
      }}
    >
      <span title={t("layers.dragToReorder")} style={{ cursor: "grab", color: "var(--text-muted)", width: 10 }} aria-hidden="true">⋮⋮</span>
      <button style={styles.icon} aria-label={t(item.collapsed ? "scene.expandGroup" : "scene.collapseGroup")} title={t(item.collapsed ? "scene.expandGroup" : "scene.collapseGroup")} onClick={(e) => { e.stopPropagation(); p.act(createAction("scene.toggle_collapse", { id }) as ActionRecord); }}>
        {item.collapsed ? "▸" : "▾"}
      </button>
      {p.thumbnail ? <ItemThumbnail payload={p.thumbnail} /> : <FolderIcon />}
      <NameField name={p.name} readOnly={p.readOnly} label={t("scene.renameTarget", { name: p.name })} editRequest={renameRequest} style={{ fontWeight: 600 }} onCommit={(name) => p.act(createAction("scene.rename", { id, name }) as ActionRecord)} />
      {item.parts > 1 && (
        <span
          title={`${t("layers.groupPart", { part: item.part, parts: item.parts })}. ${t("layers.groupPartDesc")}`}
          style={{ fontSize: 10, padding: "0 4px", borderRadius: 6, border: "1px solid var(--panel-border)" }}
        >
          {item.part}/{item.parts}
        </span>
      )}
      {show && item.parts > 1 && (
        <button style={styles.btn} disabled={p.readOnly} onClick={(e) => { e.stopPropagation(); p.onBringTogether(); }}>
          {t("layers.groupGather")}
        </button>
      )}
      {show && (
        <button style={styles.icon} aria-label={t("layers.renameGroup")} title={t("layers.renameGroup")} disabled={p.readOnly} onClick={(e) => { e.stopPropagation(); setRenameRequest((n) => n + 1); }}>
          ✎
        </button>
      )}
      {(show || p.hidden) && (
        <button style={styles.icon} aria-label={t(p.hidden ? "scene.showGroup" : "scene.hideGroup")} title={t(p.hidden ? "scene.showGroup" : "scene.hideGroup")} disabled={p.readOnly} onClick={(e) => { e.stopPropagation(); p.act(createAction("scene.set_visibility", { id, visible: p.hidden }) as ActionRecord); }}>
          {p.hidden ? "○" : "◉"}
        </button>
      )}
      {(show || p.locked) && (
        <button style={styles.icon} aria-label={t(p.locked ? "scene.unlockGroup" : "scene.lockGroup")} title={t(p.locked ? "scene.unlockGroup" : "scene.lockGroup")} disabled={p.readOnly} onClick={(e) => { e.stopPropagation(); p.act(createAction("scene.set_locked", { id, locked: !p.locked }) as ActionRecord); }}>
          <LockIcon locked={p.locked} />
        </button>
      )}
      {show && (
        <button style={styles.icon} aria-label={t("layers.ungroup")} title={t("layers.ungroup")} disabled={p.readOnly} onClick={(e) => { e.stopPropagation(); p.onUngroup(); }}>
          ⊟
        </button>
      )}
    </div>
  );
});

export function LayersPanel(props: LayersPanelProps) {
  const { store, selection, setSelection } = props;
  const { t } = useAppTranslation();
  const readOnly = !!props.isReadOnly;
  const state = useStoreSnapshot(store);
  const recordsRef = useRef<RowRecord[]>([]);
  const records = useMemo(() => (recordsRef.current = buildRowRecords(state, recordsRef.current)), [state]);
  const reversed = !props.firstSewnOnTop;
  const ordered = useMemo(() => (reversed ? [...records].reverse() : records), [records, reversed]);
  // The id list stays the same array while only row contents change, so a rename does not rebuild
  // the group blocks.
  const idsRef = useRef<string[]>([]);
  const displayIds = useMemo(() => (idsRef.current = sameIds(idsRef.current, ordered)), [ordered]);
  const items = useMemo(() => (props.canGroup === false ? displayIds.map((id) => ({ kind: "row" as const, id, depth: 0, groupId: null })) : buildDisplayItems(state.sceneTree, displayIds)), [state.sceneTree, displayIds, props.canGroup]);
  const byId = useMemo(() => new Map(records.map((r) => [r.entry.id, r])), [records]);
  const selected = useMemo(() => new Set(selection), [selection]);
  const [anchor, setAnchor] = useState<string | null>(null);
  const [openThreads, setOpenThreads] = useState<ReadonlySet<string>>(new Set());
  const listRef = useRef<HTMLDivElement>(null);
  const propsRef = useRef(props);
  propsRef.current = props;

  const refuse = () => {
    propsRef.current.onReadOnlyAttempt?.();
  };
  const act = useCallback(
    (...actions: ActionRecord[]) => {
      if (propsRef.current.isReadOnly) return refuse();
      if (!actions.length) return;
      store.pushUndo();
      for (const a of actions) store.dispatch(a);
    },
    [store],
  );
  const editCtx = (): EditContext => ({ store, isReadOnly: () => !!propsRef.current.isReadOnly, onReadOnlyAttempt: refuse, setSelection: (ids) => propsRef.current.setSelection(ids) });

  // Sewing-order slots for a display position: "upper" puts the dragged item above the row.
  // Slots are kept per key so memoised rows see the same objects while nothing changed.
  const slotCache = useRef(new Map<string, DropSlot>());
  const slot = (dropParentKey: string, dropBeforeId: string | null): DropSlot => {
    const key = `${dropParentKey}\u0000${dropBeforeId ?? ""}`;
    let s = slotCache.current.get(key);
    if (!s) slotCache.current.set(key, (s = { dropParentKey, dropBeforeId }));
    return s;
  };
  // The upper and lower drop slots of every display item, by row id or block key.
  const targets = useMemo(() => {
    const list = layerDropTargets(state.sceneTree, items, state.stitchOrder, reversed);
    const out = new Map<string, { upper: DropSlot | null; lower: DropSlot | null }>();
    const keep = (t: LayerSlot | null) => (t ? slot(t.dropParentKey, t.dropBeforeId) : null);
    items.forEach((item, i) => out.set(item.kind === "row" ? item.id : GROUP_BLOCK_PREFIX + item.blockKey, { upper: keep(list[i].upper), lower: keep(list[i].lower) }));
    return out;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [state.sceneTree, items, state.stitchOrder, reversed]);
  const noSlots = { upper: null, lower: null };
  const slotsOf = (key: string) => targets.get(key) ?? noSlots;

  // Header pictures per folder, kept while their strokes are the same ones.
  const thumbsRef = useRef(new Map<string, ThumbnailPayload>());
  const headerThumbs = useMemo(() => {
    const next = new Map<string, ThumbnailPayload>();
    for (const item of items) {
      if (item.kind !== "group" || next.has(item.groupId)) continue;
      const strokes = groupHeaderStrokes(state, leavesUnder(state, item.groupId));
      if (!strokes.length) continue;
      const old = thumbsRef.current.get(item.groupId);
      const same = old?.kind === "group" && old.strokes.length === strokes.length && old.strokes.every((s, i) => s === strokes[i]);
      next.set(item.groupId, same ? old : { kind: "group", strokes });
    }
    return (thumbsRef.current = next);
  }, [state, items]);

  const canMarker = !!props.onSetInsertSlot && !readOnly;
  const insertSlot = canMarker ? (props.insertSlot ?? null) : null;
  const markedId = useMemo(() => (insertSlot ? itemBeforeSlot(state, insertSlot) : null), [state, insertSlot]);
  // The marker stands at the first item (in list order) one of whose halves is the insert slot.
  const markerAt = useMemo(() => {
    if (!insertSlot) return null;
    for (const item of items) {
      const key = item.kind === "row" ? item.id : GROUP_BLOCK_PREFIX + item.blockKey;
      const t = targets.get(key);
      if (sameSlot(t?.upper ?? null, insertSlot)) return { key, side: "upper" as const };
      if (sameSlot(t?.lower ?? null, insertSlot)) return { key, side: "lower" as const };
    }
    return null;
  }, [items, targets, insertSlot]);

  const dispatchDrop = (key: string, slot: DropSlot): DropResult => {
    const p = propsRef.current;
    if (key === INSERT_MARKER_KEY) {
      if (!isLayerDropKey(slot.dropParentKey) || !p.onSetInsertSlot) return "no-op";
      p.onSetInsertSlot(slot);
      return "ok";
    }
    const ctx = { state: () => store.getSnapshot(), pushUndo: () => store.pushUndo(), dispatch: (a: ActionRecord) => store.dispatch(a), isReadOnly: !!p.isReadOnly, onReadOnlyAttempt: p.onReadOnlyAttempt, items: () => items };
    if (key.startsWith(THREAD_KEY_PREFIX)) {
      const thread = parseThreadDragKey(key);
      if (!thread || !isLayerDropKey(slot.dropParentKey)) return dropThreadInList(ctx, key, slot);
      if (p.isReadOnly) {
        p.onReadOnlyAttempt?.();
        return "read-only";
      }
      const id = splitThreadOut(store, thread.objectId, thread.key, slot);
      if (!id) return "no-op";
      p.setSelection([id]);
      return "ok";
    }
    if (slot.dropParentKey.startsWith("threads:")) return "no-op";
    if (key.startsWith(GROUP_BLOCK_PREFIX)) return dropGroupBlock(ctx, key.slice(GROUP_BLOCK_PREFIX.length), slot);
    if (!planLayerDrop(store.getSnapshot(), key, slot)) return "no-op";
    if (p.isReadOnly) {
      p.onReadOnlyAttempt?.();
      return "read-only";
    }
    return dropLayerItem(store, key, slot) ? "ok" : "no-op";
  };
  const { dragState, onRowPointerDown } = useRowDrag({
    isReadOnly: readOnly,
    onReadOnlyAttempt: props.onReadOnlyAttempt,
    listRef,
    dispatchDrop,
    onLongPressRelease: props.onRowContextMenu ? (id, x, y) => propsRef.current.onRowContextMenu?.({ id, anchorX: x, anchorY: y }) : undefined,
  });

  const handlers = useRef<RowHandlers>(null as unknown as RowHandlers);
  handlers.current = {
    click: (id, e) => {
      const r = nextLayerSelection({ current: propsRef.current.selection, orderedIds: displayIds, anchorId: anchor, clickedId: id, additive: e.metaKey || e.ctrlKey, range: e.shiftKey });
      setAnchor(r.anchorId);
      propsRef.current.setSelection(r.selection);
    },
    check: (id, checked, shift) => {
      const cur = propsRef.current.selection;
      if (shift && anchor) {
        const r = nextLayerSelection({ current: cur, orderedIds: displayIds, anchorId: anchor, clickedId: id, additive: true, range: true });
        propsRef.current.setSelection(r.selection);
        return;
      }
      propsRef.current.setSelection(checked ? [...cur.filter((x) => x !== id), id] : cur.filter((x) => x !== id));
      setAnchor(id);
    },
    rename: (id, name) => {
      const rec = byId.get(id);
      const text = name.trim().slice(0, 120);
      if (!rec || text === (rec.entry.customName ?? rec.entry.displayName)) return;
      act(createAction("object.rename", { id, customName: text }) as ActionRecord);
    },
    toggleVisible: (id, visible) => act(createAction("object.set_visibility", { id, visible }) as ActionRecord),
    move: (id, dir) => {
      const order = store.getSnapshot().stitchOrder;
      const i = order.indexOf(id);
      if (i < 0) return;
      if (dir === 1 && i + 1 >= order.length) return;
      if (dir === -1 && i === 0) return;
      const beforeId = dir === 1 ? (order[i + 2] ?? null) : order[i - 1];
      if (propsRef.current.isReadOnly) return refuse();
      const previous = store.getSnapshot();
      store.pushUndo();
      store.dispatch(createAction("stitch.reorder", { id, beforeId }) as ActionRecord);
      refreshAutoEntryExit(store, previous, [id]);
    },
    contextMenu: (id, e) => {
      const cb = propsRef.current.onRowContextMenu;
      if (!cb) return;
      e.preventDefault();
      if (!propsRef.current.selection.includes(id)) setAnchor(id);
      cb({ id, anchorX: e.clientX, anchorY: e.clientY });
    },
    pointerDown: (e, key) => onRowPointerDown(e, key),
    insertAfter: (id, marked) => propsRef.current.onSetInsertSlot?.(marked ? null : slotAfter(store.getSnapshot(), id)),
  };

  // Toolbar
  const anyHidden = records.some((r) => !r.ownVisible);
  const showHide = anyHidden ? "layers.showAll" : selection.length ? "layers.hideSelected" : "layers.hideAll";
  const setVisibility = (ids: string[], visible: boolean) => act(...ids.map((id) => createAction("object.set_visibility", { id, visible }) as ActionRecord));
  const onShowHide = () => {
    // Act on the store as it is now, not on the throttled rows.
    const records = buildRowRecords(store.getSnapshot(), recordsRef.current);
    const anyHidden = records.some((r) => !r.ownVisible);
    if (anyHidden) setVisibility(records.filter((r) => !r.ownVisible).map((r) => r.entry.id), true);
    else if (selection.length) {
      const ctx = pickContext(state);
      const leaves = new Set(selection.flatMap((id) => (state.sceneTree.folders[id] ? pickableIdsUnder(ctx, id) : [id])));
      setVisibility(records.filter((r) => leaves.has(r.entry.id) && r.ownVisible).map((r) => r.entry.id), false);
    } else setVisibility(records.filter((r) => r.ownVisible).map((r) => r.entry.id), false);
  };
  const onHideNonSelected = () => setVisibility(records.filter((r) => r.ownVisible && !r.effectivelyHidden && !selected.has(r.entry.id)).map((r) => r.entry.id), false);
  const onHideOtherColors = () => {
    const colorOf = new Map<string, string>([...state.vectorObjects, ...state.blocks].map((o) => [o.id, o.color.toLowerCase()]));
    const keep = new Set(selection.map((id) => colorOf.get(id)).filter(Boolean));
    setVisibility(records.filter((r) => r.ownVisible && colorOf.has(r.entry.id) && !keep.has(colorOf.get(r.entry.id))).map((r) => r.entry.id), false);
  };
  const ctx = pickContext(state);
  const asGroup = selectionAsGroup(ctx, selection);
  const canGroupNow = !readOnly && selection.length >= 2 && !asGroup;
  const canJoinGroup = Object.keys(state.sceneTree.folders).length > 0 && addToGroupCandidates(state, selection).length > 0;
  const empty = records.length === 0;

  const headerSelected = (item: Extract<DisplayItem, { kind: "group" }>) => selected.has(item.groupId) || (item.memberIds.length > 0 && item.memberIds.every((id) => selected.has(id)));
  const endSlot = slot(LAYERS_DROP_KEY, null);
  const dragOn = dragState.draggedId !== null;
  const slotLine = (s: DropSlot | null) => {
    if (!s) return false;
    const a = dragState.activeSlot;
    return !!a && a.dropParentKey === s.dropParentKey && a.dropBeforeId === s.dropBeforeId;
  };

  // Row elements of the last render with what they were built from; rebuilt afresh every render
  // so rows that left the list drop out.
  const rowCache = useRef(new Map<string, { deps: unknown[]; element: React.ReactElement }>());
  const nextRowCache = new Map<string, { deps: unknown[]; element: React.ReactElement }>();
  useLayoutEffect(() => {
    rowCache.current = nextRowCache;
  });

  const vectorById = useMemo(() => new Map(state.vectorObjects.map((o) => [o.id, o])), [state.vectorObjects]);
  const threadRows = (id: string, depth: number) => {
    const o = vectorById.get(id);
    const list = o ? threadList(o) : null;
    if (!o || !list) return null;
    const open = openThreads.has(id);
    const label = t(list.kind === "layers" ? (open ? "layers.hideThreads" : "layers.showThreads") : open ? "layers.hideColors" : "layers.showColors");
    const toggle = (
      <button
        style={{ ...styles.btn, marginLeft: 8 + 14 * depth + 22, fontSize: 11, border: "none" }}
        aria-expanded={open}
        onClick={() => setOpenThreads((cur) => { const n = new Set(cur); if (n.has(id)) n.delete(id); else n.add(id); return n; })}
      >
        {open ? "▾" : "▸"} {label}
      </button>
    );
    if (!open) return toggle;
    const p = o.shape.parametric;
    const hint = t(list.kind === "layers" ? "layers.threadHint" : list.reorderable ? "layers.colorHint" : "layers.colorHintMiniSatin");
    const entries = list.keys.map((key, index) => {
      let name: string;
      let color = o.color;
      if (list.kind === "layers" && isLineArt(p)) {
        const layer = p.layers!.find((l) => l.id === key);
        name = layer?.name || t("layers.layerDefaultName", { n: index + 1 });
        color = layerColor(layer, state.palette, o.color);
      } else {
        const slotNo = Number(key.slice(5));
        const entry = isPixelGrid(p) ? state.palette.find((e) => e.id === cellPaletteColorId(p, slotNo)) : undefined;
        name = entry?.name || t("layers.colorDefaultName", { n: index + 1 });
        color = entry?.hex ?? o.color;
      }
      return { key, name, color };
    });
    const shown = reversed ? [...entries].reverse() : entries;
    const listKey = threadListKey(id);
    const threadDragged = dragState.draggedId?.startsWith(`${THREAD_KEY_PREFIX}${id}#`) && list.reorderable;
    const endSlot = slot(listKey, null);
    return (
      <>
        {toggle}
        {reversed && threadDragged && <div data-slot={slotAttr(endSlot)} style={{ ...styles.slot, borderTop: slotLine(endSlot) ? "2px solid var(--accent-bg)" : undefined }} />}
        {shown.map((t) => {
          const i = list.keys.indexOf(t.key);
          const after = list.keys[i + 1] ?? null;
          const upper = reversed ? slot(listKey, after) : slot(listKey, t.key);
          const lower = reversed ? slot(listKey, t.key) : slot(listKey, after);
          return (
            <div
              key={t.key}
              role="row"
              title={hint}
              data-thread-key={t.key}
              data-slot-upper={threadDragged ? slotAttr(upper) : undefined}
              data-slot-lower={threadDragged ? slotAttr(lower) : undefined}
              onPointerDown={(e) => onRowPointerDown(e, threadDragKey(id, t.key))}
              onClick={(e) => handlers.current.click(id, e)}
              style={{ ...styles.row, height: 24, fontSize: 12, paddingLeft: 8 + 14 * (depth + 1) + 22, boxShadow: threadDragged && slotLine(upper) ? "inset 0 2px 0 var(--accent-bg)" : threadDragged && slotLine(lower) ? "inset 0 -2px 0 var(--accent-bg)" : undefined, opacity: dragState.draggedId === threadDragKey(id, t.key) ? 0.5 : 1 }}
            >
              {!readOnly && <span aria-hidden="true" style={{ cursor: "grab", color: "var(--text-muted)", width: 10 }}>⋮⋮</span>}
              <span aria-hidden="true" style={{ width: 10, height: 10, background: t.color, border: "1px solid var(--panel-border)", flex: "none" }} />
              <span style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{t.name}</span>
            </div>
          );
        })}
        {!reversed && threadDragged && <div data-slot={slotAttr(endSlot)} style={{ ...styles.slot, borderTop: slotLine(endSlot) ? "2px solid var(--accent-bg)" : undefined }} />}
      </>
    );
  };

  const markerRow = (depth: number) => (
    <div
      key="insert-marker"
      data-insert-marker=""
      onPointerDown={(e) => onRowPointerDown(e, INSERT_MARKER_KEY)}
      style={{ display: "flex", alignItems: "center", gap: 6, height: 22, paddingLeft: 8 + 14 * depth, paddingRight: 6, color: "var(--accent-bg)", cursor: "grab", opacity: dragState.draggedId === INSERT_MARKER_KEY ? 0.5 : 1, userSelect: "none" }}
    >
      <svg width={8} height={10} viewBox="0 0 8 10" aria-hidden="true" style={{ flex: "none" }}>
        <path d="M0 0 L8 5 L0 10 Z" fill="currentColor" />
      </svg>
      <Tooltip label={t("layers.insertMarker")} description={t("layers.insertMarkerDesc")}>
        <span style={{ fontWeight: 700, fontSize: 11, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis", minWidth: 0 }}>{t("layers.insertMarker")}</span>
      </Tooltip>
      <span aria-hidden="true" style={{ flex: 1, height: 2, background: "currentColor", minWidth: 12 }} />
      <button style={{ ...styles.icon, color: "inherit" }} aria-label={t("layers.insertMarkerClear")} title={t("layers.insertMarkerClear")} onClick={(e) => { e.stopPropagation(); propsRef.current.onSetInsertSlot?.(null); }}>
        ×
      </button>
    </div>
  );

  return (
    <div style={styles.panel} data-panel="layers">
      <div style={styles.toolbar} role="toolbar" aria-label={t("layers.title")}>
        <Tooltip label={t(showHide)} description={t(`${showHide}Desc`)}>
          <button style={{ ...styles.btn, display: "inline-grid" }} disabled={readOnly || empty} onClick={onShowHide}>
          {["layers.showAll", "layers.hideSelected", "layers.hideAll"].map((l) => (
            <span key={l} style={{ gridArea: "1 / 1", visibility: l === showHide ? "visible" : "hidden" }} aria-hidden={l !== showHide}>
              {t(l)}
            </span>
          ))}
        </button>
        </Tooltip>
        <Tooltip label={t("layers.hideOtherColors")} description={t("layers.hideOtherColorsDesc")}>
          <button style={styles.btn} disabled={readOnly || !selection.length} onClick={onHideOtherColors}>
          {t("layers.hideOtherColors")}
        </button>
        </Tooltip>
        <Tooltip label={t("layers.hideNonSelected")} description={t("layers.hideNonSelectedDesc")}>
          <button style={styles.btn} disabled={readOnly || !selection.length} onClick={onHideNonSelected}>
          {t("layers.hideNonSelected")}
        </button>
        </Tooltip>
        {props.canGroup !== false && (
          <>
            <button style={styles.btn} title={t("layers.group")} disabled={!canGroupNow} onClick={() => {
              const id = groupObjects(editCtx(), collapseSelectionToGroups(ctx, selection));
              if (id) setSelection([id]);
            }}>
              {t("layers.group")}
            </button>
            <button style={styles.btn} title={t("layers.ungroup")} disabled={readOnly || !asGroup} onClick={() => {
              if (!asGroup) return;
              const leaves = pickableIdsUnder(ctx, asGroup);
              ungroupFolder(editCtx(), asGroup);
              setSelection(leaves);
            }}>
              {t("layers.ungroup")}
            </button>
          </>
        )}
        {props.canGroup !== false && props.onAddToGroup && (
          <Tooltip label={t("command.edit.add_to_group")} description={t("layers.addToGroupDesc")}>
            <button style={styles.btn} disabled={readOnly || !canJoinGroup} onClick={() => props.onAddToGroup?.()}>
              {t("command.edit.add_to_group")}
            </button>
          </Tooltip>
        )}
        <Tooltip label={t("layers.deselectAll")} description={t("layers.clearSelection")}>
          <button style={styles.btn} disabled={!selection.length} onClick={() => setSelection([])}>
          {t("layers.deselectAll")}
        </button>
        </Tooltip>
        <Tooltip
          label={t("layers.optimizeEntryExit")}
          description={t(selection.length ? "layers.optimizeEntryExitSelectedDesc" : "layers.optimizeEntryExitAllDesc")}
        >
          <button style={styles.btn} disabled={readOnly || empty} onClick={() => props.onOptimizeEntryExit?.()}>
            {t("layers.optimizeEntryExit")}
          </button>
        </Tooltip>
      </div>
      <div ref={listRef} style={styles.list} role="grid" aria-label={t("layers.title")}>
        {empty ? (
          <div style={styles.empty}>{t("layers.empty")}</div>
        ) : (
          <>
            {dragOn && reversed && <div data-slot={slotAttr(endSlot)} style={{ ...styles.slot, borderTop: slotLine(endSlot) ? "2px solid var(--accent-bg)" : undefined }} />}
            {items.map((item) => {
              if (item.kind === "group") {
                const f = state.sceneTree.folders[item.groupId];
                const { upper: up, lower: low } = slotsOf(GROUP_BLOCK_PREFIX + item.blockKey);
                const marker = markerAt?.key === GROUP_BLOCK_PREFIX + item.blockKey ? markerAt.side : null;
                return (
                  <Fragment key={item.blockKey}>
                  {marker === "upper" && markerRow(item.depth)}
                  <GroupHeader
                    key={item.blockKey}
                    item={item}
                    name={f?.name ?? ""}
                    thumbnail={headerThumbs.get(item.groupId) ?? null}
                    selected={headerSelected(item)}
                    hidden={f ? !f.visible : false}
                    locked={f ? f.locked : false}
                    dragged={dragState.draggedId === GROUP_BLOCK_PREFIX + item.blockKey}
                    readOnly={readOnly}
                    upper={up}
                    lower={low}
                    onPointerDown={(e) => onRowPointerDown(e, GROUP_BLOCK_PREFIX + item.blockKey)}
                    onClick={() => {
                      const leaves = pickableIdsUnder(pickContext(state), item.groupId);
                      setSelection(leaves.length ? leaves : [item.groupId]);
                      setAnchor(null);
                    }}
                    act={(a) => act(a)}
                    onBringTogether={() => gatherGroupInSewOrder(editCtx(), item.groupId)}
                    onUngroup={() => {
                      const leaves = pickableIdsUnder(pickContext(state), item.groupId);
                      ungroupFolder(editCtx(), item.groupId);
                      setSelection(leaves);
                    }}
                  />
                  {marker === "lower" && markerRow(item.depth + 1)}
                  </Fragment>
                );
              }
              const rec = byId.get(item.id);
              if (!rec) return null;
              const { upper, lower } = slotsOf(item.id);
              const marker = markerAt?.key === item.id ? markerAt.side : null;
              const marked = markedId === item.id;
              const atEnd = rec.indexInParent < 0 || rec.indexInParent === rec.siblingCount - 1;
              const atStart = rec.indexInParent <= 0;
              // Handing React the very element it had lets it skip the row without even comparing props,
              // so an edit of one layer costs one row, not the whole list.
              const o = rec.thumbnail?.kind === "vector" ? rec.thumbnail.vector : undefined;
              const deps = [rec, item.depth, selected.has(item.id), dragState.draggedId, readOnly, upper, lower, dragState.activeSlot, reversed, marker, marked, canMarker, t];
              const cached = o && threadList(o) ? undefined : rowCache.current.get(item.id);
              if (cached && cached.deps.every((d, i) => d === deps[i])) {
                nextRowCache.set(item.id, cached);
                return cached.element;
              }
              const element = (
                <Fragment key={item.id}>
                  {marker === "upper" && markerRow(item.depth)}
                  <ItemRow
                    rec={rec}
                    depth={item.depth}
                    selected={selected.has(item.id)}
                    dragged={dragState.draggedId === item.id}
                    readOnly={readOnly}
                    upper={upper}
                    lower={lower}
                    upperActive={slotLine(upper)}
                    canForward={!atEnd}
                    canBackward={!atStart}
                    reversed={reversed}
                    canInsertAfter={canMarker}
                    marked={marked}
                    h={handlers}
                  />
                  {marker === "lower" && markerRow(item.depth)}
                  {threadRows(item.id, item.depth)}
                  {dragOn && lower && <div data-slot={slotAttr(lower)} style={{ ...styles.slot, borderTop: slotLine(lower) ? "2px solid var(--accent-bg)" : undefined }} />}
                </Fragment>
              );
              nextRowCache.set(item.id, { deps, element });
              return element;
            })}
            {dragOn && !reversed && <div data-slot={slotAttr(endSlot)} style={{ ...styles.slot, borderTop: slotLine(endSlot) ? "2px solid var(--accent-bg)" : undefined }} />}
          </>
        )}
      </div>
    </div>
  );
}
