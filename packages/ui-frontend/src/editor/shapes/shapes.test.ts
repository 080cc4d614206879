import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { DocumentStore, type ObjectShape } from "../../document";
import { flattenContour, polygonArea } from "../../geometry/paths";
import {
  addShapeObject,
  arrowShape,
  BUILTIN_SHAPES,
  buildPickerShape,
  createShapeObject,
  crossShape,
  diamondShape,
  ellipseShape,
  heartShape,
  rectangleShape,
  regularPolygonShape,
  roundedRectShape,
  satinWidthLimit,
  SHAPE_PICKER_DEFAULTS,
  shapeBounds,
  starShape,
  translateShape,
  triangleShape,
} from ".";

const FINE = 2000;

function flat(shape: ObjectShape): number[][] {
  return shape.contours.map((c) => flattenContour(c, FINE));
}
function boxOf(poly: number[]) {
  const xs = poly.filter((_, i) => i % 2 === 0),
    ys = poly.filter((_, i) => i % 2 === 1);
  return { w: Math.max(...xs) - Math.min(...xs), h: Math.max(...ys) - Math.min(...ys) };
}

const size = fc.double({ min: 1, max: 300, noNaN: true });
const ratio = fc.double({ min: 0.1, max: 0.45, noNaN: true });

describe("shape outlines match their formulas", () => {
  // Each case: a generator of [shape, expected area, expected width, expected height, tolerance].
  const cases: [string, fc.Arbitrary<[ObjectShape, number, number, number, number]>][] = [
    ["rectangle", fc.tuple(size, size).map(([w, h]) => [rectangleShape({ x: -3, y: 7, width: w, height: h }), w * h, w, h, 1e-9])],
    ["ellipse", fc.tuple(size, size).map(([a, b]) => [ellipseShape(1, 2, a, b), Math.PI * a * b, 2 * a, 2 * b, 0.003])],
    [
      "polygon",
      fc.tuple(size, fc.integer({ min: 3, max: 32 })).map(([r, n]) => {
        const s = regularPolygonShape(0, 0, r, n);
        const ys = s.contours[0]!.points.map((p) => p.y);
        return [s, 0.5 * n * r * r * Math.sin((2 * Math.PI) / n), NaN, Math.max(...ys) - Math.min(...ys), 1e-9];
      }),
    ],
    [
      "star",
      fc.tuple(size, fc.double({ min: 0.05, max: 1, noNaN: true }), fc.integer({ min: 3, max: 32 })).map(([r, k, n]) => [
        starShape(0, 0, r, r * k, n),
        n * r * r * k * Math.sin(Math.PI / n),
        NaN,
        NaN,
        1e-9,
      ]),
    ],
    ["cross", fc.tuple(size, ratio).map(([s, k]) => [crossShape(0, 0, s, k), 2 * s * s * k - s * s * k * k, s, s, 1e-9])],
    [
      "arrow",
      fc.tuple(size, fc.double({ min: 0.2, max: 1, noNaN: true }), fc.double({ min: 0.1, max: 1, noNaN: true })).map(([s, hr, sr]) => {
        const h = s / 2,
          a = h * hr,
          sh = a * sr;
        return [arrowShape(0, 0, s, hr, sr), a * (h / 2) + 2 * sh * 1.5 * h, 2 * a, s, 1e-9];
      }),
    ],
    [
      "diamond",
      fc.tuple(size, fc.double({ min: 0.1, max: 5, noNaN: true })).map(([s, k]) => [diamondShape(0, 0, s, k), (s * s * k) / 2, s * k, s, 1e-9]),
    ],
    [
      "triangle",
      fc.tuple(size, fc.double({ min: 0.1, max: 5, noNaN: true })).map(([s, k]) => [triangleShape(0, 0, s, k), (s * s * k) / 2, s * k, s, 1e-9]),
    ],
  ];
  it.each(cases)("%s: area and bounds", (_name, arb) => {
    fc.assert(
      fc.property(arb, ([shape, area, w, h, tol]) => {
        const [poly] = flat(shape);
        const rel = (got: number, want: number) => Math.abs(got - want) <= tol * Math.max(1, want);
        expect(rel(polygonArea(poly!), area)).toBe(true);
        const b = boxOf(poly!);
        if (!Number.isNaN(w)) expect(rel(b.w, w)).toBe(true);
        if (!Number.isNaN(h)) expect(rel(b.h, h)).toBe(true);
      }),
      { numRuns: 60 },
    );
  });

  it("every picker kind is closed, with no zero-length segment, at any size", () => {
    fc.assert(
      fc.property(fc.constantFrom(...BUILTIN_SHAPES), size, fc.double({ min: 0.1, max: 5, noNaN: true }), (kind, s, aspect) => {
        const shape = buildPickerShape(kind, { ...SHAPE_PICKER_DEFAULTS, sizeMm: s, aspectRatio: aspect });
        for (const c of shape.contours) {
          expect(c.closed).toBe(true);
          const n = c.points.length;
          for (let i = 0; i < n; i++) {
            const p = c.points[i]!,
              q = c.points[(i + 1) % n]!;
            expect(Math.hypot(p.x - q.x, p.y - q.y)).toBeGreaterThan(1e-9);
          }
        }
      }),
    );
  });

  it.each([
    ["heart", (s: number) => heartShape(0, 0, s)],
    ["arrow", (s: number) => arrowShape(0, 0, s, 0.6, 0.5)],
  ])("%s is mirror-symmetric about its vertical axis", (_n, make) => {
    fc.assert(
      fc.property(size, (s) => {
        const pts = make(s).contours[0]!.points;
        for (const p of pts)
          expect(pts.some((q) => Math.abs(q.x + p.x) < 1e-9 * s && Math.abs(q.y - p.y) < 1e-9 * s)).toBe(true);
      }),
    );
  });
});

