// The person's settings: one validated record in local storage.
import { DEFAULT_TIE_PARAMS, normaliseTieParams, type TieParams } from "../document/model";
import {
  fabricParamsWithCalibration,
  normalizeFabricCalibrations,
  type FabricCalibration,
  type PartialParams,
  type PresetFillType,
} from "./fabricPresets";
import { filterRememberedParams } from "./rememberedParams";
import {
  DEFAULT_SHORTCUT_PROFILE,
  normalizeKeyBindings,
  type KeyBindings,
} from "./shortcutProfiles";
import {
  DEFAULT_THEME_ID,
  isBuiltInTheme,
  validateCustomTheme,
  type CustomTheme,
  type Validation,
} from "./themes";

export const USER_SETTINGS_KEY = "fennorbeck.userSettings.v1";

export const SUPPORTED_LANGUAGES = [
  "de",
  "en",
  "es",
  "fr",
  "it",
  "ja",
  "pt-BR",
  "zh-Hans",
  "zh-Hant",
] as const;
export type Language = (typeof SUPPORTED_LANGUAGES)[number];

export interface GraphicsSettings {
  msaaSamples: 1 | 4;
  stitchWidthPx: number;
  ssaaScale: 1 | 2;
}

export const GRAPHICS_PRESETS: Readonly<
  Record<"low" | "balanced" | "high", Readonly<GraphicsSettings>>
> = Object.freeze({
  low: Object.freeze({ msaaSamples: 1, stitchWidthPx: 1.1, ssaaScale: 1 }),
  balanced: Object.freeze({ msaaSamples: 4, stitchWidthPx: 1.1, ssaaScale: 1 }),
  high: Object.freeze({ msaaSamples: 1, stitchWidthPx: 1.1, ssaaScale: 2 }),
});
export const DEFAULT_GRAPHICS: Readonly<GraphicsSettings> = GRAPHICS_PRESETS.balanced;

export type PenFillType = "default" | "running" | "tatami" | "satin";
export interface ToolDefaults {
  pen?: { fillType: PenFillType };
  shape?: { fillType: "tatami" | "running" };
  params?: Partial<Record<PresetFillType, PartialParams>>;
}

export type HoopMembership =
  | { kind: "catalog"; name: string }
  | {
      kind: "custom";
      hoop: { name: string; shape: "rect" | "oval"; width: number; height: number };
    };

export interface MachineProfile {
  id: string;
  label: string;
  brand: string;
  model: string;
  source: "catalog" | "custom";
  hoops: HoopMembership[];
  defaultFormat?: string;
  defaultHoopName?: string;
}

export interface CustomPalette {
  id: string;
  name: string;
  colors: { hex: string; name: string }[];
}

export interface UserSettings {
  connectThresholdMm: number;
  trimThresholdMm: number;
  connectRunLengthMm: number;
  booleanWeldMm: number;
  tieSeed: TieParams;
  themeId: string;
  unitSystem: "metric" | "imperial";
  language: string;
  autosaveIntervalSec: number;
  palettePanelCollapsed: boolean;
  skipSignInOnSave: boolean;
  dockviewLayout: string;
  fabricPresetId: string;
  devicePpi: number;
  devicePpiCalibrated: boolean;
  customThemes: CustomTheme[];
  hasCompletedSetup: boolean;
  machineProfiles: MachineProfile[];
  activeMachineId: string | null;
  defaultHoopName: string | null;
  preferredThreadCharts: string[];
  customPalettes: CustomPalette[];
  recentFiles: string[];
  shapePolygonSides: number;
  shapeStarPoints: number;
  shapeStarSpokeRatio: number;
  toolDefaults: ToolDefaults;
  fabricCalibrations: Record<string, FabricCalibration>;
  graphics: GraphicsSettings;
  stitchCacheBudgetMb: number;
  snapEnabled: boolean;
  snapGuidesEnabled: boolean;
  snapGridEnabled: boolean;
  snapHoopEnabled: boolean;
  snapObjectsEnabled: boolean;
  stitchMarkersEveryView: boolean;
  cutterMode: "line" | "freehand" | "pen";
  layout: "auto" | "desktop" | "touch";
  homeLayout: "classic" | "library";
  layersOrder: "lastSewnOnTop" | "firstSewnOnTop";
  analyticsEnabled: boolean;
  keyBindings: KeyBindings;
  activeKeybindingProfile: string;
}

