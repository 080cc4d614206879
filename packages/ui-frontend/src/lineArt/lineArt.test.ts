import { describe, expect, it, vi } from "vitest";
import type { Contour } from "../document/model";
import type { GenerateStitchesInput } from "../platform/types";
import { groupContoursByLayer, layersWithPaletteColors } from "./layers";
import {
  addSatinLocks,
  buildTraceShape,
  closedRingLead,
  distinctColorAt,
  fitLineArtWidth,
  hasStyledPieces,
  lineArtResultContours,
  pathConnectors,
  placeLineArtResult,
  lineArtImportParamsJson,
  lineArtPathPieces,
  lineArtRouteParamsJson,
  mergeRunningPieces,
  parseRouteResult,
  pieceContour,
  seamOverlapMm,
  splitResultByComponent,
  stitchLineArtBlocks,
  stitchStyledLineArt,
  stretchTraceJson,
  traceBounds,
  type RoutePath,
} from "./route";

const open = (id: string, pts: [number, number][], closed = false): Contour => ({
  id,
  closed,
  points: pts.map(([x, y]) => ({ x, y, nodeType: "corner" as const })),
});

describe("sizing", () => {
  it.each([
    [{ width: 130, height: 180 }, 50, 50, 110],
    [{ width: 100, height: 100 }, 200, 100, 80],
    [{ width: 100, height: 100 }, 0, 100, 100],
    [{ width: 25, height: 25 }, 10, 10, 10],
  ])("fitLineArtWidth(%j, %f × %f) is %f", (hoop, w, h, out) => {
    expect(fitLineArtWidth(hoop, w, h)).toBe(out);
  });

  it("stretches a trace only when the factor is meaningful", () => {
    const text = JSON.stringify({
      width: 10,
      height: 5,
      strokes: [
        {
          points: [
            [0, 1],
            [2, 4],
          ],
          closed: 0,
        },
      ],
    });
    expect(stretchTraceJson(text, 1.0005)).toBe(text);
    expect(stretchTraceJson(text, Number.NaN)).toBe(text);
    expect(JSON.parse(stretchTraceJson(text, 2))).toEqual({
      width: 10,
      height: 10,
      strokes: [
        {
          points: [
            [0, 2],
            [2, 8],
          ],
          closed: false,
        },
      ],
    });
  });

  it.each([
    "not json",
    "{}",
    JSON.stringify({ strokes: [] }),
    JSON.stringify({ strokes: [{ points: [["a", 1]] }] }),
  ])("traceBounds of %j is null", (text) => {
    expect(traceBounds(text)).toBeNull();
  });

  it("clamps import and route settings", () => {
    expect(
      JSON.parse(
        lineArtImportParamsJson({
          widthMm: 5000,
          passes: "single",
          minDetailMm: Number.NaN,
          bridgeMm: -1,
        }),
      ),
    ).toEqual({
      width_mm: 1000,
      passes: "single",
      min_detail_mm: 0,
      bridge_mm: 0,
    });
    expect(
      JSON.parse(lineArtRouteParamsJson({ bridgeMm: 50, minDetailMm: 1 }, { x: 1, y: Infinity })),
    ).toEqual({
      width_mm: 1,
      passes: "double",
      bridge_mm: 20,
      min_detail_mm: 1,
    });
    expect(JSON.parse(lineArtRouteParamsJson({}, { x: 1, y: 2 })).entry).toEqual([1, 2]);
  });
});

describe("router input", () => {
  it("groups satin strokes by equal fills and flips y", () => {
    const cs = [
      open("a", [
        [0, 1],
        [5, 1],
      ]),
      open("b", [
        [0, 2],
        [5, 2],
      ]),
      open("c", [
        [0, 3],
        [5, 3],
      ]),
      open("d", [
        [0, 4],
        [5, 4],
      ]),
      open("dot", [[0, 0]]),
    ];
    const fill = { satinSpacing: 0.5 };
    const out = buildTraceShape(cs, [
      { contourId: "a", widthMm: 2, fill },
      { contourId: "b", widthMm: 3, fill: { satinSpacing: 0.5 } },
      { contourId: "c", widthMm: 2, fill: { satinSpacing: 0.3 } },
      { contourId: "d", widthMm: 2 },
    ]);
    const t = JSON.parse(out.json);
    expect(t.width).toBe(1);
    expect(t.strokes.map((s: { satinGroup?: number }) => s.satinGroup)).toEqual([
      1,
      1,
      2,
      undefined,
    ]);
    expect(t.strokes[0].points).toEqual([
      [0, -1],
      [5, -1],
    ]);
    expect(out.contourIds).toEqual(["a", "b", "c", "d"]);
  });
});

