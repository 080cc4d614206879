// Hit testing and marquee over 5,000 objects and 200 guides, baking a 10,000-node shape, and a
// pen pointer move on a 1,000-node draft.
import { performance } from "node:perf_hooks";
import type { Guide, PathNode } from "../src/document";
import { designOf, vectorObject, square } from "../src/document/testFixtures";
import { hitTestGuidesAndObjects, itemsInRect } from "../src/editor/selection";
import { bakeObjectTransform } from "../src/editor/transforms/bake";
import { initialPathToolState, penPointerMove } from "../src/editor/tools/pen";

function perCall(fn: (i: number) => unknown, calls: number): number {
  for (let i = 0; i < 20; i++) fn(i);
  const t0 = performance.now();
  for (let i = 0; i < calls; i++) fn(i);
  return (performance.now() - t0) / calls;
}

export function benchSelection() {
  const OBJECTS = 5000;
  const vectors = Array.from({ length: OBJECTS }, (_, i) => {
    const x = (i % 100) * 12,
      y = Math.floor(i / 100) * 12;
    return vectorObject(`v${i}`, {
      shape: square(`c${i}`, x, y, 10),
      bounding_box: [x, y, x + 10, y + 10],
    });
  });
  const guides: Guide[] = Array.from({ length: 200 }, (_, i) =>
    i % 2
      ? {
          id: `g${i}`,
          kind: "line",
          visible: true,
          locked: false,
          fromMm: { x: -50, y: i * 3 },
          toMm: { x: -20, y: i * 3 + 1 },
        }
      : {
          id: `g${i}`,
          kind: "ellipse",
          visible: true,
          locked: false,
          minMm: { x: -100, y: i * 3 },
          maxMm: { x: -90, y: i * 3 + 2 },
          rotationDeg: 10,
        },
  );
  const state = { ...designOf({ vectors }), guides };
  // Points over empty space between objects: every candidate is checked and none hits.
  const miss = perCall(
    (i) => hitTestGuidesAndObjects(state, state.stitchOrder, (i % 100) * 12 + 11, 5, 4),
    200,
  );
  const hitTop = perCall(
    (i) => hitTestGuidesAndObjects(state, state.stitchOrder, (i % 100) * 12 + 5, 5, 4),
    200,
  );
  const marquee = perCall((i) => itemsInRect(state, [i % 50, 0, 300 + (i % 50), 300]), 200);

  const N = 10_000;
  const points: PathNode[] = Array.from({ length: N }, (_, i) => {
    const a = (i / N) * Math.PI * 2;
    return {
      x: Math.cos(a) * 50,
      y: Math.sin(a) * 50,
      handleIn: { x: Math.cos(a) * 49, y: Math.sin(a) * 49 },
      handleOut: { x: Math.cos(a) * 51, y: Math.sin(a) * 51 },
    };
  });
  const big = vectorObject("big", {
    shape: { contours: [{ id: "c", closed: true, points }] },
    bounding_box: [-50, -50, 50, 50],
  });
  const bake = perCall((i) => bakeObjectTransform(big, [1.5, 0.1 * (i % 3), 0, 1.2, 3, 4]), 100);

  const draftPoints: PathNode[] = Array.from({ length: 1000 }, (_, i) => ({
    x: i,
    y: (i % 7) * 2,
    nodeType: "corner",
  }));
  const draft = { ...initialPathToolState(), points: draftPoints, curvePoints: new Set([999]) };
  const hover = perCall((i) => penPointerMove(draft, 1000 + (i % 10), 5, 4), 2000);
  const dragging = { ...draft, dragStart: { x: 999, y: 0 }, curvePoints: new Set<number>() };
  const drag = perCall((i) => penPointerMove(dragging, 1005 + (i % 10), 5, 4), 2000);

  return {
    name: "selection geometry, transforms and drawing tools",
    lines: [
      ["hit test, miss (5,000 obj + 200 guides)", `${miss.toFixed(3)} ms/call (target ≤ 1)`],
      ["hit test, hit (5,000 obj + 200 guides)", `${hitTop.toFixed(3)} ms/call (target ≤ 1)`],
      ["itemsInRect (5,000 obj + 200 guides)", `${marquee.toFixed(3)} ms/call (target ≤ 1)`],
      ["bake 10,000-node shape", `${bake.toFixed(3)} ms/call (target ≤ 2)`],
      ["pen hover move, 1,000-node draft", `${hover.toFixed(4)} ms/call (target ≤ 0.05)`],
      ["pen drag move, 1,000-node draft", `${drag.toFixed(4)} ms/call (target ≤ 0.05)`],
    ] as [string, string][],
  };
}
