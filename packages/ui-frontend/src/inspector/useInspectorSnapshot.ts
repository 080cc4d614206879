// The panel's own copy of the document: edits show at once, stitch-cache writes of a
// regeneration wave at most once per 100 ms.
import { useEffect, useState } from "react";
import type { DesignState, DocumentStore } from "../document";

export const DERIVED_REFRESH_MS = 100;

export function useInspectorSnapshot(
  store: Pick<DocumentStore, "getSnapshot" | "subscribe">,
): DesignState {
  const [snap, setSnap] = useState(() => store.getSnapshot());
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    let last = -Infinity;
    const flush = () => {
      timer = null;
      last = Date.now();
      setSnap(store.getSnapshot());
    };
    setSnap(store.getSnapshot());
    const off = store.subscribe((_s, _ids, action) => {
      if (action) {
        if (timer) clearTimeout(timer);
        flush();
        return;
      }
      if (timer) return;
      const wait = last + DERIVED_REFRESH_MS - Date.now();
      if (wait <= 0) flush();
      else timer = setTimeout(flush, wait);
    });
    return () => {
      if (timer) clearTimeout(timer);
      off();
    };
  }, [store]);
  return snap;
}
