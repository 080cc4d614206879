import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { DocumentStore, type Contour, type ObjectShape, type PathNode } from "../../document";
import { square, vectorAdd } from "../../document/testFixtures";
import {
  cubicOf,
  deleteNode,
  deleteSelectedNodes,
  deleteSelectedSegments,
  dragSegment,
  fillHolesOf,
  flattenNodes,
  hitNodeParts,
  insertNodeOnSegment,
  moveNodePart,
  nodeEditState,
  nodeHandles,
  openSegments,
  segmentToCurve,
  segmentToLine,
  smoothSelection,
  setContourClosed,
  simplifyShapeParts,
  defaultSimplifyTolerance,
  deleteNodeOf,
  commitShape,
  slideNodes,
  slideAmountAt,
  type NodeStoreContext,
} from ".";
import { arcFractionAt, cubicAt, paramNearest } from "./geometry";

const ring = (id: string, pts: [number, number][], closed = true): Contour => ({
  id,
  closed,
  points: pts.map(([x, y]) => ({ x, y })),
});
const triangle: ObjectShape = {
  contours: [
    ring("t", [
      [0, 0],
      [10, 0],
      [5, 8],
    ]),
  ],
};
/** A circle of four smooth cubic quarters. */
function circle(r = 10, cx = 0, cy = 0): ObjectShape {
  const k = 0.5523 * r;
  const pts: PathNode[] = [
    { x: cx + r, y: cy, handleIn: { x: cx + r, y: cy - k }, handleOut: { x: cx + r, y: cy + k } },
    { x: cx, y: cy + r, handleIn: { x: cx + k, y: cy + r }, handleOut: { x: cx - k, y: cy + r } },
    { x: cx - r, y: cy, handleIn: { x: cx - r, y: cy + k }, handleOut: { x: cx - r, y: cy - k } },
    { x: cx, y: cy - r, handleIn: { x: cx - k, y: cy - r }, handleOut: { x: cx + k, y: cy - r } },
  ];
  return { contours: [{ id: "c", closed: true, points: pts }] };
}
function polyCircle(n: number, r = 20): ObjectShape {
  const pts = [...Array(n).keys()].map((i): [number, number] => [
    r * Math.cos((2 * Math.PI * i) / n),
    r * Math.sin((2 * Math.PI * i) / n),
  ]);
  return { contours: [ring("p", pts)] };
}
function satinColumn(): ObjectShape {
  const left = ring(
    "L",
    [
      [0, 0],
      [0, 10],
      [0, 20],
      [0, 30],
      [0, 40],
    ],
    false,
  );
  const right = ring(
    "R",
    [
      [5, 0],
      [5, 10],
      [5, 20],
      [5, 30],
      [5, 40],
    ],
    false,
  );
  return {
    contours: [left, right],
    parametric: {
      kind: "satin_column",
      leftRailContourId: "L",
      rightRailContourId: "R",
      rungs: [],
      closed: false,
      insetOverrides: [{ startRung: 2, endRung: 4, insetMm: 0.3 }] as unknown as number[],
    },
  };
}

/** Greatest distance from samples of `b` to the polyline of `a`. */
function outlineGap(a: ObjectShape, b: ObjectShape): number {
  const pa = flattenNodes(a.contours[0], 32);
  const pb = flattenNodes(b.contours[0], 32);
  let worst = 0;
  for (const p of pb) {
    let best = Infinity;
    for (let i = 0; i < pa.length; i++) {
      const s = pa[i],
        e = pa[(i + 1) % pa.length];
      const dx = e.x - s.x,
        dy = e.y - s.y;
      const l2 = dx * dx + dy * dy;
      const t = l2 ? Math.max(0, Math.min(1, ((p.x - s.x) * dx + (p.y - s.y) * dy) / l2)) : 0;
      best = Math.min(best, Math.hypot(s.x + dx * t - p.x, s.y + dy * t - p.y));
    }
    worst = Math.max(worst, best);
  }
  return worst;
}

