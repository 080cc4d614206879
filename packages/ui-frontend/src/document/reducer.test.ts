import { describe, expect, it } from "vitest";
import type { ActionRecord } from "./actions";
import {
  createEmptyDesign,
  type DesignState,
  type ObjectShape,
  type PixelGridParams,
} from "./model";
import { applyAction, replayActions } from "./reducer";
import { act, blockAdd, build, square, vectorAdd } from "./testFixtures";

/** Every invariant of the tree and the order that the reducer must keep. */
function expectConsistent(s: DesignState): void {
  const leaves = [...s.blocks, ...s.vectorObjects, ...s.refImages, ...s.guides].map((o) => o.id);
  expect(new Set(leaves).size).toBe(leaves.length);
  expect([...s.stitchOrder].sort()).toEqual([...leaves].sort());
  const listed = Object.values(s.sceneTree.children).flat();
  expect(new Set(listed).size).toBe(listed.length);
  expect([...listed].sort()).toEqual([...leaves, ...Object.keys(s.sceneTree.folders)].sort());
  for (const f of Object.values(s.sceneTree.folders)) {
    expect(s.sceneTree.children[f.id]).toBeDefined();
    expect(s.sceneTree.children[f.parentId ?? ""]).toContain(f.id);
  }
  const live = new Set([...s.blocks, ...s.vectorObjects].map((o) => o.id));
  for (const key of s.connectionOverrides.keys())
    for (const id of key.split("|")) expect(live.has(id)).toBe(true);
}

const base = (): DesignState =>
  build([vectorAdd("a"), vectorAdd("b", "#ae1725"), blockAdd("k"), vectorAdd("c")]);

describe("applyAction: general contract", () => {
  it("throws for an unknown type with the exact text", () => {
    const bad = {
      id: "x",
      type: "vector.explode",
      schemaVersion: 1,
      timestamp: 0,
      payload: {},
    } as unknown as ActionRecord;
    expect(() => applyAction(base(), bad)).toThrow(
      new Error("applyAction: unhandled action type vector.explode"),
    );
  });

  it("keeps every untouched record's identity and returns the same snapshot on a no-op", () => {
    const s = base();
    const r = applyAction(
      s,
      act("vector.update_transform", { id: "b", transform: [1, 0, 0, 1, 5, 5] }),
    );
    expect(r.touchedIds).toEqual(["b"]);
    expect(r.state.vectorObjects[0]).toBe(s.vectorObjects[0]);
    expect(r.state.vectorObjects[1].shape).toBe(s.vectorObjects[1].shape);
    expect(r.state.vectorObjects[1].fillParams).toBe(s.vectorObjects[1].fillParams);
    expect(r.state.blocks).toBe(s.blocks);
    expect(r.state.sceneTree).toBe(s.sceneTree);
    expect(r.state.palette).toBe(s.palette);
    expect(s.vectorObjects[1].transform).toEqual([1, 0, 0, 1, 0, 0]);

    const noops: ActionRecord[] = [
      act("vector.update_transform", { id: "zz", transform: [1, 0, 0, 1, 0, 0] }),
      act("block.delete", { ids: ["zz"] }),
      act("design.set_title", { title: s.title }),
      act("object.set_visibility", { id: "a", visible: true }),
      act("scene.rename", { id: "scene-none", name: "x" }),
      act("guide.delete", { id: "gde_none" }),
      vectorAdd("a"),
    ];
    for (const a of noops) {
      const n = applyAction(s, a);
      expect(n.state, a.type).toBe(s);
      expect(n.touchedIds).toEqual([]);
    }
  });

  it("gives an addressed fillParams a new record even when values end up equal", () => {
    const s = base();
    const r = applyAction(
      s,
      act("vector.update_fill_params", { id: "a", params: { fillType: "tatami" } }),
    );
    expect(r.state.vectorObjects[0].fillParams).not.toBe(s.vectorObjects[0].fillParams);
    expect(r.state.vectorObjects[0].fillParams).toEqual(s.vectorObjects[0].fillParams);
    expect(r.state.vectorObjects[0].shape).toBe(s.vectorObjects[0].shape);
  });

  it("replayActions unions the touched ids", () => {
    const r = replayActions(
      [vectorAdd("a"), blockAdd("k"), act("vector.delete", { ids: ["a"] })],
      createEmptyDesign(),
    );
    expect([...r.touchedIds].sort()).toEqual(["a", "k"]);
    expect(r.state.vectorObjects).toHaveLength(0);
  });
});

