// The built-in colour themes and theme resolution. Three themes are written out token by token;
// the others are derived from their five key colours so that every token stays in their family.
import { DEFAULT_THEME_ID, isBuiltInTheme, type CustomTheme, type ThemeToken } from "./themes";

export type ThemeTokens = Record<ThemeToken, string>;
export interface BuiltInTheme {
  id: string;
  name: string;
  nameKey: string;
  light: boolean;
  tokens: ThemeTokens;
}
export interface ResolvedTheme {
  id: string;
  name: string;
  light: boolean;
  tokens: ThemeTokens;
}

interface KeyColours {
  canvasBg: string;
  panelBg: string;
  textPrimary: string;
  accentBg: string;
  selectionBox: string;
}

const LIGHT_WARNING = { warningBg: "#fff8e1", warningFg: "#5b4500", warningBorder: "#f0c36d" };
const DARK_WARNING_BG = "#3a2f15";

function rgb(hex: string): [number, number, number] {
  const h = hex.replace("#", "");
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16)) as [number, number, number];
}
function hex(c: readonly number[]): string {
  return (
    "#" +
    c
      .map((v) =>
        Math.round(Math.min(255, Math.max(0, v)))
          .toString(16)
          .padStart(2, "0"),
      )
      .join("")
  );
}
/** `a` moved toward `b` by t (0..1). */
function mix(a: string, b: string, t: number): string {
  const x = rgb(a);
  const y = rgb(b);
  return hex(x.map((v, i) => v + (y[i] - v) * t));
}

/** Every token of a theme from its key colours, for the themes not written out in full. */
function derive(k: KeyColours, light: boolean): ThemeTokens {
  const edge = light ? "#000000" : "#ffffff";
  const red = light ? "#c62828" : "#ef5350";
  const green = light ? "#2e7d32" : "#66bb6a";
  return {
    canvasBg: k.canvasBg,
    gridLine: mix(k.canvasBg, k.textPrimary, light ? 0.14 : 0.16),
    axisX: light ? "#d32f2f" : "#e57373",
    axisY: light ? "#00897b" : "#4db6ac",
    origin: light ? "#ef6c00" : "#ffa726",
    fpsText: k.textPrimary,
    selectionBox: k.selectionBox,
    selectionBoxSubtract: light ? "#d32f2f" : "#ff6b6b",
    rulerBg: mix(k.panelBg, edge, light ? 0.05 : 0.03),
    rulerText: mix(k.textPrimary, k.panelBg, 0.3),
    rulerTick: mix(k.textPrimary, k.panelBg, 0.55),
    hoopBoundary: green,
    hoopWarning: red,
    panelBg: k.panelBg,
    panelBorder: mix(k.panelBg, k.textPrimary, light ? 0.14 : 0.12),
    toolbarBg: mix(k.panelBg, edge, light ? 0.02 : 0.02),
    textPrimary: k.textPrimary,
    textSecondary: mix(k.textPrimary, k.panelBg, 0.28),
    textMuted: mix(k.textPrimary, k.panelBg, 0.5),
    hoverBg: mix(k.panelBg, k.textPrimary, 0.08),
    accentBg: k.accentBg,
    buttonBg: mix(k.panelBg, k.textPrimary, light ? 0.1 : 0.12),
    buttonFg: k.textPrimary,
    successBg: light ? "#43a047" : "#22c55e",
    successFg: light ? "#2e7d32" : "#3fb950",
    warningBg: light ? LIGHT_WARNING.warningBg : DARK_WARNING_BG,
    warningFg: light ? LIGHT_WARNING.warningFg : "#facc15",
    warningBorder: light ? LIGHT_WARNING.warningBorder : "#a16207",
    dangerBg: light ? "#c62828" : "#ef4444",
    scrollTrack: mix(k.panelBg, edge, light ? 0.04 : 0.2),
    scrollThumb: mix(k.panelBg, k.textPrimary, light ? 0.25 : 0.3),
    measurementLine: k.selectionBox,
    measurementLabel: k.textPrimary,
    guideLineColor: light ? "#e53935" : "#ff6b6b",
    snapIndicator: light ? "#00897b" : "#4ecdc4",
  };
}

