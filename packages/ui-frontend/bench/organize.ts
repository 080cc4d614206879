// Layer drop plans on 2,000 items in 100 nested folders, and shared settings
// of 500 objects.
import { performance } from "node:perf_hooks";
import { designOf, vectorObject } from "../src/document/testFixtures";
import { rotateAboutPoint } from "../src/geometry/transforms";
import { commonSettings } from "../src/editor/organize/settings";
import { buildDisplayItems } from "../src/panels/layerItems";
import {
  layerDropKey,
  layerDropTargets,
  planLayerDrop,
  slotAfter,
  LAYERS_DROP_KEY,
} from "../src/editor/organize/layerDrop";

function perCall(fn: (i: number) => unknown, calls: number): number {
  for (let i = 0; i < 20; i++) fn(i);
  const t0 = performance.now();
  for (let i = 0; i < calls; i++) fn(i);
  return (performance.now() - t0) / calls;
}

export function benchOrganize() {
  const ITEMS = 2000;
  const FOLDERS = 100;
  const ids = Array.from({ length: ITEMS }, (_, i) => `v${i}`);
  // A chain of folders, each nested in the previous, 20 items apiece.
  const folders = Array.from({ length: FOLDERS }, (_, f) => ({
    id: `scene-f${f}`,
    parentId: f === 0 ? null : `scene-f${f - 1}`,
    groupTransform: rotateAboutPoint(0.01 * f, f, f),
    children: [...ids.slice(f * 20, f * 20 + 20), ...(f + 1 < FOLDERS ? [`scene-f${f + 1}`] : [])],
  }));
  const state = designOf({
    vectors: ids.map((id, i) =>
      vectorObject(id, { fillParams: { fillType: "tatami", spacing: 0.4, angle: i % 7 } as never }),
    ),
    folders,
    order: ids,
  });
  const plan = perCall((i) => {
    const id = ids[(i * 37) % ITEMS];
    const target = `scene-f${(i * 13) % FOLDERS}`;
    return planLayerDrop(state, id, {
      dropParentKey: layerDropKey(target),
      dropBeforeId: ids[(i * 53) % ITEMS],
    });
  }, 500);
  const planTop = perCall(
    (i) =>
      planLayerDrop(state, ids[(i * 37) % ITEMS], {
        dropParentKey: LAYERS_DROP_KEY,
        dropBeforeId: ids[0],
      }),
    500,
  );
  const slot = perCall((i) => slotAfter(state, ids[(i * 37) % ITEMS]), 500);
  const rows = buildDisplayItems(state.sceneTree, state.stitchOrder);
  const reversedRows = buildDisplayItems(state.sceneTree, [...state.stitchOrder].reverse());
  const targets = perCall(
    (i) =>
      i % 2 === 0
        ? layerDropTargets(state.sceneTree, rows, state.stitchOrder, false)
        : layerDropTargets(state.sceneTree, reversedRows, state.stitchOrder, true),
    200,
  );
  const selection = ids.slice(0, 500);
  const common = perCall(() => commonSettings(state, selection), 50);
  return {
    name: "organize (2,000 items, 100 nested folders)",
    lines: [
      ["planLayerDrop into a folder (ms/call)", plan.toFixed(3)],
      ["planLayerDrop to the top (ms/call)", planTop.toFixed(3)],
      [`layerDropTargets, ${rows.length} rows (ms/call)`, targets.toFixed(3)],
      ["slotAfter (ms/call)", slot.toFixed(3)],
      ["commonSettings of 500 (ms/call)", common.toFixed(3)],
    ] as [string, string][],
  };
}