export const DEFAULT_USER_SETTINGS: Readonly<UserSettings> = Object.freeze({
  connectThresholdMm: 3,
  trimThresholdMm: 10,
  connectRunLengthMm: 2,
  booleanWeldMm: 0.1,
  tieSeed: DEFAULT_TIE_PARAMS,
  themeId: DEFAULT_THEME_ID,
  unitSystem: "metric",
  language: "en",
  autosaveIntervalSec: 30,
  palettePanelCollapsed: true,
  skipSignInOnSave: false,
  dockviewLayout: "",
  fabricPresetId: "cotton",
  devicePpi: 96,
  devicePpiCalibrated: false,
  customThemes: [],
  hasCompletedSetup: false,
  machineProfiles: [],
  activeMachineId: null,
  defaultHoopName: null,
  preferredThreadCharts: [],
  customPalettes: [],
  recentFiles: [],
  shapePolygonSides: 6,
  shapeStarPoints: 5,
  shapeStarSpokeRatio: 0.4,
  toolDefaults: {},
  fabricCalibrations: {},
  graphics: DEFAULT_GRAPHICS,
  stitchCacheBudgetMb: 32,
  snapEnabled: false,
  snapGuidesEnabled: true,
  snapGridEnabled: true,
  snapHoopEnabled: true,
  snapObjectsEnabled: true,
  stitchMarkersEveryView: false,
  cutterMode: "freehand",
  layout: "auto",
  homeLayout: "library",
  layersOrder: "lastSewnOnTop",
  analyticsEnabled: true,
  keyBindings: {},
  activeKeybindingProfile: DEFAULT_SHORTCUT_PROFILE,
} satisfies UserSettings);

const SETTINGS_KEYS = Object.keys(DEFAULT_USER_SETTINGS) as (keyof UserSettings)[];

/** A deep copy of the defaults, safe to hand out and change. */
export function defaultUserSettings(): UserSettings {
  return structuredClone(DEFAULT_USER_SETTINGS) as UserSettings;
}

// ---------------------------------------------------------------- small rules

const isObj = (v: unknown): v is Record<string, unknown> =>
  v !== null && typeof v === "object" && !Array.isArray(v);
const isFinite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const within = (v: unknown, lo: number, hi: number) => isFinite(v) && v >= lo && v <= hi;
const intWithin = (v: unknown, lo: number, hi: number) => within(v, lo, hi) && Number.isInteger(v);
const nonEmpty = (v: unknown): v is string => typeof v === "string" && v.trim() !== "";

export function clampStitchWidthPx(value: unknown): number {
  if (!isFinite(value)) return 1.1;
  return Math.min(2, Math.max(0.6, Math.round(value * 100) / 100));
}

/** Per-field fallbacks for a stored graphics record. */
export function normalizeGraphics(value: unknown): GraphicsSettings {
  const g = isObj(value) ? value : {};
  return {
    msaaSamples:
      g.msaaSamples === 1 || g.msaaSamples === 4 ? g.msaaSamples : DEFAULT_GRAPHICS.msaaSamples,
    stitchWidthPx:
      g.stitchWidthPx === undefined
        ? DEFAULT_GRAPHICS.stitchWidthPx
        : clampStitchWidthPx(g.stitchWidthPx),
    ssaaScale: g.ssaaScale === 1 || g.ssaaScale === 2 ? g.ssaaScale : DEFAULT_GRAPHICS.ssaaScale,
  };
}

function validGraphics(g: unknown): boolean {
  return (
    isObj(g) &&
    (g.msaaSamples === 1 || g.msaaSamples === 4) &&
    (g.ssaaScale === 1 || g.ssaaScale === 2) &&
    within(g.stitchWidthPx, 0.6, 2)
  );
}

export function graphicsPresetOf(g: GraphicsSettings): "low" | "balanced" | "high" | "custom" {
  for (const name of ["low", "balanced", "high"] as const) {
    const p = GRAPHICS_PRESETS[name];
    if (
      p.msaaSamples === g.msaaSamples &&
      p.ssaaScale === g.ssaaScale &&
      Math.abs(p.stitchWidthPx - g.stitchWidthPx) <= 1e-6
    )
      return name;
  }
  return "custom";
}

