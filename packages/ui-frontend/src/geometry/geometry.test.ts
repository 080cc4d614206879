import { describe, expect, test } from "vitest";
import type { Contour, PathNode } from "../document/model";
import {
  chooseEntryExitStates,
  closedContourStates,
  contoursCrossThemselves,
  flattenContourWithAnchors,
  geometryDistance,
  invertTransform,
  isClosedFillShape,
  meanRungAngle,
  multiplyTransforms,
  nestContours,
  pairRailsByNodes,
  pointGeom,
  pointInRing,
  resampleByArcLength,
  resampleRails,
  rotateAboutPoint,
  segmentCrossesContours,
  segmentGeom,
  textPartEntryExit,
  transformPoint,
  transformScale,
} from ".";

let nextId = 0;
const contour = (points: PathNode[], closed = true, extra: Partial<Contour> = {}): Contour => ({
  id: `c${nextId++}`,
  points,
  closed,
  ...extra,
});
const square = (x0: number, y0: number, side: number) =>
  contour([
    { x: x0, y: y0 },
    { x: x0 + side, y: y0 },
    { x: x0 + side, y: y0 + side },
    { x: x0, y: y0 + side },
  ]);
const polygon = (n: number, r: number, f: (i: number) => [number, number]) =>
  contour(Array.from({ length: n }, (_, i) => ({ x: f(i)[0] * r, y: f(i)[1] * r })));

describe("flattening", () => {
  test("a closed square repeats its first point and maps node anchors", () => {
    const { polyline, anchors } = flattenContourWithAnchors({
      ...square(0, 0, 10),
      stitchAnchors: [2, 7, 1.5, 3],
    });
    expect(polyline).toEqual([0, 0, 10, 0, 10, 10, 0, 10, 0, 0]);
    expect(anchors).toEqual([2, 3]);
  });

  test("a curved segment takes ceil(((chord + control polygon) / 2) / tolerance) steps", () => {
    // Chord 10; control polygon 3 + 6 + 3 = 12 (handles straight up and down the chord's ends).
    const c = contour(
      [
        { x: 0, y: 0, handleOut: { x: 0, y: 3 } },
        { x: 10, y: 0, handleIn: { x: 10, y: 3 } },
      ],
      false,
    );
    // Control polygon: 3 + 10 + 3 = 16, so (10 + 16) / 2 = 13 steps at 1 mm, 52 at 0.25 mm.
    const cases: [number, number][] = [
      [1, 13],
      [4, 52],
    ];
    for (const [resolution, steps] of cases) {
      const { polyline, anchors } = flattenContourWithAnchors(c, resolution);
      expect(polyline.length / 2).toBe(steps + 1);
      expect(polyline.slice(-2)).toEqual([10, 0]);
      expect(flattenContourWithAnchors({ ...c, stitchAnchors: [1] }, resolution).anchors).toEqual([
        steps,
      ]);
      expect(anchors).toEqual([]);
    }
  });
});

describe("regions", () => {
  test("nesting by depth: holes go to the smallest enclosing exterior", () => {
    const outer = square(0, 0, 30);
    const middle = square(5, 5, 20);
    const inner = square(10, 10, 10);
    const apart = square(50, 0, 5);
    expect(nestContours([outer, middle])).toEqual([{ exterior: outer, holes: [middle] }]);
    expect(nestContours([outer, middle, inner, apart])).toEqual([
      { exterior: outer, holes: [middle] },
      { exterior: inner, holes: [] },
      { exterior: apart, holes: [] },
    ]);
    expect(nestContours([contour(square(0, 0, 5).points, false)])).toEqual([]);
  });

  test("closed fill shapes", () => {
    const twoNodeCurve = contour([
      { x: 0, y: 0, handleOut: { x: 5, y: 5 } },
      { x: 10, y: 0 },
    ]);
    const cases: [Parameters<typeof isClosedFillShape>[0], boolean][] = [
      [{ contours: [square(0, 0, 1)] }, true],
      [{ contours: [twoNodeCurve] }, true],
      [
        {
          contours: [
            contour([
              { x: 0, y: 0 },
              { x: 1, y: 0 },
            ]),
          ],
        },
        false,
      ],
      [{ contours: [] }, false],
      [{ contours: [square(0, 0, 1), contour(square(0, 0, 1).points, false)] }, false],
      [
        {
          contours: [square(0, 0, 1)],
          parametric: {
            kind: "satin_column",
            leftRailContourId: "a",
            rightRailContourId: "b",
            rungs: [],
            closed: false,
          },
        },
        false,
      ],
    ];
    for (const [shape, closed] of cases) expect(isClosedFillShape(shape)).toBe(closed);
  });

  test("point in ring", () => {
    const ring = [0, 0, 10, 0, 10, 10, 0, 10];
    expect(pointInRing(ring, 5, 5)).toBe(true);
    expect(pointInRing(ring, 15, 5)).toBe(false);
  });
});

