import { describe, expect, it } from "vitest";
import { DEFAULT_TIE, type TieParams } from "../document/model";
import { designOf, stitchBlock, vectorObject } from "../document/testFixtures";
import {
  addConnectorRuns,
  buildSewPlan,
  buildSyncedVertexMap,
  connectorRunPoints,
  countStitches,
  DEFAULT_CONNECTION_THRESHOLDS,
  hitConnector,
  inferConnections,
  objectIdOfPart,
  pixelPartId,
  sanitizeFileName,
  tieFractions,
  tiePlacements,
  visibleConnectors,
  type SewItem,
} from "./plan";

/** A straight run of needle stitches along x from x0 to x1 (1 mm apart) at height y. */
function run(x0: number, x1: number, y = 0): number[] {
  const v: number[] = [];
  const step = x1 >= x0 ? 1 : -1;
  for (let x = x0; step > 0 ? x <= x1 : x >= x1; x += step) v.push(x, y, 1);
  return v;
}

const none = new Set<string>();

describe("connections", () => {
  it.each([
    [2.5, "#111111", "connected"],
    [7, "#111111", "jump"],
    [12, "#111111", "trim"],
    [1, "#222222", "trim"],
  ])("a gap of %f mm to colour %s is %s", (gap, color, type) => {
    const s = designOf({
      blocks: [
        stitchBlock("a", run(0, 10), { color: "#111111" }),
        stitchBlock("b", run(10 + gap, 20 + gap), { color }),
      ],
    });
    const [c] = inferConnections(s, s.stitchOrder, none);
    expect(c).toMatchObject({
      fromId: "a",
      toId: "b",
      key: "a|b",
      type,
      inferred: type,
      fromWorldX: 10,
      toWorldX: 10 + gap,
    });
    expect(c.isColorChange).toBe(color !== "#111111");
  });

  it("takes an override over the inferred type; hidden objects break the chain", () => {
    const s = designOf({
      blocks: [
        stitchBlock("a", run(0, 10)),
        stitchBlock("b", run(11, 20)),
        stitchBlock("h", run(0, 1), { visible: false }),
        stitchBlock("c", run(21, 22)),
      ],
      order: ["a", "b", "h", "c"],
    });
    s.connectionOverrides.set("a|b", "jump");
    const cs = inferConnections(s, s.stitchOrder, new Set(["h"]));
    expect(cs.map((c) => [c.key, c.type, c.inferred])).toEqual([["a|b", "jump", "connected"]]);
  });

  it("measures between world points of objects in moved folders", () => {
    const s = designOf({
      blocks: [stitchBlock("a", run(0, 10)), stitchBlock("b", run(0, 10))],
      folders: [{ id: "f", parentId: null, children: ["b"], groupTransform: [1, 0, 0, 1, 12, 0] }],
      order: ["a", "b"],
    });
    expect(inferConnections(s, s.stitchOrder, none)[0]).toMatchObject({
      toWorldX: 12,
      type: "connected",
    });
  });

  it("draws connectors by kind, always for highlighted objects, never colour changes; hits the last one near", () => {
    const s = designOf({
      blocks: [
        stitchBlock("a", run(0, 10)),
        stitchBlock("b", run(15, 20)),
        stitchBlock("c", run(40, 50)),
        stitchBlock("d", run(51, 52), { color: "#000000" }),
      ],
    });
    const cs = inferConnections(s, s.stitchOrder, none);
    expect(cs.map((c) => c.type)).toEqual(["jump", "trim", "trim"]);
    expect(visibleConnectors(cs, { showJumps: true, showTrims: false }).map((c) => c.key)).toEqual([
      "a|b",
    ]);
    expect(
      visibleConnectors(cs, { showJumps: false, showTrims: false }, new Set(["c"])).map(
        (c) => c.key,
      ),
    ).toEqual(["b|c"]);
    expect(hitConnector(cs, 12, 0.5, 1)?.key).toBe("a|b");
    expect(hitConnector(cs, 12, 3, 1)).toBeNull();
  });

  it("runs a connector in equal steps of at most the spacing and puts it after the last stitch", () => {
    const s = designOf({
      blocks: [stitchBlock("a", [...run(0, 10), 10, 5, 0]), stitchBlock("b", run(13, 20))],
    });
    const cs = inferConnections(s, s.stitchOrder, none);
    expect(connectorRunPoints(cs, 1).get("a")).toEqual([
      [11, 0],
      [12, 0],
      [13, 0],
    ]);
    // 3 mm at the default 2 mm spacing is one step: only the end point.
    expect(connectorRunPoints(cs).get("a")).toEqual([[13, 0]]);
    expect(connectorRunPoints(cs, 0).get("a")).toEqual([[13, 0]]);
    const items = buildSewPlan(s, none);
    const withRuns = addConnectorRuns(items, cs, 1);
    // The trailing jump is cut off before the run is appended.
    expect(withRuns[0].vertices.slice(-12)).toEqual([10, 0, 1, 11, 0, 1, 12, 0, 1, 13, 0, 1]);
    expect(withRuns[1]).toBe(items[1]);
    expect(addConnectorRuns(items, cs, 1)[0].vertices).toBe(withRuns[0].vertices);
  });
});

