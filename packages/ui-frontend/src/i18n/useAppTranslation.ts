import { useCallback, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import type { TOptions } from "i18next";
import { i18n } from "./i18n";

// The touch form factor is decided by the application shell's layout; the
// translation hook only reads it.
let touch = false;
const listeners = new Set<() => void>();

export function setTouchFormFactor(value: boolean): void {
  if (touch === value) return;
  touch = value;
  for (const l of listeners) l();
}

export function isTouchFormFactor(): boolean {
  return touch;
}

function subscribe(cb: () => void): () => void {
  listeners.add(cb);
  return () => listeners.delete(cb);
}

export type AppTranslate = (key: string, params?: TOptions) => string;

/** Translation options for the form factor: "touch" picks a key's "_touch" text where there is one. */
export function touchOptions(params: TOptions | undefined, onTouch: boolean): TOptions | undefined {
  if (!onTouch || (params && params.context !== undefined)) return params;
  return { ...params, context: "touch" };
}

/** The application's translate function with the form factor's context, the instance and readiness. */
export function useAppTranslation() {
  const { t, ready } = useTranslation(undefined, { i18n });
  const onTouch = useSyncExternalStore(subscribe, isTouchFormFactor, isTouchFormFactor);
  const translate = useCallback<AppTranslate>(
    (key, params) => t(key, touchOptions(params, onTouch)) as string,
    [t, onTouch],
  );
  return { t: translate, i18n, ready };
}