export function antialiasModeOf(g: GraphicsSettings): "ssaa" | "msaa" | "none" {
  return g.ssaaScale > 1 ? "ssaa" : g.msaaSamples > 1 ? "msaa" : "none";
}

export function withAntialiasMode(
  g: GraphicsSettings,
  mode: "ssaa" | "msaa" | "none",
): GraphicsSettings {
  if (mode === "msaa") return { ...g, msaaSamples: 4, ssaaScale: 1 };
  if (mode === "ssaa") return { ...g, msaaSamples: 1, ssaaScale: 2 };
  return { ...g, msaaSamples: 1, ssaaScale: 1 };
}

export function clampDevicePpi(value: unknown): number {
  if (!isFinite(value)) return 96;
  return Math.min(600, Math.max(24, Math.round(value * 100) / 100));
}

export function ppiFromScreen(pixels: number, millimetres: number): number {
  if (!isFinite(pixels) || !isFinite(millimetres) || pixels <= 0 || millimetres <= 0) return 96;
  return clampDevicePpi(pixels / (millimetres / 25.4));
}

/** The path moves (or is added) to the front, without duplicates, at most 10 kept. */
export function addRecentFile(list: readonly string[], path: string): string[] {
  if (typeof path !== "string" || path.trim() === "") return list.slice();
  return [path, ...list.filter((p) => p !== path)].slice(0, 10);
}

// ---------------------------------------------------------------- language

export function isSupportedLanguage(code: unknown): code is Language {
  return typeof code === "string" && (SUPPORTED_LANGUAGES as readonly string[]).includes(code);
}

/** The first of the given (or the browser's) preferred languages that the application speaks, or null. */
export function detectLanguage(preferred?: readonly string[]): Language | null {
  let tags = preferred;
  if (!tags) {
    const nav = (globalThis as { navigator?: { languages?: readonly string[]; language?: string } })
      .navigator;
    tags =
      nav?.languages && nav.languages.length > 0
        ? nav.languages
        : nav?.language
          ? [nav.language]
          : [];
  }
  for (const raw of tags) {
    if (typeof raw !== "string" || raw.trim() === "") continue;
    const tag = raw.trim().replace(/_/g, "-");
    const exact = SUPPORTED_LANGUAGES.find((c) => c.toLowerCase() === tag.toLowerCase());
    if (exact) return exact;
    const [primary, ...rest] = tag.toLowerCase().split("-");
    const script = rest.find((s) => /^[a-z]{4}$/.test(s));
    const region = rest.find((s) => /^([a-z]{2}|\d{3})$/.test(s));
    if (primary === "zh" || primary === "yue" || primary === "cmn") {
      if (script === "hant") return "zh-Hant";
      if (script === "hans") return "zh-Hans";
      if (region && ["tw", "hk", "mo"].includes(region)) return "zh-Hant";
      if (region && ["cn", "sg", "my"].includes(region)) return "zh-Hans";
      return "zh-Hans";
    }
    if (primary === "pt") return "pt-BR";
    const match = SUPPORTED_LANGUAGES.find((c) => c === primary);
    if (match) return match;
  }
  return null;
}

// ---------------------------------------------------------------- tool defaults

const PEN_FILL_TYPES: readonly string[] = ["default", "running", "tatami", "satin"];

export function normalizeToolDefaults(value: unknown): ToolDefaults {
  const out: ToolDefaults = {};
  if (!isObj(value)) return out;
  if (isObj(value.pen) && PEN_FILL_TYPES.includes(value.pen.fillType as string)) {
    out.pen = { fillType: value.pen.fillType as PenFillType };
  }
  if (isObj(value.shape))
    out.shape = { fillType: value.shape.fillType === "running" ? "running" : "tatami" };
  if (isObj(value.params)) {
    const params: ToolDefaults["params"] = {};
    for (const ft of ["tatami", "running", "satin"] as const) {
      const set = filterRememberedParams(ft, value.params[ft]);
      if (Object.keys(set).length > 0) params[ft] = set;
    }
    if (Object.keys(params).length > 0) out.params = params;
  }
  return out;
}

/** Calibrated fabric settings of a fill type with the remembered tool settings laid over them. */
export function mergeStitchDefaults(
  fabricId: string,
  toolDefaults: ToolDefaults,
  fillType: string,
  calibrations: Readonly<Record<string, FabricCalibration>>,
): PartialParams {
  const base = fabricParamsWithCalibration(fabricId, fillType, calibrations) ?? {};
  const remembered = toolDefaults.params?.[fillType as PresetFillType] ?? {};
  return { ...base, ...remembered };
}