describe("router output", () => {
  it.each([null, 42, "{oops", { paths: "x" }, { paths: [{ points: 5 }] }])(
    "reads the malformed result %j as an empty route in every helper",
    async (bad) => {
      const generateStitches = vi.fn();
      expect(lineArtResultContours(bad)).toEqual([]);
      expect(hasStyledPieces(bad)).toBe(false);
      expect(pathConnectors(bad)).toEqual([]);
      expect(placeLineArtResult(bad, { center: { x: 0, y: 0 } })).toEqual({
        contours: [],
        boundingBox: [0, 0, 0, 0],
      });
      expect(
        await stitchLineArtBlocks({ generateStitches }, bad, {
          color: "#000000",
          stopAction: "trim",
          byComponent: true,
        }),
      ).toEqual([]);
      expect(generateStitches).not.toHaveBeenCalled();
    },
  );

  it("reads malformed results as empty or null, never throwing", () => {
    expect(parseRouteResult("{oops")).toBeNull();
    expect(parseRouteResult({ paths: "x" })).toBeNull();
    const r = parseRouteResult({
      paths: [
        {
          points: [
            [0, 0],
            ["x", 1],
            [1, 1],
          ],
          anchors: [0, 1.5],
        },
        null,
        { nope: 1 },
      ],
    });
    expect(r?.paths).toEqual([
      {
        points: [
          [0, 0],
          [1, 1],
        ],
        anchors: [0],
      },
    ]);
    expect(r?.stats.jumps).toBe(0);
  });

  it("makes a path without pieces one running piece and drops invalid pieces", () => {
    const path: RoutePath = {
      points: [
        [0, 0],
        [1, 0],
        [2, 0],
      ],
      anchors: [],
    };
    expect(lineArtPathPieces(path)).toEqual([{ kind: "running", widthMm: 0, start: 0, end: 2 }]);
    path.pieces = [
      { kind: "satin", widthMm: 2, start: 0, end: 2 },
      { kind: "running", widthMm: 0, start: 1, end: 1 },
      { kind: "running", widthMm: 0, start: 0, end: 9 },
    ];
    expect(lineArtPathPieces(path)).toHaveLength(1);
  });

  it.each([
    [0.4, undefined, 1.6],
    [1, undefined, 2],
    [0.4, 0, 0],
  ])("seam overlap with spacing %f and own overlap %j is %f", (spacing, own, out) => {
    expect(
      seamOverlapMm({
        fillType: "satin",
        satinSpacing: spacing,
        ...(own !== undefined ? { satinSeamOverlap: own } : {}),
      }),
    ).toBeCloseTo(out);
  });

  it("leads into a ring that turns at its start, and not into a smooth one", () => {
    const square = open(
      "r",
      [
        [0, 0],
        [10, 0],
        [10, 10],
        [0, 10],
      ],
      true,
    );
    const lead = closedRingLead(square);
    expect(lead?.lead.points.map((p) => [p.x, p.y])).toEqual([
      [0, 0],
      [5, 0],
    ]);
    expect(lead?.lead.id).toBe("r-lead");
    expect(lead?.ring.points.map((p) => [p.x, p.y])).toEqual([
      [5, 0],
      [10, 0],
      [10, 10],
      [0, 10],
      [0, 0],
    ]);
    const n = 36;
    const round = open(
      "o",
      Array.from(
        { length: n },
        (_, i) =>
          [Math.cos((2 * Math.PI * i) / n), Math.sin((2 * Math.PI * i) / n)] as [number, number],
      ),
      true,
    );
    expect(closedRingLead(round)).toBeNull();
    expect(
      closedRingLead(
        open("x", [
          [0, 0],
          [1, 0],
          [1, 1],
        ]),
      ),
    ).toBeNull();
  });

  it("keeps running pieces with different explicit lengths apart", () => {
    const pieces = [
      { kind: "running" as const, widthMm: 0, start: 0, end: 2, stroke: 0 },
      { kind: "running" as const, widthMm: 0, start: 2, end: 4, stroke: 1 },
      { kind: "running" as const, widthMm: 0, start: 4, end: 6, stroke: 1 },
    ];
    const fills = [{ runStitchLength: 2 }, { runStitchLength: 3 }];
    expect(mergeRunningPieces(pieces, fills).map((p) => [p.start, p.end])).toEqual([
      [0, 2],
      [2, 6],
    ]);
  });

  it("closes a satin piece whose ends meet and extends open satin with seam locks", () => {
    const path: RoutePath = {
      points: [
        [0, 0],
        [4, 0],
        [4, 4],
        [0, 0],
        [0, -5],
      ],
      anchors: [1, 4],
    };
    const ring = pieceContour(
      path,
      { kind: "satin", widthMm: 2, start: 0, end: 3 },
      { x: 0, y: 0 },
      "p",
    );
    expect(ring.closed).toBe(true);
    expect(ring.points).toHaveLength(3);
    expect(ring.stitchAnchors).toEqual([1]);
    const piece = {
      kind: "satin" as const,
      widthMm: 2,
      start: 1,
      end: 2,
      lockStart: true,
      lockEnd: true,
    };
    const c = addSatinLocks(
      path,
      piece,
      { x: 0, y: 0 },
      pieceContour(path, piece, { x: 0, y: 0 }, "q"),
      1.5,
    );
    expect(c.points.map((p) => [p.x, +p.y.toFixed(6)])).toEqual([
      [2.5, 0],
      [4, 0],
      [4, 4],
      [4 - 1.5 / Math.SQRT2, +(4 - 1.5 / Math.SQRT2).toFixed(6)],
    ]);
  });

  it("sews styled routes piece by piece: satin with its width, later pieces connected", async () => {
    const generateStitches = vi.fn(async ({ shape }: GenerateStitchesInput) => {
      const v = shape.contours[0].points.flatMap((p) => [p.x, p.y, 1]);
      return { vertices: v, stitchCount: v.length / 3, boundingBox: [0, 0, 0, 0] };
    });
    const r = parseRouteResult({
      paths: [
        {
          points: [
            [0, 0],
            [5, 0],
            [10, 0],
            [15, 0],
          ],
          anchors: [],
          pieces: [
            { kind: "running", widthMm: 0, start: 0, end: 1 },
            { kind: "satin", widthMm: 3, start: 1, end: 3 },
          ],
        },
      ],
      widthMm: 15,
      heightMm: 0,
    })!;
    const out = await stitchStyledLineArt(
      { generateStitches },
      r,
      { x: 0, y: 0 },
      { fillType: "running" },
      "#000000",
    );
    const types = generateStitches.mock.calls.map(([i]) => [
      i.fillParams.fillType,
      i.fillParams.satinWidth,
    ]);
    expect(types).toEqual([
      ["running", undefined],
      ["satin", 3],
    ]);
    expect(out.stitchCount).toBe(5);
  });

  it("colours components distinctly and splits them in ascending order", async () => {
    expect(distinctColorAt(13)).toBe("#3cb44b");
    expect(distinctColorAt(-1)).toBe("#000075");
    const r = parseRouteResult({
      paths: [
        {
          points: [
            [0, 0],
            [1, 0],
          ],
          anchors: [],
          component: 2,
        },
        {
          points: [
            [5, 0],
            [6, 0],
          ],
          anchors: [],
          component: 0,
        },
      ],
      widthMm: 6,
      heightMm: 0,
    })!;
    expect(splitResultByComponent(r).map((p) => p.paths[0].component)).toEqual([0, 2]);
    const generateStitches = vi.fn(async () => ({
      vertices: [0, 0, 1],
      stitchCount: 1,
      boundingBox: [0, 0, 0, 0],
    }));
    const blocks = await stitchLineArtBlocks({ generateStitches }, r, {
      color: "#111111",
      stopAction: "jump",
      byComponent: true,
    });
    expect(blocks.map((b) => b.color)).toEqual(["#e6194b", "#4363d8"]);
  });
});

