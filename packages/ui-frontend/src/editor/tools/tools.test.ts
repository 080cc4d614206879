import { describe, expect, it } from "vitest";
import type { ObjectShape, PathNode } from "../../document";
import en from "../../locales/en.json";
import { draftFinish } from "./draft";
import { newObjectFromDrawing, defaultParamsForFillType } from "./newObject";
import {
  initialPathToolState,
  penCancelDrag,
  penDeleteLast,
  penOpenShape,
  penPointerDown,
  penPointerMove,
  penPointerUp,
  type PathToolState,
} from "./pen";
import { smoothNodeHandles } from "./rail";
import {
  initialSatinToolState,
  satinPointerDown,
  satinPointerUp,
  satinToolToShape,
  satinDeleteLast,
  type SatinToolState,
} from "./satin";
import { handleHitTolerance, hitToleranceFor, scaleHitRadius } from "./tolerance";

const ZOOM = 10; // 1 px = 0.1 mm; close distance 0.8 mm for a mouse, min drag 0.4 mm

function click(s: PathToolState, x: number, y: number, corner = false, curve = false) {
  return penPointerUp(penPointerDown(s, x, y, ZOOM, corner, curve));
}
function drag(s: PathToolState, x: number, y: number, tx: number, ty: number) {
  return penPointerUp(penPointerMove(penPointerDown(s, x, y, ZOOM, false, false), tx, ty, ZOOM));
}
const clicks = (pts: [number, number][]) =>
  pts.reduce((s, [x, y]) => click(s, x, y).draft, initialPathToolState());

describe("pointer tolerances", () => {
  it.each([
    ["mouse", 4, 3, 8],
    ["pen", 6, 6, 12],
    ["touch", 10, 10, 20],
  ] as const)("%s", (kind, hit, handle, scaled) => {
    expect([hitToleranceFor(kind), handleHitTolerance(kind), scaleHitRadius(8, kind)]).toEqual([
      hit,
      handle,
      scaled,
    ]);
  });
});