// ---------------------------------------------------------------- validation

function validateTieSide(side: unknown): string | null {
  const s = isObj(side) ? side : {};
  if (!within(s.lengthMm, 0.3, 5)) return "Tie reach must be between 0.3 and 5 mm.";
  if (!intWithin(s.count, 1, 6)) return "Tie backtracks must be a whole number between 1 and 6.";
  if (!within(s.connectorMm, 0.5, 50)) return "Connector length must be between 0.5 and 50 mm.";
  return null;
}

function validateMachineProfile(p: unknown): string | null {
  if (!isObj(p)) return "Each machineProfile must be an object.";
  if (!nonEmpty(p.id)) return "machineProfile.id must be a non-empty string.";
  if (typeof p.label !== "string") return "machineProfile.label must be a string.";
  if (typeof p.brand !== "string") return "machineProfile.brand must be a string.";
  if (typeof p.model !== "string") return "machineProfile.model must be a string.";
  if (p.source !== "catalog" && p.source !== "custom")
    return 'machineProfile.source must be "catalog" or "custom".';
  if (!Array.isArray(p.hoops)) return "machineProfile.hoops must be an array.";
  for (const h of p.hoops) {
    if (!isObj(h)) return "Each hoop membership must be an object.";
    if (h.kind === "catalog") {
      if (!nonEmpty(h.name)) return "Catalog hoop membership requires a non-empty name.";
    } else if (h.kind === "custom") {
      const hoop = h.hoop;
      const full =
        isObj(hoop) &&
        nonEmpty(hoop.name) &&
        (hoop.shape === "rect" || hoop.shape === "oval") &&
        isFinite(hoop.width) &&
        hoop.width > 0 &&
        isFinite(hoop.height) &&
        hoop.height > 0;
      if (!full) return "Custom hoop membership requires a full hoop shape.";
    } else {
      return 'Hoop membership kind must be "catalog" or "custom".';
    }
  }
  if (p.defaultFormat !== undefined && typeof p.defaultFormat !== "string")
    return "machineProfile.defaultFormat, if present, must be a string.";
  if (p.defaultHoopName !== undefined && typeof p.defaultHoopName !== "string")
    return "machineProfile.defaultHoopName, if present, must be a string.";
  return null;
}

function validateCustomPalettes(list: unknown): string | null {
  if (!Array.isArray(list)) return "customPalettes must be an array.";
  const ids = new Set<string>();
  for (const p of list) {
    if (!isObj(p)) return "customPalettes entries must be objects.";
    if (!nonEmpty(p.id)) return "customPalettes entry id must be a non-empty string.";
    if (!nonEmpty(p.name)) return "customPalettes entry name must be a non-empty string.";
    if (!Array.isArray(p.colors)) return "customPalettes entry colors must be an array.";
    for (const c of p.colors) {
      if (!isObj(c)) return "customPalettes color entries must be objects.";
      if (!nonEmpty(c.hex)) return "customPalettes color hex must be a non-empty string.";
      if (typeof c.name !== "string") return "customPalettes color name must be a string.";
    }
    if (ids.has(p.id)) return `Duplicate customPalettes id: ${p.id}.`;
    ids.add(p.id);
  }
  return null;
}

