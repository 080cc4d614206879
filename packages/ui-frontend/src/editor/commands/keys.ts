// Key presses to command runs, and shortcuts as text.
import { useEffect, useRef } from "react";
import type { KeyBindings, Shortcut } from "../../settings/shortcutProfiles";
import { memoCommands, runCommand, storedKeyBindings } from "./commands";
import type { CommandContext } from "./context";
import type { Command } from "./types";

export type KeyPlatform = "mac" | "other";

export function keyPlatform(platformText?: string | null): KeyPlatform {
  const t = (platformText ?? "").toLowerCase();
  return /mac|iphone|ipad/.test(t) ? "mac" : "other";
}

/** The key platform of this browser. */
export function currentKeyPlatform(): KeyPlatform {
  return keyPlatform(typeof navigator === "undefined" ? null : navigator.platform);
}

type KeyLike = Pick<KeyboardEvent, "key" | "code"> &
  Partial<Pick<KeyboardEvent, "ctrlKey" | "metaKey" | "shiftKey" | "altKey">>;

export function shortcutFromKeyEvent(e: KeyLike): Shortcut {
  let key: string;
  const code = e.code ?? "";
  if (/^Digit[0-9]$/.test(code)) key = code.slice(5);
  else if (e.altKey && /^Key[A-Z]$/.test(code)) key = code.slice(3).toLowerCase();
  else key = (e.key ?? "").toLowerCase();
  const s: Shortcut = { key };
  if (e.ctrlKey || e.metaKey) s.ctrlOrCmd = true;
  if (e.shiftKey) s.shift = true;
  if (e.altKey) s.alt = true;
  return s;
}

export function shortcutMatches(pressed: Shortcut, binding: Shortcut): boolean {
  const keyOk = pressed.key === binding.key || (binding.keyAliases ?? []).includes(pressed.key);
  return (
    keyOk &&
    !!pressed.ctrlOrCmd === !!binding.ctrlOrCmd &&
    !!pressed.shift === !!binding.shift &&
    !!pressed.alt === !!binding.alt
  );
}

