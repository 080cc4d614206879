import { describe, expect, it } from "vitest";
import { DocumentStore, createAction } from "../../document";
import {
  draftDown,
  draftFinish,
  draftPointCount,
  draftPop,
  draftUp,
  newDraft,
  type Draft,
} from "./draft";
import {
  initialStitchToolState,
  paintStitchDraft,
  stitchDraftBlock,
  stitchPointerDown,
  stitchPointerMove,
  stitchPointerUp,
} from "./manualStitch";
import type { PointerKind } from "./tolerance";

const ZOOM = 10; // 1 px = 0.1 mm

function press(
  d: Draft,
  x: number,
  y: number,
  shift = false,
  pointerType: PointerKind = "mouse",
): Draft {
  return draftUp(draftDown(d, { x, y, zoom: ZOOM, shift, alt: false, pointerType }), ZOOM).draft;
}

describe("manual stitch draft", () => {
  it("clicks place points, Shift marks the move to a point as a jump, and the block follows", () => {
    let d = newDraft("stitch")!;
    d = press(d, 0, 0);
    d = press(d, 5, 0);
    d = press(d, 20, 10, true);
    d = press(d, 22, 12);
    const r = draftFinish(d);
    expect(r.shape).toBeNull();
    expect(r.block).toEqual({
      vertices: [0, 0, 1, 5, 0, 1, 20, 10, 0, 22, 12, 1],
      bounding_box: [0, 0, 22, 12],
      stitch_count: 4,
    });
  });

  it.each([
    // [second press (mm), points kept] — within 2 px of the last point is a double click's second half
    [[0.15, 0], 1],
    [[0.3, 0], 2],
    [[Number.NaN, 1], 1],
  ] as const)("a press at %j keeps %i point(s)", ([x, y], n) => {
    const d = press(press(newDraft("stitch")!, 0, 0), x, y);
    expect(draftPointCount(d)).toBe(n);
  });

  it("touch and pen place their point on release, where the finger ended", () => {
    for (const kind of ["touch", "pen"] as const) {
      let s = stitchPointerDown(initialStitchToolState(), 1, 1, ZOOM, false, kind);
      expect(s.points).toHaveLength(0);
      s = stitchPointerUp(stitchPointerMove(s, 3, 4), ZOOM);
      expect(s.points).toEqual([{ x: 3, y: 4, jump: false }]);
    }
  });

  it("Backspace drops the last point; an empty draft makes no block", () => {
    let d = press(press(newDraft("stitch")!, 0, 0), 4, 0);
    d = draftPop(d);
    expect(draftFinish(d).block?.vertices).toEqual([0, 0, 1]);
    d = draftPop(draftPop(d));
    expect(draftFinish(d).block).toBeNull();
    expect(stitchDraftBlock([])).toBeNull();
  });

  it("the block is accepted by the store as one undoable add", () => {
    const store = new DocumentStore();
    const block = draftFinish(press(press(newDraft("stitch")!, 0, 0), 3, 4)).block!;
    store.pushUndo();
    store.dispatch(
      createAction("block.add", {
        id: "b1",
        color: "#ff0000",
        color_name: "Red",
        ...block,
        transform: [1, 0, 0, 1, 0, 0],
        visible: true,
        locked: false,
        patternIndex: 0,
      }) as never,
    );
    expect(store.getSnapshot().blocks.map((b) => [b.id, b.stitch_count])).toEqual([["b1", 2]]);
    store.undo();
    expect(store.getSnapshot().blocks).toEqual([]);
  });
});

describe("manual stitch draft painting", () => {
  it("stitches solid, jumps dashed in the jump colour, the first point in its own colour", () => {
    const calls: string[] = [];
    let stroke = "",
      dash: number[] = [];
    const ctx = {
      save() {},
      restore() {},
      beginPath() {},
      moveTo() {},
      lineTo() {},
      arc(x: number, y: number, r: number) {
        calls.push(`arc ${x},${y} r${r}`);
      },
      fill() {
        calls.push(`fill ${String(this.fillStyle)}`);
      },
      stroke() {
        calls.push(`stroke ${stroke} [${dash.join(",")}]`);
      },
      setLineDash(d: number[]) {
        dash = d;
      },
      set strokeStyle(v: unknown) {
        stroke = String(v);
      },
      get strokeStyle() {
        return stroke;
      },
      fillStyle: "" as unknown,
      lineWidth: 0,
    };
    let d = press(press(newDraft("stitch")!, 0, 0), 1, 0);
    d = press(d, 2, 0, true);
    const s = (d as Extract<Draft, { kind: "stitch" }>).state;
    paintStitchDraft(ctx, s, (x, y) => ({ x: x * 10, y: -y * 10 }), {
      stitch: "S",
      jump: "J",
      first: "F",
    });
    expect(calls).toEqual([
      "stroke S []",
      "stroke J [4,3]",
      "stroke S [4,3]", // rubber band
      "arc 0,0 r4",
      "stroke F []",
      "arc 10,0 r4",
      "stroke S []",
      "arc 20,0 r4",
      "fill J",
      "stroke J []",
    ]);
  });
});