const DARK: ThemeTokens = {
  canvasBg: "#1a1a1a",
  gridLine: "#333333",
  axisX: "#e57373",
  axisY: "#4db6ac",
  origin: "#ffa726",
  fpsText: "#ffffff",
  selectionBox: "#42a5f5",
  selectionBoxSubtract: "#ff6b6b",
  rulerBg: "#252525",
  rulerText: "#aaaaaa",
  rulerTick: "#666666",
  hoopBoundary: "#66bb6a",
  hoopWarning: "#ef5350",
  panelBg: "#252525",
  panelBorder: "#333333",
  toolbarBg: "#252525",
  textPrimary: "#dddddd",
  textSecondary: "#aaaaaa",
  textMuted: "#666666",
  hoverBg: "#333333",
  accentBg: "#1976d2",
  buttonBg: "#3a3a3a",
  buttonFg: "#dddddd",
  successBg: "#22c55e",
  successFg: "#3fb950",
  warningBg: "#3a2f15",
  warningFg: "#facc15",
  warningBorder: "#a16207",
  dangerBg: "#ef4444",
  scrollTrack: "#1a1a1a",
  scrollThumb: "#555555",
  measurementLine: "#4fc3f7",
  measurementLabel: "#e0e0e0",
  guideLineColor: "#ff6b6b",
  snapIndicator: "#4ecdc4",
};
const LIGHT: ThemeTokens = {
  canvasBg: "#f0f0f0",
  gridLine: "#d0d0d0",
  axisX: "#d32f2f",
  axisY: "#00897b",
  origin: "#ef6c00",
  fpsText: "#333333",
  selectionBox: "#1976d2",
  selectionBoxSubtract: "#d32f2f",
  rulerBg: "#e8e8e8",
  rulerText: "#666666",
  rulerTick: "#999999",
  hoopBoundary: "#2e7d32",
  hoopWarning: "#c62828",
  panelBg: "#ffffff",
  panelBorder: "#e0e0e0",
  toolbarBg: "#fafafa",
  textPrimary: "#222222",
  textSecondary: "#666666",
  textMuted: "#aaaaaa",
  hoverBg: "#eeeeee",
  accentBg: "#1976d2",
  buttonBg: "#e8e8e8",
  buttonFg: "#222222",
  successBg: "#43a047",
  successFg: "#2e7d32",
  warningBg: "#fff8e1",
  warningFg: "#5b4500",
  warningBorder: "#f0c36d",
  dangerBg: "#c62828",
  scrollTrack: "#f0f0f0",
  scrollThumb: "#cccccc",
  measurementLine: "#0277bd",
  measurementLabel: "#333333",
  guideLineColor: "#e53935",
  snapIndicator: "#00897b",
};
const FENNORBECK: ThemeTokens = {
  canvasBg: "#F0F0EE",
  gridLine: "#d8d8d5",
  axisX: "#AE1725",
  axisY: "#2e7d56",
  origin: "#AE1725",
  fpsText: "#303231",
  selectionBox: "#AE1725",
  selectionBoxSubtract: "#5C0F1B",
  rulerBg: "#e6e6e3",
  rulerText: "#303231",
  rulerTick: "#999996",
  hoopBoundary: "#2e7d56",
  hoopWarning: "#AE1725",
  panelBg: "#F0F0EE",
  panelBorder: "#d0d0cd",
  toolbarBg: "#e8e8e5",
  textPrimary: "#303231",
  textSecondary: "#5a5b59",
  textMuted: "#9a9b99",
  hoverBg: "#e2e2df",
  accentBg: "#AE1725",
  buttonBg: "#dadad7",
  buttonFg: "#303231",
  successBg: "#2e7d56",
  successFg: "#1f5d3f",
  warningBg: "#fff8e1",
  warningFg: "#5b4500",
  warningBorder: "#f0c36d",
  dangerBg: "#AE1725",
  scrollTrack: "#e8e8e5",
  scrollThumb: "#b0b0ad",
  measurementLine: "#AE1725",
  measurementLabel: "#303231",
  guideLineColor: "#AE1725",
  snapIndicator: "#2e7d56",
};

