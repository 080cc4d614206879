import { describe, expect, it } from "vitest";
import { designOf, stitchBlock, vectorObject } from "../document/testFixtures";
import { colorSelection } from "./colorSelect";

// a, c and the block k sew red (in any letter case); b sews blue; h is red but hidden, l red but
// locked, f red inside a hidden folder.
const design = () =>
  designOf({
    vectors: [
      vectorObject("a", { color: "#AA0000" }),
      vectorObject("b", { color: "#0000aa" }),
      vectorObject("c", { color: "#aa0000" }),
      vectorObject("h", { color: "#aa0000", visible: false }),
      vectorObject("l", { color: "#aa0000", locked: true }),
      vectorObject("f", { color: "#aa0000" }),
    ],
    blocks: [stitchBlock("k", [0, 0, 1, 1, 1, 1], { color: "#aa0000" })],
    folders: [{ id: "scene-x", parentId: null, children: ["f"], visible: false }],
    order: ["a", "b", "c", "h", "l", "f", "k"],
  });

describe("colour select", () => {
  it.each<[string, string, string[], "replace" | "add" | "remove", string[] | null]>([
    ["a click replaces the selection with the colour's usable objects", "c", ["b"], "replace", ["a", "c", "k"]],
    ["Shift adds them", "a", ["b"], "add", ["b", "a", "c", "k"]],
    ["Alt takes them out", "k", ["a", "b", "c"], "remove", ["b"]],
    ["a click on a guide or nothing picks nothing", "nowhere", ["b"], "replace", null],
  ])("%s", (_n, hit, current, mode, expected) => {
    expect(colorSelection(design(), hit, current, mode)).toEqual(expected);
  });
});
