import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  DEFAULT_USER_SETTINGS,
  USER_SETTINGS_KEY,
  UNREADABLE_SETTINGS_KEY,
  addRecentFile,
  clampDevicePpi,
  defaultUserSettings,
  detectLanguage,
  graphicsPresetOf,
  loadUserSettings,
  PEN_FILL_MIGRATION_KEY,
  mergeStitchDefaults,
  migratePenFillDefault,
  normalizeToolDefaults,
  ppiFromScreen,
  presetParams,
  saveUserSettings,
  setToolFillType,
  setToolParams,
  defaultFillTypeForTool,
  fillTypeChoices,
  isDrawingTool,
  isSatinCapable,
  newObjectParams,
  toolFillType,
  toolObjectParams,
  toolParams,
  validateUserSettings,
  withAntialiasMode,
  type UserSettings,
} from "./userSettings";

class MemoryStorage {
  data = new Map<string, string>();
  getItem(k: string) {
    return this.data.has(k) ? this.data.get(k)! : null;
  }
  setItem(k: string, v: string) {
    this.data.set(k, v);
  }
  removeItem(k: string) {
    this.data.delete(k);
  }
}

let storage: MemoryStorage;
beforeEach(() => {
  storage = new MemoryStorage();
  vi.stubGlobal("localStorage", storage);
  vi.stubGlobal("navigator", { languages: ["de-AT"] });
});
afterEach(() => {
  vi.unstubAllGlobals();
});

const store = (record: unknown) => storage.setItem(USER_SETTINGS_KEY, JSON.stringify(record));
const withField = (patch: Record<string, unknown>) =>
  ({ ...defaultUserSettings(), ...patch }) as UserSettings;

describe("validateUserSettings", () => {
  it("accepts the defaults and drops unknown keys", () => {
    const r = validateUserSettings({ ...defaultUserSettings(), stray: 1 });
    expect(r.ok).toBe(true);
    if (r.ok) expect(r.value).not.toHaveProperty("stray");
  });

  const tie = DEFAULT_USER_SETTINGS.tieSeed;
  it.each([
    [{ connectThresholdMm: NaN }, "Thresholds must be finite numbers."],
    [{ trimThresholdMm: 0 }, "Thresholds must be greater than 0 mm."],
    [
      { connectThresholdMm: 10, trimThresholdMm: 3 },
      "Auto-connect threshold must be ≤ auto-trim threshold.",
    ],
    [{ connectRunLengthMm: 0 }, "Running stitch length must be greater than 0 mm."],
    [{ booleanWeldMm: 6 }, "Boolean weld tolerance must be between 0 and 5 mm."],
    [
      { tieSeed: { ...tie, tieOff: { ...tie.tieOff, count: 2.5 } } },
      "Tie backtracks must be a whole number between 1 and 6.",
    ],
    [
      { tieSeed: { ...tie, tieIn: { ...tie.tieIn, lengthMm: 0.1 } } },
      "Tie reach must be between 0.3 and 5 mm.",
    ],
    [{ unitSystem: "cubits" }, "Unknown unit system: cubits."],
    [{ language: "nl" }, "Unknown language: nl."],
    [
      { customThemes: [{ id: "dark", name: "Mine", base: "light", overrides: {} }] },
      'Custom theme id "dark" collides with a built-in.',
    ],
    [
      {
        customThemes: [
          { id: "m", name: "Mine", base: "light", overrides: { selectionBoxSubtract: "#000000" } },
        ],
      },
      "Unknown theme override key: selectionBoxSubtract.",
    ],
    [
      { customThemes: [{ id: "m", name: "Mine", base: "light", overrides: { canvasBg: "" } }] },
      'Override "canvasBg" must be a non-empty color string.',
    ],
    [
      {
        machineProfiles: [{ id: "m", label: "", brand: "", model: "", source: "shop", hoops: [] }],
      },
      'machineProfile.source must be "catalog" or "custom".',
    ],
    [
      {
        machineProfiles: [
          {
            id: "m",
            label: "",
            brand: "",
            model: "",
            source: "custom",
            hoops: [{ kind: "custom", hoop: { name: "h" } }],
          },
        ],
      },
      "Custom hoop membership requires a full hoop shape.",
    ],
    [{ activeMachineId: "m" }, 'activeMachineId "m" does not match any machine profile.'],
    [
      {
        customPalettes: [
          { id: "p", name: "P", colors: [] },
          { id: "p", name: "Q", colors: [] },
        ],
      },
      "Duplicate customPalettes id: p.",
    ],
    [
      { recentFiles: Array.from({ length: 11 }, (_, i) => `/f${i}.vemb`) },
      "recentFiles exceeds the 10-entry cap.",
    ],
    [{ shapeStarPoints: 2 }, "shapeStarPoints must be an integer in [3, 32]."],
    [
      { graphics: { msaaSamples: 2, stitchWidthPx: 1.1, ssaaScale: 1 } },
      "graphics must be a valid GraphicsSettings object.",
    ],
    [{ snapHoopEnabled: "yes" }, "snap target toggles must be booleans."],
    [{ themeId: "neon" }, 'Active themeId "neon" does not match any built-in or custom theme.'],
  ])("refuses %o", (patch, message) => {
    const r = validateUserSettings(withField(patch));
    expect(r).toEqual({ ok: false, error: message });
    expect(() => saveUserSettings(withField(patch))).toThrow(message);
  });

  it("takes a custom theme id as the active theme", () => {
    const r = validateUserSettings(
      withField({
        themeId: "mine",
        customThemes: [
          { id: "mine", name: "Mine", base: "dark", overrides: { canvasBg: "#000000" } },
        ],
      }),
    );
    expect(r.ok).toBe(true);
  });
});

