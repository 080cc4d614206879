// The magic wand's remembered tolerance and stitch mode, kept in local storage.
export type WandStitchMode = "auto" | "fill" | "satin";

export interface MagicWandSettings {
  tolerance: number;
  stitchMode: WandStitchMode;
}

export const MAGIC_WAND_STORAGE_KEY = "fk.magicWand.v1";
export const DEFAULT_MAGIC_WAND_SETTINGS: Readonly<MagicWandSettings> = Object.freeze({
  tolerance: 20,
  stitchMode: "auto",
});
const MODES: readonly WandStitchMode[] = ["auto", "fill", "satin"];

let cached: MagicWandSettings | null = null;
const listeners = new Set<(s: MagicWandSettings) => void>();

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

/** Keeps each valid stored value; anything else falls back to its default. */
export function normaliseWandSettings(raw: unknown): MagicWandSettings {
  const o = raw && typeof raw === "object" ? (raw as Record<string, unknown>) : {};
  const t = o.tolerance;
  return {
    tolerance:
      typeof t === "number" && Number.isFinite(t)
        ? Math.round(Math.min(100, Math.max(0, t)))
        : DEFAULT_MAGIC_WAND_SETTINGS.tolerance,
    stitchMode: MODES.includes(o.stitchMode as WandStitchMode)
      ? (o.stitchMode as WandStitchMode)
      : DEFAULT_MAGIC_WAND_SETTINGS.stitchMode,
  };
}

export function loadMagicWandSettings(): MagicWandSettings {
  if (cached) return cached;
  let raw: unknown = null;
  try {
    const text = storage()?.getItem(MAGIC_WAND_STORAGE_KEY);
    raw = text ? JSON.parse(text) : null;
  } catch {
    raw = null;
  }
  cached = normaliseWandSettings(raw);
  return cached;
}

export function updateMagicWandSettings(patch: Partial<MagicWandSettings>): MagicWandSettings {
  const prev = loadMagicWandSettings();
  const next = normaliseWandSettings({ ...prev, ...patch });
  if (next.tolerance === prev.tolerance && next.stitchMode === prev.stitchMode) return prev;
  cached = next;
  try {
    storage()?.setItem(MAGIC_WAND_STORAGE_KEY, JSON.stringify(next));
  } catch {
    // A full or blocked storage keeps the setting for this session only.
  }
  for (const l of [...listeners]) l(next);
  return next;
}

export function subscribeMagicWandSettings(listener: (s: MagicWandSettings) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Forgets the in-memory copy so the next load reads storage again. */
export function resetMagicWandSettingsCache(): void {
  cached = null;
}
