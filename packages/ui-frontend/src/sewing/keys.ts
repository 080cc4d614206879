import { useEffect, useRef } from "react";
import { isEditableElement } from "../editor/commands/keys";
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
