// The command palette (a searchable list that runs the chosen command) and the keyboard
// shortcut sheet (the same search, read only, grouped by category).
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { i18n } from "../../i18n/i18n";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { Modal } from "../../ui/dialogs/Modal";
import { safeEnabled } from "./commands";
import type { CommandContext } from "./context";
import { groupShortcutSheet, rankPaletteCommands } from "./finder";
import { currentKeyPlatform, formatShortcut } from "./keys";
import type { Command } from "./types";

export const PALETTE_ROW_PX = 36;
export const PALETTE_VISIBLE_ROWS = 10;
const PALETTE_EXCLUDED = ["help.command_palette"];

const searchStyle = {
  width: "100%",
  boxSizing: "border-box",
  padding: "10px 12px",
  border: "none",
  borderBottom: "1px solid var(--panel-border)",
  background: "transparent",
  color: "var(--text-primary)",
  fontSize: 15,
  outline: "none",
} as const;

const emptyStyle = { padding: "14px 12px", color: "var(--text-secondary)", fontSize: 13 } as const;
const keyStyle = { fontSize: 12, color: "var(--text-secondary)", whiteSpace: "nowrap" } as const;

/** The next enabled row from `from` in direction `step`, wrapping; `from` itself when none is. */
export function nextEnabledRow(enabled: readonly boolean[], from: number, step: 1 | -1): number {
  const n = enabled.length;
  for (let k = 1; k <= n; k++) {
    const i = (((from + step * k) % n) + n) % n;
    if (enabled[i]) return i;
  }
  return from;
}

export interface CommandPaletteProps {
  isOpen: boolean;
  commands: readonly Command[];
  recentIds: readonly string[];
  ctx: CommandContext;
  onRun: (command: Command) => void;
  onClose: () => void;
}

export function CommandPalette(p: CommandPaletteProps) {
  const { t } = useAppTranslation();
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const platform = currentKeyPlatform();

  useLayoutEffect(() => {
    if (!p.isOpen) return;
    setQuery("");
    setSelected(0);
  }, [p.isOpen]);

  const rows = useMemo(
    () =>
      p.isOpen
        ? rankPaletteCommands({ commands: p.commands, query, recentIds: p.recentIds, excludeIds: PALETTE_EXCLUDED })
        : [],
    [p.isOpen, p.commands, query, p.recentIds],
  );
  const enabled = useMemo(() => rows.map((c) => safeEnabled(c, p.ctx)), [rows, p.ctx]);
  const current = Math.min(selected, Math.max(0, rows.length - 1));

  useEffect(() => {
    const el = list.current?.children[current] as HTMLElement | undefined;
    el?.scrollIntoView?.({ block: "nearest" });
  }, [current, rows]);

  const run = (i: number) => {
    const c = rows[i];
    if (c && enabled[i]) p.onRun(c);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      if (rows.length) setSelected(nextEnabledRow(enabled, current, e.key === "ArrowDown" ? 1 : -1));
    } else if (e.key === "Enter") {
      e.preventDefault();
      run(current);
    }
  };

  return (
    <Modal
      isOpen={p.isOpen}
      onClose={p.onClose}
      ariaLabel={t("app.commandPaletteTitle")}
      position="top"
      topOffsetVh={10}
      showCloseButton={false}
      closeOnBackdrop
      initialFocus={input}
      backdropStyle={{ zIndex: 1100 }}
      surfaceStyle={{ width: "min(520px, calc(100vw - 32px))", padding: 0, overflow: "hidden" }}
    >
      <input
        ref={input}
        type="text"
        role="combobox"
        aria-expanded
        aria-controls="command-palette-list"
        aria-activedescendant={rows.length ? `command-palette-row-${current}` : undefined}
        aria-label={t("app.commandPalettePlaceholder")}
        placeholder={t("app.commandPalettePlaceholder")}
        value={query}
        onChange={(e) => {
          setQuery(e.target.value);
          setSelected(0);
        }}
        onKeyDown={onKeyDown}
        style={searchStyle}
      />
      {rows.length === 0 ? (
        <div style={emptyStyle}>{t("app.commandPaletteEmpty")}</div>
      ) : (
        <div
          ref={list}
          id="command-palette-list"
          role="listbox"
          style={{ maxHeight: PALETTE_ROW_PX * PALETTE_VISIBLE_ROWS, overflowY: "auto" }}
        >
          {rows.map((c, i) => (
            <div
              key={c.id}
              id={`command-palette-row-${i}`}
              role="option"
              aria-selected={i === current}
              aria-disabled={!enabled[i]}
              data-command={c.id}
              onMouseEnter={() => setSelected(i)}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => run(i)}
              style={{
                height: PALETTE_ROW_PX,
                boxSizing: "border-box",
                display: "flex",
                alignItems: "center",
                gap: 10,
                padding: "0 12px",
                cursor: enabled[i] ? "pointer" : "default",
                opacity: enabled[i] ? 1 : 0.45,
                background: i === current ? "var(--hover-bg)" : undefined,
              }}
            >
              <span style={{ flex: 1, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
                {c.label}
              </span>
              <span style={{ fontSize: 11, fontVariant: "small-caps", color: "var(--text-secondary)" }}>
                {t(`app.commandCategory${c.category}`).toLocaleLowerCase(i18n.language)}
              </span>
              {c.shortcut ? <kbd style={keyStyle}>{formatShortcut(c.shortcut, platform)}</kbd> : null}
            </div>
          ))}
        </div>
      )}
    </Modal>
  );
}