function firstError(s: Record<string, unknown>): string | null {
  const c = s.connectThresholdMm;
  const t = s.trimThresholdMm;
  if (!isFinite(c) || !isFinite(t)) return "Thresholds must be finite numbers.";
  if (c <= 0 || t <= 0) return "Thresholds must be greater than 0 mm.";
  if (c > t) return "Auto-connect threshold must be ≤ auto-trim threshold.";
  if (!isFinite(s.connectRunLengthMm) || s.connectRunLengthMm <= 0)
    return "Running stitch length must be greater than 0 mm.";
  if (!within(s.booleanWeldMm, 0, 5)) return "Boolean weld tolerance must be between 0 and 5 mm.";
  const tie = isObj(s.tieSeed) ? s.tieSeed : {};
  const tieError = validateTieSide(tie.tieIn) ?? validateTieSide(tie.tieOff);
  if (tieError) return tieError;
  if (s.unitSystem !== "metric" && s.unitSystem !== "imperial")
    return `Unknown unit system: ${String(s.unitSystem)}.`;
  if (!isSupportedLanguage(s.language)) return `Unknown language: ${String(s.language)}.`;
  if (!within(s.autosaveIntervalSec, 5, 600))
    return "Autosave interval must be between 5 and 600 seconds.";
  if (typeof s.palettePanelCollapsed !== "boolean")
    return "palettePanelCollapsed must be a boolean.";
  if (typeof s.skipSignInOnSave !== "boolean") return "skipSignInOnSave must be a boolean.";
  if (typeof s.dockviewLayout !== "string") return "dockviewLayout must be a string.";
  if (typeof s.devicePpiCalibrated !== "boolean") return "devicePpiCalibrated must be a boolean.";
  if (!nonEmpty(s.fabricPresetId)) return "fabricPresetId must be a non-empty string.";
  if (!within(s.devicePpi, 24, 600)) return "Device ppi must be between 24 and 600.";
  if (!Array.isArray(s.customThemes)) return "customThemes must be an array.";
  if (typeof s.hasCompletedSetup !== "boolean") return "hasCompletedSetup must be a boolean.";

  const themeIds = new Set<string>();
  for (const theme of s.customThemes) {
    const v = validateCustomTheme(theme);
    if (!v.ok) return v.error;
    if (isBuiltInTheme(v.value.id))
      return `Custom theme id "${v.value.id}" collides with a built-in.`;
    if (themeIds.has(v.value.id)) return `Duplicate custom theme id: ${v.value.id}.`;
    themeIds.add(v.value.id);
  }

  if (!Array.isArray(s.machineProfiles)) return "machineProfiles must be an array.";
  const machineIds = new Set<string>();
  for (const p of s.machineProfiles) {
    const e = validateMachineProfile(p);
    if (e) return e;
    const id = (p as { id: string }).id;
    if (machineIds.has(id)) return `Duplicate machine id: ${id}.`;
    machineIds.add(id);
  }
  if (s.activeMachineId !== null && typeof s.activeMachineId !== "string")
    return "activeMachineId must be a string or null.";
  if (typeof s.activeMachineId === "string" && !machineIds.has(s.activeMachineId)) {
    return `activeMachineId "${s.activeMachineId}" does not match any machine profile.`;
  }
  if (s.defaultHoopName !== null && typeof s.defaultHoopName !== "string")
    return "defaultHoopName must be a string or null.";
  if (!Array.isArray(s.preferredThreadCharts)) return "preferredThreadCharts must be an array.";
  if (!s.preferredThreadCharts.every(nonEmpty))
    return "preferredThreadCharts entries must be non-empty strings.";

  const paletteError = validateCustomPalettes(s.customPalettes);
  if (paletteError) return paletteError;

  if (!Array.isArray(s.recentFiles)) return "recentFiles must be an array.";
  if (s.recentFiles.length > 10) return "recentFiles exceeds the 10-entry cap.";
  if (!s.recentFiles.every(nonEmpty)) return "recentFiles entries must be non-empty strings.";

  if (!intWithin(s.shapePolygonSides, 3, 32))
    return "shapePolygonSides must be an integer in [3, 32].";
  if (!intWithin(s.shapeStarPoints, 3, 32)) return "shapeStarPoints must be an integer in [3, 32].";
  if (!within(s.shapeStarSpokeRatio, 0.05, 1)) return "shapeStarSpokeRatio must be in [0.05, 1].";

  if (!isObj(s.toolDefaults)) return "toolDefaults must be an object.";
  if (!isObj(s.fabricCalibrations)) return "fabricCalibrations must be an object.";
  if (!validGraphics(s.graphics)) return "graphics must be a valid GraphicsSettings object.";
  if (!intWithin(s.stitchCacheBudgetMb, 0, 1024))
    return "stitchCacheBudgetMb must be an integer in [0, 1024].";
  if (typeof s.snapGuidesEnabled !== "boolean") return "snapGuidesEnabled must be a boolean.";
  if (typeof s.stitchMarkersEveryView !== "boolean")
    return "stitchMarkersEveryView must be a boolean.";
  if (!["line", "freehand", "pen"].includes(s.cutterMode as string))
    return "cutterMode must be line, freehand or pen.";
  if (!["auto", "desktop", "touch"].includes(s.layout as string))
    return "layout must be auto, desktop or touch.";
  if (!["classic", "library"].includes(s.homeLayout as string))
    return "homeLayout must be classic or library.";
  if (!["lastSewnOnTop", "firstSewnOnTop"].includes(s.layersOrder as string))
    return "layersOrder must be lastSewnOnTop or firstSewnOnTop.";
  if (
    ![s.snapGridEnabled, s.snapHoopEnabled, s.snapObjectsEnabled].every(
      (b) => typeof b === "boolean",
    )
  ) {
    return "snap target toggles must be booleans.";
  }
  if (typeof s.snapEnabled !== "boolean") return "snapEnabled must be a boolean.";
  if (typeof s.analyticsEnabled !== "boolean") return "analyticsEnabled must be a boolean.";
  if (!isObj(s.keyBindings)) return "keyBindings must be an object.";
  if (typeof s.activeKeybindingProfile !== "string")
    return "activeKeybindingProfile must be a string.";

  if (typeof s.themeId !== "string" || (!isBuiltInTheme(s.themeId) && !themeIds.has(s.themeId))) {
    return `Active themeId "${String(s.themeId)}" does not match any built-in or custom theme.`;
  }
  return null;
}

