import type { Hoop } from "../../machines/catalog";
import {
  COLOR_SIDECAR_FORMATS,
  EXPORT_FORMATS,
  type ExportFormat,
  FORMAT_PLACEMENT,
  isExportFormat,
} from "./formats";

export interface FrameRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface PngExportOptions {
  fit: "hoop" | "design";
  width: number;
  height: number;
  lockAspect: boolean;
  background: string | null;
  look: "stitch" | "realistic";
  frameRect?: FrameRect;
}

export interface ExportOptions {
  includePdf: boolean;
  includeColorSidecar: boolean;
  includeAppliqueCut: boolean;
  mirrorAppliqueCut: boolean;
  centerInHoop: boolean;
  pngOptions: PngExportOptions;
}

export interface FormatRequest {
  format: ExportFormat;
  options: { format: ExportFormat; version?: "v6" };
}

export interface ExportWizardState extends ExportOptions {
  step: "format" | "confirm" | "done";
  selectedFormats: ExportFormat[];
  stitchCount: number;
  baseFilename: string;
}

export type ExportWizardAction =
  | { type: "toggleFormat"; format: ExportFormat }
  | { type: "setFormats"; formats: readonly ExportFormat[]; selected: boolean }
  | { type: "setFilename"; filename: string }
  | { type: "toggleIncludePdf" }
  | { type: "toggleIncludeColorSidecar" }
  | { type: "toggleIncludeAppliqueCut" }
  | { type: "toggleMirrorAppliqueCut" }
  | { type: "toggleCenterInHoop" }
  | { type: "setPngOptions"; pngOptions: PngExportOptions }
  | { type: "confirm" }
  | { type: "back" }
  | { type: "cancel" };

export const PNG_MAX_SIDE = 8192;
const PNG_LONG_SIDE = 512;
const MIN_EXTENT_MM = 0.000001;

export function clampPngSide(n: number): number {
  if (!Number.isFinite(n)) return 1;
  return Math.min(PNG_MAX_SIDE, Math.max(1, Math.round(n)));
}

/** Width and height whose long side is `long`, in the frame's proportion. */
export function sizeForFrame(
  frame: { width: number; height: number },
  long: number,
): { width: number; height: number } {
  const w = frame.width;
  const h = frame.height;
  if (!(w > 0 && h > 0)) return { width: clampPngSide(long), height: clampPngSide(long) };
  return w >= h
    ? { width: clampPngSide(long), height: clampPngSide((long * h) / w) }
    : { width: clampPngSide((long * w) / h), height: clampPngSide(long) };
}

export function hoopFrame(hoop: Pick<Hoop, "width" | "height">): FrameRect {
  return { x: -hoop.width / 2, y: -hoop.height / 2, width: hoop.width, height: hoop.height };
}

/** Bounds of every stitch point, widened by 8 % of each extent on each side; null without stitches. */
export function designFrame(
  blocks: readonly { vertices: ArrayLike<number>; transform?: ArrayLike<number> }[],
): FrameRect | null {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const b of blocks) {
    const v = b.vertices;
    const t = b.transform && b.transform.length >= 6 ? b.transform : [1, 0, 0, 1, 0, 0];
    for (let i = 0; i + 1 < v.length; i += 3) {
      const x = t[0] * v[i] + t[2] * v[i + 1] + t[4];
      const y = t[1] * v[i] + t[3] * v[i + 1] + t[5];
      minX = Math.min(minX, x);
      maxX = Math.max(maxX, x);
      minY = Math.min(minY, y);
      maxY = Math.max(maxY, y);
    }
  }
  if (!(maxX >= minX)) return null;
  const padX = (maxX - minX) * 0.08;
  const padY = (maxY - minY) * 0.08;
  return {
    x: minX - padX,
    y: minY - padY,
    width: maxX - minX + 2 * padX,
    height: maxY - minY + 2 * padY,
  };
}

export function defaultPngOptions(hoop: Pick<Hoop, "width" | "height">): PngExportOptions {
  return {
    fit: "hoop",
    ...sizeForFrame(hoop, PNG_LONG_SIDE),
    lockAspect: true,
    background: "#ffffff",
    look: "stitch",
  };
}

/** A typed side: rounded and clamped, the other side following the frame when locked. */
export function withPngSide(
  o: PngExportOptions,
  side: "width" | "height",
  value: number,
  frame: { width: number; height: number },
): PngExportOptions {
  const v = clampPngSide(value);
  if (!o.lockAspect) return { ...o, [side]: v };
  const fw = Math.max(frame.width, MIN_EXTENT_MM);
  const fh = Math.max(frame.height, MIN_EXTENT_MM);
  return side === "width"
    ? { ...o, width: v, height: clampPngSide((v * fh) / fw) }
    : { ...o, height: v, width: clampPngSide((v * fw) / fh) };
}

/** A new frame choice: with the aspect locked, the long side keeps the larger current side. */
export function withPngFit(
  o: PngExportOptions,
  fit: PngExportOptions["fit"],
  frame: { width: number; height: number },
): PngExportOptions {
  if (!o.lockAspect) return { ...o, fit };
  return { ...o, fit, ...sizeForFrame(frame, Math.max(o.width, o.height)) };
}