describe("blocks", () => {
  it.each([
    // [pointIndex, vertex count, kept count, new count] — null when refused
    [0, 5, 1, 5],
    [2, 5, 3, 3],
    [3, 5, 4, 2],
    [4, 5, null, null],
    [9, 5, null, null],
  ])("split at %i of %i vertices", (k, n, kept, made) => {
    const verts = Array.from({ length: n * 3 }, (_, i) => (i % 3 === 2 ? 1 : i));
    const s = build([blockAdd("k", verts), blockAdd("m")]);
    const r = applyAction(s, act("block.split", { id: "k", pointIndex: k, newId: "k2" }));
    if (kept === null) {
      expect(r.state).toBe(s);
      return;
    }
    const [a, , b] = r.state.blocks;
    expect(a.stitch_count).toBe(kept);
    expect(b.stitch_count).toBe(made);
    expect(b.id).toBe("k2");
    expect(b.patternIndex).toBe(2);
    expect(a.vertices.slice(-3)).toEqual(b.vertices.slice(0, 3));
    expect(b.bounding_box).toEqual([
      verts[k * 3],
      verts[k * 3 + 1],
      verts[(n - 1) * 3],
      verts[(n - 1) * 3 + 1],
    ]);
    expect(r.state.stitchOrder).toEqual(["k", "k2", "m"]);
    expect(r.touchedIds).toEqual(["k", "k2"]);
    expectConsistent(r.state);
  });

  it("split keeps the new block in the folder of the old one and drops its custom name", () => {
    const s = build([
      blockAdd("k", [0, 0, 1, 1, 1, 1, 2, 2, 1]),
      act("scene.create", { id: "scene-1", name: "G", parentId: null, insertIndex: 0 }),
      act("scene.reparent", { ids: ["k"], newParentId: "scene-1", newIndex: 0 }),
      act("object.rename", { id: "k", customName: "Leaf" }),
    ]);
    const r = applyAction(s, act("block.split", { id: "k", pointIndex: 1, newId: "k2" }));
    expect(r.state.sceneTree.children["scene-1"]).toEqual(["k", "k2"]);
    expect(r.state.blocks[1].customName).toBeUndefined();
    expect(r.state.blocks[0].customName).toBe("Leaf");
  });

  it("moves, retypes and replaces vertices", () => {
    const s = build([blockAdd("k"), blockAdd("m")]);
    const moved = applyAction(s, act("block.move", { ids: ["k", "zz"], dx: 2, dy: -1 }));
    expect(moved.state.blocks[0].transform).toEqual([1, 0, 0, 1, 2, -1]);
    expect(moved.state.blocks[1]).toBe(s.blocks[1]);
    expect(moved.touchedIds).toEqual(["k"]);

    const typed = applyAction(s, act("block.update_vertex_type", { id: "k", index: 1, type: 0 }));
    expect(typed.state.blocks[0].vertices[5]).toBe(0);
    expect(s.blocks[0].vertices[5]).toBe(1);
    for (const [index, type] of [
      [3, 0],
      [-1, 0],
      [1, 1],
    ]) {
      expect(applyAction(s, act("block.update_vertex_type", { id: "k", index, type })).state).toBe(
        s,
      );
    }

    const replaced = applyAction(
      s,
      act("block.update_vertices", {
        id: "k",
        vertices: [0, 0, 1, 5, 5, 1],
        bounding_box: [0, 0, 5, 5],
      }),
    );
    expect(replaced.state.blocks[0].stitch_count).toBe(2);
  });

  it("deleting removes leaves and the connection overrides that name them", () => {
    const s = build([
      blockAdd("k"),
      vectorAdd("a"),
      vectorAdd("b"),
      act("connection.set_override", { key: "k|a", type: "jump" }),
      act("connection.set_override", { key: "a|b", type: "connected" }),
    ]);
    const r = applyAction(s, act("block.delete", { ids: ["k"] }));
    expect([...r.state.connectionOverrides.keys()]).toEqual(["a|b"]);
    expect(r.state.stitchOrder).toEqual(["a", "b"]);
    expectConsistent(r.state);
  });
});

