import { describe, expect, it } from "vitest";

import { createEmptyDesign, type DesignState, type VectorObject } from "../document/model";
import {
  colourSteps,
  groupColourSteps,
  type SewBlock,
  splitAtMachineStops,
  summarizeRunSheet,
} from "./runSheet";

const I = [1, 0, 0, 1, 0, 0];
const J = 0;
const S = 1;
const T = 2;
const P = 3; // stop

function block(color: string, verts: number[], id?: string, transform = I): SewBlock {
  return { id, vertices: verts, transform, color };
}

function state(edit: (s: DesignState) => void = () => {}): DesignState {
  const s = createEmptyDesign("d");
  s.title = "Tulips";
  s.palette = [
    { id: "p1", hex: "#FF0000", name: "Poppy", weight: 40 },
    { id: "p2", hex: "#ff0000", name: "Second red" },
    { id: "p3", hex: "#00ff00", name: "", weight: 200 },
  ];
  s.catalogMappings = new Map([
    ["p1", { brand: "B", chart: "C", code: "1001", name: "Poppy", hex: "#ff0000" }],
  ]);
  edit(s);
  return s;
}

describe("splitting and colour steps", () => {
  const kinds = (k: string[]) => () => k;
  it.each([
    {
      name: "stops split a block and take kinds in turn",
      blocks: [block("#f00", [0, 0, S, 1, 0, P, 2, 0, S, 3, 0, P, 4, 0, S, 5, 0, P, 6, 0, S])],
      kinds: ["layFabric", "trim"],
      pieces: [
        [1, null],
        [1, "layFabric"],
        [1, "trim"],
        [1, "layFabric"],
      ],
    },
    {
      name: "no kinds gives generic stops",
      blocks: [block("#f00", [0, 0, S, 1, 0, P, 2, 0, S])],
      kinds: [],
      pieces: [
        [1, null],
        [1, "generic"],
      ],
    },
    {
      name: "a trailing stop leaves an empty last piece",
      blocks: [block("#f00", [0, 0, S, 1, 0, P])],
      kinds: [],
      pieces: [
        [1, null],
        [0, "generic"],
      ],
    },
  ])("$name", ({ blocks, kinds: k, pieces }) => {
    const got = splitAtMachineStops(blocks, kinds(k)).map((p) => [
      p.block.vertices.length / 3,
      p.stopBefore,
    ]);
    expect(got).toEqual(pieces);
  });

  it.each([
    {
      name: "an empty piece after a stop hands the stop to the next block",
      blocks: [block("#f00", [0, 0, S, 1, 0, P]), block("#f00", [2, 0, S])],
      steps: [
        [1, null],
        [1, "generic"],
      ],
    },
    {
      name: "same colour either side of a stop is two steps",
      blocks: [block("#F00 ", [0, 0, S, 1, 0, P, 2, 0, S]), block("#f00", [3, 0, S])],
      steps: [
        [1, null],
        [2, "generic"],
      ],
    },
    {
      name: "colours compare trimmed and in lower case",
      blocks: [block(" #ABC", [0, 0, S]), block("#abc", [1, 0, S]), block("#abd", [2, 0, S])],
      steps: [
        [2, null],
        [1, null],
      ],
    },
  ])("$name", ({ blocks, steps }) => {
    const got = groupColourSteps(splitAtMachineStops(blocks, () => [])).map((s) => [
      s.blocks.length,
      s.stopBefore,
    ]);
    expect(got).toEqual(steps);
    expect(colourSteps(blocks).map((s) => s.length)).toEqual(steps.map((s) => s[0]));
  });
});