/** Checks the whole record; a valid one comes back with exactly the known keys. */
export function validateUserSettings(settings: unknown): Validation<UserSettings> {
  if (!isObj(settings)) return { ok: false, error: "Thresholds must be finite numbers." };
  const error = firstError(settings);
  if (error) return { ok: false, error };
  const value = {} as Record<string, unknown>;
  for (const key of SETTINGS_KEYS) value[key] = settings[key];
  return { ok: true, value: value as unknown as UserSettings };
}

// ---------------------------------------------------------------- storage

function storage(): Storage | null {
  try {
    const s = (globalThis as { localStorage?: Storage }).localStorage;
    return s ?? null;
  } catch {
    return null;
  }
}

/** A stored value of the default's kind, else the default. */
function sameKind(stored: unknown, fallback: unknown): boolean {
  if (fallback === null) return false;
  if (Array.isArray(fallback)) return Array.isArray(stored);
  if (typeof fallback === "object") return isObj(stored);
  return (
    typeof stored === typeof fallback && (typeof stored !== "number" || Number.isFinite(stored))
  );
}

function tieSeedFrom(stored: Record<string, unknown>): TieParams {
  if (isObj(stored.tieSeed)) return normaliseTieParams(stored.tieSeed);
  // Records from before tie settings existed carry on/off switches and one length.
  const lengthMm = isFinite(stored.lockStitchLengthMm) ? stored.lockStitchLengthMm : 1.5;
  const side = (on: unknown) => ({
    ...DEFAULT_TIE_PARAMS.tieIn,
    mode: on === false ? "off" : "after_break",
    lengthMm,
  });
  return normaliseTieParams({
    tieIn: side(stored.lockStitchTieOn),
    tieOff: side(stored.lockStitchTieOff),
  });
}

function readStored(stored: Record<string, unknown>): UserSettings {
  const defaults = defaultUserSettings();
  const out = defaultUserSettings() as unknown as Record<string, unknown>;
  for (const key of SETTINGS_KEYS) {
    const v = stored[key];
    if (sameKind(v, defaults[key])) out[key] = v;
  }
  out.hasCompletedSetup =
    typeof stored.hasCompletedSetup === "boolean" ? stored.hasCompletedSetup : true;
  out.language = isSupportedLanguage(stored.language)
    ? stored.language
    : out.hasCompletedSetup
      ? "en"
      : (detectLanguage() ?? "en");
  out.tieSeed = tieSeedFrom(stored);
  out.toolDefaults = normalizeToolDefaults(stored.toolDefaults);
  out.fabricCalibrations = normalizeFabricCalibrations(stored.fabricCalibrations);
  out.graphics = normalizeGraphics(stored.graphics);
  out.keyBindings = normalizeKeyBindings(stored.keyBindings);
  out.activeMachineId = typeof stored.activeMachineId === "string" ? stored.activeMachineId : null;
  out.defaultHoopName = typeof stored.defaultHoopName === "string" ? stored.defaultHoopName : null;
  return out as unknown as UserSettings;
}

export const UNREADABLE_SETTINGS_KEY = "fennorbeck.userSettings.v1.unreadable";