describe("vector objects", () => {
  it("adds with defaults, normalised ties and canonical colour", () => {
    const add = vectorAdd("a", "#AbCdEf");
    (add.payload as { tieParams?: unknown }).tieParams = {
      tieIn: { mode: "bogus", lengthMm: 99, count: 2.6 },
    };
    const s = build([add]);
    const v = s.vectorObjects[0];
    expect(v.color).toBe("#abcdef");
    expect(v.stitchCount).toBe(0);
    expect(v.rotationDeg).toBe(0);
    expect(v.tieParams).toEqual({
      tieIn: { mode: "after_break", lengthMm: 5, count: 3, connectorMm: 3 },
      tieOff: { mode: "after_break", lengthMm: 1.5, count: 2, connectorMm: 3 },
    });
    expect(s.sceneTree.children[""]).toEqual(["a"]);
  });

  it("import.svg appends objects and only new palette colours, skipping ids in use", () => {
    const s = base();
    const obj = (id: string) => ({ ...(vectorAdd(id).payload as object) }) as never;
    const r = applyAction(
      s,
      act("import.svg", {
        objects: [obj("n1"), obj("a"), obj("n2")],
        newPaletteColors: [
          { id: "default-cherry", hex: "#AE1725", name: "dup" },
          { id: "import-1", hex: "#00FF00", name: "Green" },
        ],
      }),
    );
    expect(r.touchedIds).toEqual(["n1", "n2"]);
    expect(r.state.palette.map((p) => p.id)).toEqual([
      "default-charcoal",
      "default-cherry",
      "default-muslin",
      "import-1",
    ]);
    expect(r.state.palette[3].hex).toBe("#00ff00");
    expectConsistent(r.state);
    expect(applyAction(s, act("import.svg", { objects: [] })).state).toBe(s);
  });

  it("boolean_op puts the results where the first operand was, in its folder", () => {
    const s = build([
      vectorAdd("a"),
      vectorAdd("b"),
      vectorAdd("c"),
      act("scene.create", { id: "scene-1", name: "G", parentId: null, insertIndex: 3 }),
      act("scene.reparent", { ids: ["b", "c"], newParentId: "scene-1", newIndex: 0 }),
      act("connection.set_override", { key: "a|b", type: "jump" }),
    ]);
    const r = applyAction(
      s,
      act("vector.boolean_op", {
        ids: ["c", "a", "zz"],
        operation: "union",
        resultPaths: [square("r1", 5, 5, 2), square("r2", -3, 1, 1)],
        resultIds: ["r1", "r2"],
        resultColors: ["#FF0000", "#00ff00"],
        resultColorNames: ["Red", "Green"],
        resultFillParamsArray: [{ fillType: "tatami" }, { fillType: "satin" }],
      }),
    );
    expect(r.state.stitchOrder).toEqual(["b", "r1", "r2"]);
    expect(r.state.sceneTree.children["scene-1"]).toEqual(["b", "r1", "r2"]);
    expect(r.state.sceneTree.children[""]).toEqual(["scene-1"]);
    expect(r.state.vectorObjects.map((v) => v.id)).toEqual(["b", "r1", "r2"]);
    expect(r.state.vectorObjects[1]).toMatchObject({
      bounding_box: [5, 5, 7, 7],
      color: "#ff0000",
      visible: true,
      locked: false,
    });
    expect(r.state.connectionOverrides.size).toBe(0);
    expect(r.touchedIds.sort()).toEqual(["a", "c", "r1", "r2"]);
    expectConsistent(r.state);
  });

  it("split keeps non-empty custom names of results", () => {
    const s = build([vectorAdd("a"), vectorAdd("b")]);
    const r = applyAction(
      s,
      act("vector.split", {
        id: "a",
        resultPaths: [square("p"), square("q")],
        resultIds: ["p", "q"],
        resultColors: ["#111111", "#222222"],
        resultColorNames: ["x", "y"],
        resultFillParamsArray: [{ fillType: "running" }, { fillType: "running" }],
        resultCustomNames: ["Left", ""],
      }),
    );
    expect(r.state.stitchOrder).toEqual(["p", "q", "b"]);
    expect(r.state.vectorObjects.find((v) => v.id === "p")?.customName).toBe("Left");
    expect(r.state.vectorObjects.find((v) => v.id === "q")).not.toHaveProperty("customName");
  });

  it("merges fill params (null deletes, fillType is kept) and sets the fabric preset", () => {
    const s = build([
      vectorAdd("a"),
      act("vector.update_fill_params", { id: "a", params: { angle: 45, rowSpacing: 0.4 } }),
    ]);
    const r = applyAction(
      s,
      act("vector.update_fill_params", {
        id: "a",
        params: { angle: null, fillType: null, stitchLength: 3 },
      }),
    );
    expect(r.state.vectorObjects[0].fillParams).toEqual({
      fillType: "tatami",
      rowSpacing: 0.4,
      stitchLength: 3,
    });
    const f = applyAction(
      s,
      act("vector.set_fabric_preset", {
        id: "a",
        fabricPresetId: "denim",
        params: { rowSpacing: 0.5 },
      }),
    );
    expect(f.state.vectorObjects[0]).toMatchObject({
      fabricPresetId: "denim",
      fillParams: { rowSpacing: 0.5 },
    });
    const cleared = applyAction(
      f.state,
      act("vector.set_fabric_preset", { id: "a", fabricPresetId: null, params: {} }),
    );
    expect(cleared.state.vectorObjects[0]).not.toHaveProperty("fabricPresetId");
    // A "__proto__" key read from a file stays a key and never becomes inherited settings.
    const params = JSON.parse('{"__proto__": {"satinWidth": 9}}') as Record<string, never>;
    const odd = applyAction(s, act("vector.update_fill_params", { id: "a", params }));
    const fp = odd.state.vectorObjects[0].fillParams;
    expect(Object.getPrototypeOf(fp)).toBe(Object.prototype);
    expect(fp.satinWidth).toBeUndefined();
  });

  describe("update_node_type", () => {
    const rectShape = (): ObjectShape => ({
      ...square("r"),
      parametric: { kind: "rectangle", x: 0, y: 0, width: 10, height: 10 },
    });
    const satinShape = (): ObjectShape => ({
      contours: [
        {
          id: "L",
          closed: false,
          points: [
            { x: 0, y: 0 },
            { x: 0, y: 10 },
          ],
        },
        {
          id: "R",
          closed: false,
          points: [
            { x: 4, y: 0 },
            { x: 4, y: 10 },
          ],
        },
      ],
      parametric: {
        kind: "satin_column",
        leftRailContourId: "L",
        rightRailContourId: "R",
        rungs: [],
        closed: false,
      },
    });

    it.each([
      ["corner on a rectangle drops the parametric record", rectShape, 0, "corner", false],
      ["corner on a satin column keeps it", satinShape, 0, "corner", true],
    ] as const)("%s", (_, shape, index, nodeType, keeps) => {
      const s = build([vectorAdd("a", "#000000", shape())]);
      const r = applyAction(
        s,
        act("vector.update_node_type", { id: "a", contour: 0, index, nodeType }),
      );
      expect(r.touchedIds).toEqual(["a"]);
      expect(r.state.vectorObjects[0].shape.contours[0].points[index].nodeType).toBe(nodeType);
      expect(r.state.vectorObjects[0].shape.parametric !== undefined).toBe(keeps);
    });

    it.each([
      // node, prev/next from a closed square; expected handles
      [
        "no handles: tangent from neighbours",
        { x: 10, y: 0 },
        "smooth",
        { x: 10 - 10 / 3 / Math.SQRT2, y: -10 / 3 / Math.SQRT2 },
      ],
      [
        "one handle: mirrored",
        { x: 10, y: 0, handleIn: { x: 8, y: 0 } },
        "smooth",
        { x: 8, y: 0 },
        { x: 12, y: 0 },
      ],
      [
        "two handles, symmetric: mean length along In→Out",
        { x: 10, y: 0, handleIn: { x: 10, y: -1 }, handleOut: { x: 10, y: 3 } },
        "symmetric",
        { x: 10, y: -2 },
        { x: 10, y: 2 },
      ],
    ] as const)("%s", (_, node, nodeType, expectIn, expectOut?: { x: number; y: number }) => {
      const shape = square("s");
      shape.contours[0].points[1] = { ...node, nodeType: "corner" };
      const s = build([vectorAdd("a", "#000000", shape)]);
      const r = applyAction(
        s,
        act("vector.update_node_type", { id: "a", contour: 0, index: 1, nodeType }),
      );
      const p = r.state.vectorObjects[0].shape.contours[0].points[1];
      expect(p.handleIn!.x).toBeCloseTo(expectIn.x, 9);
      expect(p.handleIn!.y).toBeCloseTo(expectIn.y, 9);
      if (expectOut) expect(p.handleOut).toEqual(expectOut);
      else expect(p.handleOut!.x + p.handleIn!.x).toBeCloseTo(20, 9);
    });

    it.each([
      { contour: 1, index: 0 },
      { contour: 0, index: 4 },
      { contour: 0, index: 0, nodeType: "smooth" as const },
    ])("is a no-op for a missing node or unchanged type %o", (c) => {
      const s = build([vectorAdd("a")]);
      expect(
        applyAction(s, act("vector.update_node_type", { id: "a", nodeType: "smooth", ...c })).state,
      ).toBe(s);
    });
  });

  it("regenerate_rungs empties the rungs of a satin column only", () => {
    const shape: ObjectShape = {
      contours: [],
      parametric: {
        kind: "satin_column",
        leftRailContourId: "L",
        rightRailContourId: "R",
        rungs: [
          [
            { x: 0, y: 0 },
            { x: 1, y: 0 },
          ],
        ],
        closed: false,
      },
    };
    const s = build([vectorAdd("a", "#000000", shape), vectorAdd("b")]);
    const r = applyAction(s, act("satin.regenerate_rungs", { id: "a" }));
    expect(r.state.vectorObjects[0].shape.parametric).toMatchObject({ rungs: [] });
    expect(applyAction(r.state, act("satin.regenerate_rungs", { id: "a" })).state).toBe(r.state);
    expect(applyAction(s, act("satin.regenerate_rungs", { id: "b" })).state).toBe(s);
  });
});

