import { describe, expect, it, vi } from "vitest";
import fc from "fast-check";
import {
  DocumentStore,
  encodePixelCells,
  EMPTY_CELL,
  type DesignState,
  type ObjectShape,
  type VectorObject,
} from "../../document";
import { designOf, vectorObject } from "../../document/testFixtures";
import { collectTransformTargets } from "../selection/targets";
import {
  bakeObjectTransform,
  commitTransform,
  commitTransformGesture,
  flipSelection,
  moveSelectionX,
  needsBake,
  pixelGridToContours,
  resizeSelection,
  rotateSelectionTo,
  type TransformContext,
} from ".";

const ellipse: ObjectShape = {
  contours: [
    {
      id: "e",
      closed: true,
      points: [
        { x: 5, y: 0 },
        { x: 0, y: 3 },
        { x: -5, y: 0 },
        { x: 0, y: -3 },
      ],
    },
  ],
  parametric: { kind: "ellipse", cx: 0, cy: 0, rx: 5, ry: 3 },
};
const rot30: number[] = [
  Math.cos(Math.PI / 6),
  Math.sin(Math.PI / 6),
  -Math.sin(Math.PI / 6),
  Math.cos(Math.PI / 6),
  0,
  0,
];
const rotatedEllipse = () =>
  vectorObject("el", {
    shape: ellipse,
    transform: rot30,
    bounding_box: [-5, -3, 5, 3],
    stitchVertices: [0, 0, 1, 1, 1, 1],
    stitchCount: 2,
  });

function ctxOf(state: DesignState) {
  const store = new DocumentStore({ genesis: state });
  const flushVectorRegens = vi.fn();
  const ctx: TransformContext = {
    getSnapshot: () => store.getSnapshot(),
    pushUndo: () => store.pushUndo(),
    dispatch: (a) => store.dispatch(a),
    flushVectorRegens,
  };
  const targets = (ids: string[]) =>
    collectTransformTargets(store.getSnapshot(), new Set(ids)).targets;
  const vec = (id: string) => store.getSnapshot().vectorObjects.find((v) => v.id === id)!;
  return { store, ctx, targets, vec, flushVectorRegens };
}