describe("deleting nodes and segments", () => {
  it.each([
    ["triangle node", () => deleteNode(triangle, 0, 1), null],
    ["square node → triangle", () => deleteNode(square("s"), 0, 1)?.contours[0].points.length, 3],
    [
      "open two-node line",
      () =>
        deleteNode(
          {
            contours: [
              ring(
                "o",
                [
                  [0, 0],
                  [1, 0],
                ],
                false,
              ),
            ],
          },
          0,
          0,
        ),
      null,
    ],
    [
      "two of a square's nodes (would leave 2)",
      () =>
        deleteSelectedNodes(square("s"), [
          { contour: 0, index: 0 },
          { contour: 0, index: 2 },
        ]),
      null,
    ],
    [
      "two of a pentagon's segments",
      () =>
        deleteSelectedSegments(polyCircle(5), [
          { contour: 0, index: 4 },
          { contour: 0, index: 1 },
        ])?.contours[0].points.length,
      3,
    ],
    [
      "three of a pentagon's segments (would leave 2)",
      () =>
        deleteSelectedSegments(
          polyCircle(5),
          [0, 1, 2].map((index) => ({ contour: 0, index })),
        ),
      null,
    ],
  ])("%s", (_, run, expected) => {
    expect(run()).toEqual(expected);
  });

  it("keeps the curve close when removing a node between curved segments", () => {
    const c = circle();
    const withExtra = insertNodeOnSegment(c, 0, 0, 0.5)!;
    const back = deleteNode(withExtra, 0, 1)!;
    expect(back.contours[0].points).toHaveLength(4);
    expect(outlineGap(c, back)).toBeLessThan(0.05);
  });

  it("removes satin nodes from both rails and keeps equal counts", () => {
    const out = deleteSelectedNodes(satinColumn(), [{ contour: 0, index: 1 }])!;
    expect(out.contours.map((c) => c.points.length)).toEqual([4, 4]);
    expect(out.parametric?.kind === "satin_column" && out.parametric.rungs.length).toBe(4);
  });

  it("remaps stitch anchors and drops those of removed nodes", () => {
    const s: ObjectShape = {
      contours: [{ ...polyCircle(6).contours[0], stitchAnchors: [1, 2, 4] }],
    };
    expect(deleteNode(s, 0, 2)!.contours[0].stitchAnchors).toEqual([1, 3]);
    expect(insertNodeOnSegment(s, 0, 1, 0.5)!.contours[0].stitchAnchors).toEqual([1, 3, 5]);
  });
});

describe("line and curve conversion", () => {
  it("restores the original handles exactly on the round trip", () => {
    const c = circle();
    const line = segmentToLine(c, 0, 0)!;
    expect(line.contours[0].points[0].handleOut).toBeUndefined();
    expect(line.contours[0].points[1].handleIn).toBeUndefined();
    expect(segmentToCurve(line, 0, 0)!.contours[0].points).toEqual(c.contours[0].points);
  });

  it("gives a straight segment synthetic handles along its neighbours", () => {
    const s = square("s");
    const h = nodeHandles(s, 0, 1);
    expect(h.handleOutSynthetic).toBe(true);
    expect(h.handleOut!.x).toBeCloseTo(10 + 10 / Math.SQRT2 / 3);
    const curved = segmentToCurve(s, 0, 1)!;
    expect(curved.contours[0].points[1].handleOut).toEqual(h.handleOut);
  });

  it("drops a library description but keeps line art's", () => {
    const rect: ObjectShape = {
      ...square("s"),
      parametric: { kind: "rectangle", x: 0, y: 0, width: 10, height: 10 },
    };
    expect(segmentToCurve(rect, 0, 0)!.parametric).toBeUndefined();
    const art = {
      ...square("s"),
      parametric: { kind: "line_art", passes: "single", bridgeMm: 1, minDetailMm: 1 },
    } as ObjectShape;
    expect(segmentToCurve(art, 0, 0)!.parametric?.kind).toBe("line_art");
  });
});