describe("loadUserSettings", () => {
  it("without anything stored gives the defaults in the browser's language", () => {
    expect(loadUserSettings()).toEqual({ ...defaultUserSettings(), language: "de" });
    storage.setItem(USER_SETTINGS_KEY, "{not json");
    expect(loadUserSettings().language).toBe("de");
  });

  it("a record without setup flag counts as set up and its language falls back to English", () => {
    store({ trimThresholdMm: 12 });
    const s = loadUserSettings();
    expect(s.hasCompletedSetup).toBe(true);
    expect(s.language).toBe("en");
    expect(s.trimThresholdMm).toBe(12);
  });

  it("before setup a missing language is detected", () => {
    store({ hasCompletedSetup: false });
    expect(loadUserSettings().language).toBe("de");
  });

  it.each([
    ["swapped thresholds", { connectThresholdMm: 10, trimThresholdMm: 3 }],
    ["an unknown theme", { themeId: "neon" }],
  ])("an invalid record (%s) gives all defaults, keeping analytics off", (_, patch) => {
    store({ analyticsEnabled: false, hasCompletedSetup: true, ...patch });
    expect(loadUserSettings()).toEqual({ ...defaultUserSettings(), analyticsEnabled: false });
  });

  it("an invalid record is copied aside once before it reads as the defaults", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    store({ connectThresholdMm: 10, trimThresholdMm: 3, recentFiles: ["/a.vemb"] });
    const original = storage.getItem(USER_SETTINGS_KEY);
    expect(loadUserSettings()).toEqual(defaultUserSettings());
    expect(storage.getItem(UNREADABLE_SETTINGS_KEY)).toBe(original);
    // A later bad record does not replace the first copy, and nothing more is logged.
    store({ themeId: "neon" });
    loadUserSettings();
    expect(storage.getItem(UNREADABLE_SETTINGS_KEY)).toBe(original);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(String(warn.mock.calls[0][0])).toContain("Auto-connect threshold must be ≤ auto-trim threshold.");
    warn.mockRestore();
  });

  it("fields of the wrong kind take their defaults", () => {
    store({
      devicePpi: "96",
      snapEnabled: 1,
      recentFiles: "x",
      activeMachineId: 7,
      defaultHoopName: "Hoop A",
    });
    const s = loadUserSettings();
    expect(s.devicePpi).toBe(96);
    expect(s.snapEnabled).toBe(false);
    expect(s.recentFiles).toEqual([]);
    expect(s.activeMachineId).toBeNull();
    expect(s.defaultHoopName).toBe("Hoop A");
  });

  it("builds the tie seed from the old lock-stitch fields", () => {
    store({ lockStitchTieOn: false, lockStitchLengthMm: 9 });
    const { tieSeed } = loadUserSettings();
    expect(tieSeed.tieIn).toEqual({ mode: "off", lengthMm: 5, count: 2, connectorMm: 3 });
    expect(tieSeed.tieOff.mode).toBe("after_break");
  });

  it("drops bad calibrations, bad key bindings and unknown remembered keys; repairs graphics per field", () => {
    store({
      fabricCalibrations: {
        cotton: {
          tatamiPullCompensation: 0.3,
          satinPullCompensation: 0.25,
          tatamiPush: 0,
          satinPush: -1,
          measuredOn: "2025-01-05",
        },
        denim: {
          tatamiPullCompensation: 0.3,
          satinPullCompensation: 0.25,
          tatamiPush: 0,
          satinPush: 0,
          measuredOn: "2025-1-5",
        },
        felt: {
          tatamiPullCompensation: 6,
          satinPullCompensation: 0.25,
          tatamiPush: 0,
          satinPush: 0,
          measuredOn: "2025-01-05",
        },
      },
      keyBindings: {
        "tool.pen": { key: "P", shift: true },
        "tool.select": null,
        "tool.lasso": { key: "Shift" },
        "tool.ruler": { key: "" },
        x: "p",
      },
      graphics: { msaaSamples: 2, stitchWidthPx: 3, ssaaScale: 2 },
      toolDefaults: {
        pen: { fillType: "zigzag" },
        shape: { fillType: "satin" },
        params: {
          satin: { satinSpacing: 0.5, bogus: 1, satinBorder: "lace", centerUnderlay: true },
        },
      },
    });
    const s = loadUserSettings();
    expect(Object.keys(s.fabricCalibrations)).toEqual(["cotton"]);
    expect(s.keyBindings).toEqual({ "tool.pen": { key: "p", shift: true }, "tool.select": null });
    expect(s.graphics).toEqual({ msaaSamples: 4, stitchWidthPx: 2, ssaaScale: 2 });
    expect(s.toolDefaults).toEqual({
      shape: { fillType: "tatami" },
      params: {
        satin: {
          satinSpacing: 0.5,
          centerUnderlay: true,
          satinSpacingMode: "fixed",
          satinUnderlayMode: "manual",
        },
      },
    });
  });

  it('keys named "__proto__" in stored maps stay data', () => {
    const cal =
      '{"tatamiPullCompensation": 0.3, "satinPullCompensation": 0.2, "tatamiPush": 0, "satinPush": 0, "measuredOn": "2025-01-05"}';
    storage.setItem(
      USER_SETTINGS_KEY,
      `{"keyBindings": {"__proto__": {"key": "p"}}, "fabricCalibrations": {"__proto__": ${cal}}}`,
    );
    const s = loadUserSettings();
    expect(Object.getPrototypeOf(s.keyBindings)).toBe(Object.prototype);
    expect(Object.getPrototypeOf(s.fabricCalibrations)).toBe(Object.prototype);
    expect((s.keyBindings as Record<string, unknown>).key).toBeUndefined();
  });

  it("without storage gives the defaults", () => {
    vi.stubGlobal("localStorage", undefined);
    expect(loadUserSettings()).toEqual(defaultUserSettings());
  });

  it("round-trips through save", () => {
    const s = withField({
      fabricPresetId: "denim",
      recentFiles: addRecentFile([], "/a.vemb"),
      keyBindings: { "tool.pen": null },
    });
    saveUserSettings(s);
    expect(loadUserSettings()).toEqual(s);
  });
});

