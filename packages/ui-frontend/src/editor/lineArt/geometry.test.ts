import { describe, expect, it } from "vitest";
import type { Contour, PathNode } from "../../document/model";
import {
  buildArcTable,
  cutPathAt,
  endPairKey,
  findEndJoins,
  findSectionAt,
  joinPathEnds,
  joinToNeighbours,
  pointAtLength,
  reverseContour,
  snapToPathPoint,
  splitCubic,
  strokeBreaks,
  chainedStrokes,
  slideRange,
  clampAlong,
  sectionBreaks,
} from "./geometry";

const line = (id: string, pts: [number, number][], closed = false): Contour => ({
  id,
  closed,
  points: pts.map(([x, y]) => ({ x, y })),
});
let n = 0;
const newId = () => `new-${++n}`;

/** A circle of four cubic quarters, radius 10. */
function circle(id: string): Contour {
  const k = 0.5522847498 * 10;
  const node = (x: number, y: number, hx: number, hy: number): PathNode => ({
    x,
    y,
    handleIn: { x: x - hx, y: y - hy },
    handleOut: { x: x + hx, y: y + hy },
  });
  return {
    id,
    closed: true,
    points: [node(10, 0, 0, k), node(0, 10, -k, 0), node(-10, 0, 0, -k), node(0, -10, k, 0)],
  };
}

describe("arc tables", () => {
  it("measure lines exactly and curves closely, wrapping on closed strokes", () => {
    const sq = buildArcTable(
      line(
        "s",
        [
          [0, 0],
          [10, 0],
          [10, 10],
          [0, 10],
        ],
        true,
      ),
    );
    expect(sq.length).toBeCloseTo(40, 9);
    expect(pointAtLength(sq, 15)).toMatchObject({ x: 10, y: 5, seg: 1, t: 0.5 });
    expect(pointAtLength(sq, 45)).toMatchObject({ x: 5, y: 0 });
    const open = buildArcTable(
      line("o", [
        [0, 0],
        [10, 0],
      ]),
    );
    expect(pointAtLength(open, 99)).toMatchObject({ x: 10, y: 0 });
    expect(buildArcTable(circle("c")).length).toBeCloseTo(2 * Math.PI * 10, 1);
  });
});

describe("cutPathAt", () => {
  it("cuts a closed stroke at one position into one open piece all the way round", () => {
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
    const [piece, ...rest] = cutPathAt(sq, [5], newId);
    expect(rest).toEqual([]);
    expect(piece.id).toBe("s");
    expect(piece.closed).toBe(false);
    expect(piece.points.map((p) => [p.x, p.y])).toEqual([
      [5, 0],
      [10, 0],
      [10, 10],
      [0, 10],
      [0, 0],
      [5, 0],
    ]);
  });

  it.each([
    [
      "near the ends and too close together are dropped",
      [0.01, 4, 4.02, 9.99, NaN],
      [
        [0, 4],
        [4, 10],
      ],
    ],
    [
      "two cuts give three pieces",
      [3, 7],
      [
        [0, 3],
        [3, 7],
        [7, 10],
      ],
    ],
    ["no usable cut keeps the stroke whole", [0.04, Infinity], [[0, 10]]],
  ])("open stroke: %s", (_n, cuts, spans) => {
    const pieces = cutPathAt(
      line("o", [
        [0, 0],
        [10, 0],
      ]),
      cuts as number[],
      newId,
    );
    expect(pieces.map((p) => [p.points[0].x, p.points[p.points.length - 1].x])).toEqual(spans);
    expect(pieces[0].id).toBe("o");
  });

  it("splits a cubic exactly and leaves the cut ends without outward handles", () => {
    const pieces = cutPathAt(circle("c"), [0, 2 * Math.PI * 10 * 0.125], newId);
    expect(pieces).toHaveLength(2);
    const [a] = pieces;
    const mid = a.points[a.points.length - 1];
    expect(Math.hypot(mid.x, mid.y)).toBeCloseTo(10, 2);
    expect(mid.handleOut).toBeUndefined();
    expect(a.points[0].handleIn).toBeUndefined();
  });

  it("findSectionAt wraps past a closed stroke's seam", () => {
    const secs = [
      { from: 2, to: 6 },
      { from: 6, to: 2 },
    ];
    expect(findSectionAt(secs, 4, 10)).toBe(secs[0]);
    expect(findSectionAt(secs, 9, 10)).toBe(secs[1]);
    expect(findSectionAt(secs, 11, 10)).toBe(secs[1]);
  });
});

