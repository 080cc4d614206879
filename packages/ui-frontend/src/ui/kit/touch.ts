import { useSyncExternalStore } from "react";
import { isTouchFormFactor, setTouchFormFactor } from "../../i18n/useAppTranslation";

export type FormFactor = "desktop" | "touch";

// The shell's layout decision lives beside the translation hook (which reads it
// for the "touch" context); these wrap it for components.
const listeners = new Set<() => void>();
let last = isTouchFormFactor();

export function setFormFactor(value: FormFactor): void {
  setTouchFormFactor(value === "touch");
  if (last !== isTouchFormFactor()) {
    last = isTouchFormFactor();
    for (const l of listeners) l();
  }
}

function subscribe(cb: () => void): () => void {
  listeners.add(cb);
  return () => listeners.delete(cb);
}

/** "touch" on the touch layout, else undefined. */
export function useTouchFormFactor(): "touch" | undefined {
  const touch = useSyncExternalStore(subscribe, isTouchFormFactor, isTouchFormFactor);
  return touch ? "touch" : undefined;
}