describe("pixel grids", () => {
  const grid = (cells: number[]): ObjectShape => ({
    contours: [],
    parametric: {
      kind: "pixel_grid",
      cols: 3,
      rows: 2,
      cellMm: 1,
      slots: [{ paletteColorId: null }],
      cells,
      method: "cross_stitch",
      regions: [],
    },
  });
  const gridOf = (s: DesignState) => s.vectorObjects[0].shape.parametric as PixelGridParams;

  it.each([
    ["one too many", [7, 0], false],
    ["a zero count", [0, 1, 6, 0], false],
    ["a fractional count", [2.5, 0, 3.5, 1], false],
    ["exactly cols·rows", [2, 0, 4, 1], true],
  ])("set_cells with %s", (_, cells, accepted) => {
    const s = build([vectorAdd("a", "#000000", grid([6, -1]))]);
    const r = applyAction(s, act("pixel.set_cells", { id: "a", cols: 3, rows: 2, cells }));
    if (accepted) expect(gridOf(r.state).cells).toEqual(cells);
    else expect(r.state).toBe(s);
  });

  it("paint_cells applies in-grid triples, re-encodes runs and replaces contours and regions", () => {
    const s = build([vectorAdd("a", "#000000", grid([6, -1]))]);
    const r = applyAction(
      s,
      act("pixel.paint_cells", {
        id: "a",
        cells: [0, 0, 2, 1, 0, 2, 5, 0, 1, 0, 1.5, 3, 2, 1, 2],
        contours: [square("o").contours[0]],
      }),
    );
    expect(gridOf(r.state).cells).toEqual([2, 2, 3, -1, 1, 2]);
    expect(gridOf(r.state)).not.toHaveProperty("regions");
    expect(r.state.vectorObjects[0].shape.contours).toHaveLength(1);
    expect(applyAction(s, act("pixel.paint_cells", { id: "a", cells: [0, 0] })).state).toBe(s);
  });

  it("set_params clears nullable fields and is a no-op when nothing changes", () => {
    const s = build([
      vectorAdd("a", "#000000", grid([6, -1])),
      act("pixel.set_params", { id: "a", satinDensityMm: 0.3, contours: [] }),
    ]);
    expect(gridOf(s).satinDensityMm).toBe(0.3);
    const cleared = applyAction(
      s,
      act("pixel.set_params", { id: "a", satinDensityMm: null, method: "tatami" }),
    );
    expect(gridOf(cleared.state)).not.toHaveProperty("satinDensityMm");
    expect(gridOf(cleared.state).method).toBe("tatami");
    expect(applyAction(s, act("pixel.set_params", { id: "a", method: "cross_stitch" })).state).toBe(
      s,
    );
  });
});