describe("findEndJoins", () => {
  const a = line("a", [
    [-10, 0],
    [0, 0],
  ]);
  const b = line("b", [
    [0.05, 0],
    [10, 0],
  ]);
  it.each([
    ["two ends 0.05 mm apart join at their midpoint", [], 1],
    [
      "a third stroke 0.2 mm away blocks the join",
      [
        line("c", [
          [0.025, -5],
          [0.025, -0.2],
          [5, -0.2],
        ]),
      ],
      0,
    ],
    [
      "a third end nearby blocks the join",
      [
        line("d", [
          [0.2, 0.1],
          [3, 3],
        ]),
      ],
      0,
    ],
  ])("%s", (_n, extra, count) => {
    const joins = findEndJoins([a, b, ...extra]);
    expect(joins).toHaveLength(count);
    if (count)
      expect(joins[0]).toMatchObject({
        a: { id: "a", end: "end" },
        b: { id: "b", end: "start" },
        x: 0.025,
        y: 0,
      });
  });

  it("pairs a crowded group by opposite directions, across stroke groups only", () => {
    const left = line("l", [
      [-5, 0],
      [0, 0],
    ]);
    const right = line("r", [
      [0.02, 0],
      [5, 0],
    ]);
    const up = line("u", [
      [0, 0.03],
      [0, 5],
    ]);
    const joins = findEndJoins([left, right, up], 0.1, (id) => id);
    expect(joins.map((j) => endPairKey(j.a, j.b))).toEqual(["l:end|r:start"]);
    expect(findEndJoins([left, right, up], 0.1, () => "same")).toEqual([]);
  });
});

describe("snapToPathPoint", () => {
  it.each([
    [
      "an end 0.9 mm away beats a node 0.1 mm away",
      [0, 0.1],
      1,
      { kind: "end", contourId: "e", x: 0.9, y: 0.1 },
    ],
    ["a node beats a nearer line point", [5, 0.5], 1, { kind: "node", contourId: "n" }],
    [
      "a line point when nothing else is near",
      [7, -0.3],
      1,
      { kind: "line", contourId: "n", x: 7, y: 0 },
    ],
    ["nothing within the radius", [50, 50], 1, null],
  ])("%s", (_n, [x, y], r, want) => {
    const contours = [
      line("n", [
        [-10, 0],
        [0, 0.1],
        [5, 0],
        [10, 0],
      ]),
      line("e", [
        [0.9, 0.1],
        [0.9, 20],
      ]),
    ];
    const hit = snapToPathPoint(contours, { x, y }, r);
    if (want === null) expect(hit).toBeNull();
    else expect(hit).toMatchObject(want);
  });

  it("skips the excluded stroke", () => {
    expect(
      snapToPathPoint(
        [
          line("a", [
            [0, 0],
            [1, 0],
          ]),
        ],
        { x: 0, y: 0 },
        1,
        "a",
      ),
    ).toBeNull();
  });
});