describe("keep or bake", () => {
  it.each([
    ["a translation", [1, 0, 0, 1, 4, 5], false],
    ["a rotation", rot30, true],
    ["a mirror", [-1, 0, 0, 1, 0, 0], true],
    ["a rotation of pixel art", rot30, false],
  ])("%s", (name, m, bake) => {
    const v = name.includes("pixel")
      ? vectorObject("p", {
          shape: {
            contours: [],
            parametric: {
              kind: "pixel_grid",
              cols: 1,
              rows: 1,
              cellMm: 1,
              slots: [],
              cells: [1, -1],
              method: "tatami",
            },
          },
        })
      : vectorObject("v");
    expect(needsBake(v, m)).toBe(bake);
  });

  it("moves a rotated ellipse as a matrix, keeping its stitches; a resize bakes and regenerates it", () => {
    const { ctx, targets, vec, flushVectorRegens } = ctxOf(
      designOf({ vectors: [rotatedEllipse()] }),
    );
    expect(moveSelectionX(ctx, targets(["el"]), 0, 7)).toBe(true);
    expect(vec("el").shape).toBe(ellipse);
    expect(vec("el").stitchCount).toBe(2);
    expect(vec("el").transform[4]).toBeCloseTo(7, 12);
    expect(flushVectorRegens).not.toHaveBeenCalled();

    const rect = { w: 10, h: 10 };
    expect(resizeSelection(ctx, targets(["el"]), rect, { w: 20 })).toBe(true);
    const v = vec("el");
    expect(v.transform).toEqual([1, 0, 0, 1, 0, 0]);
    expect(v.shape.parametric).toBeUndefined();
    expect(v.stitchCount).toBe(0);
    expect(flushVectorRegens).toHaveBeenCalledWith(["el"], { warnTooSmall: true });
  });

  it("keeps the transform of an object that already has a linear part when a move gesture commits", () => {
    const { store, vec } = ctxOf(designOf({ vectors: [rotatedEllipse()] }));
    const c = { pushUndo: () => store.pushUndo(), dispatch: store.dispatch.bind(store) };
    for (let i = 0; i < 5; i++)
      commitTransform(c, store.getSnapshot(), new Set(["el"]), [1, 0, 0, 1, 1, 2], "translate");
    expect(vec("el").shape).toBe(ellipse);
    expect(vec("el").transform.slice(0, 4)).toEqual(rot30.slice(0, 4));
    expect(vec("el").transform[5]).toBeCloseTo(10, 12);
  });

  it("scales text: height scales the font size, width the letter spacing and advances", () => {
    const text = (): VectorObject =>
      vectorObject("t", {
        shape: {
          contours: [],
          parametric: {
            kind: "text",
            text: "A",
            fontFamily: "Sans",
            fontSize: 10,
            letterSpacing: 1,
            glyphs: [{ cluster: 0, glyphId: 1, contourIndices: [], penXMm: 2, advanceMm: 5 }],
          },
        },
      });
    const read = (m: number[]) => {
      const payload = bakeObjectTransform(text(), m).payload as { shape: ObjectShape };
      const p = payload.shape.parametric as Extract<ObjectShape["parametric"], { kind: "text" }>;
      return [p.fontSize, p.letterSpacing, p.glyphs![0].advanceMm, p.glyphs![0].penXMm];
    };
    expect(read([1, 0, 0, 2, 0, 0])).toEqual([20, 1, 5, 2]);
    expect(read([2, 0, 0, 1, 3, 0])).toEqual([10, 2, 10, 7]);
  });

  it("carries satin rungs, entry/exit points and satin guides; drops stitches", () => {
    const v = vectorObject("s", {
      shape: {
        contours: [],
        parametric: {
          kind: "satin_column",
          leftRailContourId: "l",
          rightRailContourId: "r",
          rungs: [
            [
              { x: 0, y: 0 },
              { x: 1, y: 0 },
            ],
          ],
          closed: false,
        },
      },
      fillParams: {
        fillType: "satin",
        entryPoint: { x: 1, y: 1 },
        satinGuides: [
          [
            { x: 0, y: 1 },
            { x: 2, y: 1 },
          ],
        ],
      },
      stitchVertices: [0, 0, 1],
      stitchCount: 1,
    });
    const p = bakeObjectTransform(v, [2, 0, 0, 2, 1, 0]).payload as Record<string, any>;
    expect(p.shape.parametric.rungs).toEqual([
      [
        { x: 1, y: 0 },
        { x: 3, y: 0 },
      ],
    ]);
    expect(p.fillParams.entryPoint).toEqual({ x: 3, y: 2 });
    expect(p.fillParams.satinGuides).toEqual([
      [
        { x: 1, y: 2 },
        { x: 5, y: 2 },
      ],
    ]);
    expect([p.stitchVertices, p.stitchCount, p.transform]).toEqual([[], 0, [1, 0, 0, 1, 0, 0]]);
  });
});

describe("no empty undo steps", () => {
  it.each([
    ["a 0° rotation", (c: TransformContext, t: any) => rotateSelectionTo(c, t, 15, 15)],
    [
      "a resize to the same size",
      (c: TransformContext, t: any) => resizeSelection(c, t, { w: 10, h: 10 }, { w: 10, h: 10 }),
    ],
    [
      "a resize with no usable size",
      (c: TransformContext, t: any) => resizeSelection(c, t, { w: 10, h: 0 }, { w: -1, h: 5 }),
    ],
    ["a move by 0", (c: TransformContext, t: any) => moveSelectionX(c, t, 3, 3)],
    ["an empty target list", (c: TransformContext) => rotateSelectionTo(c, [], 0, 90)],
  ])("%s", (_n, run) => {
    const { store, ctx, targets } = ctxOf(designOf({ vectors: [vectorObject("a")] }));
    expect(run(ctx, targets(["a"]))).toBe(false);
    expect(store.canUndo()).toBe(false);
  });

  it("refuses on a read-only design", () => {
    const { store, ctx, targets } = ctxOf(designOf({ vectors: [vectorObject("a")] }));
    const onReadOnlyAttempt = vi.fn();
    expect(
      rotateSelectionTo(
        { ...ctx, isReadOnly: () => true, onReadOnlyAttempt },
        targets(["a"]),
        0,
        90,
      ),
    ).toBe(false);
    expect(onReadOnlyAttempt).toHaveBeenCalledOnce();
    expect(store.canUndo()).toBe(false);
  });

  it("a flip of a selection without bounds (unknown ids, NaN boxes) commits nothing", () => {
    const { store } = ctxOf(
      designOf({ vectors: [vectorObject("n", { bounding_box: [NaN, 0, 1, 1] })] }),
    );
    expect(flipSelection({ axis: "horizontal", store, selection: new Set(["zz", "n"]) })).toEqual({
      committed: false,
    });
    expect(store.canUndo()).toBe(false);
  });
});

