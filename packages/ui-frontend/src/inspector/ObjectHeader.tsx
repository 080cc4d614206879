// Colour, name, visibility and lock of one object, block or picture.
import { useEffect, useRef, useState } from "react";
import { createAction, type ActionRecord, type DesignState } from "../document";
import { Icon, Tooltip, useAppTranslation } from "../ui/kit";
import { runEdit, type InspectorEditContext } from "./editing";

export const MAX_NAME_LENGTH = 120;

interface HeaderItem {
  id: string;
  name: string;
  color?: string;
  visible: boolean;
  locked: boolean;
  kind: "vector" | "block" | "refImage";
  /** A gradient locks the colour. */
  gradient?: string;
  maskedBy?: { id: string; name: string };
}

export function ObjectHeader(p: {
  item: HeaderItem;
  state: DesignState;
  ctx: InspectorEditContext;
  onSelect: (ids: string[]) => void;
  onOpenPaletteDialog?: () => void;
}) {
  const { t } = useAppTranslation();
  const { item, ctx } = p;
  const [name, setName] = useState(item.name);
  useEffect(() => setName(item.name), [item.name]);
  const [popover, setPopover] = useState(false);
  const pop = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!popover) return;
    const onDown = (e: PointerEvent) => {
      if (!pop.current?.contains(e.target as Node)) setPopover(false);
    };
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && setPopover(false);
    document.addEventListener("pointerdown", onDown, true);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onDown, true);
      document.removeEventListener("keydown", onKey);
    };
  }, [popover]);
  const edit = (a: ActionRecord) => runEdit(ctx, [a]);
  const commitName = () => {
    const next = name.trim().slice(0, MAX_NAME_LENGTH);
    if (!next || next === item.name) return setName(item.name);
    edit(createAction("object.rename", { id: item.id, customName: next }));
  };
  const pick = (hex: string, colorName: string) => {
    setPopover(false);
    if (!edit(createAction("object.set_color", { id: item.id, color: hex, colorName }))) return;
    ctx.store.dispatch(createAction("palette.set_current_color", { hex, name: colorName }));
    ctx.reportFirstUse?.("first_style_changed");
  };
  const colorTitle = ctx.isReadOnly ? t("inspector.colorDisabled") : t("inspector.color");
  return (
    <div className="ins-header" data-testid="inspector-header">
      {item.color !== undefined && (
        <div className="ins-header__color" ref={pop}>
          <button
            type="button"
            className="ins-swatch"
            title={colorTitle}
            aria-label={colorTitle}
            disabled={ctx.isReadOnly}
            style={{ background: item.gradient ?? item.color }}
            onClick={() => !item.gradient && setPopover(!popover)}
          />
          {popover && (
            <div className="ins-popover" role="dialog" aria-label={t("inspector.color")}>
              {p.state.palette.map((c) => (
                <button
                  key={c.id}
                  type="button"
                  className="ins-swatch"
                  title={c.name}
                  aria-label={c.name}
                  style={{ background: c.hex }}
                  onClick={() => pick(c.hex, c.name)}
                />
              ))}
              {p.onOpenPaletteDialog && (
                <button
                  type="button"
                  className="ins-btn"
                  onClick={() => (setPopover(false), p.onOpenPaletteDialog!())}
                >
                  {t("inspector.editPalette")}
                </button>
              )}
            </div>
          )}
        </div>
      )}
      <input
        className="ins-header__name"
        aria-label={t("inspector.name")}
        value={name}
        maxLength={MAX_NAME_LENGTH}
        readOnly={ctx.isReadOnly}
        onMouseDown={ctx.isReadOnly ? ctx.onReadOnlyAttempt : undefined}
        onChange={(e) => setName(e.target.value)}
        onBlur={commitName}
        onKeyDown={(e) => {
          if (e.key === "Enter") e.currentTarget.blur();
          if (e.key === "Escape") setName(item.name);
        }}
      />
      {item.maskedBy && (
        <button
          type="button"
          className="ins-badge ins-badge--button"
          onClick={() => p.onSelect([item.maskedBy!.id])}
        >
          {t("inspector.maskedBy", { name: item.maskedBy.name })}
        </button>
      )}
      <Tooltip label={t(item.visible ? "inspector.hideObject" : "inspector.showObject")}>
        <button
          type="button"
          className="ins-icon-btn"
          aria-label={t(item.visible ? "inspector.hideObject" : "inspector.showObject")}
          onClick={() =>
            edit(createAction("object.set_visibility", { id: item.id, visible: !item.visible }))
          }
        >
          <Icon name={item.visible ? "eye" : "eye-off"} size={16} />
        </button>
      </Tooltip>
      <Tooltip label={t(item.locked ? "inspector.unlockObject" : "inspector.lockObject")}>
        <button
          type="button"
          className="ins-icon-btn"
          aria-label={t(item.locked ? "inspector.unlockObject" : "inspector.lockObject")}
          onClick={() =>
            edit(createAction("object.set_locked", { id: item.id, locked: !item.locked }))
          }
        >
          <Icon name={item.locked ? "lock" : "lock-open"} size={16} />
        </button>
      </Tooltip>
    </div>
  );
}
