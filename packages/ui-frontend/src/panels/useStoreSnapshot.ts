import { useEffect, useState } from "react";
import type { DesignState, DocumentStore } from "../document";
import { STORE_REFRESH_MS, throttleSubscription } from "./throttle";

/** The store's snapshot, refreshed at most every STORE_REFRESH_MS. */
export function useStoreSnapshot(store: DocumentStore): DesignState {
  const [snap, setSnap] = useState(() => store.getSnapshot());
  useEffect(() => {
    setSnap(store.getSnapshot());
    const sub = throttleSubscription((l) => store.subscribe(() => l()), STORE_REFRESH_MS);
    return sub(() => setSnap(store.getSnapshot()));
  }, [store]);
  return snap;
}
