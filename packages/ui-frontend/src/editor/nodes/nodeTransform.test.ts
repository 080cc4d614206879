import { describe, expect, it } from "vitest";
import { transformPoint } from "../../geometry";
import {
  nodeTransformKey,
  nodeTransformResult,
  startNodeTransform,
  type NodeTransform,
} from "./nodeTransform";

const pivot = { x: 10, y: 0 };
const at = (s: NodeTransform, x: number, y: number) =>
  nodeTransformResult({ ...s, pointer: { x, y } });
const typeKeys = (s: NodeTransform, keys: string[]) =>
  keys.reduce((acc, k) => nodeTransformKey(acc, k) as NodeTransform, s);
const moved = (r: ReturnType<typeof at>, x: number, y: number) => transformPoint(r.matrix, x, y);

describe("node transforms", () => {
  it("starts 40 px right of the pivot without a known pointer", () => {
    expect(startNodeTransform("grab", pivot, null, 0.5).start).toEqual({ x: 30, y: 0 });
  });

  it.each([
    // mode, axis, pointer, snap, point in -> point out, readout
    [
      "grab",
      null,
      [14.3, 2.2],
      false,
      [0, 0],
      [-1.7, 2.2],
      "viewport.nodeMove",
      { dx: "-1.7", dy: "2.2" },
    ],
    [
      "grab",
      "x",
      [14.3, 2.2],
      false,
      [0, 0],
      [-1.7, 0],
      "viewport.nodeMoveAxis",
      { axis: "X", value: "-1.7" },
    ],
    ["grab", null, [14.3, 2.6], true, [0, 0], [-2, 3], "viewport.nodeMove", { dx: "-2", dy: "3" }],
    ["rotate", null, [10, 6], false, [16, 0], [10, 6], "viewport.nodeRotate", { value: "90" }],
    [
      "rotate",
      null,
      [15, 5.2],
      true,
      [16, 0],
      [10 + 6 * Math.SQRT1_2, 6 * Math.SQRT1_2],
      "viewport.nodeRotate",
      { value: "45" },
    ],
    ["scale", null, [22, 0], false, [16, 0], [22, 0], "viewport.nodeScale", { value: "2" }],
    [
      "scale",
      "y",
      [22, 0],
      false,
      [16, 3],
      [16, 6],
      "viewport.nodeScaleAxis",
      { axis: "Y", value: "2" },
    ],
  ] as const)("%s axis %s pointer %j snap %s", (mode, axis, ptr, snap, pin, pout, key, params) => {
    const s: NodeTransform = { ...startNodeTransform(mode, pivot, { x: 16, y: 0 }, 1), axis, snap };
    const r = at(s, ptr[0], ptr[1]);
    const q = moved(r, pin[0], pin[1]);
    expect(q.x).toBeCloseTo(pout[0], 9);
    expect(q.y).toBeCloseTo(pout[1], 9);
    expect(r.readout).toEqual({ key, params });
  });

  it("takes typed values over the pointer and shows the typed text", () => {
    const s = startNodeTransform("rotate", pivot, { x: 16, y: 0 }, 1);
    const typed = typeKeys({ ...s, pointer: { x: 0, y: 9 } }, ["4", "5", ",", "5", "Backspace"]);
    expect(typed.typed).toBe("45.");
    expect(nodeTransformResult(typed).readout.params.value).toBe("45.");
    const q = moved(nodeTransformResult(typed), 16, 0);
    expect(q.x).toBeCloseTo(10 + 6 * Math.SQRT1_2, 9);
    const move = typeKeys(startNodeTransform("grab", pivot, null, 1), ["y", "-", "3"]);
    expect(moved(nodeTransformResult(move), 0, 0)).toEqual({ x: 0, y: -3 });
    expect(nodeTransformResult(move).readout).toEqual({
      key: "viewport.nodeMoveAxis",
      params: { axis: "Y", value: "-3" },
    });
  });

  it("steers with keys: axis toggles (none for rotate), mode switches, commit and cancel", () => {
    const s = startNodeTransform("scale", pivot, null, 1);
    const x = nodeTransformKey(s, "x") as NodeTransform;
    expect(x.axis).toBe("x");
    expect((nodeTransformKey(x, "X") as NodeTransform).axis).toBeNull();
    const r = nodeTransformKey({ ...x, typed: "2" }, "r") as NodeTransform;
    expect([r.mode, r.axis, r.typed]).toEqual(["rotate", null, ""]);
    expect((nodeTransformKey(r, "y") as NodeTransform).axis).toBeNull();
    expect(nodeTransformKey(s, "Enter")).toBe("commit");
    expect(nodeTransformKey(s, "Escape")).toBe("cancel");
    expect(nodeTransformKey(s, "q")).toBeNull();
  });
});
