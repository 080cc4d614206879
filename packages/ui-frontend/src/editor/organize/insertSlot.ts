// The remembered slot where new objects land: ids an edit appends to the end of
// the sewing order are moved into it, as part of that edit's undo step.
import { useCallback, useEffect, useState, useSyncExternalStore } from "react";
import type { DesignState, DocumentStore } from "../../document";
import { buildParentMap } from "../../scene/resolve";
import {
  applyLayerDrop,
  folderOfDropKey,
  LAYERS_DROP_KEY,
  slotFolder,
  type LayerSlot,
} from "./layerDrop";

export interface LayerInsertSlot {
  getSlot(): LayerSlot | null;
  setSlot(slot: LayerSlot | null): void;
  subscribe(listener: () => void): () => void;
  dispose(): void;
}

/** The slot after ids vanished: its target moves on to the next survivor, a lost folder falls back to the top. */
export function survivingSlot(
  before: DesignState,
  after: DesignState,
  slot: LayerSlot,
): LayerSlot | null {
  let { dropParentKey, dropBeforeId } = slot;
  const folder = folderOfDropKey(dropParentKey);
  if (folder !== null && !Object.prototype.hasOwnProperty.call(after.sceneTree.folders, folder)) {
    dropParentKey = LAYERS_DROP_KEY;
  }
  if (dropBeforeId !== null && !after.stitchOrder.includes(dropBeforeId)) {
    const alive = new Set(after.stitchOrder);
    const old = before.stitchOrder;
    const from = old.indexOf(dropBeforeId);
    dropBeforeId = from < 0 ? null : (old.slice(from + 1).find((id) => alive.has(id)) ?? null);
    // Inside a folder the survivor must still be one of its members; else its end.
    const f = folderOfDropKey(dropParentKey);
    if (f !== null && dropBeforeId !== null) {
      const parents = buildParentMap(after.sceneTree);
      let cur = parents.get(dropBeforeId) ?? null;
      const seen = new Set<string>();
      while (cur !== null && cur !== f && !seen.has(cur))
        (seen.add(cur), (cur = parents.get(cur) ?? null));
      if (cur !== f) dropBeforeId = null;
    }
  }
  const next = { dropParentKey, dropBeforeId };
  return slotFolder(after, next) === undefined ? null : next;
}

export function createLayerInsertSlot(store: DocumentStore): LayerInsertSlot {
  let slot: LayerSlot | null = null;
  let previous = store.getSnapshot();
  let moving = false;
  const listeners = new Set<() => void>();
  const set = (s: LayerSlot | null) => {
    if (s === slot) return;
    slot = s;
    for (const l of [...listeners]) l();
  };

  const unsubscribe = store.subscribe((state, _touched, action) => {
    const before = previous;
    previous = state;
    if (!slot || moving) return;
    if (before.stitchOrder !== state.stitchOrder) {
      const survived = survivingSlot(before, state, slot);
      if (
        survived === null ||
        survived.dropParentKey !== slot.dropParentKey ||
        survived.dropBeforeId !== slot.dropBeforeId
      ) {
        set(survived);
      }
    }
    // Undo and redo carry no action: what they bring back stays where it was.
    if (!action || !slot) return;
    const known = new Set(before.stitchOrder);
    const order = state.stitchOrder;
    let start = order.length;
    while (start > 0 && !known.has(order[start - 1])) start--;
    const added = order.slice(start);
    if (added.length === 0) return;
    const target = slot;
    queueMicrotask(() => {
      moving = true;
      try {
        // No pushUndo: the move belongs to the edit that added the ids.
        for (const id of added) applyLayerDrop(store, id, target);
      } finally {
        moving = false;
        previous = store.getSnapshot();
      }
    });
  });

  return {
    getSlot: () => slot,
    setSlot: (s) => set(s && slotFolder(store.getSnapshot(), s) !== undefined ? s : null),
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    dispose: unsubscribe,
  };
}

/** The layers panel's remembered slot for new objects. */
export function useLayerInsertSlot(store: DocumentStore): {
  slot: LayerSlot | null;
  setSlot: (slot: LayerSlot | null) => void;
} {
  // Made in the effect only, so no controller is left subscribed to the store.
  const [controller, setController] = useState<LayerInsertSlot | null>(null);
  useEffect(() => {
    const c = createLayerInsertSlot(store);
    setController(c);
    return () => c.dispose();
  }, [store]);
  const slot = useSyncExternalStore(
    controller?.subscribe ?? noSubscription,
    () => controller?.getSlot() ?? null,
    () => controller?.getSlot() ?? null,
  );
  const setSlot = useCallback((s: LayerSlot | null) => controller?.setSlot(s), [controller]);
  return { slot, setSlot };
}

const noSubscription = () => () => {};
