import { describe, expect, it } from "vitest";
import { applyAction } from "../document";
import { build, square, vectorAdd } from "../document/testFixtures";
import { alignActions } from "./align";
import { bulkOverridesAction } from "./ObjectInspector";
import { connectionChoiceAction } from "./BlockConnections";
import { selectionGeometry } from "./transformOps";

// Three 10 mm squares at x 0, 15 and 50 (y 0, 5, 20).
const built = build([
  vectorAdd("a", "#303231", square("a", 0, 0)),
  vectorAdd("b", "#303231", square("b", 15, 5)),
  vectorAdd("c", "#303231", square("c", 50, 20)),
]);
const at: Record<string, number[]> = { a: [0, 0], b: [15, 5], c: [50, 20] };
const state = {
  ...built,
  vectorObjects: built.vectorObjects.map((v) => {
    const [x, y] = at[v.id];
    return { ...v, bounding_box: [x, y, x + 10, y + 10] };
  }),
};
const boxes = (s: typeof state) =>
  ["a", "b", "c"].map((id) => {
    const g = selectionGeometry(s, [id], "bottom-left")!;
    return [g.x, g.y].map((v) => Math.round(v * 1e6) / 1e6);
  });
const run = (ids: string[], mode: Parameters<typeof alignActions>[2]) =>
  alignActions(state, ids, mode).reduce((s, a) => applyAction(s, a).state, state);

describe("align and distribute", () => {
  it.each([
    [
      "left",
      [
        [0, 0],
        [0, 5],
        [0, 20],
      ],
    ],
    [
      "right",
      [
        [50, 0],
        [50, 5],
        [50, 20],
      ],
    ],
    [
      "centerX",
      [
        [25, 0],
        [25, 5],
        [25, 20],
      ],
    ],
    [
      "bottom",
      [
        [0, 0],
        [15, 0],
        [50, 0],
      ],
    ],
    [
      "top",
      [
        [0, 20],
        [15, 20],
        [50, 20],
      ],
    ],
    [
      "distributeX",
      [
        [0, 0],
        [25, 5],
        [50, 20],
      ],
    ],
    [
      "distributeY",
      [
        [0, 0],
        [15, 10],
        [50, 20],
      ],
    ],
  ] as const)("%s", (mode, expected) =>
    expect(boxes(run(["a", "b", "c"], mode))).toEqual(expected),
  );

  it("needs two items to align and three to distribute; a click that moves nothing dispatches nothing", () => {
    expect(alignActions(state, ["a"], "left")).toEqual([]);
    expect(alignActions(state, ["a", "b"], "distributeX")).toEqual([]);
    expect(alignActions(state, ["a", "b"], "bottom").length).toBe(1);
    const aligned = run(["a", "b", "c"], "left");
    expect(alignActions(aligned, ["a", "b", "c"], "left")).toEqual([]);
  });
});

describe("bulk overrides", () => {
  it.each([
    [
      undefined,
      { color: { hex: "#ae1725", name: "Cherry" } },
      { color: "#ae1725", color_name: "Cherry" },
    ],
    [
      { color: "#ae1725", color_name: "Cherry" },
      { fillOpacity: 1.4 },
      { color: "#ae1725", color_name: "Cherry", fillOpacity: 1 },
    ],
    [
      { color: "#ae1725", color_name: "Cherry", fillOpacity: 0.5 },
      { color: null },
      { fillOpacity: 0.5 },
    ],
    [{ fillOpacity: 0.5 }, { fillOpacity: null }, null],
  ])("%j with %j stores %j", (current, change, overrides) =>
    expect(bulkOverridesAction("f", current, change).payload).toEqual({ id: "f", overrides }),
  );
});

describe("block connection rows", () => {
  it.each([
    ["__clear__", "jump", { type: "connection.clear_override", payload: { key: "a|b" } }],
    ["jump", "jump", null],
    [
      "trim",
      "jump",
      {
        type: "connection.set_override",
        payload: { key: "a|b", type: "trim", inferred: "connected" },
      },
    ],
  ] as const)("choosing %s with %s in force", (choice, inForce, expected) => {
    const a = connectionChoiceAction("a|b", inForce, "connected", choice);
    if (expected === null) expect(a).toBeNull();
    else expect(a).toMatchObject(expected);
  });
});
