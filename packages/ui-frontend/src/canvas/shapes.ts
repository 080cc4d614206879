// Shapes made by the drag-shape tools, as document contours with their parametric record.
import type { ObjectShape } from "../document";
import { newUuid } from "../document";
import { dragRect, type DragRect } from "../editor/tools/dragRect";

const KAPPA = 0.5522847498;

export function rectangleShape(r: DragRect): ObjectShape {
  const { x, y, width: w, height: h } = r;
  return {
    contours: [
      { id: newUuid(), closed: true, points: [{ x, y }, { x: x + w, y }, { x: x + w, y: y + h }, { x, y: y + h }] },
    ],
    parametric: { kind: "rectangle", x, y, width: w, height: h },
  };
}

export function ellipseShape(r: DragRect): ObjectShape {
  const cx = r.x + r.width / 2,
    cy = r.y + r.height / 2,
    rx = r.width / 2,
    ry = r.height / 2;
  const kx = rx * KAPPA,
    ky = ry * KAPPA;
  return {
    contours: [
      {
        id: newUuid(),
        closed: true,
        points: [
          { x: cx + rx, y: cy, handleIn: { x: cx + rx, y: cy - ky }, handleOut: { x: cx + rx, y: cy + ky }, nodeType: "symmetric" },
          { x: cx, y: cy + ry, handleIn: { x: cx + kx, y: cy + ry }, handleOut: { x: cx - kx, y: cy + ry }, nodeType: "symmetric" },
          { x: cx - rx, y: cy, handleIn: { x: cx - rx, y: cy + ky }, handleOut: { x: cx - rx, y: cy - ky }, nodeType: "symmetric" },
          { x: cx, y: cy - ry, handleIn: { x: cx - kx, y: cy - ry }, handleOut: { x: cx + kx, y: cy - ry }, nodeType: "symmetric" },
        ],
      },
    ],
    parametric: { kind: "ellipse", cx, cy, rx, ry },
  };
}

/** How the polygon and star tools shape what they draw. */
export interface ShapeDefaults {
  polygonSides?: number;
  starPoints?: number;
  starSpokeRatio?: number;
}

const clampInt = (v: number | undefined, fallback: number, lo: number, hi: number) =>
  Math.min(hi, Math.max(lo, Math.round(Number.isFinite(v) ? (v as number) : fallback)));
const clampNum = (v: number | undefined, fallback: number, lo: number, hi: number) =>
  Math.min(hi, Math.max(lo, Number.isFinite(v) ? (v as number) : fallback));

export const polygonSidesOf = (d?: ShapeDefaults) => clampInt(d?.polygonSides, 6, 3, 32);
export const starPointsOf = (d?: ShapeDefaults) => clampInt(d?.starPoints, 5, 3, 32);
export const starSpokeRatioOf = (d?: ShapeDefaults) => clampNum(d?.starSpokeRatio, 0.4, 0.05, 1);

/**
 * Corners of a regular polygon or star around (cx, cy); the first one straight up (+y), then
 * counter-clockwise. A star alternates outer and inner radius.
 */
export function radialCorners(cx: number, cy: number, radii: readonly number[], count: number, rotation = 0): { x: number; y: number }[] {
  const n = count * radii.length;
  return Array.from({ length: n }, (_, i) => {
    const a = Math.PI / 2 + rotation + (2 * Math.PI * i) / n;
    const r = radii[i % radii.length];
    return { x: cx + r * Math.cos(a), y: cy + r * Math.sin(a) };
  });
}

export function polygonShape(cx: number, cy: number, r: number, sides: number): ObjectShape {
  return {
    contours: [{ id: newUuid(), closed: true, points: radialCorners(cx, cy, [r], sides) }],
    parametric: { kind: "polygon", cx, cy, r, sides, rotation: 0 },
  };
}

export function starShape(cx: number, cy: number, rOuter: number, rInner: number, points: number): ObjectShape {
  return {
    contours: [{ id: newUuid(), closed: true, points: radialCorners(cx, cy, [rOuter, rInner], points) }],
    parametric: { kind: "star", cx, cy, rOuter, rInner, points, rotation: 0 },
  };
}

/** The corners the polygon or star tool would make for a drag from its centre. */
export function radialToolCorners(kind: "polygon" | "star", centre: { x: number; y: number }, radius: number, d?: ShapeDefaults) {
  return kind === "polygon"
    ? radialCorners(centre.x, centre.y, [radius], polygonSidesOf(d))
    : radialCorners(centre.x, centre.y, [radius, radius * starSpokeRatioOf(d)], starPointsOf(d));
}

export type ShapeToolKind = "rect" | "ellipse" | "polygon" | "star";

export const SHAPE_TOOL_KINDS: Readonly<Record<string, ShapeToolKind>> = {
  shape_rect: "rect",
  shape_ellipse: "ellipse",
  shape_polygon: "polygon",
  shape_star: "star",
};

export interface ShapeDrag {
  shape: ShapeToolKind;
  start: { x: number; y: number };
  now: { x: number; y: number };
  square: boolean;
  fromCenter: boolean;
}

/**
 * What a shape drag makes: its shape and box, or null while it has no size. Rectangles and
 * ellipses fill the drag box; polygons and stars grow from the press point to the pointer.
 */
export function shapeOfDrag(d: ShapeDrag, defaults?: ShapeDefaults): { shape: ObjectShape; box: [number, number, number, number] } | null {
  if (d.shape === "rect" || d.shape === "ellipse") {
    const r = dragRect(d.start, d.now, d.square, d.fromCenter);
    if (!(r.width > 0 && r.height > 0)) return null;
    return { shape: d.shape === "rect" ? rectangleShape(r) : ellipseShape(r), box: [r.x, r.y, r.x + r.width, r.y + r.height] };
  }
  const radius = Math.hypot(d.now.x - d.start.x, d.now.y - d.start.y);
  if (!(radius > 0) || !Number.isFinite(radius)) return null;
  const { x, y } = d.start;
  const shape =
    d.shape === "polygon"
      ? polygonShape(x, y, radius, polygonSidesOf(defaults))
      : starShape(x, y, radius, radius * starSpokeRatioOf(defaults), starPointsOf(defaults));
  const pts = shape.contours[0].points;
  const xs = pts.map((p) => p.x),
    ys = pts.map((p) => p.y);
  return { shape, box: [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)] };
}