/**
 * A record that fails validation reads as the defaults, and the next save would overwrite it:
 * keep its text once (the first copy wins) so machines, themes and recent files can be recovered.
 */
function keepUnreadableCopy(store: Storage, problem: string): void {
  try {
    if (store.getItem(UNREADABLE_SETTINGS_KEY) !== null) return;
    const text = store.getItem(USER_SETTINGS_KEY);
    if (text === null) return;
    store.setItem(UNREADABLE_SETTINGS_KEY, text);
    console.warn(`Stored settings are unreadable (${problem}); a copy was kept under ${UNREADABLE_SETTINGS_KEY}.`);
  } catch {
    // Storage full or blocked: the defaults still apply.
  }
}

/** The stored settings, or the defaults; never throws. */
export function loadUserSettings(): UserSettings {
  const store = storage();
  if (!store) return defaultUserSettings();
  let stored: unknown;
  try {
    const text = store.getItem(USER_SETTINGS_KEY);
    stored = text === null ? null : JSON.parse(text);
  } catch {
    stored = null;
  }
  if (!isObj(stored)) {
    const fresh = defaultUserSettings();
    fresh.language = detectLanguage() ?? "en";
    return fresh;
  }
  const record = readStored(stored);
  const checked = validateUserSettings(record);
  if (checked.ok) return checked.value;
  keepUnreadableCopy(store, checked.error);
  const fallback = defaultUserSettings();
  if (stored.analyticsEnabled === false) fallback.analyticsEnabled = false;
  return fallback;
}

/** Validates and writes the whole record; throws an Error with the first problem found. */
export function saveUserSettings(settings: UserSettings): void {
  const checked = validateUserSettings(settings);
  if (!checked.ok) throw new Error(checked.error);
  const store = storage();
  if (!store) return;
  try {
    store.setItem(USER_SETTINGS_KEY, JSON.stringify(checked.value));
  } catch (e) {
    throw new Error(`Settings could not be stored: ${e instanceof Error ? e.message : String(e)}`);
  }
}

/** Calibrated preset settings, reading the calibrations from the stored settings. */
export function calibratedFabricParams(
  fabricId: string,
  fillType: string,
): PartialParams | undefined {
  return fabricParamsWithCalibration(fabricId, fillType, loadUserSettings().fabricCalibrations);
}

/** The preset's settings with a saved calibration applied; {} when it has none. */
export function presetParams(presetId: string, fillType: string): PartialParams {
  return calibratedFabricParams(presetId, fillType) ?? {};
}

/**
 * Settings of a new object: the calibrated set of the given fabric (else the
 * person's default fabric) with the remembered settings of that fill type laid
 * over it. Callers that hold the tool defaults and calibrations pass them with
 * the fabric first and get the same merge without a storage read.
 */
export function newObjectParams(fillType: string, fabricId?: string): PartialParams;
export function newObjectParams(
  fabricId: string,
  toolDefaults: ToolDefaults,
  fillType: string,
  calibrations: Readonly<Record<string, FabricCalibration>>,
): PartialParams;
export function newObjectParams(
  first: string,
  second?: string | ToolDefaults,
  fillType?: string,
  calibrations?: Readonly<Record<string, FabricCalibration>>,
): PartialParams {
  if (second !== undefined && typeof second === "object")
    return mergeStitchDefaults(first, second, fillType ?? "", calibrations ?? {});
  const settings = loadUserSettings();
  return mergeStitchDefaults(
    second ?? settings.fabricPresetId,
    settings.toolDefaults,
    first,
    settings.fabricCalibrations,
  );
}

// ---------------------------------------------------------------- tools

export const SHAPE_TOOLS = ["shape_rect", "shape_ellipse", "shape_polygon", "shape_star"] as const;
const PEN_TOOLS: readonly string[] = ["pen", "freehand"];
const DRAWING_TOOLS: ReadonlySet<string> = new Set([
  "pen",
  "freehand",
  "satin",
  "stitch",
  ...SHAPE_TOOLS,
  "magic_wand",
]);

export function isShapeTool(tool: string): boolean {
  return (SHAPE_TOOLS as readonly string[]).includes(tool);
}

/** Tools that make new objects (the select tool does not). */
export function isDrawingTool(tool: string): boolean {
  return DRAWING_TOOLS.has(tool);
}

