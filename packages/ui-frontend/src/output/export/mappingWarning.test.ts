import { describe, expect, it } from "vitest";
import { designOf, stitchBlock } from "../../document/testFixtures";
import { unmappedColorWarnings } from "./mappingWarning";

describe("unmapped colour warning", () => {
  const state = (mapped: string[]) => {
    const s = designOf({
      blocks: ["#FF0000", "#00ff00", "#0000ff"].map((c, i) =>
        stitchBlock(`b${i}`, [0, 0, 1], { color: c }),
      ),
    });
    const catalogMappings = new Map(
      mapped.map((hex, i) => [`p${i}`, { brand: "B", chart: "C", code: "1", name: "n", hex }]),
    );
    return { ...s, catalogMappings };
  };

  it.each([
    [
      "pec",
      ["#ff0000", "#00ff00"],
      "1 color has no thread-catalog mapping — the encoder will pick nearest-RGB on export. Open Design palettes → Match thread to lock in catalog codes.",
    ],
    [
      "jef",
      ["#FF0000"],
      "2 colors have no thread-catalog mapping — the encoder will pick nearest-RGB on export. Open Design palettes → Match thread to lock in catalog codes.",
    ],
  ])("%s with %j mapped", (format, mapped, text) => {
    expect(unmappedColorWarnings(state(mapped), format as "pec")).toEqual([text]);
  });

  it.each([
    ["dst", []],
    ["pec", ["#ff0000", "#00ff00", "#0000ff"]],
  ])("%s with %j mapped warns of nothing", (format, mapped) => {
    expect(unmappedColorWarnings(state(mapped), format as "pec")).toEqual([]);
  });
});