export interface ShortcutSheetProps {
  isOpen: boolean;
  commands: readonly Command[];
  ctx: CommandContext;
  onClose: () => void;
}

export function ShortcutSheet(p: ShortcutSheetProps) {
  const { t } = useAppTranslation();
  const [query, setQuery] = useState("");
  const input = useRef<HTMLInputElement>(null);
  const platform = currentKeyPlatform();
  useLayoutEffect(() => {
    if (p.isOpen) setQuery("");
  }, [p.isOpen]);
  const groups = useMemo(
    () => (p.isOpen ? groupShortcutSheet({ commands: p.commands, query }) : []),
    [p.isOpen, p.commands, query],
  );
  const title = t("app.shortcutSheetTitle");
  return (
    <Modal
      isOpen={p.isOpen}
      onClose={p.onClose}
      ariaLabel={title}
      position="top"
      topOffsetVh={8}
      closeOnBackdrop
      initialFocus={input}
      surfaceStyle={{
        width: "min(560px, calc(100vw - 32px))",
        maxHeight: "80vh",
        display: "flex",
        flexDirection: "column",
      }}
    >
      <h2 style={{ margin: "0 0 8px", fontSize: 16 }}>{title}</h2>
      <input
        ref={input}
        type="search"
        aria-label={t("app.shortcutSheetSearch")}
        placeholder={t("app.shortcutSheetSearch")}
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        style={{ ...searchStyle, border: "1px solid var(--panel-border)", borderRadius: 6, marginBottom: 8 }}
      />
      <div style={{ overflowY: "auto", minHeight: 0 }}>
        {groups.length === 0 ? (
          <div style={emptyStyle}>{t("app.shortcutSheetEmpty")}</div>
        ) : (
          groups.map((g) => (
            <section key={g.category} aria-label={g.category}>
              <h3 style={{ fontSize: 11, textTransform: "uppercase", color: "var(--text-secondary)", margin: "10px 0 4px" }}>
                {t(`app.commandCategory${g.category}`)}
              </h3>
              {g.commands.map((c) => {
                const on = safeEnabled(c, p.ctx);
                return (
                  <div
                    key={c.id}
                    data-command={c.id}
                    aria-disabled={!on}
                    style={{ display: "flex", justifyContent: "space-between", padding: "4px 0", opacity: on ? 1 : 0.45 }}
                  >
                    <span>{c.label}</span>
                    <kbd style={keyStyle}>{formatShortcut(c.shortcut!, platform)}</kbd>
                  </div>
                );
              })}
            </section>
          ))
        )}
      </div>
    </Modal>
  );
}