describe("sew plan", () => {
  const palette = [
    { id: "p0", hex: "#ff0000", name: "Red" },
    { id: "p1", hex: "#ff0000", name: "Red again" },
  ];
  const grid = vectorObject("g", {
    shape: {
      contours: [],
      parametric: {
        kind: "pixel_grid",
        cols: 2,
        rows: 1,
        cellMm: 1,
        slots: [{ paletteColorId: "p0" }, { paletteColorId: "p1" }],
        cells: [1, 0, 1, 1],
        method: "cross_stitch",
      },
    },
    fillParams: { fillType: "tatami", pathConnection: "trim" },
    stitchVertices: [...run(0, 1), ...run(5, 6)],
    stitchRuns: [
      { slot: 0, start: 0, length: 6 },
      { slot: 1, start: 6, length: 6 },
    ],
  });

  it("gives colour parts their own items and leads, and objects the connection into them", () => {
    const s = designOf({
      blocks: [stitchBlock("a", run(-3, -2), { color: "#ff0000" })],
      vectors: [grid],
      palette,
    });
    const plan = buildSewPlan(s, none, DEFAULT_CONNECTION_THRESHOLDS);
    expect(plan.map((i) => [i.id, i.leadConnection])).toEqual([
      ["a", undefined],
      ["g#px0", "connected"],
      ["g#px1", "trim"],
    ]);
    expect(buildSewPlan(s, none).map((i) => i.leadConnection)).toEqual([
      undefined,
      undefined,
      "trim",
    ]);
    expect(buildSewPlan(s, new Set(["g"])).map((i) => i.id)).toEqual(["a"]);
  });

  it.each([
    ["g#px3", "g"],
    ["g#px", "g#px"],
    ["g#pxa", "g#pxa"],
    ["a#px1#px2", "a#px1"],
    ["plain", "plain"],
  ])("objectIdOfPart(%j) is %j", (id, obj) => {
    expect(objectIdOfPart(id)).toBe(obj);
  });

  it("part ids round-trip and count stitches by type", () => {
    expect(objectIdOfPart(pixelPartId("x", 12))).toBe("x");
    expect(countStitches([0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 1])).toBe(2);
  });
});

