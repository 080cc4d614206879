import { describe, expect, it } from "vitest";
import type { Contour, ParametricShape, VectorObject } from "../document";
import { recordingContext, type Recorded } from "./testing/recordingContext";
import { bandOf, bandPolyline, offsetSide } from "./satinBand";
import { contrastMix, paintVectorPreview } from "./vectorPreview";
import { flattenContour } from "../geometry/paths";

const line = (id: string, pts: [number, number][], closed = false): Contour => ({
  id,
  closed,
  points: pts.map(([x, y]) => ({ x, y })),
});
const r = (pts: { x: number; y: number }[]) =>
  pts.map((p) => [Math.round(p.x * 1000) / 1000, Math.round(p.y * 1000) / 1000]);

describe("satin bands", () => {
  it("a straight open line becomes a rectangle of its width", () => {
    const band = bandOf(
      bandPolyline(
        line("a", [
          [0, 0],
          [10, 0],
        ]),
        1,
      ),
      1,
      -1,
      false,
    );
    expect(band.rings.map(r)).toEqual([
      [
        [0, 1],
        [10, 1],
        [10, -1],
        [0, -1],
      ],
    ]);
  });

  it.each([
    // [join, corner angle, points on the outer side at the corner]
    ["miter", 90, 1], // mitre √2·hw ≤ 2·hw
    ["miter", 20, 2], // a sharp corner: mitre too long → bevel
    ["bevel", 90, 2],
    ["round", 90, 5], // two ends and 3 steps between (4 steps)
  ] as const)("%s join at %i° gives %i point(s)", (join, deg, n) => {
    const a = (deg * Math.PI) / 180;
    // Travel right, then turn left by (180 − deg): the outer side is the right one.
    const pts = [
      { x: -10, y: 0 },
      { x: 0, y: 0 },
      { x: 10 * Math.cos(Math.PI - a), y: 10 * Math.sin(Math.PI - a) },
    ];
    expect(offsetSide(pts, -1, false, join).length).toBe(2 + n);
  });

  it.each([
    ["flat", 4],
    ["square", 8],
    ["round", 4 + 2 * 7],
  ] as const)("%s ends", (cap, n) => {
    const band = bandOf(
      [
        { x: 0, y: 0 },
        { x: 10, y: 0 },
      ],
      1,
      -1,
      false,
      "miter",
      cap,
    );
    expect(band.rings[0].length).toBe(n);
    const xs = band.rings[0].map((p) => p.x);
    expect([Math.min(...xs), Math.max(...xs)]).toEqual(
      cap === "flat" ? [0, 10] : [expect.closeTo(-1), expect.closeTo(11)],
    );
  });

  it("a closed contour gives an outer and an inner ring; a curve is sampled, a straight segment not", () => {
    const sq = line(
      "s",
      [
        [0, 0],
        [10, 0],
        [10, 10],
        [0, 10],
      ],
      true,
    );
    const band = bandOf(bandPolyline(sq, 1), 1, -1, true);
    expect(band.rings.map(r)).toEqual([
      [
        [1, 1],
        [9, 1],
        [9, 9],
        [1, 9],
      ],
      [
        [-1, -1],
        [11, -1],
        [11, 11],
        [-1, 11],
      ],
    ]);
    const curve: Contour = {
      id: "c",
      closed: false,
      points: [
        { x: 0, y: 0, handleOut: { x: 0, y: 10 } },
        { x: 20, y: 0, handleIn: { x: 20, y: 10 } },
      ],
    };
    expect(bandPolyline(curve, 1).length).toBeGreaterThanOrEqual(9); // at least 8 samples past the start
  });
});

function vector(
  shape: { contours: Contour[]; parametric?: ParametricShape },
  fillParams: Record<string, unknown>,
  color = "#204080",
): VectorObject {
  return {
    id: "o",
    shape,
    fillParams,
    color,
    color_name: "Blue",
    transform: [1, 0, 0, 1, 0, 0],
    rotationDeg: 0,
    bounding_box: [0, 0, 10, 10],
    stitchCount: 0,
    visible: true,
    locked: false,
  } as unknown as VectorObject;
}

function paint(
  o: VectorObject,
  extra: { selected?: boolean; dropped?: Set<string> } = {},
): Recorded[] {
  const { ctx, calls } = recordingContext();
  ctx.globalAlpha = 0.5; // the fill opacity the caller set
  paintVectorPreview(ctx, o, {
    paths: o.shape.contours.map((c) => flattenContour(c, 4)),
    palette: [{ id: "p-red", hex: "#ff0000", name: "Red" }],
    color: o.color,
    px: 0.1,
    selected: !!extra.selected,
    dropped: extra.dropped,
  });
  return calls;
}
const draws = (calls: Recorded[]) =>
  calls
    .filter((c) => c.op === "fill" || c.op === "stroke")
    .map(
      (c) =>
        `${c.op} ${String(c.op === "fill" ? c.style.fillStyle : c.style.strokeStyle)} a${+(c.style.globalAlpha as number).toFixed(4)} w${c.op === "stroke" ? +(c.style.lineWidth as number).toFixed(4) : "-"}`,
    );

