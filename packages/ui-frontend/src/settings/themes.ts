// Theme identifiers and the custom-theme rules the settings record checks.

export const THEME_TOKENS = [
  "canvasBg",
  "gridLine",
  "axisX",
  "axisY",
  "origin",
  "fpsText",
  "selectionBox",
  "selectionBoxSubtract",
  "rulerBg",
  "rulerText",
  "rulerTick",
  "hoopBoundary",
  "hoopWarning",
  "panelBg",
  "panelBorder",
  "toolbarBg",
  "textPrimary",
  "textSecondary",
  "textMuted",
  "hoverBg",
  "accentBg",
  "buttonBg",
  "buttonFg",
  "successBg",
  "successFg",
  "warningBg",
  "warningFg",
  "warningBorder",
  "dangerBg",
  "scrollTrack",
  "scrollThumb",
  "measurementLine",
  "measurementLabel",
  "guideLineColor",
  "snapIndicator",
] as const;
export type ThemeToken = (typeof THEME_TOKENS)[number];

/** Built-in theme ids in picker order, with whether each counts as light. */
export const BUILT_IN_THEME_IDS = [
  "dark",
  "light",
  "midnight",
  "fennorbeck",
  "forest",
  "ocean",
  "ember",
  "slate",
  "amethyst",
  "copper",
  "sage",
  "sky",
  "rose",
  "sand",
  "lavender",
  "peach",
] as const;
const LIGHT_THEMES: ReadonlySet<string> = new Set([
  "light",
  "fennorbeck",
  "sage",
  "sky",
  "rose",
  "sand",
  "lavender",
  "peach",
]);

export const DEFAULT_THEME_ID = "fennorbeck";

export interface CustomTheme {
  id: string;
  name: string;
  base: string;
  overrides: Partial<Record<ThemeToken, string>>;
}

export function isBuiltInTheme(id: string): boolean {
  return (BUILT_IN_THEME_IDS as readonly string[]).includes(id);
}

export function isLightTheme(id: string): boolean {
  return LIGHT_THEMES.has(id);
}

/** Tokens a custom theme may override: all but the subtract-selection colour. */
const OVERRIDABLE: ReadonlySet<string> = new Set(
  THEME_TOKENS.filter((t) => t !== "selectionBoxSubtract"),
);

export type Validation<T> = { ok: true; value: T } | { ok: false; error: string };

export function validateCustomTheme(theme: unknown): Validation<CustomTheme> {
  const t = (theme && typeof theme === "object" ? theme : {}) as Record<string, unknown>;
  if (typeof t.id !== "string" || t.id.trim() === "")
    return { ok: false, error: "Custom theme id is empty." };
  if (typeof t.name !== "string" || t.name.trim() === "")
    return { ok: false, error: "Custom theme name is empty." };
  if (typeof t.base !== "string" || !isBuiltInTheme(t.base))
    return { ok: false, error: `Unknown base theme: ${String(t.base)}.` };
  const o = t.overrides;
  if (!o || typeof o !== "object" || Array.isArray(o))
    return { ok: false, error: "Custom theme overrides must be an object." };
  const overrides: Record<string, string> = {};
  for (const [key, value] of Object.entries(o as Record<string, unknown>)) {
    if (!OVERRIDABLE.has(key)) return { ok: false, error: `Unknown theme override key: ${key}.` };
    if (typeof value !== "string" || value.trim() === "") {
      return { ok: false, error: `Override "${key}" must be a non-empty color string.` };
    }
    overrides[key] = value;
  }
  return { ok: true, value: { id: t.id, name: t.name, base: t.base, overrides } };
}
