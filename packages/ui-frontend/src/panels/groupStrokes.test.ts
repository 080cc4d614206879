import { describe, expect, it } from "vitest";
import { designOf, stitchBlock, vectorObject } from "../document/testFixtures";
import { groupHeaderStrokes, leavesUnder } from "./groupStrokes";

// Folder g (moved 10 mm right) holds v, the nested folder n (moved 5 mm up) with block b, and
// the bare object e without stitches. Sewing order: b, v, e.
const stitches = [0, 0, 1, 2, 0, 1, 2, 2, 1];
const design = () =>
  designOf({
    vectors: [
      vectorObject("v", { stitchVertices: new Float32Array(stitches), color: "#112233", transform: [2, 0, 0, 1, 0, 0] }),
      vectorObject("e"),
    ],
    blocks: [stitchBlock("b", [1, 1, 1, 3, 1, 1], { color: "#445566" })],
    folders: [
      { id: "scene-g", parentId: null, children: ["v", "scene-n", "e"], groupTransform: [1, 0, 0, 1, 10, 0] },
      { id: "scene-n", parentId: "scene-g", children: ["b"], groupTransform: [1, 0, 0, 1, 0, 5] },
    ],
    order: ["b", "v", "e"],
  });

describe("groupHeaderStrokes", () => {
  it("places every member's stitches through its own and its folders' transforms, in sewing order", () => {
    const state = design();
    const strokes = groupHeaderStrokes(state, leavesUnder(state, "scene-g"));
    expect(strokes.map((s) => s.color)).toEqual(["#445566", "#112233"]);
    expect(strokes[0].vertices).toEqual([11, 6, 1, 13, 6, 1]);
    expect(strokes[1].vertices).toEqual([10, 0, 1, 14, 0, 1, 14, 2, 1]);
  });

  it("gives the same stroke records while the members are unchanged, new ones once a folder moves", () => {
    const state = design();
    const ids = leavesUnder(state, "scene-g");
    const first = groupHeaderStrokes(state, ids);
    expect(groupHeaderStrokes({ ...state }, ids)).toEqual(first);
    expect(groupHeaderStrokes({ ...state }, ids).every((s, i) => s === first[i])).toBe(true);
    const moved = {
      ...state,
      sceneTree: { ...state.sceneTree, folders: { ...state.sceneTree.folders, "scene-n": { ...state.sceneTree.folders["scene-n"], groupTransform: [1, 0, 0, 1, 0, 0] as never } } },
    };
    expect(groupHeaderStrokes(moved, ids)[0].vertices).toEqual([11, 1, 1, 13, 1, 1]);
  });

  it("is empty for members without stitches, and leavesUnder survives a cycle", () => {
    const state = design();
    expect(groupHeaderStrokes(state, ["e"])).toEqual([]);
    const cyclic = { ...state, sceneTree: { ...state.sceneTree, children: { ...state.sceneTree.children, "scene-n": ["b", "scene-g"] } } };
    expect(leavesUnder(cyclic, "scene-g").sort()).toEqual(["b", "e", "v"]);
  });
});