describe("shape details", () => {
  it("a rounded rectangle with radius h/2 merges its side nodes, handles kept", () => {
    const s = roundedRectShape(0, 0, 30, 10, 5);
    const pts = s.contours[0]!.points;
    expect(pts).toHaveLength(6);
    const right = pts.find((p) => p.x === 30 && p.y === 5)!;
    expect(right.handleIn!.y).toBeLessThan(5);
    expect(right.handleOut!.y).toBeGreaterThan(5);
    // A full circle: every side merged, the last pair across the contour's start too.
    expect(roundedRectShape(0, 0, 10, 10, 5).contours[0]!.points).toHaveLength(4);
    expect(roundedRectShape(0, 0, 30, 10, 0.04).parametric).toEqual({ kind: "rectangle", x: 0, y: 0, width: 30, height: 10 });
  });

  it("a star with spoke ratio 1 is a regular polygon of twice the points", () => {
    const star = starShape(0, 0, 10, 10, 5).contours[0]!.points;
    const poly = regularPolygonShape(0, 0, 10, 10).contours[0]!.points;
    star.forEach((p, i) => {
      expect(p.x).toBeCloseTo(poly[i]!.x, 9);
      expect(p.y).toBeCloseTo(poly[i]!.y, 9);
    });
  });

  it("translating moves points, handles and the parametric position; contours get fresh ids", () => {
    const e = ellipseShape(0, 0, 4, 2);
    const m = translateShape(e, 10, -5);
    expect(m.parametric).toMatchObject({ cx: 10, cy: -5 });
    expect(m.contours[0]!.points[0]!.handleOut!.x).toBeCloseTo(14);
    expect(translateShape(rectangleShape({ x: 1, y: 1, width: 2, height: 2 }), 1, 1).parametric).toMatchObject({ x: 2, y: 2 });
    expect(ellipseShape(0, 0, 1, 1).contours[0]!.id).not.toBe(e.contours[0]!.id);
  });
});

describe("stitch presets", () => {
  const square4 = rectangleShape({ x: 0, y: 0, width: 4, height: 4 });
  it.each<[string, Parameters<typeof createShapeObject>, Record<string, unknown>]>([
    ["satin caps at a quarter of a 4 mm square", ["satin", {}, square4, "rectangle"], { satinWidth: 1 }],
    ["heart laps against user satin defaults", ["satin", { satinCornerMethod: "miter", satinWidth: 1.5 }, heartShape(0, 0, 30), "heart"], { satinCornerMethod: "lap", satinWidth: 1.5 }],
    ["a parametric heart counts as a heart", ["satin", {}, heartShape(0, 0, 30), null], { satinCornerMethod: "lap" }],
    ["crescent satin is 1 mm wide", ["satin", { satinWidth: 3 }, buildPickerShape("crescent", SHAPE_PICKER_DEFAULTS), "crescent"], { satinWidth: 1 }],
    ["tatami defaults under base", ["tatami", { angle: 45 }, square4, "rectangle"], { angle: 45, rowSpacing: 0.25, fillUnderlay: true }],
    ["running", ["running", {}, square4, null], { runStitchLength: 2.5 }],
    ["a thin strip's limit is below the field minimum", ["satin", {}, rectangleShape({ x: 0, y: 0, width: 1, height: 0.1 }), null], { satinWidth: 0.025 }],
  ])("%s", (_n, args, want) => {
    const p = createShapeObject(...args);
    for (const [k, v] of Object.entries(want))
      if (typeof v === "number") expect(p[k]).toBeCloseTo(v, 9);
      else expect(p[k]).toBe(v);
  });
  it("an empty or flat shape has no satin limit", () => {
    expect(satinWidthLimit({ contours: [] })).toBeNull();
    expect(satinWidthLimit(rectangleShape({ x: 0, y: 0, width: 5, height: 0 }))).toBeNull();
  });
});

describe("adding a shape", () => {
  it("adds one undoable object with a unique name, the colour in the palette and current", () => {
    const store = new DocumentStore();
    let n = 0;
    const env = { store, newId: () => `id${++n}` };
    const req = {
      shape: buildPickerShape("star", SHAPE_PICKER_DEFAULTS),
      center: { x: 50, y: -20 },
      color: { hex: "#ABCDEF", name: "Sky" },
      fillParams: createShapeObject("tatami", {}, starShape(0, 0, 1, 1, 5)),
      baseName: "Star",
    };
    const first = addShapeObject(env, req);
    const second = addShapeObject(env, req);
    const s = store.getSnapshot();
    const objs = s.vectorObjects.filter((v) => [...first.added, ...second.added].includes(v.id));
    expect(objs.map((o) => o.customName)).toEqual(["Star", "Star 2"]);
    expect(objs[0]!.color).toBe("#abcdef");
    expect(s.palette.filter((p) => p.hex.toLowerCase() === "#abcdef")).toHaveLength(1);
    expect(s.currentColor).toBe("#abcdef");
    const b = shapeBounds(objs[0]!.shape)!;
    expect((b.minX + b.maxX) / 2).toBeCloseTo(50, 6);
    expect(objs[0]!.shape.contours[0]!.points).not.toBe(req.shape.contours[0]!.points);
    store.undo();
    expect(store.getSnapshot().vectorObjects.map((v) => v.id)).toEqual(s.vectorObjects.map((v) => v.id).slice(0, -1));
    store.undo();
    expect(store.getSnapshot().palette.some((p: { hex: string }) => p.hex === "#abcdef")).toBe(false);
  });
});

