import { describe, expect, it } from "vitest";
import type { Contour, ObjectShape } from "../document";
import { build, vectorAdd, vectorObject } from "../document/testFixtures";
import { anchorFocusCell, dialAngle } from "./TransformSection";
import { anchorNameOf, objectAnchorPoint, wrapDeg } from "./anchor";
import { groupTransformChange, groupTransformValues } from "./groupTransform";
import { inscribedDiameter, worldRings } from "./inscribedCircle";
import { switchStitchTypePatch } from "./switchStitchType";
import {
  lockedSize,
  positionActions,
  rotationActions,
  selectionGeometry,
  sizeActions,
} from "./transformOps";
import { applyAction } from "../document";

/** A circle as four cubic arcs. */
function circle(r: number, cx = 0, cy = 0): Contour {
  const k = 0.5522847498 * r;
  const pts = [
    { x: cx + r, y: cy, handleIn: { x: cx + r, y: cy - k }, handleOut: { x: cx + r, y: cy + k } },
    { x: cx, y: cy + r, handleIn: { x: cx + k, y: cy + r }, handleOut: { x: cx - k, y: cy + r } },
    { x: cx - r, y: cy, handleIn: { x: cx - r, y: cy + k }, handleOut: { x: cx - r, y: cy - k } },
    { x: cx, y: cy - r, handleIn: { x: cx - k, y: cy - r }, handleOut: { x: cx + k, y: cy - r } },
  ];
  return { id: "c", closed: true, points: pts };
}

describe("switching the stitch type", () => {
  it.each([
    [6, "inner"],
    [10, undefined],
  ])("a closed %s mm circle switched to satin gets satinFill %s and a miter corner", (d, fill) => {
    const o = vectorObject("o", { shape: { contours: [circle(d / 2)] } });
    const patch = switchStitchTypePatch(o, "satin");
    expect(patch).toEqual({
      fillType: "satin",
      satinCornerMethod: "miter",
      ...(fill ? { satinFill: fill } : {}),
    });
  });

  it("keeps what the object already has and counts its transform", () => {
    const o = vectorObject("o", {
      shape: { contours: [circle(3)] },
      fillParams: { fillType: "tatami", satinCornerMethod: "round" },
      transform: [2, 0, 0, 2, 0, 0],
    });
    // 12 mm wide in the world: no inner satin.
    expect(switchStitchTypePatch(o, "satin")).toEqual({ fillType: "satin" });
    expect(switchStitchTypePatch(o, "running")).toEqual({ fillType: "running" });
  });

  it("an open path or a satin-column drawing never gets inner satin", () => {
    const open = vectorObject("o", { shape: { contours: [{ ...circle(3), closed: false }] } });
    expect(switchStitchTypePatch(open, "satin").satinFill).toBeUndefined();
  });

  it.each([
    ["a 6 mm circle", [circle(3)], 6],
    ["a ring (even-odd) of 10 and 6 mm", [circle(5), circle(3)], 2],
    [
      "a 4 × 20 rectangle",
      [
        {
          id: "r",
          closed: true,
          points: [
            { x: 0, y: 0 },
            { x: 20, y: 0 },
            { x: 20, y: 4 },
            { x: 0, y: 4 },
          ],
        },
      ],
      4,
    ],
  ])("widest inscribed circle of %s", (_n, contours, d) =>
    expect(inscribedDiameter(worldRings(contours as Contour[], [1, 0, 0, 1, 0, 0]))).toBeCloseTo(
      d,
      1,
    ),
  );
});

describe("anchor", () => {
  it.each([
    [{ u: 0, v: 1 }, "top-left"],
    [{ u: 0.5 + 1e-10, v: 0.5 - 1e-10 }, "middle-center"],
    [{ u: 1 - 5e-10, v: 0 }, "bottom-right"],
    [{ u: 0.5 + 1e-8, v: 0.5 }, null],
    [{ u: 0.6, v: 0.9 }, null],
  ] as const)("%j is %s", (a, name) => expect(anchorNameOf(a)).toBe(name));

  it.each([
    [{ u: 0.6, v: 0.9 }, "top-center"],
    [{ u: 0.1, v: 0.2 }, "bottom-left"],
    ["middle-right", "middle-right"],
  ] as const)("keyboard focus of %j starts on %s", (a, cell) =>
    expect(anchorFocusCell(a)).toBe(cell),
  );

  it("a rectangle rotated by 30° anchors on its own corners, not on its axis-aligned box", () => {
    const th = Math.PI / 6;
    const rot = (x: number, y: number) => ({
      x: x * Math.cos(th) - y * Math.sin(th),
      y: x * Math.sin(th) + y * Math.cos(th),
    });
    const shape: ObjectShape = {
      contours: [
        { id: "r", closed: true, points: [rot(0, 0), rot(20, 0), rot(20, 10), rot(0, 10)] },
      ],
    };
    const o = vectorObject("o", { shape, rotationDeg: 30, bounding_box: [-5, 0, 17.32, 18.66] });
    const bl = objectAnchorPoint(o, "bottom-left");
    expect(bl.x).toBeCloseTo(0, 9);
    expect(bl.y).toBeCloseTo(0, 9);
    const tr = objectAnchorPoint(o, "top-right");
    expect(tr.x).toBeCloseTo(rot(20, 10).x, 9);
    expect(tr.y).toBeCloseTo(rot(20, 10).y, 9);
    const c = objectAnchorPoint(o, "middle-center");
    expect(c.x).toBeCloseTo(rot(10, 5).x, 9);
  });

  it("a circle's box includes the curve extrema", () => {
    const o = vectorObject("o", { shape: { contours: [circle(5)] }, bounding_box: [0, 0, 1, 1] });
    expect(objectAnchorPoint(o, "top-right")).toEqual({
      x: expect.closeTo(5, 6),
      y: expect.closeTo(5, 6),
    });
  });
});