describe("pen", () => {
  it("four clicks give a polyline of corner nodes without handles", () => {
    const s = clicks([
      [0, 0],
      [10, 0],
      [10, 10],
      [0, 10],
    ]);
    expect(s.points.map((p) => [p.nodeType, p.handleIn, p.handleOut])).toEqual(
      Array(4).fill(["corner", undefined, undefined]),
    );
    expect(penOpenShape(s)!.contours[0]).toMatchObject({
      closed: false,
      points: [
        { x: 0, y: 0 },
        { x: 10, y: 0 },
        { x: 10, y: 10 },
        { x: 0, y: 10 },
      ],
    });
  });

  it.each([
    [
      "near the first node of a two-node path closes it",
      [
        [0, 0],
        [10, 0],
      ],
      [0.5, 0.3],
      true,
      0,
    ],
    [
      "outside the 8 px closing distance adds a node",
      [
        [0, 0],
        [10, 0],
      ],
      [0.9, 0],
      false,
      3,
    ],
    ["on a one-node path adds a second node", [[0, 0]], [0.1, 0], false, 2],
  ] as const)("a click %s", (_n, pts, [x, y], closed, left) => {
    const r = click(clicks(pts as unknown as [number, number][]), x, y);
    expect(r.closed).toBe(closed);
    expect(r.committed !== null).toBe(closed);
    expect(r.draft.points).toHaveLength(left);
    if (closed)
      expect(r.committed!.contours[0]).toMatchObject({
        closed: true,
        points: [{ nodeType: "corner" }, { nodeType: "corner" }],
      });
  });

  it("a touch closes from farther away (8 px × 2.5)", () => {
    const s = clicks([
      [0, 0],
      [10, 0],
    ]);
    expect(penPointerDown(s, 1.9, 0, ZOOM, false, false, "touch").pendingClose).toBe(true);
    expect(penPointerDown(s, 1.9, 0, ZOOM, false, false, "mouse").pendingClose).toBe(false);
  });

  it("a drag shorter than the minimum leaves the node without handles", () => {
    const s = drag(clicks([[0, 0]]), 10, 0, 10.3, 0).draft;
    expect(s.points[1].handleOut).toBeUndefined();
    expect(s.points[1].nodeType).toBe("corner");
  });

  it("dragging the second node infers the first node's handle, and dragging the first replaces it", () => {
    const s = drag(clicks([[0, 0]]), 9, 0, 12, 3).draft;
    // Second node handleIn = mirror of (12, 3) about (9, 0) = (6, −3); the first handle is a third of the way there.
    expect(s.points[1]).toMatchObject({ handleIn: { x: 6, y: -3 }, handleOut: { x: 12, y: 3 } });
    expect(s.points[0].handleOut).toEqual({ x: 2, y: -1 });
    expect(s.firstHandleOutInferred).toBe(true);

    const own = drag(initialPathToolState(), 0, 0, 0, 5).draft;
    const second = drag(own, 9, 0, 12, 3).draft;
    expect(second.points[0].handleOut).toEqual({ x: 0, y: 5 });
    expect(second.firstHandleOutInferred).toBe(false);
  });

  it("Alt breaks the handle: the node becomes a corner and keeps its incoming handle", () => {
    let s = drag(clicks([[0, 0]]), 10, 0, 13, 0).draft;
    s = penPointerDown(s, 20, 0, ZOOM, false, false);
    s = penPointerMove(s, 23, 4, ZOOM);
    const before = s.points[2].handleIn;
    s = penPointerMove(s, 20, 5, ZOOM, true);
    expect(s.points[2]).toMatchObject({
      nodeType: "corner",
      handleIn: before,
      handleOut: { x: 20, y: 5 },
    });
  });

  it("a click after a dragged node makes a straight segment", () => {
    const s = click(drag(clicks([[0, 0]]), 10, 0, 13, 0).draft, 20, 5).draft;
    expect(s.points[1].handleOut).toBeUndefined();
    expect(s.points[1].nodeType).toBe("corner");
    expect(s.points[1].handleIn).toBeDefined();
  });

  it("a closing drag shapes both ends; cancelling it restores the nodes", () => {
    const s = clicks([
      [0, 0],
      [10, 0],
      [10, 10],
    ]);
    const pressed = penPointerDown(s, 0.2, 0, ZOOM, false, false);
    const dragged = penPointerMove(pressed, -3, 3, ZOOM);
    expect(dragged.pendingCloseDragged).toBe(true);
    // No handles on the ends: the last gets handleOut at the pointer, the first a mirrored handleIn.
    expect(dragged.points[2].handleOut).toEqual({ x: -3, y: 3 });
    expect(dragged.points[0].handleIn).toEqual({ x: 3, y: -3 });
    const cancelled = penCancelDrag(dragged);
    expect(cancelled.points).toEqual(s.points);
    expect([cancelled.pendingClose, cancelled.dragStart]).toEqual([false, null]);
    const done = penPointerUp(dragged);
    expect(done.committed!.contours[0].points[2].handleOut).toEqual({ x: -3, y: 3 });
  });

  it("curve nodes preview towards the cursor; deleting the last node drops its curve index", () => {
    let s = penPointerUp(penPointerDown(initialPathToolState(), 0, 0, ZOOM, false, true)).draft;
    s = penPointerUp(penPointerDown(s, 10, 0, ZOOM, false, true)).draft;
    const hover = penPointerMove(s, 20, 10, ZOOM);
    expect(hover.points[1].handleOut).toBeDefined();
    const back = penDeleteLast(hover);
    expect([...back.curvePoints]).toEqual([0]);
    expect(back.points).toHaveLength(1);
  });

  it.each([
    ["a zero zoom", 0],
    ["a NaN zoom", Number.NaN],
  ])("survives %s and coincident points", (_n, zoom) => {
    let s = clicks([
      [0, 0],
      [0, 0],
    ]);
    s = penPointerDown(s, 0, 0, zoom, false, false);
    s = penPointerMove(s, 0, 0, zoom);
    expect(() => penPointerUp(s)).not.toThrow();
    s.points.forEach((p) => expect(Number.isFinite(p.x) && Number.isFinite(p.y)).toBe(true));
  });
});

describe("smoothNodeHandles", () => {
  it.each([
    [
      "a middle node",
      [
        [0, 0],
        [3, 0],
        [9, 0],
      ],
      1,
      false,
      { x: 2, y: 0 },
      { x: 5, y: 0 },
    ],
    [
      "an open end",
      [
        [0, 0],
        [3, 0],
        [9, 0],
      ],
      0,
      false,
      undefined,
      { x: 1, y: 0 },
    ],
    [
      "a closed end wraps",
      [
        [0, 0],
        [3, 0],
        [0, 3],
      ],
      0,
      true,
      { x: -0.7071067811865476, y: 0.7071067811865476 },
      { x: 0.7071067811865476, y: -0.7071067811865476 },
    ],
    [
      "coincident neighbours",
      [
        [0, 0],
        [1, 1],
        [0, 0],
      ],
      1,
      false,
      undefined,
      undefined,
    ],
  ] as const)("%s", (_n, pts, i, closed, hin, hout) => {
    const nodes: PathNode[] = pts.map(([x, y]) => ({ x, y }));
    const out = smoothNodeHandles(nodes, i, closed);
    for (const [got, want] of [
      [out.handleIn, hin],
      [out.handleOut, hout],
    ] as const) {
      if (!want) expect(got).toBeUndefined();
      else {
        expect(got!.x).toBeCloseTo(want.x, 9);
        expect(got!.y).toBeCloseTo(want.y, 9);
      }
    }
  });
});

