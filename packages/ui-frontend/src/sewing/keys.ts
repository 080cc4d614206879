import { useEffect, useRef } from "react";
import {
  playerPause,
  playerPlay,
  playerPlayReverse,
  playerStepBack,
  playerStepForward,
  playerStepSpeed,
  type PlayerState,
} from "./timeline";

export function playerKeyAction(key: string, shift: boolean, s: PlayerState): PlayerState | null {
  switch (key) {
    case "ArrowRight":
      return playerStepForward(s);
    case "ArrowLeft":
      return playerStepBack(s);
    case "ArrowUp":
      return playerStepSpeed(s, 1);
    case "ArrowDown":
      return playerStepSpeed(s, -1);
    case "Enter":
      if (shift) return playerPlayReverse(s);
      return s.isPlaying ? playerPause(s) : playerPlay(s);
    default:
      return null;
  }
}

interface KeyLike {
  key: string;
  code?: string;
  shiftKey?: boolean;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
  target?: EventTarget | null;
}

/**
 * Adds the player's capture-phase key listener to a window; returns the remover.
 * Modified keys and keys typed into editable elements are left alone.
 */
export function installPlayerKeys(
  win: Pick<Window, "addEventListener" | "removeEventListener">,
  getState: () => PlayerState | null,
  onChange: (s: PlayerState) => void,
): () => void {
  const onKey = (e: Event) => {
    const k = e as KeyboardEvent;
    if (k.metaKey || k.ctrlKey || k.altKey) return;
    if (isEditableElement(k.target as Element | null)) return;
    const state = getState();
    if (!state) return;
    const next = playerKeyAction(k.key, k.shiftKey, state);
    if (!next) return;
    k.preventDefault();
    k.stopPropagation();
    onChange(next);
  };
  win.addEventListener("keydown", onKey, true);
  return () => win.removeEventListener("keydown", onKey, true);
}

export function usePlayerKeys(state: PlayerState | null, onChange: (s: PlayerState) => void): void {
  const latest = useRef({ state, onChange });
  latest.current = { state, onChange };
  useEffect(() => {
    if (typeof window === "undefined") return;
    return installPlayerKeys(
      window,
      () => latest.current.state,
      (s) => latest.current.onChange(s),
    );
  }, []);
}

export interface Shortcut {
  key: string;
  ctrlOrCmd?: boolean;
  shift?: boolean;
  alt?: boolean;
}

export interface ShortcutBinding extends Shortcut {
  keyAliases?: readonly string[];
}

export function shortcutFromKeyEvent(e: KeyLike): Shortcut {
  let key: string;
  const code = e.code ?? "";
  if (/^Digit[0-9]$/.test(code)) key = code.slice(5);
  else if (e.altKey && /^Key[A-Z]$/.test(code)) key = code.slice(3).toLowerCase();
  else key = e.key.toLowerCase();
  const out: Shortcut = { key };
  if (e.ctrlKey || e.metaKey) out.ctrlOrCmd = true;
  if (e.shiftKey) out.shift = true;
  if (e.altKey) out.alt = true;
  return out;
}

export function shortcutMatches(pressed: Shortcut, binding: ShortcutBinding): boolean {
  const keyOk = pressed.key === binding.key || (binding.keyAliases ?? []).includes(pressed.key);
  return (
    keyOk &&
    !!pressed.ctrlOrCmd === !!binding.ctrlOrCmd &&
    !!pressed.shift === !!binding.shift &&
    !!pressed.alt === !!binding.alt
  );
}

export function isEditableElement(el: Element | EventTarget | null | undefined): boolean {
  if (!el || typeof (el as Element).tagName !== "string") return false;
  const e = el as HTMLElement;
  const tag = e.tagName.toUpperCase();
  if (tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT") return true;
  if (e.isContentEditable || e.getAttribute?.("contenteditable") === "true") return true;
  return e.getAttribute?.("data-allow-typing") === "true";
}

export function hasTextSelection(win: Pick<Window, "getSelection">): boolean {
  const sel = win.getSelection?.();
  return !!sel && !sel.isCollapsed && sel.toString().trim() !== "";
}

export function blurEditableFocus(
  doc: Pick<Document, "activeElement">,
  container?: Element | null,
): void {
  const active = doc.activeElement as HTMLElement | null;
  if (!active || !isEditableElement(active)) return;
  if (container && container.contains(active)) return;
  active.blur?.();
}

export function isEmptyDesignUndoField(el: Element | null | undefined): boolean {
  if (!el || typeof el.tagName !== "string") return false;
  const tag = el.tagName.toUpperCase();
  if (tag !== "INPUT" && tag !== "TEXTAREA") return false;
  return el.getAttribute("data-design-undo") === "true" && (el as HTMLInputElement).value === "";
}