describe("rotation", () => {
  it("turns counter-clockwise about the centre and adds to rotationDeg, normalised", () => {
    const { ctx, targets, vec } = ctxOf(
      designOf({ vectors: [vectorObject("a", { rotationDeg: 170 })] }),
    );
    expect(rotateSelectionTo(ctx, targets(["a"]), 0, 90)).toBe(true);
    const a = vec("a");
    expect(a.rotationDeg).toBe(-100);
    // The square (0,0)-(10,10) turned about (5,5): (10,0) lands on (10,10).
    expect(a.shape.contours[0].points[1].x).toBeCloseTo(10, 9);
    expect(a.shape.contours[0].points[1].y).toBeCloseTo(10, 9);
  });

  it("a single-item gesture adds the preview's rotation angle", () => {
    const { store, vec } = ctxOf(designOf({ vectors: [vectorObject("a", { rotationDeg: -170 })] }));
    const r = (-30 * Math.PI) / 180;
    const preview = [Math.cos(r), Math.sin(r), -Math.sin(r), Math.cos(r), 0, 0];
    expect(
      commitTransformGesture({ store, selection: new Set(["a"]), preview, mode: "rotate" }),
    ).toBe(true);
    expect(vec("a").rotationDeg).toBeCloseTo(160, 9);
    expect(
      commitTransformGesture({ store, selection: new Set(["a", "b"]), preview, mode: "rotate" }),
    ).toBe(false);
  });
});

describe("flips", () => {
  /** A 3 × 2 grid: slot 0 in the top-left cell and the whole bottom row; the rest empty. */
  const pixel = () => {
    const E = EMPTY_CELL;
    const cells = encodePixelCells([0, E, E, 0, 0, 1]);
    const grid = {
      kind: "pixel_grid" as const,
      cols: 3,
      rows: 2,
      cellMm: 2,
      slots: [{ paletteColorId: null }, { paletteColorId: null }],
      cells,
      method: "tatami" as const,
    };
    const traced = pixelGridToContours(grid);
    return vectorObject("px", {
      shape: { contours: traced.contours, parametric: { ...grid, regions: traced.regions } },
      bounding_box: traced.bounding_box,
      transform: [1, 0, 0, 1, 10, 0],
    });
  };

  it("mirrors pixel art's cells in place; twice restores them", () => {
    const { store, vec, flushVectorRegens } = ctxOf(designOf({ vectors: [pixel()] }));
    const before = vec("px");
    expect(
      flipSelection({ axis: "horizontal", store, selection: new Set(["px"]), flushVectorRegens })
        .committed,
    ).toBe(true);
    const once = vec("px");
    expect(once.transform).toEqual(before.transform);
    const cellsOf = (v: VectorObject) => (v.shape.parametric as { cells: number[] }).cells;
    expect(cellsOf(once)).toEqual(encodePixelCells([EMPTY_CELL, EMPTY_CELL, 0, 1, 0, 0]));
    expect(flushVectorRegens).toHaveBeenCalledWith(["px"], { warnTooSmall: true });
    flipSelection({ axis: "horizontal", store, selection: new Set(["px"]) });
    expect(cellsOf(vec("px"))).toEqual(cellsOf(before));
    expect(vec("px").shape.contours.map((c) => c.points)).toEqual(
      before.shape.contours.map((c) => c.points),
    );
  });

  it("flips a single selected group through its group transform only", () => {
    const s = designOf({
      vectors: [vectorObject("a"), vectorObject("b", { bounding_box: [20, 0, 30, 10] })],
      folders: [{ id: "g", parentId: null, children: ["a", "b"] }],
    });
    const { store, vec } = ctxOf(s);
    expect(flipSelection({ axis: "vertical", store, selection: new Set(["g"]) }).committed).toBe(
      true,
    );
    expect(store.getSnapshot().sceneTree.folders.g.groupTransform).toEqual([1, 0, 0, -1, 0, 10]);
    expect(vec("a")).toBe(s.vectorObjects[0]);
  });
});