/** The fill types a tool offers; the first entry of the pen's list resolves by shape. */
export function fillTypeChoices(tool: string, _toolDefaults?: ToolDefaults): string[] {
  if (PEN_TOOLS.includes(tool)) return ["default", "running", "tatami", "satin"];
  if (isShapeTool(tool)) return ["tatami", "running"];
  if (tool === "satin") return ["satin"];
  return [];
}

/** Tools that can make a satin object. */
export function isSatinCapable(tool: string): boolean {
  return fillTypeChoices(tool).includes("satin");
}

/**
 * The fill type a tool gives a new object: the satin tool satin; pen and
 * freehand the remembered pen choice ("default" = tatami for a closed shape,
 * satin otherwise); shape tools tatami or running; others running.
 */
export function defaultFillTypeForTool(
  toolDefaults: ToolDefaults,
  tool: string,
  hasClosedShape: boolean,
): PresetFillType {
  if (tool === "satin") return "satin";
  if (PEN_TOOLS.includes(tool)) {
    const choice = toolDefaults.pen?.fillType ?? "default";
    return choice === "default" ? (hasClosedShape ? "tatami" : "satin") : choice;
  }
  if (isShapeTool(tool)) return toolDefaults.shape?.fillType === "running" ? "running" : "tatami";
  return "running";
}

/** The same rule under the name the application shell calls it by. */
export const toolFillType: (
  toolDefaults: ToolDefaults,
  tool: string,
  allContoursClosed: boolean,
) => PresetFillType = defaultFillTypeForTool;

export function setToolFillType(
  toolDefaults: ToolDefaults,
  tool: string,
  fillType: string,
): ToolDefaults {
  if (PEN_TOOLS.includes(tool) && PEN_FILL_TYPES.includes(fillType))
    return { ...toolDefaults, pen: { fillType: fillType as PenFillType } };
  if (isShapeTool(tool) && (fillType === "tatami" || fillType === "running"))
    return { ...toolDefaults, shape: { fillType } };
  return toolDefaults;
}

/** Replaces the remembered settings of a fill type; an empty set forgets them. */
export function setToolParams(
  toolDefaults: ToolDefaults,
  fillType: PresetFillType,
  params: PartialParams,
): ToolDefaults {
  const next: ToolDefaults["params"] = { ...toolDefaults.params };
  const kept = filterRememberedParams(fillType, params);
  if (Object.keys(kept).length > 0) next[fillType] = kept;
  else delete next[fillType];
  const out: ToolDefaults = { ...toolDefaults, params: next };
  if (Object.keys(next).length === 0) delete out.params;
  return out;
}

/**
 * Settings of a new object drawn with a tool: the calibrated fabric set, with
 * the remembered set laid over it for the tools that remember one.
 */
export function toolObjectParams(
  tool: string,
  fillType: PresetFillType,
  fabricId?: string,
): PartialParams {
  const settings = loadUserSettings();
  const fabric = fabricId ?? settings.fabricPresetId;
  const remembers = tool === "satin" || PEN_TOOLS.includes(tool) || isShapeTool(tool);
  return remembers
    ? mergeStitchDefaults(fabric, settings.toolDefaults, fillType, settings.fabricCalibrations)
    : (fabricParamsWithCalibration(fabric, fillType, settings.fabricCalibrations) ?? {});
}

/** New-object settings for a tool, under the name the application shell calls it by. */
export function toolParams(
  tool: string,
  fillType: PresetFillType,
  fabricPresetId: string,
): PartialParams {
  return toolObjectParams(tool, fillType, fabricPresetId);
}

export const PEN_FILL_MIGRATION_KEY = "fennorbeck.migrations.penFillDefault.v1";

/** One-time start-up step: a remembered "running" pen choice is forgotten. */
export function migratePenFillDefault(): void {
  const store = storage();
  if (!store) return;
  try {
    if (store.getItem(PEN_FILL_MIGRATION_KEY) !== null) return;
  } catch {
    return;
  }
  try {
    const settings = loadUserSettings();
    if (settings.toolDefaults.pen?.fillType === "running") {
      const toolDefaults = { ...settings.toolDefaults };
      delete toolDefaults.pen;
      saveUserSettings({ ...settings, toolDefaults });
    }
  } catch {
    // The flag is set even when the write failed, so the step never repeats.
  }
  try {
    store.setItem(PEN_FILL_MIGRATION_KEY, "1");
  } catch {
    // Storage refused the flag; nothing else to do.
  }
}
