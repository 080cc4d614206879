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
  slideNodes,
  transformNodes,
} from "../src/editor/nodes";
import { knifeSnap, knifeSnapTargets } from "../src/editor/pathOps/knife";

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
  const allAnchors = shape5k.contours[0].points.map((_, index) => ({ contour: 0, index }));
  const targets = knifeSnapTargets(state, ["v"]);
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
      // Pointer-move costs of node drags and the knife.
      [
        "slideNodes, one node",
        ms(
          perCall(
            (i) =>
              slideNodes(shape5k, [{ contour: 0, index: (i * 37) % 5000 }], {
                side: "next",
                amount: 0.4,
              }),
            200,
          ),
        ),
      ],
      [
        "transformNodes, all 5,000 anchors",
        ms(
          perCall(
            (i) =>
              transformNodes(shape5k, allAnchors, [
                Math.cos(i),
                Math.sin(i),
                -Math.sin(i),
                Math.cos(i),
                1,
                2,
              ]),
            20,
          ),
        ),
      ],
      [
        "knifeSnap on the 5,000-node outline",
        ms(
          perCall(
            (i) => knifeSnap(targets, { x: 40 * Math.cos(i), y: 40 * Math.sin(i) + 0.3 }, 4),
            200,
          ),
        ),
      ],
      ["simplifyShapeParts (10,000)", ms(perCall(() => simplifyShapeParts(shape10k, [], []), 10))],
    ] as [string, string][],
  };
}
