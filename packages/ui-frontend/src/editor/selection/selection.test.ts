import fc from "fast-check";
import { describe, expect, it } from "vitest";
import type { BoxGuide, DesignState } from "../../document";
import { designOf, vectorObject } from "../../document/testFixtures";
import {
  centerForZoomAbout,
  createGuide,
  guideBounds,
  hitTestGuidesAndObjects,
  itemsInRect,
  pointInsideObject,
  screenToWorld,
  selectionBounds,
  selectionRect,
  collectTransformTargets,
  snapAngle,
  startHandleGesture,
  startTranslate,
  updateTransformGesture,
  worldToScreen,
} from ".";

const line = (over: Record<string, unknown> = {}) =>
  vectorObject("s", {
    shape: {
      contours: [
        {
          id: "l",
          closed: false,
          points: [
            { x: 0, y: 0 },
            { x: 20, y: 0 },
          ],
        },
      ],
    },
    fillParams: { fillType: "satin", ...over },
    bounding_box: [0, 0, 20, 0],
  });

describe("hitTestGuidesAndObjects", () => {
  const at = (s: DesignState, x: number, y: number, zoom = 10) =>
    hitTestGuidesAndObjects(s, s.stitchOrder, x, y, zoom)?.id ?? null;

  it.each([
    // zoom 10: 5 px = 0.5 mm, so only the satin half width reaches 1.5 mm.
    ["a satin line without a width, 1.5 mm away", line(), 10, 1.5, "s"],
    ["a satin line without a width, 1.7 mm away", line(), 10, 1.7, null],
    ["a 6 mm satin line, 2.9 mm away", line({ satinWidth: 6 }), 10, 2.9, "s"],
    [
      "a running line, 1.5 mm away",
      vectorObject("s", { ...line(), fillParams: { fillType: "running" } }),
      10,
      1.5,
      null,
    ],
    [
      "an object with empty contours",
      vectorObject("s", { shape: { contours: [{ id: "e", closed: true, points: [] }] } }),
      5,
      5,
      null,
    ],
    [
      "an object with a NaN box",
      vectorObject("s", { bounding_box: [NaN, NaN, NaN, NaN], shape: { contours: [] } }),
      5,
      5,
      null,
    ],
  ])("%s", (_n, v, x, y, want) => {
    expect(at(designOf({ vectors: [v] }), x, y)).toBe(want);
  });

  it("tests guides first, the last drawn first, and ignores a zero zoom", () => {
    const s = designOf({ vectors: [vectorObject("a")] });
    const g1 = createGuide("line", { x: -5, y: 5 }, { x: 15, y: 5 })!;
    const g2 = {
      ...createGuide("rect", { x: 0, y: 0 }, { x: 10, y: 10 })!,
      rotationDeg: 0,
    } as BoxGuide;
    const withGuides = { ...s, guides: [g1, g2] };
    expect(at(withGuides, 5, 5)).toBe(g1.id);
    expect(at(withGuides, 0, 5)).toBe(g2.id);
    expect(at(withGuides, 5, 7)).toBe("a");
    expect(hitTestGuidesAndObjects(withGuides, s.stitchOrder, 5, 7, 0)).toBeNull();
  });

  it("skips unknown ids and zero-size boxes in the marquee and the bounds", () => {
    const s = designOf({
      vectors: [vectorObject("a"), vectorObject("n", { bounding_box: [NaN, 0, 1, 1] })],
    });
    const withUnknown = { ...s, stitchOrder: [...s.stitchOrder, "ghost"] };
    expect(itemsInRect(withUnknown, [-1, -1, 100, 100])).toEqual(["a"]);
    expect(selectionBounds(withUnknown, new Set(["a", "n", "ghost"]))).toEqual([0, 0, 10, 10]);
    expect(selectionRect(collectTransformTargets(s, new Set(["n", "ghost"])).targets)).toBeNull();
  });
});

