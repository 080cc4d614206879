import { describe, expect, it } from "vitest";
import { SewnLayer, type LayerSurface, type SewnPicture } from "./sewnLayer";
import { recordingContext } from "./testing/recordingContext";

/** Surfaces that record nothing but their size; what matters is which entries get stroked. */
function fakeSurface(w: number, h: number): LayerSurface {
  const { ctx } = recordingContext();
  return { width: w, height: h, getContext: () => ctx } as unknown as LayerSurface;
}

/** Ten entries of 5,000 vertices: with the smallest spacing, checkpoints after entries 4 and 8. */
function picture(log: string[], count: number, key: unknown[] = ["design", "view"]): SewnPicture {
  return {
    key,
    count,
    length: 10,
    weight: () => 5000,
    background: () => log.push("background"),
    items: (_, from, to) => log.push(`${from}-${to}`),
  };
}

describe("the sewn layer", () => {
  it("strokes only what a seek needs: new entries forward, from the nearest checkpoint back", () => {
    const layer = new SewnLayer(fakeSurface);
    const steps: [string, number, unknown[] | undefined, string[]][] = [
      ["first seek", 6, undefined, ["background", "0-4", "4-6"]],
      ["forward", 9, undefined, ["6-8", "8-9"]],
      ["same place", 9, undefined, []],
      ["back past a checkpoint", 7, undefined, ["4-7"]],
      ["back before any checkpoint", 2, undefined, ["background", "0-2"]],
      ["forward to the end", 12, undefined, ["2-4", "4-8", "8-10"]],
      ["the view changed", 3, ["design", "zoomed"], ["background", "0-3"]],
    ];
    for (const [what, count, key, strokes] of steps) {
      const log: string[] = [];
      layer.update(100, 100, picture(log, count, key));
      expect([what, log]).toEqual([what, strokes]);
    }
  });

  it("keeps fewer checkpoints on a large surface, and starts over when its size changes", () => {
    const layer = new SewnLayer(fakeSurface);
    const log: string[] = [];
    // 4000 × 4000 pixels leave room for one copy: checkpoints only every 50,000 vertices.
    layer.update(4000, 4000, picture(log, 9));
    layer.update(4000, 4000, picture(log, 7));
    expect(log).toEqual(["background", "0-9", "background", "0-7"]);
    log.length = 0;
    layer.update(100, 100, picture(log, 7));
    expect(log).toEqual(["background", "0-4", "4-7"]);
  });
});