describe("any object", () => {
  it("renames pictures by name and others by custom name; colours only sewn objects", () => {
    const s = build([
      vectorAdd("a"),
      act("ref_image.add", {
        id: "r",
        name: "pic",
        assetPath: "assets/ref_x.png",
        baseWidth: 10,
        baseHeight: 10,
        opacity: 1,
        visible: true,
        locked: false,
        transform: [1, 0, 0, 1, 0, 0],
      }),
    ]);
    expect(
      applyAction(s, act("object.rename", { id: "r", customName: "Photo" })).state.refImages[0]
        .name,
    ).toBe("Photo");
    expect(
      applyAction(s, act("object.rename", { id: "a", customName: "Leaf" })).state.vectorObjects[0]
        .customName,
    ).toBe("Leaf");
    expect(
      applyAction(s, act("object.set_color", { id: "r", color: "#ffffff", colorName: "W" })).state,
    ).toBe(s);
    const c = applyAction(
      s,
      act("object.set_color", { id: "a", color: "#FFFFFF", colorName: "W" }),
    );
    expect(c.state.vectorObjects[0]).toMatchObject({ color: "#ffffff", color_name: "W" });
    const t = applyAction(
      applyAction(s, act("object.toggle_visibility", { id: "r" })).state,
      act("object.toggle_lock", { id: "r" }),
    );
    expect(t.state.refImages[0]).toMatchObject({ visible: false, locked: true });
  });
});

describe("scene tree", () => {
  const tree = () =>
    build([
      vectorAdd("a"),
      vectorAdd("b"),
      act("scene.create", { id: "scene-p", name: "P", parentId: null, insertIndex: 99 }),
      act("scene.create", { id: "scene-c", name: "C", parentId: "scene-p", insertIndex: 0 }),
      act("scene.create", { id: "scene-g", name: "G", parentId: "scene-c", insertIndex: 0 }),
      act("scene.reparent", { ids: ["b"], newParentId: "scene-g", newIndex: 0 }),
    ]);

  it("builds a consistent tree", () => {
    const s = tree();
    expect(s.sceneTree.children).toEqual({
      "": ["a", "scene-p"],
      "scene-p": ["scene-c"],
      "scene-c": ["scene-g"],
      "scene-g": ["b"],
    });
    expectConsistent(s);
  });

  it.each([
    ["move into itself", act("scene.move", { id: "scene-p", newParentId: "scene-p", newIndex: 0 })],
    [
      "move into its child",
      act("scene.move", { id: "scene-p", newParentId: "scene-c", newIndex: 0 }),
    ],
    [
      "move into its grandchild",
      act("scene.move", { id: "scene-p", newParentId: "scene-g", newIndex: 0 }),
    ],
    [
      "reparent a folder into its descendant",
      act("scene.reparent", { ids: ["a", "scene-c"], newParentId: "scene-g", newIndex: 0 }),
    ],
    [
      "move to an unknown folder",
      act("scene.move", { id: "scene-g", newParentId: "scene-zz", newIndex: 0 }),
    ],
    [
      "reparent only unknown ids",
      act("scene.reparent", { ids: ["zz"], newParentId: null, newIndex: 0 }),
    ],
    [
      "create with a taken id",
      act("scene.create", { id: "a", name: "X", parentId: null, insertIndex: 0 }),
    ],
    [
      "reorder within an empty list",
      act("scene.reorder_child", { parentId: "scene-zz", fromIndex: 0, toIndex: 1 }),
    ],
    [
      "reorder to the same clamped index",
      act("scene.reorder_child", { parentId: null, fromIndex: 1, toIndex: 7 }),
    ],
    ["toggle an unknown folder", act("scene.toggle_visible", { id: "scene-zz" })],
  ])("refuses: %s", (_, a) => {
    const s = tree();
    const r = applyAction(s, a);
    expect(r.state).toBe(s);
    expect(r.touchedIds).toEqual([]);
  });

  it("moves a folder to another parent and reorders", () => {
    const s = tree();
    const r = applyAction(s, act("scene.move", { id: "scene-g", newParentId: null, newIndex: 0 }));
    expect(r.state.sceneTree.children[""]).toEqual(["scene-g", "a", "scene-p"]);
    expect(r.state.sceneTree.folders["scene-g"].parentId).toBeNull();
    expectConsistent(r.state);
    const o = applyAction(
      r.state,
      act("scene.reorder_child", { parentId: null, fromIndex: 0, toIndex: 9 }),
    );
    expect(o.state.sceneTree.children[""]).toEqual(["a", "scene-p", "scene-g"]);
    expect(o.touchedIds).toEqual(["scene-g"]);
  });

  it("delete rejoins listed objects and every other leaf found below the folder", () => {
    const s = tree();
    const r = applyAction(
      s,
      act("scene.delete", {
        id: "scene-p",
        descendantObjectIds: [],
        descendantFolderIds: ["scene-c"],
        rejoinParentId: null,
        rejoinIndex: 0,
      }),
    );
    expect(r.state.sceneTree.folders).toEqual({});
    expect(r.state.sceneTree.children).toEqual({ "": ["b", "a"] });
    expect(r.touchedIds.sort()).toEqual(["b", "scene-c", "scene-g", "scene-p"]);
    expectConsistent(r.state);
  });

  // Logs read from files may hold any text as an id; none may reach inherited members.
  it.each(["__proto__", "constructor", "toString"])(
    "treats folder id %j as an ordinary id",
    (id) => {
      const s = build([
        vectorAdd("a"),
        vectorAdd("valueOf"),
        act("scene.create", { id, name: "X", parentId: null, insertIndex: 0 }),
        act("scene.reparent", { ids: ["a", "valueOf"], newParentId: id, newIndex: 0 }),
        act("scene.create", { id: "scene-q", name: "Q", parentId: id, insertIndex: 9 }),
        act("scene.move", { id: "scene-q", newParentId: "hasOwnProperty", newIndex: 0 }),
      ]);
      expect(s.sceneTree.children[id]).toEqual(["a", "valueOf", "scene-q"]);
      expect(Object.keys(s.sceneTree.folders).sort()).toEqual([id, "scene-q"].sort());
      expectConsistent(s);
      const d = applyAction(
        s,
        act("scene.delete", {
          id,
          descendantObjectIds: ["a"],
          descendantFolderIds: [],
          rejoinParentId: "constructor",
          rejoinIndex: 0,
        }),
      ).state;
      expect(d.sceneTree).toEqual({ folders: {}, children: { "": ["a", "valueOf"] } });
      expect(Object.getPrototypeOf(d.sceneTree.children)).toBe(Object.prototype);
    },
  );

  it("bake folds the group into its members and neutralises the group", () => {
    const s = build([
      vectorAdd("x"),
      act("scene.create", { id: "scene-1", name: "G", parentId: null, insertIndex: 0 }),
      act("scene.create", { id: "scene-2", name: "H", parentId: "scene-1", insertIndex: 0 }),
      act("scene.set_transform", { id: "scene-1", transform: [2, 0, 0, 2, 0, 0] }),
      act("scene.set_bulk_overrides", { id: "scene-1", overrides: { color: "#ABCDEF" } }),
    ]);
    expect(s.sceneTree.folders["scene-1"].bulkOverrides).toEqual({ color: "#abcdef" });
    const r = applyAction(
      s,
      act("scene.bake", {
        id: "scene-1",
        priorGroupTransform: [2, 0, 0, 2, 0, 0],
        priorBulkOverrides: { color: "#abcdef" },
        objectDeltas: [
          {
            id: "x",
            priorTransform: [1, 0, 0, 1, 0, 0],
            nextTransform: [2, 0, 0, 2, 0, 0],
            nextColor: "#ABCDEF",
            fillParamsPatch: { rowSpacing: { prior: 0.4, next: 0.2 } },
          },
        ],
        childFolderDeltas: [
          {
            id: "scene-2",
            priorGroupTransform: null,
            nextGroupTransform: [2, 0, 0, 2, 0, 0],
            priorBulkOverrides: null,
            nextBulkOverrides: null,
          },
        ],
      }),
    );
    expect(r.state.vectorObjects[0]).toMatchObject({
      transform: [2, 0, 0, 2, 0, 0],
      color: "#abcdef",
      fillParams: { rowSpacing: 0.2 },
    });
    expect(r.state.sceneTree.folders["scene-1"].groupTransform).toEqual([1, 0, 0, 1, 0, 0]);
    expect(r.state.sceneTree.folders["scene-1"]).not.toHaveProperty("bulkOverrides");
    expect(r.state.sceneTree.folders["scene-2"].groupTransform).toEqual([2, 0, 0, 2, 0, 0]);
    expect(r.touchedIds).toEqual(["scene-1", "x", "scene-2"]);
  });
});

