// The editor's selection, held outside React so that a selection change re-renders only the
// components that read it (canvas, panels, inspector, command layer), not the whole editor.
import { useSyncExternalStore, type ReactNode } from "react";

export class SelectionHub {
  private ids: string[] = [];
  private listeners = new Set<() => void>();

  get = (): string[] => this.ids;

  /** Same ids in the same order keep the current array, so readers do not re-render. */
  set = (ids: string[]): void => {
    if (ids.length === this.ids.length && ids.every((id, i) => id === this.ids[i])) return;
    this.ids = ids;
    for (const l of [...this.listeners]) l();
  };

  subscribe = (l: () => void): (() => void) => {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  };
}

export function useSelection(hub: SelectionHub): string[] {
  return useSyncExternalStore(hub.subscribe, hub.get);
}

/** Renders `children` with the current selection; only this subtree follows selection changes. */
export function WithSelection(p: { hub: SelectionHub; children: (ids: string[]) => ReactNode }) {
  return <>{p.children(useSelection(p.hub))}</>;
}
