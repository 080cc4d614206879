import { describe, expect, it } from "vitest";
import type { BoxGuide, Guide, LineGuide } from "../../document";
import { guideCorners } from "./guides";
import {
  hitGuideHandle,
  normalizeDeg,
  startGuideEdit,
  updateGuideEdit,
  type GuideGrab,
} from "./guideEdit";

const ZOOM = 10; // 1 px = 0.1 mm
const rect = (rotationDeg?: number): BoxGuide => ({
  id: "gde_r",
  kind: "rect",
  visible: true,
  locked: false,
  minMm: { x: 0, y: 0 },
  maxMm: { x: 20, y: 10 },
  ...(rotationDeg === undefined ? {} : { rotationDeg }),
});
const line: LineGuide = {
  id: "gde_l",
  kind: "line",
  visible: true,
  locked: false,
  fromMm: { x: 0, y: 0 },
  toMm: { x: 10, y: 0 },
};
const drag = (
  g: Guide,
  grab: GuideGrab,
  from: { x: number; y: number },
  to: { x: number; y: number },
  shift = false,
) => updateGuideEdit(startGuideEdit(g, grab, from), to, shift);
const round = (g: Guide) =>
  JSON.parse(
    JSON.stringify(g, (_k, v) => (typeof v === "number" ? Math.round(v * 1000) / 1000 : v)),
  );

describe("guide handles", () => {
  it.each([
    // [guide, point, pointer, handle]
    [line, { x: 0.5, y: 0.3 }, "mouse", "from"],
    [line, { x: 9.3, y: 0 }, "mouse", "to"],
    [line, { x: 5, y: 0 }, "mouse", null],
    [rect(), { x: 20.7, y: 0.1 }, "mouse", "se"],
    [rect(), { x: 10, y: 5 }, "mouse", null],
    // the rotate handle sits 20 px (2 mm) above the top edge; within 10 px it wins over n (8 px)
    [rect(), { x: 10, y: 11.2 }, "mouse", "rotate"],
    [rect(), { x: 10, y: 10.5 }, "mouse", "n"],
    // touch takes the nearest handle in its wider range
    [rect(), { x: 10, y: 10.5 }, "touch", "n"],
    [rect(), { x: 21.2, y: 1.2 }, "touch", "se"],
    // a rotated box has its handles in its own frame
    [rect(90), { x: 15, y: -5 }, "mouse", "sw"],
  ] as const)("%#: %j at %j (%s) → %s", (g, p, kind, want) => {
    expect(hitGuideHandle(g, p.x, p.y, ZOOM, kind)).toBe(want);
  });
});

describe("guide drags", () => {
  it("the body moves, Shift keeps the larger axis", () => {
    expect(drag(line, "body", { x: 5, y: 0 }, { x: 8, y: 1 })).toMatchObject({
      fromMm: { x: 3, y: 1 },
      toMm: { x: 13, y: 1 },
    });
    expect(drag(rect(), "body", { x: 0, y: 0 }, { x: 3, y: 1 }, true)).toMatchObject({
      minMm: { x: 3, y: 0 },
      maxMm: { x: 23, y: 10 },
    });
  });

  it("an endpoint follows the pointer; Shift snaps its direction from the other end", () => {
    expect(drag(line, "to", { x: 10, y: 0 }, { x: 7, y: 3 })).toMatchObject({
      toMm: { x: 7, y: 3 },
    });
    const snapped = drag(line, "to", { x: 10, y: 0 }, { x: 7, y: 6.5 }, true) as LineGuide;
    expect(Math.atan2(snapped.toMm.y, snapped.toMm.x) * (180 / Math.PI)).toBeCloseTo(45);
  });

  it.each([
    // [handle, pointer, shift, min, max]
    ["se", { x: 30, y: -5 }, false, { x: 0, y: -5 }, { x: 30, y: 10 }],
    ["e", { x: 25, y: 40 }, false, { x: 0, y: 0 }, { x: 25, y: 10 }],
    ["n", { x: 3, y: 12 }, false, { x: 0, y: 0 }, { x: 20, y: 12 }],
    // past the opposite edge a side stops at 0.1 mm
    ["e", { x: -8, y: 5 }, false, { x: 0, y: 0 }, { x: 0.1, y: 10 }],
    ["sw", { x: 30, y: 30 }, false, { x: 19.9, y: 9.9 }, { x: 20, y: 10 }],
    // Shift keeps the proportions on corners
    ["ne", { x: 40, y: 12 }, true, { x: 0, y: 0 }, { x: 40, y: 20 }],
  ] as const)("scale %s to %j (shift %s)", (h, p, shift, min, max) => {
    expect(round(drag(rect(), h, { x: 20, y: 10 }, p, shift))).toMatchObject({
      minMm: min,
      maxMm: max,
    });
  });

  it("scaling a rotated box keeps the opposite corner in place", () => {
    const g = rect(30);
    const before = guideCorners(g)[3]; // local (−hw, +hh): the fixed corner of a se drag
    const se = guideCorners(g)[1];
    const out = drag(g, "se", se, { x: se.x + 4, y: se.y - 2 }) as BoxGuide;
    const after = guideCorners(out)[3];
    expect(after.x).toBeCloseTo(before.x);
    expect(after.y).toBeCloseTo(before.y);
    expect(out.rotationDeg).toBe(30);
  });

  it("rotate adds the pointer's turn about the centre; Shift snaps to 15°; angles stay in (−180°, 180°]", () => {
    const g = rect(170);
    // centre (10, 5): from straight up to straight left is +90°
    expect(
      (drag(g, "rotate", { x: 10, y: 20 }, { x: -5, y: 5 }) as BoxGuide).rotationDeg,
    ).toBeCloseTo(-100);
    expect(
      (drag(rect(), "rotate", { x: 10, y: 20 }, { x: 2, y: 20 }, true) as BoxGuide).rotationDeg,
    ).toBe(30);
    expect([normalizeDeg(180), normalizeDeg(-180), normalizeDeg(540), normalizeDeg(-190)]).toEqual([
      180, 180, 180, 170,
    ]);
  });

  it("a non-finite pointer leaves the guide as it was", () => {
    expect(drag(rect(), "se", { x: 20, y: 0 }, { x: Number.NaN, y: 0 })).toEqual(rect());
  });
});