export function isEditableElement(el: EventTarget | Element | null | undefined): boolean {
  if (!el || typeof (el as Element).tagName !== "string") return false;
  const e = el as HTMLElement;
  const tag = e.tagName;
  if (tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT") return true;
  if (e.isContentEditable) return true;
  const ce = e.getAttribute?.("contenteditable");
  if (ce !== null && ce !== undefined && ce !== "false") return true;
  return e.getAttribute?.("data-allow-typing") === "true";
}

/** An empty field marked to pass Undo and Redo to the design. */
export function isDesignUndoField(el: EventTarget | null | undefined): boolean {
  if (!el || typeof (el as Element).tagName !== "string") return false;
  const e = el as HTMLInputElement;
  if (e.tagName !== "INPUT" && e.tagName !== "TEXTAREA") return false;
  return e.getAttribute("data-design-undo") === "true" && e.value === "";
}

export const hasCommandModifier = (e: Pick<MouseEvent, "ctrlKey" | "metaKey">) =>
  e.ctrlKey || e.metaKey;
export const isMiddleButton = (e: Pick<MouseEvent, "button">) => e.button === 1;
export const SPACE_CODE = "Space";

const BARE_MODIFIERS = new Set(["Shift", "Control", "Meta", "Alt", "CapsLock"]);
const DESIGN_UNDO = new Set(["edit.undo", "edit.redo"]);

export type CommandFilter = (command: Command) => boolean;

/**
 * Runs the first command bound to the key. Returns whether a command claimed the key.
 * Keys another handler already took (default prevented) and IME composition are left alone.
 */
export function handleCommandKey(
  e: KeyboardEvent,
  commands: readonly Command[],
  ctx: CommandContext,
  filter?: CommandFilter,
): boolean {
  if (e.defaultPrevented || e.isComposing || BARE_MODIFIERS.has(e.key)) return false;
  const undoField = isDesignUndoField(e.target);
  if (isEditableElement(e.target) && !undoField) return false;
  const pressed = shortcutFromKeyEvent(e);
  // Enter and Space activate a focused button or menu item; they stay its own.
  if (isPlainActivationKey(pressed) && isActivatable(e.target)) return false;
  for (const c of commands) {
    if (!c.shortcut) continue;
    if (filter && !filter(c)) continue;
    if (undoField && !DESIGN_UNDO.has(c.id)) continue;
    if (!shortcutMatches(pressed, c.shortcut)) continue;
    e.preventDefault();
    e.stopPropagation();
    runCommand(c, ctx);
    return true;
  }
  return false;
}

function isPlainActivationKey(s: Shortcut): boolean {
  return (s.key === "enter" || s.key === " ") && !s.ctrlOrCmd && !s.alt && !s.shift;
}

function isActivatable(el: EventTarget | null): boolean {
  if (!el || typeof (el as Element).tagName !== "string") return false;
  const e = el as HTMLElement;
  if (e.tagName === "BUTTON" || e.tagName === "A") return true;
  const role = e.getAttribute("role");
  return role === "button" || role === "menuitem" || role === "menuitemcheckbox" || role === "tab";
}

let bindingsCache: { raw: string; bindings: KeyBindings } | null = null;

/** The stored bindings, the same object while storage holds the same text. */
export function cachedStoredBindings(): KeyBindings {
  let raw = "";
  try {
    raw = globalThis.localStorage?.getItem("fennorbeck.userSettings.v1") ?? "";
  } catch {
    raw = "";
  }
  if (bindingsCache && bindingsCache.raw === raw) return bindingsCache.bindings;
  bindingsCache = { raw, bindings: storedKeyBindings() };
  return bindingsCache.bindings;
}

/** One window keydown listener for the component's life; context, flag and filter are read per event. */
export function useCommandShortcuts(
  ctx: CommandContext,
  disabled: boolean,
  filter?: CommandFilter,
  commands?: readonly Command[],
): void {
  const latest = useRef({ ctx, disabled, filter, commands });
  latest.current = { ctx, disabled, filter, commands };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const l = latest.current;
      if (l.disabled) return;
      handleCommandKey(e, l.commands ?? memoCommands(cachedStoredBindings()), l.ctx, l.filter);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

const isSpace = (e: KeyboardEvent) => e.key === " " || e.code === SPACE_CODE;

/** Holding Space pans with the pan tool, then returns to the tool in use before. */
export function useSpaceBarPan(o: {
  currentTool: string;
  setTool: (tool: string) => void;
  disabled: boolean;
}): void {
  const latest = useRef(o);
  latest.current = o;
  const remembered = useRef<string | null>(null);
  useEffect(() => {
    const end = () => {
      const back = remembered.current;
      remembered.current = null;
      if (back !== null) latest.current.setTool(back);
    };
    const down = (e: KeyboardEvent) => {
      if (!isSpace(e) || latest.current.disabled || isEditableElement(e.target)) return;
      e.preventDefault();
      if (remembered.current !== null || latest.current.currentTool === "pan") return;
      remembered.current = latest.current.currentTool;
      latest.current.setTool("pan");
    };
    const up = (e: KeyboardEvent) => {
      if (isSpace(e)) end();
    };
    window.addEventListener("keydown", down);
    window.addEventListener("keyup", up);
    window.addEventListener("blur", end);
    return () => {
      window.removeEventListener("keydown", down);
      window.removeEventListener("keyup", up);
      window.removeEventListener("blur", end);
    };
  }, []);
}

// ---- display ----

const KEY_NAMES: Record<string, [mac: string, other: string]> = {
  arrowup: ["↑", "↑"],
  arrowdown: ["↓", "↓"],
  arrowleft: ["←", "←"],
  arrowright: ["→", "→"],
  escape: ["⎋", "Esc"],
  enter: ["↩", "Enter"],
  delete: ["⌫", "Del"],
  backspace: ["⌫", "Backspace"],
  home: ["↖", "Home"],
  end: ["↘", "End"],
  pageup: ["⇞", "PgUp"],
  pagedown: ["⇟", "PgDn"],
  " ": ["Space", "Space"],
};

function keyName(key: string, platform: KeyPlatform): string {
  const named = KEY_NAMES[key];
  if (named) return platform === "mac" ? named[0] : named[1];
  if (/^[a-z]$/.test(key) || /^f([1-9]|1[0-9]|2[0-4])$/.test(key)) return key.toUpperCase();
  return key;
}

export function formatShortcut(s: Shortcut, platform: KeyPlatform): string {
  const key = keyName(s.key, platform);
  if (platform === "mac")
    return `${s.alt ? "⌥" : ""}${s.shift ? "⇧" : ""}${s.ctrlOrCmd ? "⌘" : ""}${key}`;
  const parts: string[] = [];
  if (s.ctrlOrCmd) parts.push("Ctrl");
  if (s.shift) parts.push("Shift");
  if (s.alt) parts.push("Alt");
  parts.push(key);
  return parts.join("+");
}

export function shortcutHints(platform: KeyPlatform) {
  const f = (s: Shortcut) => formatShortcut(s, platform);
  const mac = platform === "mac";
  return {
    mod: mac ? "⌘" : "Ctrl",
    alt: mac ? "⌥ Option" : "Alt",
    undo: f({ key: "z", ctrlOrCmd: true }),
    redo: f({ key: "z", ctrlOrCmd: true, shift: true }),
    copy: f({ key: "c", ctrlOrCmd: true }),
    paste: f({ key: "v", ctrlOrCmd: true }),
  };
}

const LONG_MODIFIER: Record<string, [mac: string, other: string]> = {
  mod: ["⌘", "Ctrl"],
  shift: ["⇧ Shift", "Shift"],
  alt: ["⌥ Option", "Alt"],
};

export function formatAcceleratorLabel(text: string, platform: KeyPlatform): string {
  const words = text.split("+");
  if (!words.every((w) => /^[a-z0-9]+$/.test(w))) return text;
  const mods = words.slice(0, -1);
  if (!mods.every((m) => m in LONG_MODIFIER)) return text;
  if (words.length === 1 && words[0] in LONG_MODIFIER) {
    const [mac, other] = LONG_MODIFIER[words[0]];
    return platform === "mac" ? mac : other;
  }
  const s: Shortcut = { key: words[words.length - 1] };
  for (const m of mods) {
    if (m === "mod") s.ctrlOrCmd = true;
    else if (m === "shift") s.shift = true;
    else s.alt = true;
  }
  return formatShortcut(s, platform);
}
