// The parts picked in an edit mode, shared between the canvas layer that picks them and the
// inspector panel that acts on them. The last part is the active one.
import { useSyncExternalStore } from "react";
import type { PartRef } from "./shapeOps";

export interface EditSession {
  parts(): readonly PartRef[];
  setParts(parts: readonly PartRef[]): void;
  /** The picked stitch vertex of stitch-edit mode. */
  vertex(): number | null;
  setVertex(index: number | null): void;
  subscribe(listener: () => void): () => void;
}

export function createEditSession(): EditSession {
  let parts: readonly PartRef[] = [];
  let vertex: number | null = null;
  const listeners = new Set<() => void>();
  const notify = () => listeners.forEach((l) => l());
  return {
    parts: () => parts,
    setParts(next) {
      if (next === parts) return;
      parts = next.slice();
      notify();
    },
    vertex: () => vertex,
    setVertex(index) {
      if (index === vertex) return;
      vertex = index;
      notify();
    },
    subscribe(l) {
      listeners.add(l);
      return () => listeners.delete(l);
    },
  };
}

export function useSessionParts(s: EditSession): readonly PartRef[] {
  return useSyncExternalStore(s.subscribe, s.parts);
}
export function useSessionVertex(s: EditSession): number | null {
  return useSyncExternalStore(s.subscribe, s.vertex);
}
