// The knobs of parametric outlines: each rebuilds the outline from its parameters, so the
// shape stays parametric after the change.
import type { ObjectShape, ParametricShape } from "../document";
import {
  arrowShape,
  crossShape,
  diamondShape,
  rectangleShape,
  regularPolygonShape,
  roundedRectShape,
  starShape,
} from "../editor/shapes/geometry";

export interface ShapeKnob {
  /** The parameter's name in the parametric record. */
  key: string;
  labelKey: string;
  min: number;
  /** The upper limit for this shape (the corner radius depends on the rectangle). */
  max: number;
  step: number;
  decimals: number;
  value: number;
}

const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x));

/** The knobs an outline offers, in order; none for shapes without knobs. */
export function shapeKnobs(p: ParametricShape | undefined): ShapeKnob[] {
  if (!p) return [];
  const knob = (
    key: string,
    value: number,
    min: number,
    max: number,
    step: number,
    decimals = 2,
  ): ShapeKnob => ({
    key,
    labelKey: `inspector.shapeKnob_${p.kind}_${key}`,
    value,
    min,
    max,
    step,
    decimals,
  });
  switch (p.kind) {
    case "polygon":
      return [knob("sides", p.sides, 3, 32, 1, 0)];
    case "star":
      return [
        knob("points", p.points, 3, 32, 1, 0),
        knob("spokeRatio", p.rOuter > 0 ? p.rInner / p.rOuter : 0.5, 0.05, 1, 0.01),
      ];
    case "rectangle":
      return [
        knob("cornerRadius", p.cornerRadius ?? 0, 0, Math.min(p.width, p.height) / 2, 0.5, 1),
      ];
    case "cross":
      return [knob("armRatio", p.armRatio, 0.1, 0.45, 0.01)];
    case "arrow":
      return [
        knob("headRatio", p.headRatio, 0.1, 1, 0.01),
        knob("shaftRatio", p.shaftRatio, 0.05, 1, 0.01),
      ];
    case "diamond":
      return [knob("aspectRatio", p.aspectRatio, 0.2, 3, 0.05)];
    default:
      return [];
  }
}

/** The outline with one knob changed (clamped, counts rounded); null when nothing changes. */
export function reshapeWithKnob(
  shape: ObjectShape,
  key: string,
  typed: number,
): ObjectShape | null {
  const p = shape.parametric;
  const k = shapeKnobs(p).find((x) => x.key === key);
  if (!p || !k || !Number.isFinite(typed)) return null;
  const v = clamp(k.decimals === 0 ? Math.round(typed) : typed, k.min, k.max);
  if (Math.abs(v - k.value) < 1e-9) return null;
  switch (p.kind) {
    case "polygon":
      return regularPolygonShape(p.cx, p.cy, p.r, v, p.rotation);
    case "star":
      return key === "points"
        ? starShape(p.cx, p.cy, p.rOuter, p.rInner, v, p.rotation)
        : starShape(p.cx, p.cy, p.rOuter, p.rOuter * v, p.points, p.rotation);
    case "rectangle":
      return v > 0
        ? roundedRectShape(p.x, p.y, p.width, p.height, v)
        : rectangleShape({ x: p.x, y: p.y, width: p.width, height: p.height });
    case "cross":
      return crossShape(p.cx, p.cy, p.size, v);
    case "arrow":
      return key === "headRatio"
        ? arrowShape(p.cx, p.cy, p.size, v, p.shaftRatio)
        : arrowShape(p.cx, p.cy, p.size, p.headRatio, v);
    case "diamond":
      return diamondShape(p.cx, p.cy, p.size, v);
    default:
      return null;
  }
}