describe("joining", () => {
  it("rejoining two halves of a split circle restores one cubic at each joint", () => {
    const [h1, h2] = cutPathAt(circle("c"), [Math.PI * 2.5, Math.PI * 12.5], newId);
    expect(h1.points.length + h2.points.length).toBe(8);
    const joined = joinPathEnds(h1, "end", h2, "start");
    const closed = joinPathEnds(joined, "end", joined, "start");
    expect(closed.closed).toBe(true);
    expect(closed.points).toHaveLength(4);
    for (const p of closed.points) expect(Math.hypot(p.x, p.y)).toBeCloseTo(10, 6);
  });

  it("keeps a joint whose cubics are not halves of one cubic", () => {
    const bumpA: Contour = {
      id: "a",
      closed: false,
      points: [
        { x: 0, y: 0, handleOut: { x: 2, y: 4 } },
        { x: 10, y: 0, handleIn: { x: 8, y: 4 } },
      ],
    };
    const bumpB: Contour = {
      id: "b",
      closed: false,
      points: [
        { x: 10, y: 0, handleOut: { x: 12, y: 4 } },
        { x: 20, y: 0, handleIn: { x: 18, y: 4 } },
      ],
    };
    const j = joinPathEnds(bumpA, "end", bumpB, "start");
    expect(j.points).toHaveLength(3);
    expect(j.points[1]).toMatchObject({
      x: 10,
      y: 0,
      handleIn: { x: 8, y: 4 },
      handleOut: { x: 12, y: 4 },
      nodeType: "smooth",
    });
  });

  it.each([
    [
      "end to start",
      "end",
      "start",
      [
        [0, 0],
        [5, 5],
        [10, 0],
      ],
    ],
    [
      "start to start reverses the first",
      "start",
      "start",
      [
        [5, 5],
        [0, 0],
        [10, 0],
      ],
    ],
  ] as const)("orients strokes: %s", (_n, ea, eb, want) => {
    const a = line(
      "a",
      ea === "end"
        ? [
            [0, 0],
            [5, 5],
          ]
        : [
            [5, 5],
            [0, 0],
          ],
    );
    const b = line("b", [
      [5, 5],
      [10, 0],
    ]);
    const j = joinPathEnds(a, ea, eb === "start" ? b : reverseContour(b), eb);
    expect(j.points.map((p) => [p.x, p.y])).toEqual(
      ea === "end"
        ? want
        : [
            [0, 0],
            [5, 5],
            [10, 0],
          ],
    );
  });

  it("drops a straight-run joint and closes a ring of neighbours", () => {
    const straight = joinPathEnds(
      line("a", [
        [0, 0],
        [5, 0],
      ]),
      "end",
      line("b", [
        [5, 0],
        [10, 0],
      ]),
      "start",
    );
    expect(straight.points.map((p) => p.x)).toEqual([0, 10]);
    const r = joinToNeighbours(
      line("a", [
        [0, 0],
        [10, 0],
      ]),
      [
        line("b", [
          [10, 0.05],
          [10, 10],
          [0, 10],
        ]),
        line("c", [
          [0, 10],
          [0, 0.05],
        ]),
      ],
      0.1,
    );
    expect(r.host).toBe("a");
    expect(r.absorbed.sort()).toEqual(["b", "c"]);
    expect(r.contour.closed).toBe(true);
  });

  it("reverseContour swaps handles", () => {
    const c: Contour = {
      id: "x",
      closed: false,
      points: [
        { x: 0, y: 0, handleOut: { x: 1, y: 1 } },
        { x: 3, y: 0, handleIn: { x: 2, y: 1 } },
      ],
    };
    expect(reverseContour(c).points).toEqual([
      { x: 3, y: 0, handleOut: { x: 2, y: 1 } },
      { x: 0, y: 0, handleIn: { x: 1, y: 1 } },
    ]);
  });

  it("splitCubic halves meet at the curve point", () => {
    const [l, r] = splitCubic(
      { x: 0, y: 0 },
      { x: 0, y: 10 },
      { x: 10, y: 10 },
      { x: 10, y: 0 },
      0.5,
    );
    expect(l[3]).toEqual(r[0]);
    expect(l[3]).toEqual({ x: 5, y: 7.5 });
  });
});

describe("strokeBreaks", () => {
  const T = (c: Contour) => buildArcTable(c);
  it.each([
    [
      "a crossing",
      line("a", [
        [0, 0],
        [10, 0],
      ]),
      [
        line("b", [
          [4, -5],
          [4, 5],
        ]),
      ],
      [4],
    ],
    [
      "a T-junction within 0.3 mm",
      line("a", [
        [0, 0],
        [10, 0],
      ]),
      [
        line("b", [
          [6, 0.2],
          [6, 5],
        ]),
      ],
      [6],
    ],
    [
      "an end 0.5 mm away is no junction",
      line("a", [
        [0, 0],
        [10, 0],
      ]),
      [
        line("b", [
          [6, 0.5],
          [6, 5],
        ]),
      ],
      [],
    ],
    [
      "a self-crossing counts twice",
      line("a", [
        [0, 0],
        [10, 0],
        [10, 5],
        [5, 5],
        [5, -5],
      ]),
      [],
      [5, 25],
    ],
    [
      "a closed stroke's seam is no crossing",
      line(
        "a",
        [
          [0, 0],
          [10, 0],
          [10, 10],
          [0, 10],
        ],
        true,
      ),
      [],
      [],
    ],
  ])("%s", (_n, c, others, want) => {
    const got = strokeBreaks(T(c), others.map(T));
    expect(got).toHaveLength(want.length);
    got.forEach((s, i) => expect(s).toBeCloseTo(want[i], 9));
  });
});