describe("inserting nodes", () => {
  it("adds a node and a rung to both satin rails and shifts overrides", () => {
    const out = insertNodeOnSegment(satinColumn(), 0, 1, 0.5)!;
    expect(out.contours.map((c) => c.points.length)).toEqual([6, 6]);
    const par = out.parametric;
    if (par?.kind !== "satin_column") throw new Error("column lost");
    expect(par.rungs).toHaveLength(6);
    expect(par.rungs[2]).toEqual([
      { x: 0, y: 15 },
      { x: 5, y: 15 },
    ]);
    expect(par.insetOverrides).toEqual([{ startRung: 3, endRung: 5, insetMm: 0.3 }]);
  });

  it("clamps satin override ranges to the new last rung", () => {
    const col = satinColumn();
    const par = col.parametric as { insetOverrides: unknown };
    par.insetOverrides = [
      { startRung: 4, endRung: 4 },
      { startRung: 1, endRung: 6 },
    ];
    const out = deleteNode(col, 0, 4)!;
    expect((out.parametric as { insetOverrides: unknown }).insetOverrides).toEqual([
      { startRung: 3, endRung: 3 },
      { startRung: 1, endRung: 3 },
    ]);
  });

  it("keeps the flattened outline within 0.01 mm at any fraction", () => {
    fc.assert(
      fc.property(
        fc.integer({ min: 0, max: 3 }),
        fc.double({ min: 0.02, max: 0.98, noNaN: true }),
        (seg, f) => {
          const c = circle(15);
          const out = insertNodeOnSegment(c, 0, seg, f)!;
          expect(out.contours[0].points).toHaveLength(5);
          expect(outlineGap(c, out)).toBeLessThan(0.01);
          expect(outlineGap(out, c)).toBeLessThan(0.01);
        },
      ),
      { numRuns: 40 },
    );
  });

  it("puts a corner on a straight segment at the arc-length fraction", () => {
    const out = insertNodeOnSegment(square("s"), 0, 0, 0.25)!;
    expect(out.contours[0].points[1]).toEqual({ x: 2.5, y: 0, nodeType: "corner" });
  });
});

describe("moving parts", () => {
  const node = (nodeType?: "corner" | "smooth" | "symmetric"): ObjectShape => ({
    contours: [
      {
        id: "m",
        closed: false,
        points: [
          { x: 0, y: 0, nodeType, handleIn: { x: -2, y: 0 }, handleOut: { x: 3, y: 0 } },
          { x: 10, y: 0 },
        ],
      },
    ],
  });
  it.each([
    [
      "corner anchor leaves handles",
      "corner",
      "anchor",
      { handleIn: { x: -2, y: 0 }, handleOut: { x: 3, y: 0 } },
    ],
    [
      "smooth anchor carries handles",
      "smooth",
      "anchor",
      { handleIn: { x: -1, y: 1 }, handleOut: { x: 4, y: 1 } },
    ],
    [
      "smooth handle keeps the other's length",
      "smooth",
      "handleOut",
      { handleIn: { x: 0, y: -2 }, handleOut: { x: 0, y: 5 } },
    ],
    [
      "symmetric handle mirrors",
      "symmetric",
      "handleOut",
      { handleIn: { x: 0, y: -5 }, handleOut: { x: 0, y: 5 } },
    ],
    [
      "corner handle is independent",
      "corner",
      "handleOut",
      { handleIn: { x: -2, y: 0 }, handleOut: { x: 0, y: 5 } },
    ],
  ] as const)("%s", (_, type, kind, want) => {
    const to = kind === "anchor" ? { x: 1, y: 1 } : { x: 0, y: 5 };
    const out = moveNodePart(node(type), { kind, contour: 0, index: 0 }, to.x, to.y)!;
    const p = out.contours[0].points[0];
    expect(p.handleIn!.x).toBeCloseTo(want.handleIn.x);
    expect(p.handleIn!.y).toBeCloseTo(want.handleIn.y);
    expect(p.handleOut).toEqual(want.handleOut);
  });

  it("drags a straight segment into a curve through the pointer", () => {
    const s: ObjectShape = {
      contours: [
        ring(
          "l",
          [
            [0, 0],
            [30, 0],
          ],
          false,
        ),
      ],
    };
    const out = dragSegment(s, 0, 0, 0.5, 0, 6)!;
    const mid = cubicAt(cubicOf(out.contours[0].points[0], out.contours[0].points[1]), 0.5);
    expect(mid.x).toBeCloseTo(15);
    expect(mid.y).toBeCloseTo(6);
  });
});

describe("smoothing a selection", () => {
  it("smooths a node with both sides marked and keeps the unmarked side's handle on a one-sided node", () => {
    const s = polyCircle(6);
    s.contours[0].points[2] = {
      ...s.contours[0].points[2],
      nodeType: "corner",
      handleOut: { x: -5, y: 20 },
    };
    // Segment 1 (nodes 1–2) only: node 1's outgoing and node 2's incoming side are marked.
    const out = smoothSelection(s, [], [{ contour: 0, index: 1 }])!;
    const [n1, n2] = [out.contours[0].points[1], out.contours[0].points[2]];
    expect(n1.nodeType).toBe("corner");
    expect(n1.handleOut).toBeDefined();
    expect(n1.handleIn).toBeUndefined();
    expect(n2.nodeType).toBe("corner");
    expect(n2.handleOut).toEqual({ x: -5, y: 20 });
    expect(n2.handleIn).toBeDefined();
    const whole = smoothSelection(s, [{ contour: 0, index: 3 }], [])!;
    expect(whole.contours[0].points[3].nodeType).toBe("smooth");
    expect(smoothSelection(whole, [{ contour: 0, index: 3 }], [])).toBeNull();
  });
});

