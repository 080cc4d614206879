import { describe, expect, it } from "vitest";
import { designOf, square, stitchBlock, vectorObject } from "../../document/testFixtures";
import { autoEntryExitActions, selectionOrAll } from "./entryExit";

type Pt = { x: number; y: number };
const params = (actions: ReturnType<typeof autoEntryExitActions>) =>
  Object.fromEntries(
    actions.map((a) => {
      const p = a.payload as { id: string; params: { entryPoint: Pt; exitPoint: Pt } };
      return [p.id, p.params];
    }),
  );

describe("autoEntryExitActions", () => {
  it("a stitched block between two same-coloured shapes splits them into two runs", () => {
    const s = designOf({
      vectors: [
        vectorObject("a", { shape: square("ca", 0, 0, 10), color: "#112233" }),
        vectorObject("b", { shape: square("cb", 20, 0, 10), color: "#112233" }),
      ],
      blocks: [stitchBlock("blk", [10, 10, 1, 5, 5, 1, 0, 0, 1], { color: "#112233" })],
      order: ["a", "blk", "b"],
    });
    const p = params(autoEntryExitActions(s, ["a", "b"], new Set()));
    // a leaves towards the block's first stitch, b enters nearest the block's last one.
    expect(p.a).toMatchObject({ exitPoint: { x: 10, y: 10 } });
    expect(p.b).toMatchObject({ entryPoint: { x: 20, y: 0 } });
  });

  it("one run chains its members and converts points into object space", () => {
    const s = designOf({
      vectors: [
        vectorObject("a", { shape: square("ca", 0, 0, 10) }),
        vectorObject("b", { shape: square("cb", 0, 0, 10), transform: [1, 0, 0, 1, 30, 0] }),
      ],
      order: ["a", "b"],
    });
    const p = params(autoEntryExitActions(s, ["a", "b"], new Set()));
    expect(p.a).toMatchObject({ exitPoint: { x: 10 } });
    // b's world entry (30, y) is (0, y) in its own frame.
    expect(p.b).toMatchObject({ entryPoint: { x: 0 } });
    expect(p.a.exitPoint.y).toBe(p.b.entryPoint.y);
  });

  it.each([
    ["hidden objects", ["a"], new Set(["a"])],
    ["running stitch", ["r"], new Set<string>()],
    ["nothing asked", [], new Set<string>()],
  ])("leaves out %s", (_n, ids, hidden) => {
    const s = designOf({
      vectors: [vectorObject("a"), vectorObject("r", { fillParams: { fillType: "running" } })],
    });
    expect(autoEntryExitActions(s, ids, hidden)).toEqual([]);
  });

  it("selectionOrAll falls back to every vector object", () => {
    const s = designOf({ vectors: [vectorObject("a"), vectorObject("b")] });
    expect(selectionOrAll(s, [])).toEqual(["a", "b"]);
    expect(selectionOrAll(s, ["b"])).toEqual(["b"]);
  });
});
