import { describe, expect, it } from "vitest";
import { DocumentStore } from "../../document/store";
import { designOf, square, vectorObject } from "../../document/testFixtures";
import { convertToLineArt, runConvertToLineArt } from "./convert";

const design = () =>
  designOf({
    vectors: [
      vectorObject("a", {
        shape: square("ca", 0, 0, 10),
        fillParams: { fillType: "running", runStitchLength: 1.8 },
      }),
      vectorObject("b", { shape: square("cb", 0, 0, 4), transform: [1, 0, 0, 1, 20, 5] }),
      vectorObject("t", { shape: { ...square("ct"), parametric: { kind: "text" } as never } }),
    ],
  });

describe("convertToLineArt", () => {
  it("merges the selection's contours in world space into the first object, one undo step", () => {
    const store = new DocumentStore({ genesis: design() });
    let k = 0;
    const selected: string[][] = [];
    const ok = runConvertToLineArt({
      store,
      selection: ["b", "a", "t"],
      isReadOnly: () => false,
      onReadOnlyAttempt: () => {},
      setSelection: (ids) => selected.push(ids),
      newId: () => `n${++k}`,
    });
    expect(ok).toBe(true);
    const s = store.getSnapshot();
    expect(s.vectorObjects.map((v) => v.id)).toEqual(["a", "t"]);
    const a = s.vectorObjects[0];
    expect(a.shape.parametric?.kind).toBe("line_art");
    expect(a.shape.contours.map((c) => c.id)).toEqual(["n1", "n2"]);
    expect(a.shape.contours[1].points[0]).toEqual({ x: 20, y: 5 });
    expect(a.transform).toEqual([1, 0, 0, 1, 0, 0]);
    expect(a.fillParams).toMatchObject({
      fillType: "running",
      runStitchLength: 1.8,
      pathConnection: "trim",
    });
    expect(selected).toEqual([["a"]]);
    store.undo();
    expect(store.getSnapshot().vectorObjects.map((v) => v.id)).toEqual(["a", "b", "t"]);
  });

  it.each([
    ["only text", ["t"]],
    ["nothing", []],
    ["an unknown id", ["zz"]],
  ])("%s selected gives no actions", (_n, sel) => {
    expect(convertToLineArt(design(), sel, () => "x")).toBeNull();
  });
});