describe("pixelGridToContours", () => {
  it.each([
    // A ring: one region whose outline has an outer loop and a hole.
    ["a ring", 3, 3, [0, 0, 0, 0, EMPTY_CELL, 0, 0, 0, 0], [[4, 4]], [0, 0, 3, 3]],
    // Two cells touching at a corner are two regions.
    ["a diagonal pair", 2, 2, [0, EMPTY_CELL, EMPTY_CELL, 0], [[4], [4]], [0, 0, 2, 2]],
    ["an L", 2, 2, [0, EMPTY_CELL, 0, 0], [[6]], [0, 0, 2, 2]],
    ["nothing", 2, 1, [EMPTY_CELL, EMPTY_CELL], [], [0, 0, 2, 1]],
  ])("%s", (_n, cols, rows, flat, loops, box) => {
    const r = pixelGridToContours({
      cols,
      rows,
      cellMm: 1,
      slots: [{ paletteColorId: null }],
      cells: encodePixelCells(flat),
    });
    expect(r.regions.map((g) => g.contourIndices.map((i) => r.contours[i].points.length))).toEqual(
      loops,
    );
    expect(r.bounding_box).toEqual(box);
    expect(r.contours.every((c) => c.id.startsWith("px-"))).toBe(true);
  });
});

describe("bake properties", () => {
  const finite = fc.double({ min: -1e3, max: 1e3, noNaN: true });
  const node = fc.record({ x: finite, y: finite });
  const shapeArb = fc.array(node, { minLength: 3, maxLength: 12 }).map((points): VectorObject => {
    const xs = points.map((p) => p.x),
      ys = points.map((p) => p.y);
    return vectorObject("p", {
      shape: { contours: [{ id: "c", closed: true, points }] },
      bounding_box: [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)],
    });
  });

  it("a pure translation bake keeps every point where it stood in the world", () => {
    fc.assert(
      fc.property(shapeArb, finite, finite, (v, dx, dy) => {
        const p = bakeObjectTransform(v, [1, 0, 0, 1, dx, dy]).payload as { shape: ObjectShape };
        p.shape.contours[0].points.forEach((q, i) => {
          const o = v.shape.contours[0].points[i];
          expect(Math.abs(q.x - (o.x + dx))).toBeLessThanOrEqual(1e-9);
          expect(Math.abs(q.y - (o.y + dy))).toBeLessThanOrEqual(1e-9);
        });
      }),
    );
  });

  it("the box of a baked object equals the transformed box", () => {
    const m = fc.tuple(
      fc.double({ min: -3, max: 3, noNaN: true }),
      fc.double({ min: -3, max: 3, noNaN: true }),
      fc.double({ min: -3, max: 3, noNaN: true }),
      fc.double({ min: -3, max: 3, noNaN: true }),
      finite,
      finite,
    );
    fc.assert(
      fc.property(shapeArb, m, (v, mm) => {
        const p = bakeObjectTransform(v, mm).payload as { bounding_box: number[] };
        const [x0, y0, x1, y1] = v.bounding_box;
        const corners = [
          [x0, y0],
          [x1, y0],
          [x1, y1],
          [x0, y1],
        ].map(([x, y]) => [mm[0] * x + mm[2] * y + mm[4], mm[1] * x + mm[3] * y + mm[5]]);
        const want = [
          Math.min(...corners.map((c) => c[0])),
          Math.min(...corners.map((c) => c[1])),
          Math.max(...corners.map((c) => c[0])),
          Math.max(...corners.map((c) => c[1])),
        ];
        p.bounding_box.forEach((b, i) => expect(Math.abs(b - want[i])).toBeLessThanOrEqual(1e-9));
      }),
    );
  });
});
