// Rules of the gradient rows: the logarithmic spacing scale and what its thumbs store.
import type { DesignState, VectorObject } from "../../document";
import { farthestPaletteColor } from "../../palette/gradientPair";
import type { FillParamsPatch } from "../../stitch-settings/fillParams";

const LOW_MM = 0.1;
const RATIO = 50;

/** Thumb position t (0..1) → spacing 0.1 × 50^t, rounded to 0.01 mm. */
export const spacingAt = (t: number): number =>
  Math.round(LOW_MM * RATIO ** Math.min(1, Math.max(0, t)) * 100) / 100;

/** Spacing → thumb position. */
export const positionOf = (mm: number): number =>
  Math.min(1, Math.max(0, Math.log(Math.max(mm, LOW_MM) / LOW_MM) / Math.log(RATIO)));

/** The solid thumb cannot pass the faded one. */
export const solidThumb = (t: number, fadedT: number): number => Math.min(t, fadedT);

export function gradientSpacingPatch(solid: number, faded: number): FillParamsPatch {
  const dense = Math.max(solid, 0.05);
  return { tatamiGradientDenseMm: dense, tatamiGradientOpenMm: Math.max(faded, dense) };
}

/** Turning the gradient on, with a second colour when the object has none that differs. */
export function gradientOnPatch(
  object: VectorObject,
  state: Pick<DesignState, "palette">,
  canBlend: boolean,
): FillParamsPatch {
  const p = object.fillParams;
  const patch: FillParamsPatch = { tatamiGradient: true };
  const blend = typeof p.tatamiBlendColor === "string" ? p.tatamiBlendColor.toLowerCase() : null;
  if (canBlend && (blend === null || blend === object.color.toLowerCase())) {
    const far = farthestPaletteColor(state.palette, object.color);
    if (far) {
      patch.tatamiBlendColor = far.hex;
      patch.tatamiBlendColorName = far.name;
      patch.tatamiGradientReverse = false;
    }
  }
  return patch;
}
