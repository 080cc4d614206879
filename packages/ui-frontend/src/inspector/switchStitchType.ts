// Changing an object's stitch type keeps every other setting.
import type { VectorObject } from "../document";
import type { FillParamsPatch, FillType } from "../stitch-settings/fillParams";
import { canFill } from "./pickers/stitchTypes";
import { inscribedDiameter, worldRings } from "./inscribedCircle";

/** Closed fill shapes at most this wide inside get inner satin when switched to satin. */
export const INNER_SATIN_MAX_DIAMETER_MM = 8;

export function switchStitchTypePatch(object: VectorObject, next: FillType): FillParamsPatch {
  const patch: FillParamsPatch = { fillType: next };
  if (next !== "satin") return patch;
  const p = object.fillParams;
  if (p.satinCornerMethod === undefined) patch.satinCornerMethod = "miter";
  if (p.satinFill === undefined && canFill(object.shape)) {
    const d = inscribedDiameter(worldRings(object.shape.contours, object.transform));
    if (d > 0 && d <= INNER_SATIN_MAX_DIAMETER_MM) patch.satinFill = "inner";
  }
  return patch;
}

/** The pen default for a type: "default" when it is the pen's natural type for the path. */
export function penDefaultFor(object: VectorObject, type: FillType): FillType | "default" {
  const closed = canFill(object.shape);
  return (closed && type === "tatami") || (!closed && type === "satin") ? "default" : type;
}
