import { describe, expect, it } from "vitest";
import { boxAround, realisticPreviewBox, renderRealisticPreview, sewnPreviewState } from "./realisticPreview";

describe("realistic previews of designs outside the document", () => {
  it("hold each object's stitches, counted and bounded over stitch vertices only, with the colours at the weight", () => {
    // Two stitches, a jump far away (code 2) that must not count, then a third stitch.
    const state = sewnPreviewState(
      [
        { id: "a", vertices: [0, 0, 1, 4, 2, 1, 90, 90, 2, -1, 3, 1], color: "#AA0000" },
        { id: "b", vertices: [5, 5, 1, 6, 6, 1], color: "#aa0000" },
      ],
      60,
    );
    const a = state.vectorObjects.find((o) => o.id === "a")!;
    expect([a.stitchCount, a.bounding_box]).toEqual([3, [-1, 0, 4, 3]]);
    expect(state.stitchOrder).toEqual(["a", "b"]);
    expect(state.palette).toEqual([{ id: "preview-0", hex: "#aa0000", name: "#aa0000", weight: 60 }]);
    expect(realisticPreviewBox(state, { name: "h", width: 100, height: 100 }).minX).toBeLessThan(-1);
  });

  it("frames a box around a centre at a scale, and gives no picture without a state or a GPU", async () => {
    expect(boxAround(10, 20, 200, 100, 4)).toEqual({ minX: -15, minY: 7.5, maxX: 35, maxY: 32.5 });
    expect(await renderRealisticPreview({ state: null, hoop: { name: "h", width: 1, height: 1 }, longestEdge: 512 })).toBeNull();
    const state = sewnPreviewState([{ id: "a", vertices: [0, 0, 1, 1, 1, 1], color: "#000000" }]);
    expect(await renderRealisticPreview({ state, hoop: { name: "h", width: 1, height: 1 }, longestEdge: 512 })).toBeNull();
  });
});
