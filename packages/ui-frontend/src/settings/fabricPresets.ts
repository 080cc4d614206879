// Fabric presets: per-fill-type stitch settings tuned to a fabric, and the
// person's pull-compensation calibrations laid over them.
import type { FillParams } from "../stitch-settings/fillParams";
import { setOwn } from "../stitch-settings/values";

export type PresetFillType = "tatami" | "running" | "satin";
export type PartialParams = Partial<Omit<FillParams, "fillType">> &
  Record<string, FillParams[string]>;

export interface FabricPreset {
  id: string;
  name: string;
  nameKey: string;
  description: string;
  descriptionKey: string;
  assumes: string;
  assumesKey: string;
  assumesSourced: boolean;
  provenance: "fabric-tested" | "web-estimate";
  params: Readonly<Record<PresetFillType, Readonly<PartialParams>>>;
}

export interface FabricCalibration {
  tatamiPullCompensation: number;
  satinPullCompensation: number;
  tatamiPush: number;
  satinPush: number;
  /** Local date "YYYY-MM-DD". */
  measuredOn: string;
}

interface Row {
  id: string;
  name: string;
  assumes: string;
  assumesSourced: boolean;
  provenance: FabricPreset["provenance"];
  description: string;
  tatami: [number, number, boolean, number, string, string, boolean];
  runStitchLength: number;
  beanRepeats: number;
  satin: [number, number, boolean, boolean, boolean | null, number, number, string];
}

// tatami: rowSpacing, stitchLength, fillUnderlay, pullCompensation, tatamiBackstitch, fillUnderlayStyle, fillUnderlayEdgeRun
// satin: satinSpacing, pullCompensation, centerUnderlay, contourUnderlay, zigzagUnderlay (null = absent), shortStitchInset, satinAutoSpacingPct, satinUnderlayBands
const ROWS: Row[] = [
  {
    id: "cotton",
    name: "Cotton",
    assumes: "a tear-away backing, hooped snug",
    assumesSourced: false,
    provenance: "fabric-tested",
    description: "Standard woven cotton, balanced defaults",
    tatami: [0.25, 4, true, 0.2, "standard", "single", true],
    runStitchLength: 2.5,
    beanRepeats: 0,
    satin: [0.4, 0.2, false, false, null, 0.15, 100, "standard"],
  },
  {
    id: "polyester",
    name: "Polyester (woven)",
    assumes: "a tear-away backing, hooped snug",
    assumesSourced: false,
    provenance: "web-estimate",
    description:
      "Woven polyester, slightly slippery, needs minor pull compensation. For a polo or T-shirt, choose Knit.",
    tatami: [0.4, 4.5, true, 0.15, "standard", "single", true],
    runStitchLength: 2.5,
    beanRepeats: 0,
    satin: [0.4, 0.2, true, false, null, 0.15, 100, "standard"],
  },
  {
    id: "denim",
    name: "Denim",
    assumes: "a standard tear-away backing, hooped snug",
    assumesSourced: false,
    provenance: "web-estimate",
    description: "Thick woven, wider spacing, more underlay",
    tatami: [0.4, 4.5, true, 0.1, "standard", "single", true],
    runStitchLength: 3,
    beanRepeats: 0,
    satin: [0.4, 0.15, true, true, true, 0.15, 100, "standard"],
  },
  {
    id: "knit",
    name: "Knit (polo, T-shirt)",
    assumes: "a cut-away backing",
    assumesSourced: true,
    provenance: "web-estimate",
    description:
      "Stretch fabric: polos, golf shirts, T-shirts, jersey. Needs significant pull compensation.",
    tatami: [0.45, 4, true, 0.4, "borderline", "double", true],
    runStitchLength: 2,
    beanRepeats: 1,
    satin: [0.45, 0.4, true, true, true, 0.15, 110, "stretch"],
  },
  {
    id: "organza",
    name: "Organza / Sheer",
    assumes: "a light wash-away backing, hooped snug",
    assumesSourced: false,
    provenance: "web-estimate",
    description: "Lightweight, minimal density to avoid puckering",
    tatami: [0.6, 6, false, 0.1, "borderline", "single", false],
    runStitchLength: 3,
    beanRepeats: 0,
    satin: [0.6, 0.1, false, false, null, 0.1, 150, "standard"],
  },
  {
    id: "felt",
    name: "Felt",
    assumes: "a light tear-away backing, hooped snug",
    assumesSourced: false,
    provenance: "web-estimate",
    description: "Non-woven, stable, no underlay needed",
    tatami: [0.4, 4, false, 0.1, "standard", "single", false],
    runStitchLength: 2.5,
    beanRepeats: 0,
    satin: [0.4, 0.1, false, false, null, 0.15, 100, "standard"],
  },
  {
    id: "vinyl",
    name: "Vinyl / Faux Leather",
    assumes: "a hooped stabilizer with the vinyl floated on it, not hooped",
    assumesSourced: true,
    provenance: "web-estimate",
    description: "Needle holes are permanent, so open density and no underlay",
    tatami: [0.6, 5, false, 0.1, "borderline", "single", false],
    runStitchLength: 3,
    beanRepeats: 0,
    satin: [0.5, 0.1, false, false, null, 0.15, 125, "standard"],
  },
];