describe("summarizeRunSheet", () => {
  it("totals, lengths, palette names, catalogue and area", () => {
    const blocks = [
      // A leading jump (no length), then a 3-4-5 stitch and a zero-length stitch.
      block("#FF0000", [
        5,
        5,
        J,
        0,
        0,
        S,
        3,
        4,
        S,
        3,
        4,
        S,
        10,
        0,
        T,
        10,
        0,
        J,
        10,
        0,
        S,
        10,
        10,
        S,
      ]),
      block("#00ff00", [0, 10, J, 0, 10, S, 0, 12, S], undefined, [1, 0, 0, 1, 0, 0]),
      block("#123456", [0, 0, S, 1, 0, S], undefined, [2, 0, 0, 2, 0, 0]),
    ];
    const s = summarizeRunSheet(blocks, state(), null, ["dst"]);
    expect(s).toMatchObject({
      title: "Tulips",
      widthMm: 10,
      heightMm: 12,
      totalStitches: 9,
      totalThreadLengthMm: 19, // 5 + 0 + 10 + 2 + 2
      colorCount: 3,
      colorChanges: 2,
      trimCount: 1,
      jumpCount: 3,
      maxStitchMm: 10,
      minStitchMm: 2,
      maxJumpMm: 10, // (0, 10) from (10, 10); the leading jump has no earlier vertex
      bobbinLengthMm: 6.7,
      formats: ["dst"],
      hoopName: null,
      machineStops: [],
    });
    // Hull of (0,0) (3,4) (10,0) (10,10) (0,10) (0,12) (2,0): area of that pentagon.
    expect(s.areaMm2).toBeCloseTo(110, 1);
    expect(s.steps).toEqual([
      {
        index: 1,
        hex: "#ff0000",
        name: "Poppy",
        catalog: { brand: "B", chart: "C", code: "1001" },
        weight: 40,
        stitchCount: 5,
        threadLengthMm: 15,
        stopBefore: null,
      },
      {
        index: 2,
        hex: "#00ff00",
        name: "#00ff00",
        catalog: null,
        weight: null,
        stitchCount: 2,
        threadLengthMm: 2,
        stopBefore: null,
      },
      {
        index: 3,
        hex: "#123456",
        name: "#123456",
        catalog: null,
        weight: null,
        stitchCount: 2,
        threadLengthMm: 2,
        stopBefore: null,
      },
    ]);
  });

  it.each([
    {
      name: "no stitches",
      blocks: [block("#f00", [0, 0, J, 5, 5, T])],
      width: 0,
      min: 0,
      area: 0,
      jumps: 1,
    },
    {
      name: "single points",
      blocks: [block("#f00", [1, 1, S, 1, 1, S, 2, 2, J, 2, 2, S])],
      width: 1,
      min: 0,
      area: 0,
      jumps: 1,
    },
    {
      name: "collinear points",
      blocks: [block("#f00", [0, 0, S, 1, 1, S, 2, 2, S])],
      width: 2,
      min: 1.4,
      area: 0,
      jumps: 0,
    },
    {
      name: "tiny stitches do not lower the minimum",
      blocks: [block("#f00", [0, 0, S, 1e-7, 0, S, 3, 0, S])],
      width: 3,
      min: 3,
      area: 0,
      jumps: 0,
    },
  ])("edge: $name", ({ blocks, width, min, area, jumps }) => {
    const s = summarizeRunSheet(blocks, state(), null);
    expect([s.widthMm, s.minStitchMm, s.areaMm2, s.jumpCount]).toEqual([width, min, area, jumps]);
  });

  it.each([
    {
      name: "matching hoop",
      active: "H1",
      hoop: { name: "H1", widthMm: 100, heightMm: 90 },
      expected: ["H1", 100, 90],
    },
    {
      name: "another hoop",
      active: "H2",
      hoop: { name: "H1", widthMm: 100, heightMm: 90 },
      expected: [null, null, null],
    },
    {
      name: "no active hoop",
      active: null,
      hoop: { name: "H1", widthMm: 100, heightMm: 90 },
      expected: [null, null, null],
    },
    { name: "no hoop given", active: "H1", hoop: null, expected: [null, null, null] },
  ])("hoop: $name", ({ active, hoop, expected }) => {
    const s = summarizeRunSheet(
      [],
      state((d) => (d.activeHoopName = active)),
      hoop,
    );
    expect([s.hoopName, s.hoopWidthMm, s.hoopHeightMm]).toEqual(expected);
  });

  it("an appliqué object's stops become machine stops with their kinds", () => {
    const st = state((d) => {
      d.vectorObjects = [
        { id: "app", fillParams: { fillStitch: "applique" } } as unknown as VectorObject,
      ];
    });
    const blocks = [
      block("#f00", [0, 0, S, 1, 0, S, 1, 0, P, 2, 0, S, 3, 0, P, 4, 0, S], "app"),
      block("#0f0", [0, 0, S, 0, 1, P, 0, 2, S]),
    ];
    const s = summarizeRunSheet(blocks, st, null);
    expect(s.machineStops).toEqual([
      { stepIndex: 2, kind: "layFabric" },
      { stepIndex: 3, kind: "trim" },
      { stepIndex: 5, kind: "generic" },
    ]);
    expect(s.colorChanges).toBe(1);
  });
});
