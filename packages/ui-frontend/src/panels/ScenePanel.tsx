// The scene panel: the scene tree of groups and items in the tree's own order. Moving an item
// here changes only which group holds it; the sewing order belongs to the layers panel.
import { useEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import { createAction, type ActionRecord, type DocumentStore } from "../document";
import { displayNames } from "../editing/names";
import { folderDescendantIds, groupObjects, ungroupFolder, visibleTreeRows, type EditContext } from "../editing/groups";
import { nextLayerSelection } from "../editor/organize/nextLayerSelection";
import { resolveSceneVisibility } from "../scene/resolve";
import { slotAttr, useRowDrag } from "./rowDrag";
import { sceneDrop, type DropSlot } from "./sceneDrop";
import { useStoreSnapshot } from "./useStoreSnapshot";
import { LockIcon } from "./icons";
import { HelpTip } from "../ui/kit/Tooltip";
import { NameField } from "./NameField";
import { useAppTranslation } from "../i18n/useAppTranslation";

export type BooleanOp = "union" | "difference" | "intersection" | "symmetricDifference";

export interface ScenePanelProps {
  store: DocumentStore;
  selection: readonly string[];
  setSelection: (ids: string[]) => void;
  isReadOnly?: boolean;
  onReadOnlyAttempt?: () => void;
  onBooleanOp?: (op: BooleanOp) => void;
  booleanOpEnabled?: boolean;
  booleanMultiOpEnabled?: boolean;
  focusedGroupId?: string | null;
  onFocusedGroupConsumed?: () => void;
}

const btn: CSSProperties = { font: "inherit", fontSize: 12, whiteSpace: "nowrap", padding: "2px 6px", border: "1px solid var(--panel-border)", borderRadius: 4, background: "var(--button-bg, var(--panel-bg))", color: "inherit", cursor: "pointer" };
const icon: CSSProperties = { font: "inherit", fontSize: 12, width: 20, height: 22, padding: 0, border: "none", background: "transparent", color: "inherit", cursor: "pointer" };
const row: CSSProperties = { display: "flex", alignItems: "center", gap: 4, height: 28, paddingRight: 6, borderLeft: "3px solid transparent", userSelect: "none" };
const ACCENT = "var(--accent-bg)";

export function ScenePanel(props: ScenePanelProps) {
  const { store, selection, setSelection } = props;
  const { t } = useAppTranslation();
  const readOnly = !!props.isReadOnly;
  const state = useStoreSnapshot(store);
  const tree = state.sceneTree;
  const hidden = useMemo(() => resolveSceneVisibility(state).hiddenIds, [state]);
  const ordered = useMemo(() => visibleTreeRows(tree), [tree]);
  const names = useMemo(() => new Map(displayNames(state, state.stitchOrder).map((d) => [d.id, d])), [state]);
  const selected = useMemo(() => new Set(selection), [selection]);
  const [anchor, setAnchor] = useState<string | null>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const isFolder = (id: string) => Object.prototype.hasOwnProperty.call(tree.folders, id);
  const focused = selection.length === 1 && isFolder(selection[0]) ? selection[0] : null;

  const refuse = () => props.onReadOnlyAttempt?.();
  const act = (a: ActionRecord) => {
    if (readOnly) return refuse();
    store.pushUndo();
    store.dispatch(a);
  };
  const editCtx: EditContext = { store, isReadOnly: () => readOnly, onReadOnlyAttempt: refuse, setSelection };
  const { dragState, onRowPointerDown } = useRowDrag({
    isReadOnly: readOnly,
    onReadOnlyAttempt: props.onReadOnlyAttempt,
    listRef,
    dispatchDrop: (key, slot) => sceneDrop({ tree: () => store.getSnapshot().sceneTree, pushUndo: () => store.pushUndo(), dispatch: (a) => store.dispatch(a), isReadOnly: readOnly, onReadOnlyAttempt: props.onReadOnlyAttempt }, key, slot),
  });

  useEffect(() => {
    const id = props.focusedGroupId;
    if (!id || !isFolder(id)) return;
    listRef.current?.querySelector(`[data-scene-id="${CSS.escape(id)}"]`)?.scrollIntoView({ behavior: "smooth", block: "nearest" });
    setAnchor(id);
    setSelection([id]);
    props.onFocusedGroupConsumed?.();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.focusedGroupId]);

  const click = (id: string, e: React.MouseEvent) => {
    const r = nextLayerSelection({ current: selection, orderedIds: ordered, anchorId: anchor, clickedId: id, additive: e.metaKey || e.ctrlKey, range: e.shiftKey });
    setAnchor(r.anchorId);
    setSelection(r.selection);
  };
  const check = (id: string, checked: boolean, shift: boolean) => {
    if (shift && anchor) {
      setSelection(nextLayerSelection({ current: selection, orderedIds: ordered, anchorId: anchor, clickedId: id, additive: true, range: true }).selection);
      return;
    }
    const ids = isFolder(id) ? [id, ...folderDescendantIds(tree, id)] : [id];
    setSelection(checked ? [...new Set([...selection, ...ids])] : selection.filter((x) => !ids.includes(x)));
    setAnchor(id);
  };
  const dragging = dragState.draggedId;
  const canTake = (s: DropSlot) => !readOnly && !!dragging && s.dropBeforeId !== dragging;
  const isActive = (s: DropSlot) => !!dragState.activeSlot && dragState.activeSlot.dropParentKey === s.dropParentKey && dragState.activeSlot.dropBeforeId === s.dropBeforeId;
  const insideDragged = (folderId: string) => dragging === folderId || (dragging !== null && isFolder(dragging) && isUnder(folderId, dragging));
  const isUnder = (id: string, ancestor: string) => {
    const parents = new Map<string, string>();
    for (const [k, kids] of Object.entries(tree.children)) for (const c of kids) parents.set(c, k);
    let cur = parents.get(id);
    for (let i = 0; cur && i < 1000; i++, cur = parents.get(cur)) if (cur === ancestor) return true;
    return false;
  };

  const slot = (s: DropSlot, depth: number) =>
    dragging ? (
      <div key={`slot:${s.dropParentKey}:${s.dropBeforeId}`} data-slot={canTake(s) ? slotAttr(s) : undefined} style={{ height: 6, marginLeft: 8 + 14 * depth, borderTop: isActive(s) ? `2px solid ${ACCENT}` : "2px solid transparent" }} />
    ) : null;

  const renderList = (parentKey: string, depth: number): React.ReactNode[] => {
    const kids = tree.children[parentKey] ?? [];
    const out: React.ReactNode[] = [];
    for (const id of kids) {
      out.push(slot({ dropParentKey: parentKey, dropBeforeId: id }, depth));
      if (isFolder(id)) {
        const f = tree.folders[id];
        const leaves = folderDescendantIds(tree, id);
        const sel = selected.has(id);
        const allSel = !sel && focused !== id && leaves.length > 0 && leaves.every((l) => selected.has(l));
        const someSel = leaves.some((l) => selected.has(l));
        const headerSlot: DropSlot = { dropParentKey: id, dropBeforeId: (tree.children[id] ?? [])[0] ?? null };
        const takes = !readOnly && !!dragging && !insideDragged(id);
        const bg = takes && isActive(headerSlot) ? 30 : takes ? 8 : sel || focused === id ? 18 : allSel ? 10 : 0;
        out.push(
          <div
            key={id}
            role="row"
            aria-label={t("scene.groupLabel", { name: f.name })}
            data-scene-id={id}
            data-slot={takes ? slotAttr(headerSlot) : undefined}
            onPointerDown={(e) => onRowPointerDown(e, id)}
            onClick={(e) => click(id, e)}
            style={{ ...row, paddingLeft: 8 + 14 * depth, opacity: dragging === id ? 0.5 : 1, borderLeftColor: sel || focused === id ? ACCENT : "transparent", background: bg ? `color-mix(in srgb, ${ACCENT} ${bg}%, transparent)` : undefined, outline: takes && isActive(headerSlot) ? `1px solid ${ACCENT}` : undefined }}
          >
            {!readOnly && <span aria-hidden="true" style={{ cursor: "grab", color: "var(--text-muted)" }}>⋮⋮</span>}
            <input
              type="checkbox"
              aria-label={t("scene.selectGroup", { name: f.name })}
              checked={sel || allSel}
              ref={(el) => {
                if (el) el.indeterminate = !sel && !allSel && someSel;
              }}
              onClick={(e) => e.stopPropagation()}
              onChange={(e) => check(id, e.target.checked, (e.nativeEvent as MouseEvent).shiftKey)}
            />
            <button style={icon} aria-label={t(f.collapsed ? "scene.expandGroup" : "scene.collapseGroup")} title={t(f.collapsed ? "scene.expandGroup" : "scene.collapseGroup")} onClick={(e) => { e.stopPropagation(); act(createAction("scene.toggle_collapse", { id }) as ActionRecord); }}>
              {f.collapsed ? "▸" : "▾"}
            </button>
            <span style={{ fontSize: 10, fontWeight: 700, color: "var(--accent-fg)", background: ACCENT, borderRadius: 3, padding: "0 4px" }}>G</span>
            <NameField name={f.name} readOnly={readOnly} locked={f.locked} label={t("scene.renameTarget", { name: f.name })} onCommit={(name) => act(createAction("scene.rename", { id, name }) as ActionRecord)} />
            <button style={icon} aria-label={t(f.visible ? "scene.hideGroup" : "scene.showGroup")} title={t(f.visible ? "scene.hideGroup" : "scene.showGroup")} onClick={(e) => { e.stopPropagation(); act(createAction("scene.set_visibility", { id, visible: !f.visible }) as ActionRecord); }}>
              {f.visible ? "◉" : "○"}
            </button>
            <button style={icon} aria-label={t(f.locked ? "scene.unlockGroup" : "scene.lockGroup")} title={t(f.locked ? "scene.unlockGroup" : "scene.lockGroup")} onClick={(e) => { e.stopPropagation(); act(createAction("scene.set_locked", { id, locked: !f.locked }) as ActionRecord); }}>
              <LockIcon locked={f.locked} />
            </button>
          </div>,
        );
        if (!f.collapsed) out.push(...renderList(id, depth + 1));
        continue;
      }
      const d = names.get(id);
      const item = state.vectorObjects.find((o) => o.id === id) ?? state.blocks.find((o) => o.id === id) ?? state.refImages.find((o) => o.id === id) ?? state.guides.find((o) => o.id === id);
      if (!d || !item) continue;
      const name = d.displayName;
      const badge = d.kind === "vector" ? "V" : d.kind === "block" ? "S" : "I";
      const sel = selected.has(id);
      out.push(
        <div
          key={id}
          role="row"
          aria-label={t("scene.objectLabel", { name })}
          data-scene-id={id}
          onPointerDown={(e) => onRowPointerDown(e, id)}
          onClick={(e) => click(id, e)}
          style={{ ...row, paddingLeft: 8 + 14 * depth, opacity: dragging === id || hidden.has(id) ? 0.5 : 1, borderLeftColor: sel ? ACCENT : "transparent", background: sel ? `color-mix(in srgb, ${ACCENT} 16%, transparent)` : undefined }}
        >
          {!readOnly && <span aria-hidden="true" style={{ cursor: "grab", color: "var(--text-muted)" }}>⋮⋮</span>}
          <input type="checkbox" aria-label={t("scene.selectObject", { name })} checked={sel} onClick={(e) => e.stopPropagation()} onChange={(e) => check(id, e.target.checked, (e.nativeEvent as MouseEvent).shiftKey)} />
          <span style={{ fontSize: 10, fontWeight: 700, border: "1px solid var(--panel-border)", borderRadius: 3, padding: "0 3px" }}>{badge}</span>
          <NameField name={name} readOnly={readOnly} label={t("scene.renameTarget", { name })} onCommit={(customName) => act(createAction("object.rename", { id, customName }) as ActionRecord)} />
          <button style={icon} aria-label={t(item.visible ? "common.hide" : "common.show")} title={t(item.visible ? "common.hide" : "common.show")} onClick={(e) => { e.stopPropagation(); act(createAction("object.set_visibility", { id, visible: !item.visible }) as ActionRecord); }}>
            {item.visible ? "◉" : "○"}
          </button>
          <button style={icon} aria-label={t(item.locked ? "inspector.unlockObject" : "inspector.lockObject")} title={t(item.locked ? "inspector.unlockObject" : "inspector.lockObject")} onClick={(e) => { e.stopPropagation(); act(createAction("object.set_locked", { id, locked: !item.locked }) as ActionRecord); }}>
            <LockIcon locked={item.locked} />
          </button>
        </div>,
      );
    }
    out.push(slot({ dropParentKey: parentKey, dropBeforeId: null }, depth));
    return out;
  };

  const top = tree.children[""] ?? [];
  const multi = props.booleanMultiOpEnabled ?? props.booleanOpEnabled;
  const ops: [string, BooleanOp, boolean | undefined][] = [
    [t("scene.opUnion"), "union", multi],
    [t("scene.opSubtract"), "difference", props.booleanOpEnabled],
    [t("scene.opIntersection"), "intersection", multi],
    [t("scene.opExclude"), "symmetricDifference", props.booleanOpEnabled],
  ];
  return (
    <div data-panel="scene" style={{ display: "flex", flexDirection: "column", height: "100%", minHeight: 0, fontSize: 13 }}>
      <div style={{ display: "flex", flexWrap: "wrap", alignItems: "center", justifyContent: "flex-end", gap: 4, padding: 6, borderBottom: "1px solid var(--panel-border)" }}>
        <HelpTip
          ariaLabel={t("scene.aboutAria")}
          title={t("scene.aboutTitle")}
          body={t("scene.aboutBody")}
          placement="bottom"
        />
        <button style={btn} title={t(selection.length ? "layers.clearSelection" : "scene.deselectAllEmpty")} disabled={!selection.length} onClick={() => setSelection([])}>
          {t("layers.deselectAll")}
        </button>
        <button
          style={btn}
          aria-label={t("scene.newGroupAria")}
          title={t(readOnly ? "scene.readOnly" : selection.length ? "scene.newGroupTooltip" : "scene.newGroupSelectFirst")}
          disabled={!readOnly && !selection.length}
          onClick={() => {
            if (readOnly) return refuse();
            const id = groupObjects(editCtx, selection);
            if (id) setSelection([id]);
          }}
        >
          {t("scene.newGroupLabel")}
        </button>
        <button
          style={btn}
          title={t(readOnly ? "scene.readOnly" : focused ? "scene.ungroupTooltip" : "scene.ungroupSelectFirst")}
          disabled={!readOnly && !focused}
          onClick={() => {
            if (readOnly) return refuse();
            if (!focused) return;
            ungroupFolder(editCtx, focused);
            setSelection([]);
          }}
        >
          {t("scene.ungroup")}
        </button>
      </div>
      <div ref={listRef} role="tree" style={{ flex: 1, overflowY: "auto", minHeight: 0 }}>
        {top.length === 0 ? <div style={{ padding: 16, color: "var(--text-muted)" }}>{t("scene.empty")}</div> : renderList("", 0)}
      </div>
      {props.onBooleanOp && (
        <div role="group" aria-label={t("scene.pathOperations")} style={{ display: "flex", flexWrap: "wrap", gap: 4, padding: 6, borderTop: "1px solid var(--panel-border)" }}>
          {ops.map(([label, op, on]) => (
            <button key={op} style={{ ...btn, height: 22, flex: "1 0 auto" }} disabled={!on} title={on ? label : t("scene.opNeedsTwoPaths", { label })} onClick={() => props.onBooleanOp?.(op)}>
              {label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
