// The in-app menu bar for platforms without a native one.
import { useRef, useState, type KeyboardEvent } from "react";
import { i18n } from "../../i18n";
import { Icon } from "../../ui/kit/Icon";
import { DropdownMenu } from "../../ui/menu";
import type { CommandContext } from "./context";
import { currentKeyPlatform, type KeyPlatform } from "./keys";
import { buildMenu, menuHasCommands } from "./menus";
import { MENU_GROUPS, type Command, type CommandPlatformFlags, type MenuGroupId } from "./types";

const tr = (key: string, fallback: string, params?: Record<string, unknown>) =>
  i18n.t(key, { ...params, defaultValue: fallback }) as string;

export interface MainMenuProps {
  commands: readonly Command[];
  ctx: CommandContext;
  inline?: boolean;
  flags?: CommandPlatformFlags;
  platform?: KeyPlatform;
}

export function MainMenu({ commands, ctx, inline = false, flags, platform = currentKeyPlatform() }: MainMenuProps) {
  const groups = MENU_GROUPS.filter((g) => menuHasCommands(commands, g.id));
  const [open, setOpen] = useState<{ id: MenuGroupId; x: number; y: number } | null>(null);
  const [listOpen, setListOpen] = useState<{ x: number; y: number } | null>(null);
  const labelRefs = useRef<Partial<Record<MenuGroupId, HTMLButtonElement | null>>>({});
  const compactRef = useRef<HTMLButtonElement | null>(null);
  const target: "web" | "desktop" = (flags?.kind ?? "web") === "web" ? "web" : "desktop";

  // Outside the touch layout both the labels and the compact button are rendered and the
  // stylesheet shows one by width: menus hang from whichever is on screen.
  const shownFor = (id: MenuGroupId) => {
    const label = inline ? null : labelRefs.current[id];
    return label && getComputedStyle(label).display !== "none" ? label : compactRef.current;
  };
  const anchorOf = (id: MenuGroupId) => {
    const r = shownFor(id)?.getBoundingClientRect();
    return { x: r?.left ?? 0, y: r?.bottom ?? 0 };
  };
  const openMenu = (id: MenuGroupId) => setOpen({ id, ...anchorOf(id) });
  const focusLabel = (id: MenuGroupId) => shownFor(id)?.focus();
  const step = (from: MenuGroupId, dir: 1 | -1) => {
    const i = groups.findIndex((g) => g.id === from);
    return groups[(i + dir + groups.length) % groups.length].id;
  };

  const onBarKey = (e: KeyboardEvent) => {
    if (e.key !== "ArrowRight" && e.key !== "ArrowLeft" && e.key !== "Escape") return;
    // Inside a menu, submenus keep their own arrows and Escape.
    const el = document.activeElement as HTMLElement | null;
    const inSubmenu = !!el?.closest('[role="menu"]')?.parentElement?.closest('[role="menu"]');
    if (open && e.key === "ArrowRight" && el?.getAttribute("aria-haspopup") === "menu") return;
    if (open && e.key !== "ArrowRight" && inSubmenu) return;
    const dir = e.key === "ArrowRight" ? 1 : -1;
    if (e.key === "Escape") {
      if (!open) return;
      e.preventDefault();
      const id = open.id;
      setOpen(null);
      focusLabel(id);
      return;
    }
    e.preventDefault();
    if (open) openMenu(step(open.id, dir));
    else {
      const focused = groups.find((g) => labelRefs.current[g.id] === document.activeElement);
      if (focused) focusLabel(step(focused.id, dir));
    }
  };

  const group = open ? MENU_GROUPS.find((g) => g.id === open.id) : undefined;
  const items = open
    ? buildMenu({ commands, menuGroup: open.id, ctx, platform, target, t: tr, flags })
    : [];

  return (
    <nav className="main-menu" role="menubar" aria-label={tr("app.menu", "Menu")} onKeyDownCapture={onBarKey} style={{ display: "flex", gap: 2 }}>
      {!inline &&
        groups.map((g) => (
          <button
            key={g.id}
            ref={(el) => {
              labelRefs.current[g.id] = el;
            }}
            type="button"
            role="menuitem"
            className="main-menu__label"
            aria-haspopup="menu"
            aria-expanded={open?.id === g.id}
            onClick={() => (open?.id === g.id ? setOpen(null) : openMenu(g.id))}
          >
            {tr(g.labelKey, g.label)}
          </button>
        ))}
      <button
        ref={compactRef}
        type="button"
        className="main-menu__compact"
        aria-haspopup="menu"
        aria-expanded={!!listOpen || !!open}
        onClick={() => {
          if (listOpen || open) {
            setListOpen(null);
            setOpen(null);
          } else {
            const r = compactRef.current?.getBoundingClientRect();
            setListOpen({ x: r?.left ?? 0, y: r?.bottom ?? 0 });
          }
        }}
      >
        <Icon name="menu" size={16} /> {tr("app.menu", "Menu")}
      </button>
      <DropdownMenu
        isOpen={!!listOpen}
        anchorX={listOpen?.x ?? 0}
        anchorY={listOpen?.y ?? 0}
        width={200}
        ariaLabel={tr("app.menu", "Menu")}
        items={groups.map((g) => ({
          kind: "item",
          id: `menu-${g.id}`,
          label: tr(g.labelKey, g.label),
          onSelect: () => {
            setListOpen(null);
            openMenu(g.id);
          },
        }))}
        onClose={() => setListOpen(null)}
      />
      <DropdownMenu
        key={open?.id ?? "closed"}
        isOpen={!!open}
        anchorX={open?.x ?? 0}
        anchorY={open?.y ?? 0}
        width={inline ? 340 : 260}
        ariaLabel={group ? tr("app.menuAriaSuffix", `${tr(group.labelKey, group.label)} menu`, { menu: tr(group.labelKey, group.label) }) : ""}
        items={items}
        onClose={() => {
          const id = open?.id;
          setOpen(null);
          if (id) focusLabel(id);
        }}
      />
    </nav>
  );
}