describe("self-crossing", () => {
  const figureEight = (n: number) =>
    polygon(n, 10, (i) => {
      // Half a step off, so that no vertex sits on the crossing itself.
      const t = (2 * Math.PI * (i + 0.5)) / n;
      return [Math.sin(t), Math.sin(t) * Math.cos(t)];
    });
  const circle = (n: number) =>
    polygon(n, 50, (i) => [Math.cos((2 * Math.PI * i) / n), Math.sin((2 * Math.PI * i) / n)]);

  test("crossings are found at any size; touching and shared corners do not count", () => {
    const cases: [string, Contour[], boolean][] = [
      ["figure eight", [figureEight(40)], true],
      ["6,000-edge figure eight", [figureEight(6000)], true],
      ["100,000-edge circle", [circle(100_000)], false],
      ["squares sharing a corner", [square(0, 0, 10), square(10, 10, 10)], false],
      ["squares sharing an edge", [square(0, 0, 10), square(10, 0, 10)], false],
      ["overlapping squares", [square(0, 0, 10), square(5, 5, 10)], true],
      ["square with a hole", [square(0, 0, 10), square(2, 2, 2)], false],
      [
        "open contours are ignored",
        [
          square(0, 0, 10),
          contour(
            [
              { x: -5, y: 5 },
              { x: 5, y: 5 },
              { x: 5, y: 20 },
            ],
            false,
          ),
        ],
        false,
      ],
    ];
    for (const [name, contours, crosses] of cases)
      expect(contoursCrossThemselves(contours), name).toBe(crosses);
  });

  test("a long thin spike crossing many short edges far from its ends", () => {
    const comb = contour([
      { x: 0, y: 0 },
      ...Array.from({ length: 2000 }, (_, i) => ({ x: i * 0.01, y: i % 2 ? 0.005 : 0 })),
      { x: 20, y: 0 },
      { x: 20, y: 5 },
      { x: 10, y: -4.9973 },
    ]);
    expect(contoursCrossThemselves([comb])).toBe(true);
  });

  test("segments crossing an outline", () => {
    expect(segmentCrossesContours(-5, 5, 5, 5, [square(0, 0, 10)])).toBe(true);
    expect(segmentCrossesContours(2, 2, 8, 8, [square(0, 0, 10)])).toBe(false);
  });
});

describe("rails", () => {
  test("pairing by nodes", () => {
    const a3 = contour(
      [
        { x: 0, y: 0 },
        { x: 5, y: 0 },
        { x: 10, y: 0 },
      ],
      false,
    );
    const b3 = contour(
      [
        { x: 0, y: 3 },
        { x: 5, y: 3 },
        { x: 10, y: 3 },
      ],
      false,
    );
    expect(pairRailsByNodes(a3, b3)).toEqual({
      railA: [0, 0, 5, 0, 10, 0],
      railB: [0, 3, 5, 3, 10, 3],
    });
    expect(pairRailsByNodes(a3, { ...b3, closed: true })).toBeNull();
    expect(pairRailsByNodes(a3, contour(b3.points.slice(0, 2), false))).toBeNull();
    // A curve on one rail samples the straight partner at the same parameters.
    const curved = contour(
      [
        { x: 0, y: 3, handleOut: { x: 3, y: 6 } },
        { x: 10, y: 3, handleIn: { x: 7, y: 6 } },
      ],
      false,
    );
    const { railA, railB } = pairRailsByNodes(
      contour(
        a3.points.slice(0, 2).map((p, i) => ({ ...p, x: i * 10 })),
        false,
      ),
      curved,
    )!;
    expect(railA.length).toBe(railB.length);
    expect(railA.length / 2).toBeGreaterThan(3);
  });

  test("resampling by arc length", () => {
    expect(resampleByArcLength([0, 0, 10, 0], 3)).toEqual([0, 0, 5, 0, 10, 0]);
    expect(resampleByArcLength([0, 0, 0, 0], 1)).toEqual([0, 0, 0, 0]);
    const r = resampleRails(
      contour(
        [
          { x: 0, y: 0 },
          { x: 4, y: 0 },
          { x: 6, y: 0 },
          { x: 10, y: 0 },
          { x: 12, y: 0 },
        ],
        false,
      ),
      contour(
        [
          { x: 0, y: 3 },
          { x: 12, y: 3 },
        ],
        false,
      ),
    )!;
    expect(r.railA.length).toBe(24);
    expect(r.railB.length).toBe(24);
    expect(resampleRails(square(0, 0, 1), square(0, 0, 1))).toBeNull();
  });

  test("mean rung angle", () => {
    const cases: [number[], number[], number][] = [
      [[0, 0], [1, 0], 0],
      [[0, 0], [0, 1], 90],
      [[0, 0, 5, 5], [0, 1, 5, 4], 90],
    ];
    for (const [l, r, deg] of cases) expect(meanRungAngle(l, r)).toBeCloseTo(deg, 9);
  });
});

