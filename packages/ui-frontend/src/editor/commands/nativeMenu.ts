// Keeps the host's own menu bar in step with the page and runs its clicks.
// The host resets its sequence numbers whenever the page loads, so these
// counters start at 0 per load and the first push after a reload applies.
import { useEffect, useRef } from "react";
import { invoke as hostInvoke, listen as hostListen } from "../../platform/host";
import type { Shortcut } from "../../settings/shortcutProfiles";
import { runCommand, safeEnabled } from "./commands";
import type { CommandContext } from "./context";
import { formatShortcut, shortcutFromKeyEvent, shortcutMatches, type KeyPlatform } from "./keys";
import type { Command } from "./types";

export type MenuMode = "home" | "editor";
export interface MenuShortcut {
  label: string;
  accelerator: string | null;
}

export interface HostMenuBridge {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, cb: (payload: unknown) => void): () => void;
}

let bridge: HostMenuBridge = { invoke: hostInvoke, listen: hostListen };

/** Replaces the host calls (tests); null restores the real bridge. */
export function setNativeMenuBridgeForTesting(b: HostMenuBridge | null): void {
  bridge = b ?? { invoke: hostInvoke, listen: hostListen };
}

let checkSeq = 0;
let shortcutSeq = 0;

export function resetNativeMenuCountersForTesting(): void {
  checkSeq = 0;
  shortcutSeq = 0;
}

export const menuModeForRoute = (route: string): MenuMode => (route === "home" ? "home" : "editor");

async function call(cmd: string, args: Record<string, unknown>): Promise<void> {
  try {
    await bridge.invoke(cmd, args);
  } catch {
    // Fire and forget: the native menu simply stays as it was.
  }
}

export function setNativeMenuMode(mode: MenuMode, o: { isDesktop: boolean }): Promise<void> {
  if (!o.isDesktop) return Promise.resolve();
  return call("set_menu_mode", { mode });
}

export function syncNativeMenuChecks(checked: Record<string, boolean>, o: { isDesktop: boolean }): Promise<void> {
  if (!o.isDesktop) return Promise.resolve();
  const seq = ++checkSeq;
  return call("sync_menu_check_state", { seq, checked });
}

export function syncNativeMenuShortcuts(shortcuts: Record<string, MenuShortcut>, o: { isDesktop: boolean }): Promise<void> {
  if (!o.isDesktop) return Promise.resolve();
  const seq = ++shortcutSeq;
  return call("sync_menu_shortcuts", { seq, shortcuts });
}

const CODES: Record<string, string> = {
  "=": "Equal",
  "-": "Minus",
  "[": "BracketLeft",
  "]": "BracketRight",
  ",": "Comma",
  ".": "Period",
  "/": "Slash",
  "\\": "Backslash",
  ";": "Semicolon",
  "'": "Quote",
  "`": "Backquote",
  arrowup: "ArrowUp",
  arrowdown: "ArrowDown",
  arrowleft: "ArrowLeft",
  arrowright: "ArrowRight",
  escape: "Escape",
  enter: "Enter",
  delete: "Delete",
  backspace: "Backspace",
  home: "Home",
  end: "End",
  pageup: "PageUp",
  pagedown: "PageDown",
  " ": "Space",
};

export function toMenuAccelerator(s: Shortcut, platform: KeyPlatform): string | null {
  let code: string | undefined;
  if (s.key === "delete" && platform === "mac" && (s.keyAliases ?? []).includes("backspace")) code = "Backspace";
  else if (/^[a-z]$/.test(s.key) || /^f([1-9]|1[0-9]|2[0-4])$/.test(s.key)) code = s.key.toUpperCase();
  else if (/^[0-9]$/.test(s.key)) code = s.key;
  else code = CODES[s.key];
  if (!code) return null;
  const parts: string[] = [];
  if (s.ctrlOrCmd) parts.push("CmdOrCtrl");
  if (s.alt) parts.push("Alt");
  if (s.shift) parts.push("Shift");
  parts.push(code);
  return parts.join("+");
}

export function menuShortcutTable(commands: readonly Command[], platform: KeyPlatform): Record<string, MenuShortcut> {
  const out: Record<string, MenuShortcut> = {};
  for (const c of commands) {
    const s = c.shortcut ?? c.displayShortcut;
    if (s) out[c.id] = { label: formatShortcut(s, platform), accelerator: toMenuAccelerator(s, platform) };
  }
  return out;
}

/** The panels the Window menu marks; the scene panel is listed too, the host ignores ids it lacks. */
export const CHECKED_PANELS = ["layers", "scene", "inspector", "assistant"] as const;

