// On-screen modifier keys of the touch layout. Pointer and mouse events are marked
// as if the physical keys were held, so canvas code needs no touch branch.
import { useSyncExternalStore } from "react";

export type TouchKeyName = "shift" | "alt" | "mod" | "curve";
export type TouchPhase = "press" | "move" | "release";
export interface TouchKeyPress {
  key: string;
  phases: readonly TouchPhase[];
}

let held: ReadonlySet<string> = new Set();
let presses: ReadonlyMap<string, TouchKeyPress> = new Map();
const listeners = new Set<() => void>();

function notify(): void {
  for (const l of [...listeners]) l();
}

export function subscribeTouchKeys(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function touchKeysHeld(): ReadonlySet<string> {
  return held;
}

export function touchKeyPresses(): ReadonlyMap<string, TouchKeyPress> {
  return presses;
}

export function setTouchKeyHeld(name: string, on: boolean): void {
  if (held.has(name) === on) return;
  const next = new Set(held);
  if (on) next.add(name);
  else next.delete(name);
  held = next;
  notify();
}

export function toggleTouchKeyHeld(name: string): void {
  setTouchKeyHeld(name, !held.has(name));
}

export function setTouchKeyPress(key: string, entry: TouchKeyPress | null): void {
  if (entry === null && !presses.has(key)) return;
  const next = new Map(presses);
  if (entry) next.set(key, entry);
  else next.delete(key);
  presses = next;
  notify();
}

export function toggleTouchKeyPress(key: string, entry: TouchKeyPress): void {
  setTouchKeyPress(key, presses.has(key) ? null : entry);
}

/** Drops one-shot presses whose key is not in `keys`. */
export function keepTouchKeyPresses(keys: Iterable<string>): void {
  const keep = new Set(keys);
  if ([...presses.keys()].every((k) => keep.has(k))) return;
  presses = new Map([...presses].filter(([k]) => keep.has(k)));
  notify();
}

export function releaseTouchKeys(): void {
  if (held.size === 0 && presses.size === 0) return;
  held = new Set();
  presses = new Map();
  notify();
}

export function useTouchKeyHeld(name: string): boolean {
  return useSyncExternalStore(subscribeTouchKeys, () => held.has(name), () => false);
}

export function useTouchKeyPress(key: string): TouchKeyPress | null {
  return useSyncExternalStore(subscribeTouchKeys, () => presses.get(key) ?? null, () => null);
}

export const isCurvePointModeHeld = (): boolean => held.has("curve");

const PHASE_OF: Record<string, TouchPhase> = {
  pointerdown: "press",
  mousedown: "press",
  click: "press",
  dblclick: "press",
  contextmenu: "press",
  pointermove: "move",
  mousemove: "move",
  pointerup: "release",
  pointercancel: "release",
  mouseup: "release",
};

const FLAGS: Record<string, string[]> = {
  shift: ["shiftKey"],
  alt: ["altKey"],
  mod: ["ctrlKey", "metaKey"],
};

function mark(e: Event): void {
  const phase = PHASE_OF[e.type];
  const names = new Set(held);
  for (const p of presses.values()) if (p.phases.includes(phase)) names.add(p.key);
  for (const n of names)
    for (const flag of FLAGS[n] ?? []) {
      try {
        Object.defineProperty(e, flag, { value: true, configurable: true });
      } catch {
        // Some events cannot be marked; the modifier is then simply not seen.
      }
    }
}

let installs = 0;
let installedOn: Window | null = null;

/** Reference-counted: the first install listens, the last uninstall stops and releases every key. */
export function installTouchKeys(win: Window): () => void {
  if (installs++ === 0) {
    installedOn = win;
    for (const type of Object.keys(PHASE_OF)) win.addEventListener(type, mark, true);
  }
  let done = false;
  return () => {
    if (done) return;
    done = true;
    if (--installs === 0 && installedOn) {
      for (const type of Object.keys(PHASE_OF)) installedOn.removeEventListener(type, mark, true);
      installedOn = null;
      releaseTouchKeys();
    }
  };
}
