// Open state of remembered inspector sections: one local-storage record, read once per page.
import { useCallback, useSyncExternalStore } from "react";

export const SECTION_STORAGE_KEY = "fk.inspectorSections.v1";

type Record_ = Record<string, boolean>;

/** Keeps boolean entries only; anything unreadable gives an empty record. */
export function parseSectionRecord(text: string | null | undefined): Record_ {
  if (!text) return {};
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    return {};
  }
  if (raw === null || typeof raw !== "object" || Array.isArray(raw)) return {};
  const out: Record_ = {};
  for (const [k, v] of Object.entries(raw)) if (typeof v === "boolean") out[k] = v;
  return out;
}

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

let record: Record_ | null = null;
const listeners = new Set<() => void>();

function current(): Record_ {
  if (record === null) {
    let text: string | null = null;
    try {
      text = storage()?.getItem(SECTION_STORAGE_KEY) ?? null;
    } catch {
      text = null;
    }
    record = parseSectionRecord(text);
  }
  return record;
}

export function sectionOpen(key: string): boolean | undefined {
  return current()[key];
}

/** Stores one key's state, writes the whole record back and updates every section of that key. */
export function setSectionOpen(key: string, open: boolean): void {
  const prev = current();
  if (prev[key] === open) return;
  record = { ...prev, [key]: open };
  try {
    storage()?.setItem(SECTION_STORAGE_KEY, JSON.stringify(record));
  } catch {
    // A full or refused storage only costs the memory across reloads.
  }
  for (const l of [...listeners]) l();
}

/** For tests: forget the in-memory copy so the next read goes to storage again. */
export function resetSectionMemory(): void {
  record = null;
}

const subscribe = (l: () => void) => {
  listeners.add(l);
  return () => listeners.delete(l);
};

export function useRememberedOpen(
  key: string,
  defaultOpen: boolean,
): [boolean, (o: boolean) => void] {
  const stored = useSyncExternalStore(subscribe, () => current()[key]);
  const set = useCallback((o: boolean) => setSectionOpen(key, o), [key]);
  return [stored ?? defaultOpen, set];
}
