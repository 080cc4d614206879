// The picker's pure rules: the parameters a shape gets, its field ranges and how typed numbers
// are read back.
import type { ObjectShape } from "../../document";
import type { FillParams, FillType } from "../../stitch-settings/fillParams";
import { createRectangleObject, limitSatinWidth, satinWidthLimit, type ShapeToolSettings } from "./presets";
import type { BuiltinShapeKind, ShapePickerSettings } from "./geometry";

export const SATIN_WIDTH_MIN = 0.2;
export const SATIN_WIDTH_UNLIMITED = 10;
const CORNER_MIN_DEG = 20;

export interface FieldRange {
  min: number;
  max: number;
  step: number;
}

/** Parses typed text: a number clamped to the range, or null (the field shows its value again). */
export function readNumberField(text: string, r: Pick<FieldRange, "min" | "max">): number | null {
  const v = Number(text.trim().replace(",", "."));
  if (text.trim() === "" || !Number.isFinite(v)) return null;
  return Math.min(r.max, Math.max(r.min, v));
}

/** The satin width field: from 0.2 mm up to the shape's limit, or only the limit when it is lower. */
export function satinWidthRange(shape: ObjectShape): FieldRange {
  const limit = satinWidthLimit(shape);
  const max = limit ?? SATIN_WIDTH_UNLIMITED;
  return { min: Math.min(SATIN_WIDTH_MIN, max), max, step: 0.1 };
}

export function pickerParams(o: {
  fillType: FillType;
  fabricPresetId: string;
  shape: ObjectShape;
  kind: BuiltinShapeKind;
  overrides: Partial<FillParams>;
  satinPlacement: boolean;
  settings?: ShapeToolSettings;
}): FillParams {
  const base = createRectangleObject(o.fillType, o.fabricPresetId, o.shape, o.kind, o.settings);
  const merged = limitSatinWidth({ ...base, ...o.overrides, fillType: o.fillType }, o.shape);
  if (!o.satinPlacement) delete merged.satinFill;
  return merged;
}

/** Bean passes as shown (odd, 1 to 9) from the stored repeat count, and back. */
export const beanPassesShown = (repeats: unknown) => 2 * (typeof repeats === "number" ? repeats : 1) - 1;
export function beanRepeatsStored(passes: number): number {
  let n = Math.round(passes);
  if (n % 2 === 0) n += 1;
  return (n + 1) / 2;
}

/** True when some node of a closed outline turns by at least 20°. */
export function hasSharpCorner(shape: ObjectShape, minDeg = CORNER_MIN_DEG): boolean {
  const limit = (minDeg * Math.PI) / 180;
  for (const c of shape.contours) {
    const pts = c.points,
      n = pts.length;
    if (n < 3) continue;
    for (let i = 0; i < n; i++) {
      if (!c.closed && (i === 0 || i === n - 1)) continue;
      const p = pts[i]!,
        prev = pts[(i - 1 + n) % n]!,
        next = pts[(i + 1) % n]!;
      const a = p.handleIn && (p.handleIn.x !== p.x || p.handleIn.y !== p.y) ? p.handleIn : (prev.handleOut ?? prev);
      const b = p.handleOut && (p.handleOut.x !== p.x || p.handleOut.y !== p.y) ? p.handleOut : (next.handleIn ?? next);
      const ix = p.x - a.x,
        iy = p.y - a.y,
        ox = b.x - p.x,
        oy = b.y - p.y;
      const turn = Math.abs(Math.atan2(ix * oy - iy * ox, ix * ox + iy * oy));
      if (turn >= limit) return true;
    }
  }
  return false;
}

export interface ShapeControl {
  field: keyof ShapePickerSettings;
  labelKey: string;
  range: FieldRange;
  integer?: boolean;
}

const ASPECT_KINDS: ReadonlySet<BuiltinShapeKind> = new Set(["rectangle", "ellipse", "diamond", "triangle", "leaf"]);

export function shapeControls(kind: BuiltinShapeKind, st: ShapePickerSettings): ShapeControl[] {
  const out: ShapeControl[] = [
    { field: "sizeMm", labelKey: "dialogs.shapePickerSize", range: { min: 1, max: 200, step: 0.5 } },
  ];
  if (ASPECT_KINDS.has(kind))
    out.push({ field: "aspectRatio", labelKey: "dialogs.shapePickerAspect", range: { min: 0.1, max: 5, step: 0.05 } });
  if (kind === "flower")
    out.push({ field: "starPoints", labelKey: "dialogs.shapePickerPetals", range: { min: 3, max: 12, step: 1 }, integer: true });
  if (kind === "rectangle")
    out.push({
      field: "cornerRadiusMm",
      labelKey: "dialogs.shapePickerCornerRadius",
      range: { min: 0, max: Math.min(st.sizeMm * st.aspectRatio, st.sizeMm) / 2, step: 0.1 },
    });
  if (kind === "polygon")
    out.push({ field: "polygonSides", labelKey: "dialogs.shapePickerSides", range: { min: 3, max: 32, step: 1 }, integer: true });
  if (kind === "star")
    out.push(
      { field: "starPoints", labelKey: "dialogs.shapePickerPoints", range: { min: 3, max: 32, step: 1 }, integer: true },
      { field: "starSpokeRatio", labelKey: "dialogs.shapePickerSpokeRatio", range: { min: 0.05, max: 1, step: 0.01 } },
    );
  if (kind === "cross")
    out.push({ field: "crossArmRatio", labelKey: "dialogs.shapePickerArmRatio", range: { min: 0.1, max: 0.45, step: 0.01 } });
  if (kind === "arrow")
    out.push(
      { field: "arrowHeadRatio", labelKey: "dialogs.shapePickerHeadRatio", range: { min: 0.2, max: 1, step: 0.01 } },
      { field: "arrowShaftRatio", labelKey: "dialogs.shapePickerShaftRatio", range: { min: 0.1, max: 1, step: 0.01 } },
    );
  return out;
}

export const round2 = (v: number) => Math.round(v * 100) / 100;