describe("guides", () => {
  it.each([
    ["line", { x: 0, y: 0 }, { x: 0, y: 5e-7 }, false],
    ["line", { x: 0, y: 0 }, { x: 3, y: 4 }, true],
    ["rect", { x: 0, y: 0 }, { x: 5, y: 5e-7 }, false],
    ["ellipse", { x: 4, y: 2 }, { x: 0, y: 0 }, true],
  ] as const)("%s from %o to %o is added: %s", (kind, a, b, ok) => {
    const g = createGuide(kind, a, b);
    expect(g !== null).toBe(ok);
    if (g)
      expect(g).toMatchObject({
        visible: true,
        locked: false,
        id: expect.stringMatching(/^gde_[0-9a-f-]{36}$/),
      });
  });

  it("a rotated rect guide is hit along its rotated outline and bounded by its corners", () => {
    const g = {
      ...createGuide("rect", { x: -10, y: -2 }, { x: 10, y: 2 })!,
      rotationDeg: 90,
    } as BoxGuide;
    const b = guideBounds(g);
    [-2, -10, 2, 10].forEach((v, i) => expect(b[i]).toBeCloseTo(v, 9));
    const s = { ...designOf({}), guides: [g] };
    expect(hitTestGuidesAndObjects(s, [], 0, 10, 10)?.id).toBe(g.id);
    expect(hitTestGuidesAndObjects(s, [], 10, 0, 10)).toBeNull();
  });

  it("snapAngle keeps the length and rounds to 45°", () => {
    const p = snapAngle({ x: 1, y: 1 }, { x: 11, y: 4 });
    expect(Math.hypot(p.x - 1, p.y - 1)).toBeCloseTo(Math.hypot(10, 3), 12);
    expect(p.y).toBeCloseTo(1, 12);
  });
});

describe("gestures", () => {
  it("Alt+Shift on a corner scales uniformly about the centre", () => {
    const g = startHandleGesture("ne", 20, 10, [0, 0, 20, 10]);
    const p = updateTransformGesture(g, 30, 12, { alt: true, shift: true }).preview;
    expect([p[0], p[3]]).toEqual([2, 2]);
    // The centre (10, 5) stays put.
    expect(p[0] * 10 + p[4]).toBeCloseTo(10, 12);
    expect(p[3] * 5 + p[5]).toBeCloseTo(5, 12);
  });
  it("a translate with Shift keeps only the larger component", () => {
    const g = startTranslate(0, 0, [0, 0, 1, 1]);
    expect(updateTransformGesture(g, 3, -5, { shift: true }).preview).toEqual([1, 0, 0, 1, 0, -5]);
  });
});

describe("pointInsideObject", () => {
  it("returns the box centre of a filled shape, else the first accepted contour point", () => {
    const v = vectorObject("a");
    expect(pointInsideObject(v, [1, 0, 0, 1, 0, 0])).toEqual({ x: 5, y: 5 });
    const notCentre = pointInsideObject(v, [1, 0, 0, 1, 0, 0], (p) => p.x !== 5);
    expect(notCentre).toEqual({ x: 10, y: 10 });
    expect(pointInsideObject(v, [1, 0, 0, 1, 0, 0], () => false)).toBeNull();
  });
});

describe("viewport mapping", () => {
  const coord = fc.double({ min: -1e4, max: 1e4, noNaN: true });
  const view = fc.record({
    centerX: coord,
    centerY: coord,
    zoom: fc.double({ min: 0.05, max: 100, noNaN: true }),
    width: fc.integer({ min: 0, max: 4000 }),
    height: fc.integer({ min: 0, max: 4000 }),
  });
  it("screenToWorld inverts worldToScreen", () => {
    fc.assert(
      fc.property(view, coord, coord, (v, x, y) => {
        const s = worldToScreen(x, y, v);
        const w = screenToWorld(s.x, s.y, v);
        expect(Math.abs(w.x - x)).toBeLessThanOrEqual(1e-6 * (1 + Math.abs(x)));
        expect(Math.abs(w.y - y)).toBeLessThanOrEqual(1e-6 * (1 + Math.abs(y)));
      }),
    );
  });
  it("the zoom-about centre keeps the world point under the screen point", () => {
    fc.assert(
      fc.property(view, fc.double({ min: 0.05, max: 100, noNaN: true }), (v, z) => {
        const w = screenToWorld(100, 50, v);
        const c = centerForZoomAbout(w, 100, 50, z, v);
        const back = worldToScreen(w.x, w.y, { ...v, zoom: z, centerX: c.x, centerY: c.y });
        expect(back.x).toBeCloseTo(100, 4);
        expect(back.y).toBeCloseTo(50, 4);
      }),
    );
  });
  it("a zero zoom maps to the centre instead of infinity", () => {
    expect(
      screenToWorld(10, 10, { centerX: 1, centerY: 2, zoom: 0, width: 10, height: 10 }),
    ).toEqual({ x: 1, y: 2 });
  });
});