describe("palette and threads", () => {
  it("update_color recolours objects whatever the case of their colour text", () => {
    // Imported blocks carry upper-case colours; the palette is lower-case.
    const s = build([
      blockAdd("k", undefined, "#AE1725"),
      vectorAdd("a", "#ae1725"),
      vectorAdd("b"),
    ]);
    const blockColor = { ...s.blocks[0], color: "#AE1725" };
    const legacy = { ...s, blocks: [blockColor] };
    const r = applyAction(
      legacy,
      act("palette.update_color", {
        colorId: "default-cherry",
        newHex: "#00AA00",
        oldHex: "#ae1725",
      }),
    );
    expect(r.touchedIds.sort()).toEqual(["a", "k"]);
    expect(r.state.blocks[0].color).toBe("#00aa00");
    expect(r.state.vectorObjects[0].color).toBe("#00aa00");
    expect(r.state.vectorObjects[1]).toBe(legacy.vectorObjects[1]);
    expect(r.state.palette[1].hex).toBe("#00aa00");
    expect(
      applyAction(
        s,
        act("palette.update_color", { colorId: "zz", newHex: "#000000", oldHex: "#ae1725" }),
      ).state,
    ).toBe(s);
  });

  it("update_color of the active entry keeps the current colour in step", () => {
    const s = createEmptyDesign();
    const r = applyAction(
      s,
      act("palette.update_color", {
        colorId: "default-charcoal",
        newHex: "#101010",
        oldHex: "#303231",
      }),
    );
    expect(r.state.currentColor).toBe("#101010");
  });

  it.each([
    [
      "remove the active entry",
      act("palette.remove", { colorId: "default-charcoal" }),
      ["default-cherry", "default-muslin"],
      "default-cherry",
      "#ae1725",
    ],
    [
      "remove another entry",
      act("palette.remove", { colorId: "default-muslin" }),
      ["default-charcoal", "default-cherry"],
      "default-charcoal",
      "#303231",
    ],
    [
      "reorder past the end",
      act("palette.reorder", { fromIndex: 0, toIndex: 10 }),
      ["default-cherry", "default-muslin", "default-charcoal"],
      "default-charcoal",
      "#303231",
    ],
    [
      "pick a colour by hex in any case",
      act("palette.set_current_color", { hex: "#E8D7B3", name: "Muslin" }),
      null,
      "default-muslin",
      "#e8d7b3",
    ],
    [
      "pick a new colour",
      act("palette.set_current_color", { hex: "#123456", name: "Blue", newId: "p1" }),
      ["default-charcoal", "default-cherry", "default-muslin", "p1"],
      "p1",
      "#123456",
    ],
    [
      "pick an unknown hex keeps the active entry",
      act("palette.set_current_color", { hex: "#654321", name: "Brown" }),
      null,
      "default-charcoal",
      "#654321",
    ],
  ])("%s", (_, a, ids, active, current) => {
    const r = applyAction(createEmptyDesign(), a);
    if (ids) expect(r.state.palette.map((p) => p.id)).toEqual(ids);
    expect(r.state.activePaletteColorId).toBe(active);
    expect(r.state.currentColor).toBe(current);
    expect(r.touchedIds).toEqual([]);
  });

  it("removing every entry leaves no active entry and keeps the current colour", () => {
    const s = build(
      ["default-charcoal", "default-cherry", "default-muslin"].map((colorId) =>
        act("palette.remove", { colorId }),
      ),
    );
    expect(s.palette).toEqual([]);
    expect(s.activePaletteColorId).toBeNull();
    expect(s.currentColor).toBe("#e8d7b3");
  });

  it.each([
    [
      "reorder a one-entry palette",
      (s: DesignState) => ({ ...s, palette: [s.palette[0]] }),
      act("palette.reorder", { fromIndex: 0, toIndex: 1 }),
    ],
    [
      "reorder from outside",
      (s: DesignState) => s,
      act("palette.reorder", { fromIndex: 3, toIndex: 0 }),
    ],
    [
      "add an existing id",
      (s: DesignState) => s,
      act("palette.add", { color: { id: "default-cherry", hex: "#000000", name: "x" } }),
    ],
    [
      "rename to the same name",
      (s: DesignState) => s,
      act("palette.rename", { colorId: "default-cherry", name: "Cherry" }),
    ],
    [
      "remove an absent weight",
      (s: DesignState) => s,
      act("palette.set_weight", { colorId: "default-cherry", weight: null }),
    ],
    [
      "delete an absent mapping",
      (s: DesignState) => s,
      act("thread.set_catalog_mapping", { paletteColorId: "default-cherry", mapping: null }),
    ],
  ])("no-op: %s", (_, prep, a) => {
    const s = prep(createEmptyDesign());
    expect(applyAction(s, a).state).toBe(s);
  });

  it("catalog mappings set a copy, ignore an equal one and delete", () => {
    const mapping = { brand: "b", chart: "c", code: "1", name: "n", hex: "#AAAAAA" };
    const s = build([
      act("thread.set_catalog_mapping", { paletteColorId: "default-cherry", mapping }),
    ]);
    expect(s.catalogMappings.get("default-cherry")).toEqual({ ...mapping, hex: "#aaaaaa" });
    expect(
      applyAction(
        s,
        act("thread.set_catalog_mapping", {
          paletteColorId: "default-cherry",
          mapping: { ...mapping },
        }),
      ).state,
    ).toBe(s);
    expect(
      applyAction(
        s,
        act("thread.set_catalog_mapping", { paletteColorId: "default-cherry", mapping: null }),
      ).state.catalogMappings.size,
    ).toBe(0);
  });
});

