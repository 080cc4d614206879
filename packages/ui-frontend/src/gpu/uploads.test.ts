import { describe, expect, it } from "vitest";

import type { RefImage } from "../document/model";
import { designOf, stitchBlock, vectorObject } from "../document/testFixtures";
import {
  gpuUploadsForDesign,
  gpuUploadsForDesignFull,
  onRenderEngineReady,
  setRenderEngineLoader,
} from "./uploads";

const run = [0, 0, 1, 4, 0, 1, 4, 4, 1];

describe("gpuUploadsForDesign", () => {
  it("walks the stitch order: hidden and empty items skipped, folder transforms applied, widths from the palette", () => {
    const state = designOf({
      blocks: [
        stitchBlock("a", run, { color: "#AE1725" }),
        stitchBlock("hidden", run, { visible: false }),
        stitchBlock("short", [0, 0, 1]),
        stitchBlock("b", run, { color: "#00ff00", bounding_box: [0, 0, 4, 4] }),
      ],
      folders: [
        { id: "scene-f", parentId: null, groupTransform: [1, 0, 0, 1, 100, 0], children: ["b"] },
      ],
      palette: [{ id: "p", hex: "#ae1725", name: "Cherry", weight: 60 }],
    });
    const items = gpuUploadsForDesign(state);
    expect(items.map((i) => i.id)).toEqual(["a", "b"]);
    expect(items[1]!.transform).toEqual([1, 0, 0, 1, 100, 0]);
    expect(items[0]!.threadWidthMm).toBeCloseTo(0.4 * Math.sqrt(40 / 60), 12);
    expect(items[1]!.threadWidthMm).toBe(0.4);
    expect(items[1]!.bbox).toEqual([0, 0, 4, 4]);
  });

  it("reference pictures sit before the item that follows them", () => {
    const ref: RefImage = {
      id: "ref",
      name: "r",
      assetPath: "a.png",
      baseWidth: 10,
      baseHeight: 10,
      opacity: 1,
      visible: true,
      locked: false,
      transform: [1, 0, 0, 1, 0, 0],
    };
    const state = {
      ...designOf({
        blocks: [stitchBlock("a", run), stitchBlock("b", run)],
        order: ["a", "ref", "b"],
      }),
      refImages: [ref],
    };
    state.sceneTree.children[""]!.push("ref");
    const { uploads, images } = gpuUploadsForDesignFull(state);
    expect(uploads.map((u) => u.id)).toEqual(["a", "b"]);
    expect(images.map((i) => [i.ref.id, i.slot, i.visible])).toEqual([["ref", 1, true]]);
  });

  it("an appliqué gets its fabric once the render engine is ready", async () => {
    const shape = vectorObject("x").shape;
    const app = vectorObject("app", {
      shape,
      fillParams: {
        fillType: "tatami",
        fillStitch: "applique",
        appliqueFabricColor: "#A1B2C3",
      } as never,
      stitchVertices: run,
    });
    const state = designOf({ vectors: [app] });
    expect(gpuUploadsForDesign(state)[0]!.patch).toBeUndefined();

    const calls: number[][] = [];
    const ready = new Promise<void>((resolve) => onRenderEngineReady(resolve));
    setRenderEngineLoader(async () => ({
      triangulate_region: (exterior) => {
        calls.push(Array.from(exterior));
        return new Float64Array([0, 0, 10, 0, 10, 10]);
      },
    }));
    gpuUploadsForDesign(state);
    await ready;
    const item = gpuUploadsForDesign(state)[0]!;
    expect(item.patch).toEqual({
      triangles: new Float32Array([0, 0, 10, 0, 10, 10]),
      color: "#a1b2c3",
    });
    // The square's ring, without a repeated closing point.
    expect(calls[0]!.length).toBe(8);
  });
});
