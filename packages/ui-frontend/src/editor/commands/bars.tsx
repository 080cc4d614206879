// The floating action bar over a selection and the bar of an active edit mode.
import { useEffect, useRef, useState, type CSSProperties } from "react";
import type { DocumentStore } from "../../document";
import { i18n } from "../../i18n";
import { Icon } from "../../ui/kit/Icon";
import { DropdownMenu } from "../../ui/menu";
import type { DraftKind } from "../tools/draft";
import type { CommandViewport } from "./context";
import { estimatedMenuHeight, MIDDLE_DOT_ICON, type ActionBarItem } from "./menus";
import { setTouchKeyHeld, useTouchKeyHeld } from "./touchKeys";

const tr = (key: string, fallback: string, params?: Record<string, unknown>) =>
  i18n.t(key, { ...params, defaultValue: fallback }) as string;

export const BAR_FADE_MS = 160;

/** Mounted while `show` or while fading out; `visible` turns on two frames after mounting. */
function useFade(show: boolean): { mounted: boolean; visible: boolean } {
  const [mounted, setMounted] = useState(show);
  const [visible, setVisible] = useState(false);
  useEffect(() => {
    if (show) {
      setMounted(true);
      let second = 0;
      const first = requestAnimationFrame(() => {
        second = requestAnimationFrame(() => setVisible(true));
      });
      return () => {
        cancelAnimationFrame(first);
        cancelAnimationFrame(second);
      };
    }
    setVisible(false);
    const t = setTimeout(() => setMounted(false), BAR_FADE_MS);
    return () => clearTimeout(t);
  }, [show]);
  return { mounted: mounted || show, visible };
}

const barStyle = (visible: boolean): CSSProperties => ({
  position: "absolute",
  left: "50%",
  bottom: 16,
  height: 36,
  display: "flex",
  alignItems: "center",
  gap: 2,
  padding: "0 4px",
  borderRadius: 8,
  background: "var(--surface-bg)",
  color: "var(--surface-fg)",
  boxShadow: "var(--shadow-float)",
  pointerEvents: "auto",
  transition: `opacity ${BAR_FADE_MS}ms ease, transform ${BAR_FADE_MS}ms ease`,
  opacity: visible ? 1 : 0,
  transform: `translateX(-50%) translateY(${visible ? 0 : 6}px) scale(${visible ? 1 : 0.96})`,
});

const buttonStyle: CSSProperties = {
  width: 28,
  height: 28,
  display: "inline-flex",
  alignItems: "center",
  justifyContent: "center",
  border: "none",
  borderRadius: 6,
  background: "transparent",
  color: "inherit",
  padding: 0,
};

const stopPress = (e: { stopPropagation(): void }) => e.stopPropagation();

export interface FloatingActionBarProps {
  items: readonly ActionBarItem[];
  /** The selection's bounds; the bar shows only when they are known. */
  bbox: readonly number[] | null;
}

export function FloatingActionBar({ items, bbox }: FloatingActionBarProps) {
  const show = items.length > 0 && !!bbox;
  const { mounted, visible } = useFade(show);
  const last = useRef(items);
  if (show) last.current = items;
  const [popover, setPopover] = useState<{ id: string; x: number; y: number } | null>(null);
  if (!mounted) return null;
  const shown = show ? items : last.current;
  const open = popover ? shown.find((i) => i.id === popover.id) : undefined;
  return (
    <div
      className="floating-action-bar"
      role="toolbar"
      aria-label={tr("actionBar.label", "Selection actions")}
      style={barStyle(visible)}
      onPointerDown={stopPress}
      onMouseDown={stopPress}
      onContextMenu={(e) => {
        e.preventDefault();
        e.stopPropagation();
      }}
    >
      {shown.map((item) => {
        if (item.kind === "separator")
          return <span key={item.id} role="separator" style={{ width: 1, height: 20, margin: "0 3px", background: "currentColor", opacity: 0.25 }} />;
        const icon = item.icon ?? MIDDLE_DOT_ICON;
        return (
          <button
            key={item.id}
            type="button"
            data-action={item.id}
            style={{ ...buttonStyle, opacity: item.disabled ? 0.4 : 1 }}
            disabled={item.disabled}
            aria-label={item.label}
            title={item.label + (item.kind === "item" && item.shortcut ? ` (${item.shortcut})` : "")}
            aria-haspopup={item.kind === "popover" ? "menu" : undefined}
            aria-expanded={item.kind === "popover" ? popover?.id === item.id : undefined}
            onClick={(e) => {
              if (item.kind === "popover") {
                if (popover?.id === item.id) return setPopover(null);
                const r = (e.currentTarget as HTMLElement).getBoundingClientRect();
                setPopover({ id: item.id, x: r.left, y: r.top - estimatedMenuHeight(item.items) - 6 });
              } else item.onSelect?.();
            }}
          >
            {icon === MIDDLE_DOT_ICON ? <span aria-hidden="true">·</span> : <Icon name={icon} size={16} />}
          </button>
        );
      })}
      <DropdownMenu
        isOpen={!!open && open.kind === "popover"}
        anchorX={popover?.x ?? 0}
        anchorY={popover?.y ?? 0}
        ariaLabel={open?.label ?? ""}
        items={open && open.kind === "popover" ? open.items : []}
        onClose={() => setPopover(null)}
      />
    </div>
  );
}

// ---- edit-mode bar ----

export type EditModeKind = "node_edit" | "stitch_edit";
export type { DraftKind };

export interface ToolSession {
  label: string;
  /** Ends the session keeping its work. */
  finish(): void;
  /** Ends the session after the bar rolled the store back. */
  end(): void;
}