describe("settings helpers", () => {
  it.each([
    [["zh-TW"], "zh-Hant"],
    [["zh"], "zh-Hans"],
    [["zh_Hant_CN"], "zh-Hant"],
    [["pt-PT"], "pt-BR"],
    [["nl", "de-AT"], "de"],
    [["", "PT-br"], "pt-BR"],
    [["nl", "sv"], null],
  ])("detectLanguage %o → %s", (tags, code) => {
    expect(detectLanguage(tags)).toBe(code);
  });

  it("recent files keep ten, newest first, without duplicates", () => {
    const ten = Array.from({ length: 10 }, (_, i) => `/f${i}`);
    const next = addRecentFile(ten, "/new");
    expect(next).toHaveLength(10);
    expect(next[0]).toBe("/new");
    expect(addRecentFile(ten, "/f5").slice(0, 2)).toEqual(["/f5", "/f0"]);
    expect(addRecentFile(ten, "  ")).toEqual(ten);
  });

  it("device resolution is rounded, clamped and measured", () => {
    expect(clampDevicePpi(1000)).toBe(600);
    expect(clampDevicePpi(Infinity)).toBe(96);
    expect(clampDevicePpi(110.456)).toBe(110.46);
    expect(ppiFromScreen(1920, 508)).toBe(96);
    expect(ppiFromScreen(1920, 0)).toBe(96);
  });

  it("graphics presets and anti-aliasing modes", () => {
    expect(graphicsPresetOf({ msaaSamples: 1, stitchWidthPx: 1.1000001, ssaaScale: 2 })).toBe(
      "high",
    );
    expect(graphicsPresetOf({ msaaSamples: 4, stitchWidthPx: 1.5, ssaaScale: 1 })).toBe("custom");
    expect(withAntialiasMode({ msaaSamples: 4, stitchWidthPx: 1.5, ssaaScale: 1 }, "ssaa")).toEqual(
      { msaaSamples: 1, stitchWidthPx: 1.5, ssaaScale: 2 },
    );
  });

  it("new-object settings: calibrated fabric set under remembered tool settings", () => {
    const tools = normalizeToolDefaults({ params: { tatami: { rowSpacing: 0.3 } } });
    const cal = {
      knit: {
        tatamiPullCompensation: 0.55,
        satinPullCompensation: 0.5,
        tatamiPush: 0,
        satinPush: 0,
        measuredOn: "2025-02-01",
      },
    };
    const p = mergeStitchDefaults("knit", tools, "tatami", cal);
    expect(p).toMatchObject({
      rowSpacing: 0.3,
      stitchLength: 4,
      pullCompensation: 0.55,
      staggers: 4,
    });
    expect(mergeStitchDefaults("knit", tools, "motif", cal)).toEqual({});
    saveUserSettings(withField({ fabricCalibrations: cal }));
    expect(presetParams("knit", "satin").pullCompensation).toBe(0.5);
    expect(presetParams("knit", "running").pullCompensation).toBeUndefined();
  });
});

