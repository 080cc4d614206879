import { describe, expect, it } from "vitest";
import { chooseTool, toolAfterCommit } from "./toolReturn";

describe("tools that return to the tool before them", () => {
  it.each([
    [
      "arming from the pen remembers the pen",
      "pen",
      "satin_guide",
      "select",
      { tool: "satin_guide", before: "pen" },
    ],
    [
      "choosing it again returns to the pen",
      "satin_guide",
      "satin_guide",
      "pen",
      { tool: "pen", before: "pen" },
    ],
    [
      "switching to the other armed tool keeps the pen",
      "satin_guide",
      "fill_angle",
      "pen",
      { tool: "fill_angle", before: "pen" },
    ],
    [
      "an ordinary tool is simply chosen",
      "satin_guide",
      "rectangle",
      "pen",
      { tool: "rectangle", before: "pen" },
    ],
  ])("%s", (_name, current, chosen, before, next) => {
    expect(chooseTool(current, chosen, before)).toEqual(next);
  });

  it.each([
    ["satin_guide", "pen", "pen"],
    ["fill_angle", "lasso_select", "lasso_select"],
    ["rectangle", "pen", "select"],
  ])("finishing %s (armed from %s) gives %s", (current, before, next) => {
    expect(toolAfterCommit(current, before)).toBe(next);
  });
});