export interface EditModeBarProps {
  editMode: EditModeKind | null;
  activeDraftKind: DraftKind | null;
  toolSession: ToolSession | null;
  store: DocumentStore;
  onExitEditMode: () => void;
  viewport: (CommandViewport & { cancelGesture?: () => void; cancelDraft?: () => void }) | null;
  isReadOnly: boolean;
  curvePointMode?: boolean;
  onToggleCurvePointMode?: () => void;
  touch?: boolean;
}

const MODE_LABELS: Record<string, [string, string]> = {
  node_edit: ["viewport.editLabelNodeEdit", "Node editing"],
  stitch_edit: ["viewport.editLabelStitchEdit", "Stitch editing"],
  pen: ["viewport.editLabelPenPath", "Pen path"],
  freehand: ["viewport.editLabelFreehandPath", "Freehand path"],
  satin: ["viewport.editLabelSatinColumn", "Satin column"],
  stitch: ["viewport.editLabelStitchPath", "Stitch path"],
};

export function EditModeBar(p: EditModeBarProps) {
  const active = !p.isReadOnly && (!!p.editMode || !!p.activeDraftKind || !!p.toolSession);
  const remembered = useRef<number | null>(null);
  const modeKey = p.toolSession ? "session" : p.editMode;
  // The cursor when a mode or session begins; Discard rolls back to it.
  useEffect(() => {
    if (modeKey) remembered.current = p.store.getCursor();
    else remembered.current = null;
  }, [modeKey, p.store]);
  const { mounted, visible } = useFade(active);
  const slide = useTouchKeyHeld("mod");
  const add = useTouchKeyHeld("shift");
  const handles = useTouchKeyHeld("alt");
  if (!mounted || !active) return null;

  const labelKey = p.editMode ?? p.activeDraftKind;
  const mode = p.toolSession?.label ?? (labelKey ? tr(MODE_LABELS[labelKey][0], MODE_LABELS[labelKey][1]) : "");
  const rollBack = () => {
    if (remembered.current !== null) p.store.rollbackTo(remembered.current);
  };
  const finish = () => {
    if (p.toolSession) p.toolSession.finish();
    else if (p.editMode) p.onExitEditMode();
    else p.viewport?.commitDraft?.();
  };
  const discard = () => {
    if (p.toolSession) {
      rollBack();
      p.toolSession.end();
    } else if (p.editMode) {
      p.viewport?.cancelGesture?.();
      rollBack();
      p.onExitEditMode();
    } else if (p.viewport?.cancelDraft) p.viewport.cancelDraft();
    else p.viewport?.escape();
  };
  const withMode = p.editMode || p.toolSession;
  const btn = (id: string, icon: string, label: string, hint: string | null, color: string, onClick: () => void, pressed?: boolean) => (
    <button
      key={id}
      type="button"
      data-action={id}
      aria-pressed={pressed}
      onClick={onClick}
      style={{ ...buttonStyle, width: "auto", padding: "0 8px", gap: 6, color, background: pressed ? "var(--hover-bg)" : "transparent" }}
    >
      <Icon name={icon} size={16} />
      <span>{label}</span>
      {hint && <kbd style={{ opacity: 0.6, fontSize: 11 }}>{hint}</kbd>}
    </button>
  );
  const buttons = [];
  if ((p.activeDraftKind === "pen" || p.activeDraftKind === "satin") && !p.editMode && p.onToggleCurvePointMode)
    buttons.push(btn("curve", "node-smooth", tr("viewport.curvePointMode", "Curve points"), null, "inherit", p.onToggleCurvePointMode, !!p.curvePointMode));
  if (p.touch && p.editMode === "node_edit") {
    buttons.push(btn("touch-mod", "node-slide", tr("touchKeys.nodeSlide", "Slide"), null, "inherit", () => setTouchKeyHeld("mod", !slide), slide));
    buttons.push(btn("touch-shift", "plus", tr("touchKeys.nodeAdd", "Add"), null, "inherit", () => setTouchKeyHeld("shift", !add), add));
    buttons.push(btn("touch-alt", "node-smooth", tr("touchKeys.nodeHandles", "Handles"), null, "inherit", () => setTouchKeyHeld("alt", !handles), handles));
    buttons.push(<span key="divider" role="separator" style={{ width: 1, height: 20, background: "currentColor", opacity: 0.25 }} />);
  }
  buttons.push(
    btn("finish", "check", withMode ? tr("viewport.editModeFinish", `Finish ${mode}`, { mode }) : tr("viewport.editModeCommit", "Finish"),
      tr("viewport.kbdEnter", "Enter"), "var(--on-success-soft)", finish),
  );
  if (p.activeDraftKind && !p.editMode)
    buttons.push(btn("delete-last", "undo", tr("viewport.editModeDeleteLast", "Delete last"), tr("viewport.kbdBackspace", "Backspace"), "var(--warning-fg, var(--fallback-warning-fg))", () => p.viewport?.backspaceOrDelete()));
  buttons.push(
    btn("discard", "x-close", withMode ? tr("viewport.editModeDiscardMode", `Discard ${mode}`, { mode }) : tr("viewport.editModeDiscard", "Discard"),
      tr("viewport.kbdEsc", "Esc"), "var(--on-danger-soft)", discard),
  );
  return (
    <div
      className="edit-mode-bar"
      role="toolbar"
      aria-label={mode}
      style={{ ...barStyle(visible), bottom: 16 }}
      onPointerDown={stopPress}
      onMouseDown={stopPress}
    >
      {buttons}
    </div>
  );
}