function presetFromRow(r: Row): FabricPreset {
  const [
    rowSpacing,
    stitchLength,
    fillUnderlay,
    tPull,
    tatamiBackstitch,
    fillUnderlayStyle,
    fillUnderlayEdgeRun,
  ] = r.tatami;
  const [
    satinSpacing,
    sPull,
    centerUnderlay,
    contourUnderlay,
    zigzagUnderlay,
    shortStitchInset,
    satinAutoSpacingPct,
    satinUnderlayBands,
  ] = r.satin;
  const satin: PartialParams = {
    satinSpacing,
    pullCompensation: sPull,
    centerUnderlay,
    contourUnderlay,
    shortStitchInset,
    satinAutoSpacingPct,
    satinUnderlayBands,
    satinMaxStitchLength: 7,
    satinSpacingMode: "auto",
    satinUnderlayMode: "auto",
  };
  if (zigzagUnderlay !== null) satin.zigzagUnderlay = zigzagUnderlay;
  return {
    id: r.id,
    name: r.name,
    nameKey: `fabric.${r.id}.name`,
    description: r.description,
    descriptionKey: `fabric.${r.id}.description`,
    assumes: r.assumes,
    assumesKey: `fabric.${r.id}.assumes`,
    assumesSourced: r.assumesSourced,
    provenance: r.provenance,
    params: Object.freeze({
      tatami: Object.freeze({
        rowSpacing,
        stitchLength,
        fillUnderlay,
        pullCompensation: tPull,
        tatamiBackstitch,
        fillUnderlayStyle,
        fillUnderlayEdgeRun,
        staggers: 4,
      }),
      running: Object.freeze({
        runStitchLength: r.runStitchLength,
        beanRepeats: r.beanRepeats,
        runTolerance: 0.07,
        runMinStitchLength: 0.8,
      }),
      satin: Object.freeze(satin),
    }),
  };
}

export const FABRIC_PRESETS: readonly FabricPreset[] = Object.freeze(
  ROWS.map((r) => Object.freeze(presetFromRow(r))),
);

const PRESET_FILL_TYPES: readonly string[] = ["tatami", "running", "satin"];

/**
 * The preset's settings for a fill type (a fresh copy), or undefined for
 * another fill type or an unknown preset; with calibrations, the fabric's
 * calibrated pull compensation takes the preset's place.
 */
export function fabricParamsFor(
  fabricId: string,
  fillType: string,
  calibrations?: Readonly<Record<string, FabricCalibration>>,
): PartialParams | undefined {
  if (calibrations) return fabricParamsWithCalibration(fabricId, fillType, calibrations);
  const preset = FABRIC_PRESETS.find((p) => p.id === fabricId);
  if (!preset || !PRESET_FILL_TYPES.includes(fillType)) return undefined;
  return { ...preset.params[fillType as PresetFillType] };
}

/** As `fabricParamsFor`, with a calibration's pull compensation in place of the preset's. */
export function fabricParamsWithCalibration(
  fabricId: string,
  fillType: string,
  calibrations: Readonly<Record<string, FabricCalibration>> | undefined,
): PartialParams | undefined {
  const params = fabricParamsFor(fabricId, fillType);
  const cal =
    calibrations && Object.prototype.hasOwnProperty.call(calibrations, fabricId)
      ? calibrations[fabricId]
      : undefined;
  if (!params || !cal || params.pullCompensation === undefined) return params;
  if (fillType === "tatami") params.pullCompensation = cal.tatamiPullCompensation;
  else if (fillType === "satin") params.pullCompensation = cal.satinPullCompensation;
  return params;
}

/** The preset's settings for a fill type, {} when it has none. */
export function fabricPresetParams(presetId: string, fillType: string): PartialParams {
  return fabricParamsFor(presetId, fillType) ?? {};
}

const DATE = /^\d{4}-\d{2}-\d{2}$/;
const finiteIn = (v: unknown, lo: number, hi: number): v is number =>
  typeof v === "number" && Number.isFinite(v) && v >= lo && v <= hi;

/** A calibration that keeps every rule, or null. */
export function validCalibration(raw: unknown): FabricCalibration | null {
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return null;
  const c = raw as Record<string, unknown>;
  if (!finiteIn(c.tatamiPullCompensation, 0, 5) || !finiteIn(c.satinPullCompensation, 0, 5))
    return null;
  if (!finiteIn(c.tatamiPush, -5, 5) || !finiteIn(c.satinPush, -5, 5)) return null;
  if (typeof c.measuredOn !== "string" || !DATE.test(c.measuredOn)) return null;
  return {
    tatamiPullCompensation: c.tatamiPullCompensation,
    satinPullCompensation: c.satinPullCompensation,
    tatamiPush: c.tatamiPush,
    satinPush: c.satinPush,
    measuredOn: c.measuredOn,
  };
}

/** Only the calibrations that keep every rule; the others are dropped. */
export function normalizeFabricCalibrations(value: unknown): Record<string, FabricCalibration> {
  const out: Record<string, FabricCalibration> = {};
  if (!value || typeof value !== "object" || Array.isArray(value)) return out;
  for (const [id, raw] of Object.entries(value as Record<string, unknown>)) {
    const cal = validCalibration(raw);
    if (cal) setOwn(out, id, cal);
  }
  return out;
}

/** Today's local date as "YYYY-MM-DD", the form `measuredOn` takes. */
export function localDateStamp(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${String(date.getFullYear()).padStart(4, "0")}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}