describe("layers", () => {
  it("puts contours in no layer into layer 0 and keeps empty layers", () => {
    const cs = [
      open("a", [
        [0, 0],
        [1, 0],
      ]),
      open("b", [
        [0, 0],
        [1, 0],
      ]),
      open("c", [
        [0, 0],
        [1, 0],
      ]),
    ];
    const groups = groupContoursByLayer(cs, {
      kind: "line_art",
      passes: "double",
      bridgeMm: 2.5,
      minDetailMm: 1,
      layers: [
        { id: "l0", contourIds: ["a"] },
        { id: "l1", contourIds: ["b"] },
        { id: "l2", contourIds: [] },
      ],
    });
    expect(groups.map((g) => g.indices)).toEqual([[0, 2], [1], []]);
    expect(groupContoursByLayer(cs, undefined)).toEqual([
      { slot: 0, contours: cs, indices: [0, 1, 2] },
    ]);
  });

  it("maps layer colours to palette entries and adds each new hex once", () => {
    let n = 0;
    const out = layersWithPaletteColors(
      [
        { id: "a", contourIds: [], color: { hex: "#FF0000" } },
        { id: "b", contourIds: [], color: { hex: "#00ff00", name: "Green" } },
        { id: "c", contourIds: [], color: { hex: "#00FF00" } },
      ],
      [{ id: "red", hex: "#ff0000", name: "Red" }],
      () => `new${n++}`,
    );
    expect(out.layers.map((l) => l.colorId)).toEqual(["red", "new0", "new0"]);
    expect(out.paletteAdds).toEqual([{ id: "new0", hex: "#00ff00", name: "Green" }]);
  });
});