describe("simplify", () => {
  it("frames a 200-node circle by node 0 and the opposite node and stays near it", () => {
    const c = polyCircle(200);
    const out = simplifyShapeParts(c, [], [])!;
    const pts = out.contours[0].points;
    expect(pts.length).toBeLessThan(200);
    expect(pts[0]).toMatchObject({ x: 20, y: 0 });
    expect(pts.some((p) => Math.abs(p.x + 20) < 1e-9 && Math.abs(p.y) < 1e-9)).toBe(true);
    expect(defaultSimplifyTolerance(c)).toBeCloseTo(
      Math.max(0.2, 0.3 * 2 * 20 * Math.sin(Math.PI / 200)),
    );
  });

  it("never moves kept nodes and keeps corners above 50°", () => {
    fc.assert(
      fc.property(
        // Up to 7 sides: every corner turns more than 50°.
        fc.integer({ min: 3, max: 7 }),
        fc.integer({ min: 8, max: 30 }),
        (sides, per) => {
          // A polygon whose sides are densely resampled: its corners must survive.
          const pts: [number, number][] = [];
          for (let s = 0; s < sides; s++) {
            const a0 = (2 * Math.PI * s) / sides,
              a1 = (2 * Math.PI * (s + 1)) / sides;
            for (let k = 0; k < per; k++) {
              const t = k / per;
              pts.push([
                20 * ((1 - t) * Math.cos(a0) + t * Math.cos(a1)),
                20 * ((1 - t) * Math.sin(a0) + t * Math.sin(a1)),
              ]);
            }
          }
          const shape = { contours: [ring("g", pts)] };
          const out = simplifyShapeParts(shape, [], []);
          if (!out) return;
          const orig = new Set(pts.map(([x, y]) => `${x},${y}`));
          for (const p of out.contours[0].points) expect(orig.has(`${p.x},${p.y}`)).toBe(true);
          for (let s = 0; s < sides; s++) {
            const [x, y] = pts[s * per];
            expect(
              out.contours[0].points.some((p) => p.x === x && p.y === y && p.nodeType === "corner"),
            ).toBe(true);
          }
        },
      ),
      { numRuns: 30 },
    );
  });

  it("refuses shapes with a description", () => {
    const rect: ObjectShape = {
      ...polyCircle(200),
      parametric: { kind: "ellipse", cx: 0, cy: 0, rx: 20, ry: 20 },
    };
    expect(simplifyShapeParts(rect, [], [])).toBeNull();
  });
});

describe("open, close and holes", () => {
  it("cuts a closed contour open at selected segments with fresh ids for later pieces", () => {
    const out = openSegments(polyCircle(6), [
      { contour: 0, index: 1 },
      { contour: 0, index: 4 },
    ])!;
    expect(out.contours.map((c) => c.points.length)).toEqual([3, 3]);
    expect(out.contours.every((c) => !c.closed)).toBe(true);
    expect(out.contours[0].id).toBe("p");
    expect(out.contours[1].id).not.toBe("p");
  });

  it("closes only raw paths with three nodes", () => {
    expect(
      setContourClosed(
        {
          contours: [
            ring(
              "o",
              [
                [0, 0],
                [1, 0],
              ],
              false,
            ),
          ],
        },
        0,
        true,
      ),
    ).toBeNull();
    expect(
      setContourClosed(
        {
          contours: [
            ring(
              "o",
              [
                [0, 0],
                [1, 0],
                [1, 1],
              ],
              false,
            ),
          ],
        },
        0,
        true,
      )!.contours[0].closed,
    ).toBe(true);
  });

  it("removing the last hole disables Fill holes", () => {
    const store = new DocumentStore();
    const donut: ObjectShape = {
      contours: [square("o", 0, 0, 20).contours[0], square("h", 5, 5, 5).contours[0]],
    };
    store.dispatch(vectorAdd("v", "#303231", donut));
    const ctx: NodeStoreContext = { store, isReadOnly: () => false };
    expect(nodeEditState(store.getSnapshot(), "v", null, []).canFillHoles).toBe(true);
    expect(fillHolesOf(ctx, "v")).toBe(true);
    expect(nodeEditState(store.getSnapshot(), "v", null, []).canFillHoles).toBe(false);
    store.undo();
    expect(store.getSnapshot().vectorObjects[0].shape.contours).toHaveLength(2);
  });
});