describe("transform rows", () => {
  it.each([
    [190, -170],
    [-190, 170],
    [180, 180],
    [-180, -180],
    [540, 180],
    [45, 45],
  ])("%s° wraps to %s°", (d, w) => expect(wrapDeg(d)).toBe(w));

  it.each([
    [10, 0, 0],
    [0, 10, 90],
    [-10, 0, 180],
  ])("the dial reads a pointer at (%s, %s) as %s°", (dx, dy, deg) =>
    expect(dialAngle(dx, -dy, true)).toBe(deg),
  );

  it.each([
    ["w", 20, 10, 5, { w: 20, h: 10 }],
    ["h", 10, 10, 5, { w: 20, h: 10 }],
    ["w", 20, 0, 5, { w: 20, h: 5 }],
  ] as const)("proportion lock: %s = %s on %s × %s", (side, v, w, h, out) =>
    expect(lockedSize(side, v, w, h)).toEqual(out),
  );

  const state = build([vectorAdd("a")]); // 10 × 10 square at the origin
  const apply = (actions: ReturnType<typeof positionActions>) =>
    actions.reduce((s, a) => applyAction(s, a).state, state);

  it("typing X with the bottom-left anchor moves the corner there and keeps its Y", () => {
    const g = selectionGeometry(state, ["a"], "bottom-left")!;
    expect([g.x, g.y, g.w, g.h]).toEqual([0, 0, 10, 10]);
    const after = selectionGeometry(
      apply(positionActions(state, g, { x: 7 })),
      ["a"],
      "bottom-left",
    )!;
    expect([after.x, after.y]).toEqual([7, 0]);
  });

  it("a new size scales about the anchor; a typed rotation turns about it", () => {
    const g = selectionGeometry(state, ["a"], "top-right")!;
    const scaled = selectionGeometry(
      apply(sizeActions(state, g, { w: 20, h: 5 })),
      ["a"],
      "top-right",
    )!;
    expect(scaled.x).toBeCloseTo(10, 9);
    expect(scaled.y).toBeCloseTo(10, 9);
    expect(scaled.w).toBeCloseTo(20, 9);
    expect(scaled.h).toBeCloseTo(5, 9);
    expect(sizeActions(state, g, { w: 10 })).toEqual([]);
    const turned = apply(rotationActions(state, g, 190));
    expect(turned.vectorObjects[0].rotationDeg).toBe(-170);
    const after = selectionGeometry(turned, ["a"], "top-right")!;
    expect(after.rotation).toBe(-170);
    expect(rotationActions(state, g, 0)).toEqual([]);
  });
});

describe("group transform arithmetic", () => {
  const bounds = [0, 0, 10, 20];
  it("reads rotation from the transform and size from the members' bounds", () => {
    const th = (200 * Math.PI) / 180;
    const v = groupTransformValues(
      [Math.cos(th), Math.sin(th), -Math.sin(th), Math.cos(th), 0, 0],
      bounds,
    );
    expect(v.rotation).toBeCloseTo(-160, 9);
    expect([v.x, v.y, v.w, v.h]).toEqual([5, 10, 10, 20]);
  });

  it.each([
    ["nothing changed", {}, null],
    ["a move below 1e−9", { x: 5 + 1e-12 }, null],
    ["a move", { x: 8, y: 7 }, [1, 0, 0, 1, 3, -3]],
    ["a doubled width about the centre", { w: 20 }, [2, 0, 0, 1, -5, 0]],
    ["a size under 0.01 mm", { w: 0 }, [0.001, 0, 0, 1, 4.995, 0]],
  ] as const)("%s", (_n, next, expected) => {
    const cur = groupTransformValues(undefined, bounds);
    const m = groupTransformChange(cur, next, bounds);
    if (expected === null) expect(m).toBeNull();
    else expected.forEach((x, i) => expect(m![i]).toBeCloseTo(x, 9));
  });

  it("a rotation turns about the bounds' centre", () => {
    const m = groupTransformChange(
      groupTransformValues(undefined, bounds),
      { rotation: 90 },
      bounds,
    )!;
    // The centre (5, 10) stays put.
    expect(m[0] * 5 + m[2] * 10 + m[4]).toBeCloseTo(5, 9);
    expect(m[1] * 5 + m[3] * 10 + m[5]).toBeCloseTo(10, 9);
    expect(m[1]).toBeCloseTo(1, 9);
  });
});