describe("satin tool", () => {
  const press = (s: SatinToolState, x: number, y: number) =>
    satinPointerUp(satinPointerDown(s, x, y, false, ZOOM, false));
  const draw = (pts: [number, number][]) =>
    pts.reduce((s, [x, y]) => press(s, x, y), initialSatinToolState());

  it("three left and two right nodes give a column of two rungs", () => {
    const s = draw([
      [0, 0],
      [0, 4],
      [10, 0],
      [10, 4],
      [20, 0],
    ]);
    expect([s.leftPoints.length, s.rightPoints.length]).toEqual([3, 2]);
    const r = satinToolToShape(s)!;
    expect(r.shape.contours.map((c) => c.points.length)).toEqual([2, 2]);
    const p = r.shape.parametric as Extract<ObjectShape["parametric"], { kind: "satin_column" }>;
    expect(p.rungs).toEqual([
      [
        { x: 0, y: 0 },
        { x: 0, y: 4 },
      ],
      [
        { x: 10, y: 0 },
        { x: 10, y: 4 },
      ],
    ]);
    expect([p.leftRailContourId, p.rightRailContourId]).toEqual(r.shape.contours.map((c) => c.id));
    expect(r.boundingBox).toEqual([0, 0, 10, 4]);
  });

  it("gives nothing with one node on a rail, and the canvas names the warning to show", () => {
    const s = draw([
      [0, 0],
      [0, 4],
      [10, 0],
    ]);
    expect(satinToolToShape(s)).toBeNull();
    expect(draftFinish({ kind: "satin", state: s })).toEqual({
      shape: null,
      warningKey: "app.satinNeedsTwoAnchors",
    });
    expect(en.app.satinNeedsTwoAnchors).toBe("Satin needs ≥ 2 anchors on each rail.");
  });

  it("closes on the left rail's first node once both rails are as long", () => {
    const s = draw([
      [0, 0],
      [0, 4],
      [10, 0],
      [10, 4],
      [10, -10],
      [10, 14],
    ]);
    const closed = press(s, 0.1, 0);
    expect([closed.leftClosed, closed.rightClosed, closed.leftPoints.length]).toEqual([
      true,
      true,
      3,
    ]);
    expect((satinToolToShape(closed)!.shape.parametric as { closed: boolean }).closed).toBe(true);
    // A press there while the right rail is behind adds a node instead.
    expect(
      press(
        draw([
          [0, 0],
          [0, 4],
          [10, 0],
        ]),
        0.1,
        0,
      ).rightPoints,
    ).toHaveLength(2);
  });

  it("deleting the last node takes it from the side added last", () => {
    const s = satinDeleteLast(
      draw([
        [0, 0],
        [0, 4],
        [10, 0],
      ]),
    );
    expect([s.leftPoints.length, s.rightPoints.length, s.nextSide]).toEqual([1, 1, "left"]);
  });
});

describe("new objects from drawings", () => {
  const open: ObjectShape = {
    contours: [
      {
        id: "a",
        closed: false,
        points: [
          { x: 0, y: 0 },
          { x: 5, y: 5 },
        ],
      },
    ],
  };
  const closed: ObjectShape = { contours: [{ ...open.contours[0], closed: true }] };
  it.each([
    ["freehand", closed, {}, "tatami"],
    ["freehand", open, {}, "satin"],
    ["pen", open, { pen: { fillType: "tatami" as const } }, "tatami"],
    ["satin", closed, {}, "satin"],
    ["shape_rect", closed, { shape: { fillType: "running" as const } }, "running"],
    ["ruler", open, {}, "running"],
  ])("%s on %o with %o → %s", (tool, shape, toolDefaults, fillType) => {
    const r = newObjectFromDrawing(tool, shape, "cotton", { toolDefaults, fabricCalibrations: {} });
    expect(r.fillParams.fillType).toBe(fillType);
    if (fillType === "tatami") expect(r.shape.contours.every((c) => c.closed)).toBe(true);
  });
  it("lays remembered settings over the base ones", () => {
    const p = defaultParamsForFillType("tatami", "pen", "no-such-fabric", {
      toolDefaults: { params: { tatami: { angle: 40 } } },
      fabricCalibrations: {},
    });
    expect(p).toMatchObject({
      fillType: "tatami",
      angle: 40,
      rowSpacing: 0.25,
      stitchLength: 4,
      staggers: 4,
      fillUnderlay: true,
    });
  });
});
