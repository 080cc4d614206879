// Node editing on traced-size outlines: hit test, insertion, deletion and the capability
// summary on 5,000 nodes; simplify on 10,000.
import { performance } from "node:perf_hooks";
import { DocumentStore, type ObjectShape } from "../src/document";
import { vectorAdd } from "../src/document/testFixtures";
import {
  deleteNode,
  hitNodeParts,
  insertNodeOnSegment,
  nodeEditState,
  simplifyShapeParts,
} from "../src/editor/nodes";

function perCall(fn: (i: number) => unknown, calls: number): number {
  for (let i = 0; i < 10; i++) fn(i);
  const t0 = performance.now();
  for (let i = 0; i < calls; i++) fn(i);
  return (performance.now() - t0) / calls;
}

/** A wobbly closed outline like a trace: smooth cubic nodes on a noisy circle. */
function traced(n: number): ObjectShape {
  const points = Array.from({ length: n }, (_, i) => {
    const a = (2 * Math.PI * i) / n;
    const r = 40 + 2 * Math.sin(a * 37) + Math.sin(a * 101);
    const x = r * Math.cos(a),
      y = r * Math.sin(a);
    const tx = -Math.sin(a) * 0.02,
      ty = Math.cos(a) * 0.02;
    return { x, y, handleIn: { x: x - tx, y: y - ty }, handleOut: { x: x + tx, y: y + ty } };
  });
  return { contours: [{ id: "t", closed: true, points }] };
}

export function benchNodeEditing() {
  const shape5k = traced(5000);
  const shape10k = traced(10000);
  const store = new DocumentStore();
  store.dispatch(vectorAdd("v", "#303231", shape5k));
  const state = store.getSnapshot();
  const ms = (v: number) => `${v.toFixed(3)} ms`;
  return {
    name: "Node editing (5,000-node outline; simplify on 10,000)",
    lines: [
      // A miss costs the most: every anchor and every segment is tried.
      ["hitNodeParts, miss", ms(perCall(() => hitNodeParts(shape5k, 0, 0, 4, null), 50))],
      [
        "hitNodeParts, last segment",
        ms(
          perCall(
            () => hitNodeParts(shape5k, 39.9, -0.4, 4, { kind: "anchor", contour: 0, index: 10 }),
            50,
          ),
        ),
      ],
      [
        "insertNodeOnSegment",
        ms(perCall((i) => insertNodeOnSegment(shape5k, 0, (i * 37) % 5000, 0.4), 200)),
      ],
      ["deleteNode", ms(perCall((i) => deleteNode(shape5k, 0, (i * 37) % 5000), 200))],
      [
        "nodeEditState",
        ms(
          perCall(
            (i) =>
              nodeEditState(state, "v", { kind: "anchor", contour: 0, index: i % 5000 }, [
                { kind: "anchor", contour: 0, index: i % 5000 },
              ]),
            200,
          ),
        ),
      ],
      ["simplifyShapeParts (10,000)", ms(perCall(() => simplifyShapeParts(shape10k, [], []), 10))],
    ] as [string, string][],
  };
}