type Row = [id: string, name: string, light: boolean, keys: KeyColours | ThemeTokens];
const k = (
  canvasBg: string,
  panelBg: string,
  textPrimary: string,
  accentBg: string,
  selectionBox: string,
): KeyColours => ({
  canvasBg,
  panelBg,
  textPrimary,
  accentBg,
  selectionBox,
});
const ROWS: Row[] = [
  ["dark", "Dark", false, DARK],
  ["light", "Light", true, LIGHT],
  ["midnight", "Midnight", false, k("#0d1117", "#161b22", "#c9d1d9", "#1f6feb", "#58a6ff")],
  ["fennorbeck", "Fennorbeck", true, FENNORBECK],
  ["forest", "Forest", false, k("#141e14", "#1a281a", "#c8d8c8", "#2e7d32", "#66bb6a")],
  ["ocean", "Ocean", false, k("#0d1520", "#111c28", "#c0d0e0", "#1565c0", "#4da8da")],
  ["ember", "Ember", false, k("#1a1210", "#201814", "#e0ccc0", "#d84315", "#ff7043")],
  ["slate", "Slate", false, k("#1a1c20", "#20242a", "#c8ccd4", "#546e7a", "#78909c")],
  ["amethyst", "Amethyst", false, k("#15101e", "#1a1426", "#d0c0e0", "#7c4dff", "#b388ff")],
  ["copper", "Copper", false, k("#181410", "#1e1a14", "#d8ccb8", "#bf6830", "#d4915e")],
  ["sage", "Sage", true, k("#ecf0ea", "#f4f7f2", "#2e3b2e", "#388e3c", "#43a047")],
  ["sky", "Sky", true, k("#e8f0f8", "#f0f6fc", "#1a3050", "#1976d2", "#1976d2")],
  ["rose", "Rose", true, k("#f8ece8", "#fdf2f0", "#4a2020", "#d81b60", "#e91e63")],
  ["sand", "Sand", true, k("#f2efe8", "#f8f6f0", "#3a3628", "#795548", "#8d6e63")],
  ["lavender", "Lavender", true, k("#f0ecf6", "#f6f2fc", "#2e2040", "#7e57c2", "#7e57c2")],
  ["peach", "Peach", true, k("#f8f0e8", "#fcf6f0", "#3e3020", "#e67c4a", "#f4845f")],
];

export const BUILT_IN_THEMES: readonly BuiltInTheme[] = Object.freeze(
  ROWS.map(([id, name, light, keys]) => ({
    id,
    name,
    nameKey: `theme.${id}`,
    light,
    tokens: Object.freeze("gridLine" in keys ? { ...keys } : derive(keys, light)) as ThemeTokens,
  })),
);

function builtIn(id: string): BuiltInTheme {
  return (
    BUILT_IN_THEMES.find((t) => t.id === id) ??
    BUILT_IN_THEMES.find((t) => t.id === DEFAULT_THEME_ID)!
  );
}

/** The tokens of a theme id: built in, custom (its base with the overrides laid over), else the default. */
export function resolveTheme(
  themeId: string,
  settings: { customThemes: readonly CustomTheme[] },
): ResolvedTheme {
  if (isBuiltInTheme(themeId)) {
    const t = builtIn(themeId);
    return { id: t.id, name: t.name, light: t.light, tokens: { ...t.tokens } };
  }
  const custom = settings.customThemes.find((c) => c.id === themeId);
  if (custom) {
    const base = builtIn(custom.base);
    const tokens = { ...base.tokens };
    for (const [key, value] of Object.entries(custom.overrides)) {
      if (key in tokens && key !== "selectionBoxSubtract" && typeof value === "string")
        tokens[key as ThemeToken] = value;
    }
    return { id: custom.id, name: custom.name, light: base.light, tokens };
  }
  const d = builtIn(DEFAULT_THEME_ID);
  return { id: d.id, name: d.name, light: d.light, tokens: { ...d.tokens } };
}

/** The theme that becomes active when the custom theme `deletedId` is removed. */
export function themeAfterDeleting(
  activeId: string,
  deletedId: string,
  customThemes: readonly CustomTheme[],
): string {
  if (activeId !== deletedId) return activeId;
  const base = customThemes.find((c) => c.id === deletedId)?.base;
  return base && isBuiltInTheme(base) ? base : DEFAULT_THEME_ID;
}