describe("vector previews", () => {
  const square = line(
    "sq",
    [
      [0, 0],
      [10, 0],
      [10, 10],
      [0, 10],
    ],
    true,
  );

  it("an appliqué shows its fabric under the cover band and the outline", () => {
    const calls = paint(
      vector(
        { contours: [square] },
        {
          fillType: "tatami",
          fillStitch: "applique",
          appliqueFabricColor: "#AABBCC",
          appliqueCoverWidthMm: 2,
        },
      ),
    );
    expect(draws(calls)).toEqual([
      "fill #aabbcc a0.5 w-",
      "fill #204080 a0.5 w-",
      "stroke #204080 a0.5 w0.12",
      "stroke #204080 a0.5 w0.08",
    ]);
    // The cover band straddles the outline: from 1 mm inside to 1 mm outside.
    const xs = calls
      .filter((c) => c.op === "lineTo" || c.op === "moveTo")
      .map((c) => c.args[0] as number);
    expect(Math.min(...xs)).toBeCloseTo(-1);
  });

  it("a blend fills with a gradient from the object's colour to its blend colour along the fill angle", () => {
    const calls = paint(
      vector(
        { contours: [square] },
        { fillType: "tatami", tatamiGradient: true, tatamiBlendColor: "#ffffff", angle: 0 },
      ),
    );
    const grad = calls.find((c) => c.op === "createLinearGradient");
    expect(grad?.args).toEqual([0, 5, 10, 5]);
  });

  it("an open satin line is a band of its width with its ends; no outline on a satin body", () => {
    const calls = paint(
      vector(
        {
          contours: [
            line("l", [
              [0, 0],
              [10, 0],
            ]),
          ],
        },
        { fillType: "satin", satinWidth: 4, satinEnds: "square" },
      ),
    );
    expect(draws(calls)).toEqual(["fill #204080 a0.5 w-", "stroke #204080 a0.5 w0.12"]);
    const xs = calls
      .filter((c) => c.op === "lineTo" || c.op === "moveTo")
      .map((c) => c.args[0] as number);
    expect([Math.min(...xs), Math.max(...xs)]).toEqual([-2, 12]);
  });

  it("a satin line dropped by line pick draws at 0.28 of the fill opacity", () => {
    const calls = paint(
      vector(
        {
          contours: [
            line("l", [
              [0, 0],
              [10, 0],
            ]),
          ],
        },
        { fillType: "satin" },
      ),
      { dropped: new Set(["l"]) },
    );
    expect(draws(calls).every((d) => d.includes(" a0.14 "))).toBe(true);
  });

  it("a satin column fills between its rails, strokes them and draws its rungs in the contrast mix", () => {
    const o = vector(
      {
        contours: [
          line("L", [
            [0, 0],
            [10, 0],
          ]),
          line("R", [
            [0, 4],
            [10, 4],
          ]),
        ],
        parametric: {
          kind: "satin_column",
          leftRailContourId: "L",
          rightRailContourId: "R",
          rungs: [],
          closed: false,
        },
      },
      { fillType: "satin" },
    );
    const calls = paint(o);
    expect(draws(calls)).toEqual([
      "fill #204080 a0.5 w-",
      "stroke #204080 a0.5 w0.12",
      `stroke ${contrastMix("#204080")} a0.45 w0.08`,
    ]);
    // Without a rung list the rails' points pair up.
    expect(
      calls
        .filter((c) => c.op === "moveTo")
        .slice(-2)
        .map((c) => c.args),
    ).toEqual([
      [0, 0],
      [10, 0],
    ]);
  });

  it("line art draws each layer in its colour: satin strokes as bands, filled closed lines, running lines", () => {
    const o = vector(
      {
        contours: [
          line("a", [
            [0, 0],
            [10, 0],
          ]),
          line("b", [
            [0, 5],
            [10, 5],
          ]),
          line(
            "c",
            [
              [0, 0],
              [5, 0],
              [5, 5],
            ],
            true,
          ),
        ],
        parametric: {
          kind: "line_art",
          passes: "single",
          bridgeMm: 1,
          minDetailMm: 0.5,
          satin: [{ contourId: "b", widthMm: 2 }],
          runs: [{ contourId: "c", fill: { fillType: "tatami" } }],
          layers: [
            { id: "l1", contourIds: ["a", "b"] },
            { id: "l2", colorId: "p-red", contourIds: ["c"] },
          ],
        },
      },
      { fillType: "running" },
    );
    expect(draws(paint(o, { selected: true }))).toEqual([
      "stroke #204080 a0.5 w0.12",
      "fill #204080 a0.5 w-",
      "stroke #204080 a0.5 w0.12",
      "fill #ff0000 a0.5 w-",
      `stroke ${contrastMix("#204080")} a0.3 w0.15`,
    ]);
  });

  it.each([
    ["#ffffff", "#595959"],
    ["#000000", "#a6a6a6"],
    ["not a colour", "not a colour"],
  ])("the contrast mix of %s is %s", (c, want) => {
    expect(contrastMix(c)).toBe(want);
  });
});