describe("hit test", () => {
  const s = square("s", 0, 0, 10);
  it.each([
    ["anchor within 8 px", 0.25, 0.25, "mouse", { kind: "anchor", contour: 0, index: 0 }],
    ["segment within 10 px", 5, 0.45, "mouse", { kind: "segment", contour: 0, index: 0 }],
    ["nothing beyond", 5, 5, "mouse", null],
    [
      "touch reaches 2.5 times further",
      0.6,
      0.6,
      "touch",
      { kind: "anchor", contour: 0, index: 0 },
    ],
  ] as const)("%s", (_, x, y, pointer, want) => {
    expect(hitNodeParts(s, x, y, 20, null, pointer)).toEqual(want);
  });

  it("a mouse takes the first anchor in range, touch the nearest", () => {
    const close: ObjectShape = {
      contours: [
        ring("c", [
          [0, 0],
          [0.4, 0],
          [5, 5],
        ]),
      ],
    };
    expect(hitNodeParts(close, 0.35, 0, 10, null, "mouse")?.index).toBe(0);
    expect(hitNodeParts(close, 0.35, 0, 10, null, "touch")?.index).toBe(1);
  });

  it("prefers the active node's handles", () => {
    const c = circle();
    const h = c.contours[0].points[0].handleOut!;
    expect(hitNodeParts(c, h.x, h.y, 10, { kind: "anchor", contour: 0, index: 0 })).toEqual({
      kind: "handleOut",
      contour: 0,
      index: 0,
    });
  });
});

describe("store edits", () => {
  it("deletes a square's node in one undo step and refuses the triangle's; locked objects refuse", () => {
    const store = new DocumentStore();
    store.dispatch(vectorAdd("v"));
    const ctx: NodeStoreContext = { store, isReadOnly: () => false };
    expect(deleteNodeOf(ctx, "v", { contour: 0, index: 0 })).toEqual({
      kind: "anchor",
      contour: 0,
      index: 2,
    });
    expect(deleteNodeOf(ctx, "v", { contour: 0, index: 0 })).toBeNull();
    store.undo();
    expect(store.getSnapshot().vectorObjects[0].shape.contours[0].points).toHaveLength(4);
    expect(commitShape({ ...ctx, isReadOnly: () => true }, "v", triangle)).toBe(false);
  });
});