export function panelCheckStates(isPanelOpen: ((id: string) => boolean) | null): Record<string, boolean> {
  const out: Record<string, boolean> = {};
  for (const p of CHECKED_PANELS) out[`window.toggle_${p}`] = isPanelOpen ? isPanelOpen(p) : false;
  return out;
}

export const MENU_KEY_WINDOW_MS = 500;

/**
 * Decides whether a menu click should run: false for unknown ids, for the echo of a key the
 * runner handled no more than 500 ms ago, and for disabled commands.
 */
export function menuClickCommand(
  payload: unknown,
  commands: readonly Command[],
  ctx: CommandContext,
  lastKey: { shortcut: Shortcut; at: number } | null,
  now: number,
): Command | null {
  if (typeof payload !== "string") return null;
  const c = commands.find((x) => x.id === payload);
  if (!c) return null;
  const binding = c.shortcut ?? c.displayShortcut;
  if (lastKey && binding && now - lastKey.at <= MENU_KEY_WINDOW_MS && shortcutMatches(lastKey.shortcut, binding)) return null;
  if (!safeEnabled(c, ctx)) return null;
  return c;
}

const monotonic = () => (typeof performance !== "undefined" ? performance.now() : Date.now());

/** Records key presses and runs the host menu's clicks while mounted. */
export function useNativeMenuCommands(commands: readonly Command[], ctx: CommandContext, active = true): void {
  const latest = useRef({ commands, ctx });
  latest.current = { commands, ctx };
  useEffect(() => {
    if (!active) return;
    let lastKey: { shortcut: Shortcut; at: number } | null = null;
    const onKey = (e: KeyboardEvent) => {
      lastKey = { shortcut: shortcutFromKeyEvent(e), at: monotonic() };
    };
    window.addEventListener("keydown", onKey, true);
    let unlisten: (() => void) | null = null;
    let unmounted = false;
    const registered = Promise.resolve(
      bridge.listen("menu://command", (payload) => {
        const { commands: list, ctx: c } = latest.current;
        const command = menuClickCommand(payload, list, c, lastKey, monotonic());
        if (command) runCommand(command, c);
      }),
    );
    void registered.then(
      (stop) => {
        if (unmounted) stop();
        else unlisten = stop;
      },
      () => {},
    );
    return () => {
      unmounted = true;
      window.removeEventListener("keydown", onKey, true);
      unlisten?.();
    };
  }, [active]);
}

/**
 * The route-change sequence and the syncs: mode first, then (once applied and the route is
 * unchanged) the shortcut table and, in the editor, the check marks; later the table whenever
 * its text changes and the marks whenever `checksKey` changes.
 */
export function useNativeMenuSync(o: {
  active: boolean;
  route: string;
  commands: readonly Command[];
  platform: KeyPlatform;
  checks: Record<string, boolean>;
}): void {
  const routeRef = useRef(o.route);
  routeRef.current = o.route;
  const tableJson = JSON.stringify(menuShortcutTable(o.commands, o.platform));
  const checksJson = JSON.stringify(o.checks);
  const latest = useRef({ tableJson, checksJson });
  latest.current = { tableJson, checksJson };
  const sentTable = useRef<string | null>(null);
  const sentChecks = useRef<string | null>(null);
  const ready = useRef(false);

  useEffect(() => {
    if (!o.active) return;
    const route = o.route;
    const mode = menuModeForRoute(route);
    ready.current = false;
    void setNativeMenuMode(mode, { isDesktop: true }).then(() => {
      if (routeRef.current !== route) return;
      ready.current = true;
      sentTable.current = latest.current.tableJson;
      void syncNativeMenuShortcuts(JSON.parse(latest.current.tableJson), { isDesktop: true });
      if (mode === "editor") {
        sentChecks.current = latest.current.checksJson;
        void syncNativeMenuChecks(JSON.parse(latest.current.checksJson), { isDesktop: true });
      }
    });
  }, [o.active, o.route]);

  useEffect(() => {
    if (!o.active || !ready.current || sentTable.current === tableJson) return;
    sentTable.current = tableJson;
    void syncNativeMenuShortcuts(JSON.parse(tableJson), { isDesktop: true });
  }, [o.active, tableJson]);

  useEffect(() => {
    if (!o.active || !ready.current || menuModeForRoute(o.route) !== "editor" || sentChecks.current === checksJson) return;
    sentChecks.current = checksJson;
    void syncNativeMenuChecks(JSON.parse(checksJson), { isDesktop: true });
  }, [o.active, o.route, checksJson]);
}
