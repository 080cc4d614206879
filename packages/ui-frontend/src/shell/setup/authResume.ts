// The record that lets the browser build reopen the design after the page has
// left for a sign-in and come back.

export const AUTH_RESUME_KEY = "fennorbeck.authResume.v1";
/** A record older than this is stale: the user has likely moved on. */
export const AUTH_RESUME_MAX_AGE_MS = 3_600_000;

export interface AuthResumeRecord {
  designUuid: string;
  dirty: boolean;
  resumeSave: boolean;
  exportFormats?: string[];
  at: number;
}

type ResumeStorage = Pick<Storage, "getItem" | "setItem" | "removeItem">;

export function writeAuthResume(storage: ResumeStorage, record: AuthResumeRecord): void {
  storage.setItem(AUTH_RESUME_KEY, JSON.stringify(record));
}

function validRecord(raw: unknown): AuthResumeRecord | null {
  if (typeof raw !== "object" || raw === null || Array.isArray(raw)) return null;
  const r = raw as Record<string, unknown>;
  if (typeof r.designUuid !== "string" || r.designUuid.length === 0) return null;
  if (typeof r.dirty !== "boolean" || typeof r.resumeSave !== "boolean") return null;
  if (typeof r.at !== "number" || !Number.isFinite(r.at)) return null;
  const record: AuthResumeRecord = {
    designUuid: r.designUuid,
    dirty: r.dirty,
    resumeSave: r.resumeSave,
    at: r.at,
  };
  if (r.exportFormats !== undefined) {
    if (!Array.isArray(r.exportFormats) || !r.exportFormats.every((f) => typeof f === "string"))
      return null;
    record.exportFormats = [...r.exportFormats];
  }
  return record;
}

/**
 * The stored record, used at most once: the stored text is removed before it
 * is judged, so an invalid or stale record is cleared as well.
 */
export function takeAuthResume(storage: ResumeStorage, now: number): AuthResumeRecord | null {
  let text: string | null;
  try {
    text = storage.getItem(AUTH_RESUME_KEY);
  } catch {
    return null;
  }
  if (text === null) return null;
  try {
    storage.removeItem(AUTH_RESUME_KEY);
  } catch {
    // A storage that refuses removal still must not hand out a record twice.
    return null;
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  const record = validRecord(parsed);
  if (!record || now - record.at > AUTH_RESUME_MAX_AGE_MS) return null;
  return record;
}
