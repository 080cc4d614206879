// Which stitch types a shape can take.
import type { ObjectShape } from "../../document";
import type { FillType } from "../../stitch-settings/fillParams";

/** Closed fill shape: not a satin-column drawing, has contours, every one closed. */
export function canFill(shape: ObjectShape): boolean {
  if (shape.parametric?.kind === "satin_column") return false;
  return shape.contours.length > 0 && shape.contours.every((c) => c.closed);
}

/** The types offered for a shape, in picker order; the current type is always kept. */
export function allowedStitchTypes(
  shape: ObjectShape | null | undefined,
  current?: FillType | null,
  only?: readonly FillType[],
): FillType[] {
  const kind = shape?.parametric?.kind;
  let allowed: FillType[] =
    kind === "satin_column"
      ? ["satin"]
      : kind === "line_art"
        ? ["running"]
        : ["running", "satin", "tatami"];
  if (only) allowed = allowed.filter((t) => only.includes(t));
  const order: FillType[] = ["running", "satin", "tatami"];
  return order.filter((t) => allowed.includes(t) || t === current);
}
