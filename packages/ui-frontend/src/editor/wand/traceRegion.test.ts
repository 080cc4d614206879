import { describe, expect, it } from "vitest";
import { growRegion, oklabPixels } from "./region";
import { traceRegionToShape } from "./traceRegion";

describe("traceRegionToShape", () => {
  // A 4 × 4 picture, dark in its top row, shown 40 × 40 mm centred on the origin.
  const W = 4;
  const rgba = new Uint8Array(W * W * 4).fill(255);
  for (let x = 0; x < W; x++) rgba.set([0, 0, 0, 255], x * 4);
  const px = { width: W, height: W, rgba, lab: oklabPixels(rgba, W, W) };
  const picture = {
    baseWidth: 40,
    baseHeight: 40,
    transform: [1, 0, 0, 1, -20, -20] as [number, number, number, number, number, number],
  };

  it("a region at the picture's top lands in the design's upper half", () => {
    const region = growRegion(px, 1, 0, 0)!;
    expect([region.x0, region.y0, region.x1, region.y1]).toEqual([0, 0, 4, 1]);
    // The tracer's ring of the 4 × 1 mask, in mask pixels, y down.
    const rings = [
      {
        rings: [
          [
            [0, 0],
            [4, 0],
            [4, 1],
            [0, 1],
          ],
        ],
      },
    ];
    const shape = traceRegionToShape(rings, region, picture, () => "c")!;
    expect(shape.contours[0].id).toBe("c-c");
    const ys = shape.contours[0].points.map((p) => p.y);
    expect(Math.min(...ys)).toBe(10);
    expect(Math.max(...ys)).toBe(20);
  });

  it.each([
    [null],
    [[]],
    [
      [
        {
          rings: [
            [
              [0, 0],
              [1, NaN],
            ],
          ],
        },
      ],
    ],
    [[{ rings: "x" }]],
  ])("an unusable answer %j gives null", (r) => {
    expect(
      traceRegionToShape(r, { x0: 0, y0: 0, imageWidth: 4, imageHeight: 4 }, picture, () => "c"),
    ).toBeNull();
  });
});