describe("sliding nodes", () => {
  const seg = (sh: ObjectShape, i: number) => {
    const c = sh.contours[0];
    return cubicOf(c.points[i], c.points[(i + 1) % c.points.length]);
  };
  it("moves a node along its next segment without changing that curve's path", () => {
    const base = circle();
    const out = slideNodes(base, [{ contour: 0, index: 1 }], { side: "next", amount: 0.3 })!;
    const before = seg(base, 1);
    const after = seg(out, 1);
    // The remaining part of the segment is exactly the tail of the old one.
    const c = out.contours[0].points[1];
    expect(Math.hypot(c.x, c.y)).toBeCloseTo(10, 1);
    for (const s of [0, 0.25, 0.5, 0.75, 1]) {
      const q = cubicAt(after, s);
      const d = Math.min(
        ...[...Array(4001).keys()].map((k) => {
          const r = cubicAt(before, k / 4000);
          return Math.hypot(r.x - q.x, r.y - q.y);
        }),
      );
      expect(d).toBeLessThan(1e-3);
    }
    // The node stays smooth: its far handle points opposite the new inner handle.
    const n = out.contours[0].points[1];
    const u = { x: n.handleIn!.x - n.x, y: n.handleIn!.y - n.y };
    const v = { x: n.handleOut!.x - n.x, y: n.handleOut!.y - n.y };
    expect((u.x * v.x + u.y * v.y) / Math.hypot(u.x, u.y) / Math.hypot(v.x, v.y)).toBeCloseTo(
      -1,
      6,
    );
    const old = base.contours[0].points[1];
    expect(Math.hypot(u.x, u.y)).toBeCloseTo(
      Math.hypot(old.handleIn!.x - old.x, old.handleIn!.y - old.y),
      9,
    );
  });

  it.each([
    ["corner keeps the far offset", "corner" as const],
    ["symmetric mirrors the inner handle", "symmetric" as const],
  ])("%s", (_, nodeType) => {
    const base = circle();
    base.contours[0].points[1].nodeType = nodeType;
    const old = base.contours[0].points[1];
    const out = slideNodes(base, [{ contour: 0, index: 1 }], { side: "prev", amount: 0.4 })!;
    const n = out.contours[0].points[1];
    if (nodeType === "corner") {
      expect(n.handleOut!.x - n.x).toBeCloseTo(old.handleOut!.x - old.x, 12);
      expect(n.handleOut!.y - n.y).toBeCloseTo(old.handleOut!.y - old.y, 12);
    } else {
      expect(n.handleOut!.x - n.x).toBeCloseTo(-(n.handleIn!.x - n.x), 12);
      expect(n.handleOut!.y - n.y).toBeCloseTo(-(n.handleIn!.y - n.y), 12);
    }
    // The previous neighbour's outgoing handle was shortened to the split.
    expect(out.contours[0].points[0].handleOut).not.toEqual(base.contours[0].points[0].handleOut);
  });

  it("slides along straight edges, leaves selected neighbours' handles and refuses nothing to do", () => {
    const sq = square("s", 0, 0, 10);
    const out = slideNodes(sq, [{ contour: 0, index: 0 }], { side: "next", amount: 0.5 })!;
    const p0 = out.contours[0].points[0];
    const p1 = sq.contours[0].points[1];
    const q0 = sq.contours[0].points[0];
    expect(p0.x).toBeCloseTo((q0.x + p1.x) / 2, 12);
    expect(p0.y).toBeCloseTo((q0.y + p1.y) / 2, 12);
    expect(p0.handleOut).toBeUndefined();
    expect(slideNodes(sq, [{ contour: 0, index: 0 }], { side: "next", amount: 0 })).toBeNull();
    const both = slideNodes(
      circle(),
      [
        { contour: 0, index: 1 },
        { contour: 0, index: 2 },
      ],
      {
        side: "next",
        amount: 0.3,
      },
    )!;
    // Node 2 slid on its own, so node 1's slide did not rewrite node 2's incoming handle.
    const only2 = slideNodes(circle(), [{ contour: 0, index: 2 }], { side: "next", amount: 0.3 })!;
    expect(both.contours[0].points[2].handleIn).toEqual(only2.contours[0].points[2].handleIn);
  });

  it("leaves any slid node on the curve it slid along, at the asked arc fraction (property)", () => {
    const base = circle();
    fc.assert(
      fc.property(
        fc.integer({ min: 0, max: 3 }),
        fc.constantFrom("prev" as const, "next" as const),
        fc.double({ min: 0.01, max: 0.98, noNaN: true }),
        (i, side, amount) => {
          const out = slideNodes(base, [{ contour: 0, index: i }], { side, amount })!;
          const n = out.contours[0].points[i];
          const j = side === "next" ? (i + 1) % 4 : (i + 3) % 4;
          const along = side === "next" ? seg(base, i) : seg(base, j);
          const t = paramNearest(along, n);
          const q = cubicAt(along, t);
          expect(Math.hypot(q.x - n.x, q.y - n.y)).toBeLessThan(1e-6);
          const f = arcFractionAt(along, t);
          expect(side === "next" ? f : 1 - f).toBeCloseTo(amount, 2);
        },
      ),
      { numRuns: 60 },
    );
  });

  it("reads the side and fraction nearest the pointer, measured from the node", () => {
    const sq = square("s", 0, 0, 10);
    const [a, b, c] = sq.contours[0].points;
    const towardsNext = { x: a.x + (b.x - a.x) * 0.25, y: a.y + (b.y - a.y) * 0.25 };
    expect(slideAmountAt(sq, { contour: 0, index: 1 }, towardsNext)).toEqual({
      side: "prev",
      amount: expect.closeTo(0.75, 6),
    });
    const mid = { x: (b.x + c.x) / 2, y: (b.y + c.y) / 2 };
    expect(slideAmountAt(sq, { contour: 0, index: 1 }, mid)).toEqual({
      side: "next",
      amount: expect.closeTo(0.5, 6),
    });
  });
});