describe("connections and ties", () => {
  it("toggle cycles through the types other than the inferred one", () => {
    let s = createEmptyDesign();
    const seen: (string | undefined)[] = [];
    for (let i = 0; i < 3; i++) {
      s = applyAction(s, act("connection.toggle", { key: "a|b", inferred: "jump" })).state;
      seen.push(s.connectionOverrides.get("a|b"));
    }
    expect(seen).toEqual(["connected", "trim", undefined]);
    const d = applyAction(createEmptyDesign(), act("connection.toggle", { key: "a|b" })).state;
    expect(d.connectionOverrides.get("a|b")).toBe("connected");
  });

  it("set_override with the inferred type deletes", () => {
    const s = build([act("connection.set_override", { key: "a|b", type: "jump" })]);
    expect(
      applyAction(s, act("connection.set_override", { key: "a|b", type: "trim", inferred: "trim" }))
        .state.connectionOverrides.size,
    ).toBe(0);
    expect(applyAction(s, act("connection.clear_override", { key: "x|y" })).state).toBe(s);
  });

  it("tie.set_params normalises once and reports the objects found", () => {
    const s = build([blockAdd("k"), vectorAdd("a")]);
    const r = applyAction(
      s,
      act("tie.set_params", {
        ids: ["k", "a", "zz"],
        params: { tieIn: { mode: "always", count: 0 }, tieOff: null } as never,
      }),
    );
    expect(r.touchedIds.sort()).toEqual(["a", "k"]);
    expect(r.state.blocks[0].tieParams).toBe(r.state.vectorObjects[0].tieParams);
    expect(r.state.blocks[0].tieParams?.tieIn).toEqual({
      mode: "always",
      lengthMm: 1.5,
      count: 1,
      connectorMm: 3,
    });
    expect(applyAction(s, act("tie.set_params", { ids: [], params: {} as never })).state).toBe(s);
  });
});