describe("tool defaults", () => {
  it.each([
    ["satin", {}, true, "satin"],
    ["pen", {}, true, "tatami"],
    ["freehand", {}, false, "satin"],
    ["pen", { pen: { fillType: "running" } }, true, "running"],
    ["shape_star", { shape: { fillType: "running" } }, true, "running"],
    ["shape_rect", {}, false, "tatami"],
    ["text", { pen: { fillType: "satin" } }, true, "running"],
  ] as const)("%s with %o (closed %s) gives %s", (tool, defaults, closed, fillType) => {
    expect(toolFillType(defaults, tool, closed)).toBe(fillType);
    expect(defaultFillTypeForTool(defaults, tool, closed)).toBe(fillType);
  });

  it.each([
    ["pen", true, ["default", "running", "tatami", "satin"], true],
    ["freehand", true, ["default", "running", "tatami", "satin"], true],
    ["shape_polygon", true, ["tatami", "running"], false],
    ["satin", true, ["satin"], true],
    ["magic_wand", true, [], false],
    ["select", false, [], false],
    ["lasso_select", false, [], false],
  ] as const)("%s: drawing %s, choices %j, satin %s", (tool, drawing, choices, satin) => {
    expect(isDrawingTool(tool)).toBe(drawing);
    expect(fillTypeChoices(tool, {})).toEqual(choices);
    expect(isSatinCapable(tool)).toBe(satin);
  });

  it("a new object takes the default fabric unless one is given, under the remembered set", () => {
    saveUserSettings(
      withField({
        fabricPresetId: "organza",
        toolDefaults: { params: { tatami: { stitchLength: 5 } } },
      }),
    );
    expect(newObjectParams("tatami")).toMatchObject({ rowSpacing: 0.6, stitchLength: 5 });
    expect(newObjectParams("tatami", "cotton")).toMatchObject({
      rowSpacing: 0.25,
      stitchLength: 5,
    });
    expect(toolObjectParams("shape_rect", "tatami")).toMatchObject({ rowSpacing: 0.6 });
    // The form that hands in tool defaults and calibrations reads nothing from storage.
    const cal = {
      organza: {
        tatamiPullCompensation: 0,
        satinPullCompensation: 0.7,
        tatamiPush: 0,
        satinPush: 0,
        measuredOn: "2025-02-01",
      },
    };
    const tools = { params: { satin: { satinSpacing: 0.5 } } };
    expect(newObjectParams("organza", tools, "satin", cal)).toMatchObject({
      satinSpacing: 0.5,
      pullCompensation: 0.7,
      shortStitchInset: 0.1,
    });
  });

  it.each([
    ["tatami", { motifFillMotif: "heart", tatamiPartition: "20163" }, true],
    ["tatami", { motifFillMotif: "unicorn" }, false],
    ["tatami", { tatamiPartition: "2 0 1 6 3" }, false],
    ["tatami", { tatamiPartition: "28" }, false],
    ["running", { runMotif: "bobbin" }, true],
    ["running", { runMotif: "" }, false],
    ["satin", { flexiSplitPattern: "ogee", motifColumnMotif: "star" }, true],
    ["satin", { flexiSplitPattern: "bobbin" }, false],
  ] as const)("remembered %s names %j are kept: %s", (fillType, params, kept) => {
    expect(setToolParams({}, fillType, params).params?.[fillType]).toEqual(
      kept ? params : undefined,
    );
  });

  it("remembered settings replace the set of their type; an empty set forgets it", () => {
    let d = setToolParams({}, "tatami", { rowSpacing: 0.3, unknownKey: 1 });
    expect(d).toEqual({ params: { tatami: { rowSpacing: 0.3 } } });
    d = setToolFillType(d, "shape_ellipse", "running");
    expect(d.shape).toEqual({ fillType: "running" });
    expect(setToolParams(d, "tatami", {})).toEqual({ shape: { fillType: "running" } });
  });

  it("tool settings lay the remembered set over the calibrated fabric set for drawing tools only", () => {
    saveUserSettings(withField({ toolDefaults: { params: { tatami: { rowSpacing: 0.33 } } } }));
    expect(toolParams("pen", "tatami", "cotton")).toMatchObject({
      rowSpacing: 0.33,
      stitchLength: 4,
    });
    expect(toolParams("text", "tatami", "cotton")).toMatchObject({ rowSpacing: 0.25 });
  });

  it("the pen migration forgets a running pen choice once and sets its flag", () => {
    saveUserSettings(
      withField({ toolDefaults: { pen: { fillType: "running" }, shape: { fillType: "running" } } }),
    );
    migratePenFillDefault();
    expect(loadUserSettings().toolDefaults).toEqual({ shape: { fillType: "running" } });
    expect(storage.getItem(PEN_FILL_MIGRATION_KEY)).toBe("1");
    saveUserSettings(withField({ toolDefaults: { pen: { fillType: "running" } } }));
    migratePenFillDefault();
    expect(loadUserSettings().toolDefaults.pen).toEqual({ fillType: "running" });
  });
});
