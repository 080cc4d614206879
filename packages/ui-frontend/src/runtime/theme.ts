import type { ThemeToken } from "../settings/themes";
import { isPlainColor } from "../styles/themeColors";

type Required_ =
  | "panelBg"
  | "panelBorder"
  | "toolbarBg"
  | "textPrimary"
  | "textSecondary"
  | "textMuted"
  | "hoverBg"
  | "accentBg"
  | "scrollTrack"
  | "scrollThumb"
  | "canvasBg";

/** The theme colours the page's style variables read; the rest of a theme is optional here. */
export type ThemeColors = Record<Required_, string> & Partial<Record<ThemeToken, string>>;

/** Relative luminance (sRGB, as contrast ratios use it) of "#rgb" or "#rrggbb"; 0 for anything else. */
export function relativeLuminance(hex: string): number {
  const h = String(hex).trim();
  const m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(h);
  if (!m) return 0;
  const full = m[1].length === 3 ? m[1].replace(/./g, (c) => c + c) : m[1];
  const lin = (i: number) => {
    const c = parseInt(full.slice(i, i + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(0) + 0.7152 * lin(2) + 0.0722 * lin(4);
}

export function themeVariables(t: ThemeColors): [string, string][] {
  return [
    ["--panel-bg", t.panelBg],
    ["--surface-bg", t.panelBg],
    ["--panel-border", t.panelBorder],
    ["--toolbar-bg", t.toolbarBg],
    ["--text-primary", t.textPrimary],
    ["--surface-fg", t.textPrimary],
    ["--text-secondary", t.textSecondary],
    ["--text-muted", t.textMuted],
    ["--hover-bg", t.hoverBg],
    ["--accent-bg", t.accentBg],
    ["--scroll-track", t.scrollTrack],
    ["--scroll-thumb", t.scrollThumb],
    ["--canvas-bg", t.canvasBg],
    ["color-scheme", relativeLuminance(t.panelBg) > 0.5 ? "light" : "dark"],
    ["--accent-fg", "#ffffff"],
    ["--button-bg", t.buttonBg ?? t.panelBg],
    ["--button-fg", t.buttonFg ?? t.textPrimary],
    ["--danger-fg", "#c1432a"],
    ["--success-bg", t.successBg ?? "#22c55e"],
    ["--success-fg", t.successFg ?? "#1d7f3f"],
    ["--warning-bg", t.warningBg ?? "#fff8e1"],
    ["--warning-fg", t.warningFg ?? "#5b4500"],
    ["--warning-border", t.warningBorder ?? "#f0c36d"],
    ["--danger-bg", t.dangerBg ?? "#ef4444"],
  ];
}

/** Writes the theme into the root element's style variables. */
export function applyThemeVariables(theme: ThemeColors, doc?: Document): void {
  const root = (doc ?? (typeof document !== "undefined" ? document : undefined))?.documentElement;
  if (!root) return;
  for (const [name, value] of themeVariables(theme)) {
    // A token that is not a plain colour is left to the stylesheet's default.
    if (name.startsWith("--") && !isPlainColor(value)) root.style.removeProperty(name);
    else root.style.setProperty(name, value);
  }
}