describe("sliding a cut", () => {
  const bar = buildArcTable(
    line("a", [
      [0, 0],
      [10, 0],
    ]),
  );
  const ring = buildArcTable(
    line(
      "r",
      [
        [0, 0],
        [10, 0],
        [10, 10],
        [0, 10],
      ],
      true,
    ),
  );
  const crossAt4 = buildArcTable(
    line("x", [
      [4, -5],
      [4, 5],
    ]),
  );
  const crossRing = buildArcTable(
    line("y", [
      [5, -5],
      [5, 15],
    ]),
  );

  it.each([
    [
      "an open stroke keeps 0.5 mm from its ends",
      bar,
      7,
      [],
      false,
      { kind: "span", from: 0.5, to: 9.5 },
    ],
    ["a junction bounds the range", bar, 7, [crossAt4], false, { kind: "span", from: 4, to: 9.5 }],
    [
      "and is kept clear when asked",
      bar,
      7,
      [crossAt4],
      true,
      { kind: "span", from: 4.5, to: 9.5 },
    ],
    [
      "a closed stroke without junctions slides all round",
      ring,
      3,
      [],
      false,
      { kind: "whole", length: 40 },
    ],
    [
      "a closed stroke wraps between its junctions",
      ring,
      3,
      [crossRing],
      false,
      { kind: "span", from: 25, to: 5, closed: true },
    ],
  ])("%s", (_n, table, pos, others, near, want) => {
    expect(slideRange(table, pos, others, near)).toMatchObject(want);
  });

  it("a range too short to leave the ends clear is null", () => {
    expect(
      slideRange(
        buildArcTable(
          line("s", [
            [0, 0],
            [0.8, 0],
          ]),
        ),
        0.4,
        [],
        false,
      ),
    ).toBeNull();
  });

  it.each([
    [{ kind: "span", from: 2, to: 6, length: 10, closed: false } as const, 9, 6],
    [{ kind: "span", from: 8, to: 2, length: 10, closed: true } as const, 11, 1],
    [{ kind: "span", from: 8, to: 2, length: 10, closed: true } as const, 6, 8],
    [{ kind: "span", from: 8, to: 2, length: 10, closed: true } as const, 3, 2],
    [{ kind: "whole", length: 10 } as const, -3, 7],
  ])("clampAlong(%j, %d) → %d", (range, s, want) =>
    expect(clampAlong(range, s)).toBeCloseTo(want, 9),
  );

  it("sectionBreaks finds the stretch around a position", () => {
    expect(sectionBreaks(bar, 5, [2, 8])).toEqual({ from: 2, to: 8 });
    expect(sectionBreaks(bar, 9, [2, 8])).toEqual({ from: 8, to: 10 });
    expect(sectionBreaks(ring, 39, [5, 35])).toEqual({ from: 35, to: 5 });
    expect(sectionBreaks(bar, 5, [])).toBeNull();
  });
});

describe("chainedStrokes", () => {
  const a = line("a", [
    [0, 0],
    [10, 0],
  ]);
  const b = line("b", [
    [10.1, 0],
    [20, 0],
  ]);
  const side = line("s", [
    [10.1, 0.1],
    [10.1, 10],
  ]);
  const c = line("c", [
    [30, 0],
    [40, 0],
  ]);
  it.each([
    ["continues straight through near ends, not into a side branch", [], ["a", "b"]],
    [
      "follows a recorded join first",
      [{ a: { id: "a", end: "end" as const }, b: { id: "s", end: "start" as const }, x: 10, y: 0 }],
      ["a", "s"],
    ],
  ])("%s", (_n, joins, want) => {
    expect(chainedStrokes("a", [a, b, side, c], joins)).toEqual(want);
  });
  it("an unknown start gives nothing", () => expect(chainedStrokes("zz", [a], [])).toEqual([]));
});
