import { describe, expect, it } from "vitest";
import { paintFreehandOverlay } from "./freehandOverlay";
import { recordingContext } from "./testing/recordingContext";
import { DEFAULT_CANVAS_THEME as T } from "./theme";

const ZOOM = 4;
const hint = (progress: number) => ({ x: 1, y: 2, radiusMm: 5, progress });
const draw = (progress: number, trail: { x: number; y: number }[] | null = null) => {
  const { ctx, calls } = recordingContext();
  paintFreehandOverlay(
    ctx,
    {
      strokes: [
        [
          { x: 0, y: 0 },
          { x: 8, y: 0 },
        ],
      ],
      trail,
      closeHint: hint(progress),
    },
    ZOOM,
    T,
  );
  return calls;
};

describe("freehand overlay", () => {
  it("draws the strokes 0.8 px wide and the stroke being drawn dashed", () => {
    const strokes = draw(0, [
      { x: 0, y: 1 },
      { x: 3, y: 1 },
    ]).filter((c) => c.op === "stroke");
    expect(
      strokes.map((c) => [
        c.style.lineWidth,
        (c.style.lineDash as number[] | undefined)?.length ?? 0,
      ]),
    ).toEqual([
      [0.8 / ZOOM, 0],
      [1 / ZOOM, 2],
    ]);
  });

  it.each([
    [0.01, null],
    [0.5, { fill: 0.09, ring: 0.5 }],
    [1, { fill: 0.18, ring: 1 }],
  ])("the close-loop hint at progress %s", (progress, alphas) => {
    const calls = draw(progress);
    const arcs = calls.filter((c) => c.op === "arc");
    if (!alphas) return expect(arcs).toHaveLength(0);
    expect(arcs.map((c) => c.args[2])).toEqual([5, 2.2 / ZOOM]);
    const fills = calls.filter((c) => c.op === "fill");
    const ring = calls.filter((c) => c.op === "stroke").at(-1)!;
    expect(fills[0].style).toMatchObject({ fillStyle: T.snapIndicator });
    expect(fills[0].style.globalAlpha).toBeCloseTo(alphas.fill);
    expect(ring.style).toMatchObject({
      strokeStyle: T.snapIndicator,
      lineWidth: 1.5 / ZOOM,
      globalAlpha: alphas.ring,
    });
    expect(fills[1].style.globalAlpha).toBe(alphas.ring);
  });
});
