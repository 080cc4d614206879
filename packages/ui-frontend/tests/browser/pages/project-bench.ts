// Figures for project files, automatic saving, machine-file import and pasting, measured by
// bench/projectBrowser.ts.
import { createAction, type ActionRecord } from "../../../src/document/actions";
import { createEmptyDesign } from "../../../src/document/model";
import { DocumentStore } from "../../../src/document/store";
import {
  clipboardPastePlan,
  copyObjects,
  pasteClipboardObjects,
} from "../../../src/editing/clipboard";
import { createAutosaver } from "../../../src/files/autosave";
import { addStitchBlocks, decodeEmbroideryFile } from "../../../src/files/importPattern";
import { readProjectFile, writeStoreProject } from "../../../src/files/project";

const now = () => performance.now();
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function vectorAdd(i: number): ActionRecord {
  const x = (i % 50) * 4,
    y = Math.floor(i / 50) * 4;
  return createAction("vector.add", {
    id: `o${i}`,
    shape: {
      contours: [
        {
          id: `c${i}`,
          closed: true,
          points: [
            { x, y },
            { x: x + 3, y },
            { x: x + 3, y: y + 3 },
            { x, y: y + 3 },
          ],
        },
      ],
    },
    color: "#303231",
    color_name: "Charcoal",
    fillParams: { fillType: "tatami", angle: 45 },
    transform: [1, 0, 0, 1, 0, 0],
    bounding_box: [x, y, x + 3, y + 3],
    visible: true,
    locked: false,
  }) as ActionRecord;
}

/** 2,000 objects made and then edited: 20,000 records in all. */
function bigStore(): DocumentStore {
  const store = new DocumentStore({ genesis: createEmptyDesign() });
  for (let i = 0; i < 2000; i++) {
    store.pushUndo();
    store.dispatch(vectorAdd(i));
  }
  for (let i = 0; i < 18_000; i++) {
    store.pushUndo();
    store.dispatch(
      createAction("vector.update_fill_params", {
        id: `o${i % 2000}`,
        params: { angle: i % 180 },
      }) as ActionRecord,
    );
  }
  return store;
}

/** A DST file of n stitches going back and forth along x (0.1 mm steps). */
function dstBytes(n: number): Uint8Array {
  const out = new Uint8Array(512 + 3 * n + 3);
  const header = `LA:bench          \rST:${String(n).padStart(7)}\rCO:  0\r+X:    1\r-X:    0\r+Y:    0\r-Y:    0\rAX:+    0\rAY:+    0\rMX:+    0\rMY:+    0\rPD:******\r\x1a`;
  out.fill(0x20, 0, 512);
  for (let i = 0; i < header.length; i++) out[i] = header.charCodeAt(i);
  for (let i = 0; i < n; i++) {
    const o = 512 + 3 * i;
    out[o] = i % 2 === 0 ? 0x01 : 0x02;
    out[o + 1] = 0;
    out[o + 2] = 0x03;
  }
  out.set([0x00, 0x00, 0xf3], 512 + 3 * n);
  return out;
}

function longTasks(): { stop(): number } {
  let worst = 0;
  const obs = new PerformanceObserver((list) => {
    for (const e of list.getEntries()) worst = Math.max(worst, e.duration);
  });
  obs.observe({ type: "longtask", buffered: false });
  return {
    stop() {
      obs.disconnect();
      return worst;
    },
  };
}

const api = {
  async project() {
    const store = bigStore();
    const writes: number[] = [];
    const reads: number[] = [];
    let bytes: Uint8Array = new Uint8Array();
    for (let i = 0; i < 5; i++) {
      const t0 = now();
      bytes = await writeStoreProject(store);
      writes.push(now() - t0);
      const t1 = now();
      await readProjectFile(bytes, () => {});
      reads.push(now() - t1);
    }
    // The automatic save: compressed in workers; the longest main-thread task while it runs.
    const saver = createAutosaver(store, { key: "bench", put: async () => {} });
    store.pushUndo();
    store.dispatch(createAction("design.set_title", { title: "bench" }) as ActionRecord);
    await new Promise((r) => setTimeout(r, 50));
    const watch = longTasks();
    const t2 = now();
    await saver.flush({ force: true });
    const saveMs = now() - t2;
    await new Promise((r) => setTimeout(r, 50));
    const worstTask = watch.stop();
    saver.disable();
    return { write: median(writes), read: median(reads), bytes: bytes.length, saveMs, worstTask };
  },
  async machineFile() {
    const file = new Blob([dstBytes(1_000_000) as BlobPart]);
    await decodeEmbroideryFile(new Blob([dstBytes(10) as BlobPart]), "dst"); // loads the engine
    const decodes: number[] = [];
    let blocks = await decodeEmbroideryFile(file, "dst");
    for (let i = 0; i < 3; i++) {
      const t0 = now();
      blocks = await decodeEmbroideryFile(file, "dst");
      decodes.push(now() - t0);
    }
    const adds: number[] = [];
    for (let i = 0; i < 3; i++) {
      const store = new DocumentStore({ genesis: createEmptyDesign() });
      const t0 = now();
      addStitchBlocks(store, blocks);
      adds.push(now() - t0);
    }
    const stitches = blocks.reduce((n, b) => n + b.stitch_count, 0);
    return { decode: median(decodes), add: median(adds), stitches };
  },
  paste() {
    const store = new DocumentStore({ genesis: createEmptyDesign() });
    for (let i = 0; i < 500; i++) store.dispatch(vectorAdd(i));
    copyObjects(
      store.getSnapshot(),
      store.getSnapshot().vectorObjects.map((v) => v.id),
    );
    const times: number[] = [];
    for (let i = 0; i < 5; i++) {
      const t0 = now();
      pasteClipboardObjects(store, clipboardPastePlan({ kind: "default" })!);
      times.push(now() - t0);
    }
    return median(times);
  },
};

(window as unknown as { projectBench: typeof api }).projectBench = api;