describe("design-wide, order and guides", () => {
  const s = () => build([vectorAdd("a"), vectorAdd("b"), vectorAdd("c"), vectorAdd("d")]);

  it.each([
    ["last to the end is a no-op", { id: "d", beforeId: null }, null],
    ["before the next one is a no-op", { id: "b", beforeId: "c" }, null],
    ["before itself is a no-op", { id: "b", beforeId: "b" }, null],
    ["unknown id is a no-op", { id: "zz", beforeId: "a" }, null],
    ["first to the end", { id: "a", beforeId: null }, ["b", "c", "d", "a"]],
    ["unknown target goes to the end", { id: "a", beforeId: "zz" }, ["b", "c", "d", "a"]],
    ["last before the first", { id: "d", beforeId: "a" }, ["d", "a", "b", "c"]],
  ])("stitch.reorder: %s", (_, payload, order) => {
    const st = s();
    const r = applyAction(st, act("stitch.reorder", payload));
    if (order === null) expect(r.state).toBe(st);
    else expect(r.state.stitchOrder).toEqual(order);
  });

  it.each([
    ["a block before the first", { ids: ["d", "b"], beforeId: "a" }, ["b", "d", "a", "c"]],
    [
      "target among the moved goes to the end",
      { ids: ["a", "b"], beforeId: "b" },
      ["c", "d", "a", "b"],
    ],
    ["already in place", { ids: ["c", "d"], beforeId: null }, null],
    ["nothing known", { ids: ["zz"], beforeId: null }, null],
  ])("stitch.reorder_many: %s", (_, payload, order) => {
    const st = s();
    const r = applyAction(st, act("stitch.reorder_many", payload));
    if (order === null) expect(r.state).toBe(st);
    else expect(r.state.stitchOrder).toEqual(order);
  });

  it("guides are normalised leaves", () => {
    const g = {
      id: "gde_1",
      kind: "rect" as const,
      visible: true,
      locked: false,
      minMm: { x: 0, y: 0 },
      maxMm: { x: 1, y: 1 },
      rotationDeg: 0,
    };
    const st = build([act("guide.add", g)]);
    expect(st.guides[0]).not.toHaveProperty("rotationDeg");
    expect(st.stitchOrder).toEqual(["gde_1"]);
    const u = applyAction(st, act("guide.update", { ...g, rotationDeg: 15 }));
    expect(u.state.guides[0]).toMatchObject({ rotationDeg: 15 });
    expect(applyAction(st, act("guide.add", g)).state).toBe(st);
    const d = applyAction(st, act("guide.delete", { id: "gde_1" }));
    expect(d.state.guides).toEqual([]);
    expectConsistent(d.state);
  });

  it("design fields set and no-op when equal", () => {
    const st = createEmptyDesign();
    expect(applyAction(st, act("design.set_hoop", { name: "Hoop 100" })).state.activeHoopName).toBe(
      "Hoop 100",
    );
    expect(applyAction(st, act("design.set_hoop", { name: null })).state).toBe(st);
    expect(
      applyAction(st, act("design.set_fabric_preset", { fabricPresetId: "cotton" })).state,
    ).toBe(st);
    expect(
      applyAction(st, act("design.set_fabric_preset", { fabricPresetId: "felt" })).state
        .fabricPresetId,
    ).toBe("felt");
  });
});

describe("purity", () => {
  function deepFreeze<T>(value: T): T {
    if (value && typeof value === "object" && !Object.isFrozen(value) && !(value instanceof Map)) {
      Object.freeze(value);
      for (const v of Object.values(value as object)) deepFreeze(v);
    }
    return value;
  }

  it("never writes into the snapshot it is given", () => {
    const grid: ObjectShape = {
      contours: [],
      parametric: {
        kind: "pixel_grid",
        cols: 2,
        rows: 1,
        cellMm: 1,
        slots: [],
        cells: [2, 0],
        method: "tatami",
        slotOrder: [0],
      },
    };
    const start = deepFreeze(
      build([
        vectorAdd("a"),
        vectorAdd("g", "#000000", grid),
        blockAdd("k"),
        act("scene.create", { id: "scene-1", name: "G", parentId: null, insertIndex: 0 }),
        act("scene.reparent", { ids: ["a"], newParentId: "scene-1", newIndex: 0 }),
        act("guide.add", {
          id: "gde_1",
          kind: "line",
          visible: true,
          locked: false,
          fromMm: { x: 0, y: 0 },
          toMm: { x: 1, y: 1 },
        }),
      ]),
    );
    const actions: ActionRecord[] = [
      act("block.move", { ids: ["k"], dx: 1, dy: 1 }),
      act("block.update_vertex_type", { id: "k", index: 0, type: 2 }),
      act("block.split", { id: "k", pointIndex: 1, newId: "k2" }),
      act("vector.update_fill_params", { id: "a", params: { angle: 3 } }),
      act("vector.update_node_type", { id: "a", contour: 0, index: 0, nodeType: "symmetric" }),
      act("pixel.paint_cells", { id: "g", cells: [1, 0, 3] }),
      act("pixel.set_params", { id: "g", slotOrder: [1, 0], contours: [] }),
      act("object.toggle_lock", { id: "gde_1" }),
      act("scene.move", { id: "scene-1", newParentId: null, newIndex: 5 }),
      act("scene.delete", {
        id: "scene-1",
        descendantObjectIds: ["a"],
        descendantFolderIds: [],
        rejoinParentId: null,
        rejoinIndex: 0,
      }),
      act("palette.reorder", { fromIndex: 2, toIndex: 0 }),
      act("palette.update_color", {
        colorId: "default-cherry",
        newHex: "#000001",
        oldHex: "#AE1725",
      }),
      act("tie.set_params", { ids: ["a", "k"], params: { tieIn: {}, tieOff: {} } as never }),
      act("stitch.reorder_many", { ids: ["k", "a"], beforeId: "gde_1" }),
      act("guide.update", {
        id: "gde_1",
        kind: "ellipse",
        visible: true,
        locked: false,
        minMm: { x: 0, y: 0 },
        maxMm: { x: 1, y: 1 },
      }),
      act("vector.delete", { ids: ["a"] }),
    ];
    for (const a of actions) {
      const r = applyAction(start, a);
      expect(r.state, a.type).not.toBe(start);
    }
  });
});