describe("matrices", () => {
  test("inverse, scale and composition", () => {
    expect(invertTransform([1e-13, 0, 0, 1, 5, 5])).toEqual([1, 0, 0, 1, 0, 0]);
    expect(transformScale([2, 0, 0, 3, 0, 0])).toBeCloseTo(Math.sqrt(6), 12);
    const m = multiplyTransforms(rotateAboutPoint(0.7, 3, 4), [2, 0.5, -1, 1.5, 7, -2]);
    const back = multiplyTransforms(invertTransform(m), m);
    [1, 0, 0, 1, 0, 0].forEach((v, i) => expect(back[i]).toBeCloseTo(v, 12));
    const p = transformPoint(rotateAboutPoint(Math.PI / 2, 1, 1), 2, 1);
    expect(p.x).toBeCloseTo(1, 12);
    expect(p.y).toBeCloseTo(2, 12);
  });
});

describe("entry and exit", () => {
  test("distances between points, segments and regions", () => {
    const ring = { kind: "region" as const, ring: [0, 0, 10, 0, 10, 10, 0, 10] };
    expect(geometryDistance(pointGeom({ x: 5, y: 5 }), ring)).toMatchObject({
      dist: 0,
      aX: 5,
      aY: 5,
    });
    expect(geometryDistance(segmentGeom({ x: 20, y: 5 }, { x: 15, y: 5 }), ring)).toMatchObject({
      dist: 5,
      aX: 15,
      bX: 10,
    });
    const parallel = geometryDistance(
      segmentGeom({ x: 0, y: 0 }, { x: 10, y: 0 }),
      segmentGeom({ x: 2, y: 3 }, { x: 8, y: 3 }),
    );
    expect(parallel.dist).toBe(3);
  });

  test("states of a closed contour", () => {
    expect(closedContourStates([square(0, 0, 4)])).toHaveLength(16);
    expect(
      closedContourStates([polygon(40, 5, (i) => [Math.cos(i / 6.4), Math.sin(i / 6.4)])]),
    ).toHaveLength(100);
    expect(
      closedContourStates([
        contour([
          { x: 0, y: 0 },
          { x: 1, y: 1 },
        ]),
      ]),
    ).toBeNull();
  });

  test("two open parts go forwards and meet across the gap", () => {
    const part = (x0: number) => {
      const a = pointGeom({ x: x0, y: 0 });
      const b = pointGeom({ x: x0 + 10, y: 0 });
      return {
        states: [
          { entry: a, exit: b },
          { entry: b, exit: a },
        ],
      };
    };
    expect(chooseEntryExitStates([part(0), part(20)], null, null)).toEqual([
      { entry: null, exit: { x: 10, y: 0 } },
      { entry: { x: 20, y: 0 }, exit: null },
    ]);
    const anchored = chooseEntryExitStates([part(0)], { x: 12, y: 0 }, null);
    expect(anchored[0].entry).toEqual({ x: 10, y: 0 });
  });

  test("text parts without states stay empty", () => {
    const contours = [
      contour(
        [
          { x: 0, y: 0 },
          { x: 10, y: 0 },
        ],
        false,
      ),
      contour(
        [
          { x: 20, y: 0 },
          { x: 30, y: 0 },
        ],
        false,
      ),
    ];
    const parts = [
      { fillType: "running" as const, contourIndices: [0] },
      { fillType: "running" as const, contourIndices: [1] },
      { fillType: "running" as const, contourIndices: [7] },
    ];
    expect(textPartEntryExit(contours, parts)).toEqual([
      { exitPoint: { x: 10, y: 0 } },
      { entryPoint: { x: 20, y: 0 } },
      {},
    ]);
    expect(textPartEntryExit(contours, parts.slice(0, 1))).toEqual([{}]);
  });
});
