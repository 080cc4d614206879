import { describe, expect, it } from "vitest";
import { shapeOfDrag, type ShapeDefaults, type ShapeDrag } from "./shapes";
import { shapeGestureOf } from "./shapeGesture";

// Pressed at (10, 5) and dragged 8 mm straight up.
const drag = (shape: ShapeDrag["shape"]): ShapeDrag => ({ shape, start: { x: 10, y: 5 }, now: { x: 10, y: 13 }, square: false, fromCenter: false });

describe("polygon and star tools", () => {
  it.each<[string, ShapeDrag["shape"], ShapeDefaults | undefined, number, string]>([
    ["a default polygon", "polygon", undefined, 6, "polygon"],
    ["a polygon of 2 sides (clamped to 3)", "polygon", { polygonSides: 2 }, 3, "polygon"],
    ["a polygon of 40 sides (clamped to 32)", "polygon", { polygonSides: 40 }, 32, "polygon"],
    ["a polygon of NaN sides (the default)", "polygon", { polygonSides: NaN }, 6, "polygon"],
    ["a default star", "star", undefined, 10, "star"],
    ["a star of 7 points", "star", { starPoints: 7 }, 14, "star"],
  ])("%s: corners, the first straight up at the drag length", (_n, kind, defaults, corners, parametric) => {
    const made = shapeOfDrag(drag(kind), defaults)!;
    const pts = made.shape.contours[0].points;
    expect(made.shape.contours[0].closed).toBe(true);
    expect(pts).toHaveLength(corners);
    expect(made.shape.parametric?.kind).toBe(parametric);
    expect(pts[0].x).toBeCloseTo(10, 9);
    expect(pts[0].y).toBeCloseTo(13, 9);
    // The gesture outline the overlay draws is the committed outline.
    expect(shapeGestureOf(drag(kind), defaults).corners!.map((p) => [p.x, p.y])).toEqual(pts.map((p) => [p.x, p.y]));
  });

  it.each([
    [undefined, 0.4],
    [{ starSpokeRatio: 0 }, 0.05],
    [{ starSpokeRatio: 3 }, 1],
  ])("a star's inner corners sit at the spoke ratio %j → %d of the radius", (defaults, ratio) => {
    const pts = shapeOfDrag(drag("star"), defaults)!.shape.contours[0].points;
    expect(Math.hypot(pts[1].x - 10, pts[1].y - 5)).toBeCloseTo(8 * ratio, 9);
  });

  it("makes nothing from a drag without length, and boxes what it makes", () => {
    const still: ShapeDrag = { shape: "polygon", start: { x: 1, y: 1 }, now: { x: 1, y: 1 }, square: false, fromCenter: false };
    expect(shapeOfDrag(still)).toBeNull();
    expect(shapeOfDrag({ ...still, shape: "rect" })).toBeNull();
    const box = shapeOfDrag({ ...still, now: { x: 1, y: 3 } }, { polygonSides: 4 })!.box;
    box.forEach((v, i) => expect(v).toBeCloseTo([-1, -1, 3, 3][i], 9));
  });
});