describe("ties", () => {
  const item = (id: string, vertices: number[], over: Partial<SewItem> = {}): SewItem => ({
    id,
    color: "#111111",
    vertices,
    transform: [1, 0, 0, 1, 0, 0],
    ...over,
  });

  it.each([
    [2, [0.33, 0.66, 0.33, 0]],
    [1, [0.5, 0]],
    [3, [0.25, 0.5, 0.75, 0.5, 0.25, 0]],
  ])("count %i goes out and back with fractions %j", (count, fractions) => {
    expect(tieFractions(count)).toEqual(fractions);
  });

  it("ties a single open run in and off with 4 points of at most 1.5 mm, inserted after the anchors", () => {
    const items = [item("a", run(0, 10))];
    const placements = tiePlacements(items);
    expect(placements.map((p) => [p.vertex, p.points.length])).toEqual([
      [0, 4],
      [10, 4],
    ]);
    // Tie-in towards the second stitch (1 mm away, within the 1.5 mm reach).
    expect(placements[0].points.map(([x]) => x)).toEqual([0.33, 0.66, 0.33, 0]);
    // Tie-off towards the penultimate stitch.
    expect(placements[1].points.map(([x]) => +x.toFixed(2))).toEqual([9.67, 9.34, 9.67, 10]);
    const v = buildSyncedVertexMap(items).get("a")!;
    expect(v.length).toBe((11 + 8) * 3);
    expect(v.slice(3, 6)).toEqual([0.33, 0, 1]);
  });

  it("lays ties into typed vertices the same, keeping them typed", () => {
    const plain = item("a", [...run(0, 10), 7]);
    const want = buildSyncedVertexMap([plain]).get("a")!;
    for (const typed of [Float64Array.from(plain.vertices), Float32Array.from(plain.vertices)]) {
      const got = buildSyncedVertexMap([{ ...plain, vertices: typed }]).get("a")!;
      expect(got).toBeInstanceOf(Float64Array);
      expect(Array.from(got)).toEqual(want);
    }
  });

  it("caps the reach at the tie length and maps points into the item's frame", () => {
    const long = item("a", [0, 0, 1, 10, 0, 1], { transform: [2, 0, 0, 2, 100, 0] });
    const [tieIn] = tiePlacements([long]);
    // World run from (100,0) to (120,0): the reach stops 1.5 mm out.
    expect(tieIn.points[1][0]).toBeCloseTo(100 + 0.66 * 1.5);
    const v = buildSyncedVertexMap([long]).get("a")!;
    expect(v[3]).toBeCloseTo((0.33 * 1.5) / 2);
  });

  const modes = (mode: TieParams["tieIn"]["mode"]): TieParams => ({
    tieIn: { ...DEFAULT_TIE, mode },
    tieOff: { ...DEFAULT_TIE, mode },
  });

  it.each([
    ["after_break", 2],
    ["after_long_connector", 4],
    ["always", 4],
    ["off", 0],
  ] as const)("two items joined by a 5 mm jump with %s get %i ties", (mode, count) => {
    const tieParams = modes(mode);
    const items = [
      item("a", run(0, 10), { tieParams }),
      item("b", run(15, 25), { tieParams, leadConnection: "jump" }),
    ];
    expect(tiePlacements(items)).toHaveLength(count);
  });

  it("starts after a break at a trim, a colour change or a trim lead", () => {
    const trimmed = [item("a", [...run(0, 3), 3, 0, 2, ...run(4, 7)])];
    expect(tiePlacements(trimmed).map((p) => p.vertex)).toEqual([0, 3, 5, 8]);
    const recolored = [
      item("a", run(0, 3)),
      item("b", run(4, 7), { color: "#222222", leadConnection: "connected" }),
    ];
    expect(tiePlacements(recolored)).toHaveLength(4);
    const joined = [item("a", run(0, 3)), item("b", run(4, 7), { leadConnection: "connected" })];
    expect(tiePlacements(joined).map((p) => [p.block, p.vertex])).toEqual([
      [0, 0],
      [1, 3],
    ]);
  });

  it("uses the neighbouring run for direction when a run has one stitch", () => {
    const items = [item("a", [5, 0, 1]), item("b", run(6, 8), { leadConnection: "jump" })];
    const [tieIn] = tiePlacements(items);
    expect(tieIn).toMatchObject({ block: 0, vertex: 0 });
    expect(tieIn.points[0][0]).toBeCloseTo(5.33);
  });
});

describe("file names", () => {
  it.each([
    ["  my design: final ", "my_design__final"],
    ["", "design"],
    ["   ", "design"],
    ['a\\b/c*d?e"f<g>h|i\u0001j', "a_b_c_d_e_f_g_h_i_j"],
    ["x".repeat(200), "x".repeat(120)],
  ])("sanitizeFileName(%j) is %j", (name, safe) => {
    expect(sanitizeFileName(name)).toBe(safe);
  });
});
