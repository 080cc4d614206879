// A menu of commands at a point: items, separators, submenus, check marks,
// shortcut text and icons; driven by the pointer or the keyboard.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { Icon } from "../kit/Icon";

export interface DropdownMenuItem {
  kind: "item" | "separator" | "submenu";
  id: string;
  label?: string;
  shortcut?: string;
  disabled?: boolean;
  checked?: boolean;
  icon?: string;
  onSelect?: () => void;
  children?: DropdownMenuItem[];
}

export interface DropdownMenuProps {
  isOpen: boolean;
  anchorX: number;
  anchorY: number;
  items: readonly DropdownMenuItem[];
  ariaLabel: string;
  onClose: () => void;
  width?: number;
}

const isActionable = (item: DropdownMenuItem) => item.kind !== "separator" && !item.disabled;

/** The next actionable index from `from` in direction `dir`, wrapping; -1 when none. */
export function nextMenuIndex(
  items: readonly DropdownMenuItem[],
  from: number,
  dir: 1 | -1,
): number {
  const n = items.length;
  for (let k = 1; k <= n; k++) {
    const i = (((from + dir * k) % n) + n) % n;
    if (isActionable(items[i])) return i;
  }
  return -1;
}

export function DropdownMenu({
  isOpen,
  anchorX,
  anchorY,
  items,
  ariaLabel,
  onClose,
  width = 220,
}: DropdownMenuProps) {
  const rootRef = useRef<HTMLDivElement>(null);

  // A press anywhere outside the menu (and its submenus) closes it.
  useEffect(() => {
    if (!isOpen) return;
    const onDown = (e: PointerEvent | MouseEvent) => {
      if (rootRef.current && !rootRef.current.contains(e.target as Node)) onClose();
    };
    document.addEventListener("mousedown", onDown, true);
    return () => document.removeEventListener("mousedown", onDown, true);
  }, [isOpen, onClose]);

  if (!isOpen) return null;
  return createPortal(
    <div ref={rootRef} className="dropdown-menu-root">
      <MenuList
        items={items}
        ariaLabel={ariaLabel}
        x={anchorX}
        y={anchorY}
        width={width}
        onClose={onClose}
        autoFocus
      />
    </div>,
    document.body,
  );
}

interface MenuListProps {
  items: readonly DropdownMenuItem[];
  ariaLabel: string;
  x: number;
  y: number;
  width: number;
  onClose: () => void;
  /** Closes only this submenu (Arrow Left, Escape inside it). */
  onBack?: () => void;
  autoFocus?: boolean;
}

function MenuList({ items, ariaLabel, x, y, width, onClose, onBack, autoFocus }: MenuListProps) {
  const [active, setActive] = useState(() => nextMenuIndex(items, -1, 1));
  const [openSub, setOpenSub] = useState<number | null>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const itemRefs = useRef<(HTMLDivElement | null)[]>([]);
  const [pos, setPos] = useState({ left: x, top: y });

  // Keep the menu inside the window.
  useLayoutEffect(() => {
    const el = listRef.current;
    if (!el) return;
    const r = el.getBoundingClientRect();
    const vw = window.innerWidth;
    const vh = window.innerHeight;
    setPos({
      left: Math.max(4, Math.min(x, vw - r.width - 4)),
      top: Math.max(4, Math.min(y, vh - r.height - 4)),
    });
  }, [x, y]);

  useEffect(() => {
    if (active >= 0 && (autoFocus || onBack)) itemRefs.current[active]?.focus();
  }, [active, autoFocus, onBack]);

  const choose = (i: number) => {
    const item = items[i];
    if (!item || !isActionable(item)) return;
    if (item.kind === "submenu") {
      setOpenSub(i);
      return;
    }
    onClose();
    item.onSelect?.();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const move = (i: number) => {
      e.preventDefault();
      e.stopPropagation();
      if (i >= 0) setActive(i);
    };
    switch (e.key) {
      case "ArrowDown":
        return move(nextMenuIndex(items, active, 1));
      case "ArrowUp":
        return move(nextMenuIndex(items, active < 0 ? 0 : active, -1));
      case "Home":
        return move(nextMenuIndex(items, -1, 1));
      case "End":
        return move(nextMenuIndex(items, items.length, -1));
      case "ArrowRight":
        if (items[active]?.kind === "submenu") (move(active), setOpenSub(active));
        return;
      case "ArrowLeft":
        if (onBack) {
          e.preventDefault();
          e.stopPropagation();
          onBack();
        }
        return;
      case "Enter":
      case " ":
        e.preventDefault();
        e.stopPropagation();
        return choose(active);
      case "Escape":
        e.preventDefault();
        e.stopPropagation();
        if (onBack) onBack();
        else onClose();
        return;
      case "Tab":
        e.preventDefault();
        onClose();
        return;
    }
  };

  return (
    <div
      ref={listRef}
      role="menu"
      aria-label={ariaLabel}
      className="dropdown-menu"
      // The width is a floor: long labels with their shortcuts widen the menu, never cut off.
      style={{
        position: "fixed",
        left: pos.left,
        top: pos.top,
        width: "max-content",
        minWidth: width,
        maxWidth: "calc(100vw - 8px)",
        zIndex: 1100,
      }}
      onKeyDown={onKeyDown}
    >
      {items.map((item, i) => {
        if (item.kind === "separator")
          return <div key={item.id} role="separator" className="dropdown-menu__separator" />;
        const checkable = item.checked !== undefined;
        const sub = item.kind === "submenu";
        const row = itemRefs.current[i];
        return (
          <div
            key={item.id}
            ref={(el) => {
              itemRefs.current[i] = el;
            }}
            role={checkable ? "menuitemcheckbox" : "menuitem"}
            aria-checked={checkable ? item.checked : undefined}
            aria-disabled={item.disabled || undefined}
            aria-haspopup={sub ? "menu" : undefined}
            aria-expanded={sub ? openSub === i : undefined}
            tabIndex={i === active ? 0 : -1}
            className={`dropdown-menu__item${i === active ? " is-active" : ""}`}
            onMouseEnter={() => {
              if (!isActionable(item)) return;
              setActive(i);
              setOpenSub(sub ? i : null);
            }}
            onClick={(e) => {
              e.stopPropagation();
              choose(i);
            }}
          >
            <span className="dropdown-menu__check" aria-hidden="true">
              {item.checked ? <Icon name="check" size={14} /> : null}
            </span>
            <span className="dropdown-menu__icon" aria-hidden="true">
              {item.icon ? <Icon name={item.icon} size={14} /> : null}
            </span>
            <span className="dropdown-menu__label">{item.label}</span>
            {item.shortcut && <span className="dropdown-menu__shortcut">{item.shortcut}</span>}
            {sub && <Icon name="chevron-right" size={12} />}
            {sub && openSub === i && item.children && (
              <MenuList
                items={item.children}
                ariaLabel={item.label ?? ""}
                x={(row?.getBoundingClientRect().right ?? pos.left + width) - 2}
                y={row?.getBoundingClientRect().top ?? pos.top}
                width={width}
                onClose={onClose}
                onBack={() => {
                  setOpenSub(null);
                  itemRefs.current[i]?.focus();
                }}
              />
            )}
          </div>
        );
      })}
    </div>
  );
}