/** Stitch vertices (code 1) in the given blocks. */
export function countBlockStitches(blocks: readonly { vertices: ArrayLike<number> }[]): number {
  let n = 0;
  for (const b of blocks)
    for (let i = 2; i < b.vertices.length; i += 3) if (b.vertices[i] === 1) n++;
  return n;
}

export function initialExportWizardState(
  blocks: readonly { vertices: ArrayLike<number> }[],
  baseFilename: string,
  hoop: Pick<Hoop, "width" | "height">,
): ExportWizardState {
  return {
    step: "format",
    selectedFormats: [],
    stitchCount: countBlockStitches(blocks),
    baseFilename,
    includePdf: false,
    includeColorSidecar: false,
    includeAppliqueCut: false,
    mirrorAppliqueCut: false,
    centerInHoop: false,
    pngOptions: defaultPngOptions(hoop),
  };
}

export function withResume(
  state: ExportWizardState,
  resume?: { formats: readonly string[]; atConfirm: boolean },
): ExportWizardState {
  if (!resume) return state;
  const formats = canonical(resume.formats.filter(isExportFormat));
  if (resume.formats.length === 0) return state;
  return {
    ...state,
    selectedFormats: formats,
    step: resume.atConfirm && formats.length > 0 ? "confirm" : "format",
  };
}

function canonical(formats: Iterable<ExportFormat>): ExportFormat[] {
  const set = new Set(formats);
  return EXPORT_FORMATS.filter((f) => set.has(f));
}

const FLAGS = {
  toggleIncludePdf: "includePdf",
  toggleIncludeColorSidecar: "includeColorSidecar",
  toggleIncludeAppliqueCut: "includeAppliqueCut",
  toggleMirrorAppliqueCut: "mirrorAppliqueCut",
  toggleCenterInHoop: "centerInHoop",
} as const;

export function exportWizardReducer(
  state: ExportWizardState,
  action: ExportWizardAction,
): ExportWizardState {
  switch (action.type) {
    case "toggleFormat": {
      if (state.step !== "format" || !isExportFormat(action.format)) return state;
      const has = state.selectedFormats.includes(action.format);
      const next = has
        ? state.selectedFormats.filter((f) => f !== action.format)
        : [...state.selectedFormats, action.format];
      return { ...state, selectedFormats: canonical(next) };
    }
    case "setFormats": {
      if (state.step !== "format") return state;
      const given = new Set(action.formats);
      const next = action.selected
        ? [...state.selectedFormats, ...action.formats.filter(isExportFormat)]
        : state.selectedFormats.filter((f) => !given.has(f));
      return { ...state, selectedFormats: canonical(next) };
    }
    case "setFilename":
      return { ...state, baseFilename: action.filename };
    case "toggleIncludePdf":
    case "toggleIncludeColorSidecar":
    case "toggleIncludeAppliqueCut":
    case "toggleMirrorAppliqueCut":
    case "toggleCenterInHoop": {
      const key = FLAGS[action.type];
      return { ...state, [key]: !state[key] };
    }
    case "setPngOptions":
      return { ...state, pngOptions: action.pngOptions };
    case "confirm":
      if (state.step === "format")
        return state.selectedFormats.length > 0 ? { ...state, step: "confirm" } : state;
      return { ...state, step: "done" };
    case "back":
      if (state.step === "confirm") return { ...state, step: "format" };
      if (state.step === "done") return { ...state, step: "confirm" };
      return state;
    case "cancel":
      return {
        ...state,
        step: "format",
        selectedFormats: [],
        includePdf: false,
        includeColorSidecar: false,
        includeAppliqueCut: false,
        mirrorAppliqueCut: false,
        centerInHoop: false,
      };
    default:
      return state;
  }
}

export function sidecarApplies(formats: readonly ExportFormat[]): boolean {
  return formats.some((f) => COLOR_SIDECAR_FORMATS.includes(f));
}

/** The "Center design in the hoop" box matters only for formats that keep their placement, PES and PEC aside. */
export function centerOptionApplies(formats: readonly ExportFormat[]): boolean {
  return formats.some((f) => FORMAT_PLACEMENT[f] !== "centerDesign" && f !== "pes" && f !== "pec");
}

export function resultIsZip(state: ExportWizardState, hasApplique: boolean): boolean {
  return (
    state.selectedFormats.length > 1 ||
    state.includePdf ||
    (state.includeColorSidecar && sidecarApplies(state.selectedFormats)) ||
    (state.includeAppliqueCut && hasApplique)
  );
}

export function exportRequestsOf(state: ExportWizardState): FormatRequest[] {
  return state.selectedFormats.map((format) => ({
    format,
    options: format === "pes" ? { format, version: "v6" } : { format },
  }));
}

export function exportOptionsOf(state: ExportWizardState): ExportOptions {
  const {
    includePdf,
    includeColorSidecar,
    includeAppliqueCut,
    mirrorAppliqueCut,
    centerInHoop,
    pngOptions,
  } = state;
  return {
    includePdf,
    includeColorSidecar,
    includeAppliqueCut,
    mirrorAppliqueCut,
    centerInHoop,
    pngOptions,
  };
}
