// Replays mixed edits on a 500-object design through the document store and
// times one undo from the end of the log.
import { performance } from "node:perf_hooks";
import {
  createAction,
  type ActionPayloads,
  type ActionRecord,
  type ActionType,
} from "../src/document/actions";
import { createEmptyDesign, type DesignState } from "../src/document/model";
import { replayActions } from "../src/document/reducer";
import { DocumentStore } from "../src/document/store";

const OBJECTS = 500;
const ACTIONS = 10_000;
const STEP = 5; // dispatches per undo step

function mulberry32(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const act = <K extends ActionType>(type: K, payload: ActionPayloads[K]): ActionRecord =>
  createAction(type, payload, { id: `a${seq++}`, timestamp: 0 }) as ActionRecord;
let seq = 0;

function ring(id: string, x: number, y: number) {
  return {
    contours: [
      {
        id: `${id}-c`,
        closed: true,
        points: Array.from({ length: 16 }, (_, i) => ({
          x: x + 5 * Math.cos((i * Math.PI) / 8),
          y: y + 5 * Math.sin((i * Math.PI) / 8),
        })),
      },
    ],
  };
}

function startDesign(): DesignState {
  const adds: ActionRecord[] = [];
  for (let i = 0; i < OBJECTS; i++) {
    const id = `obj-${i}`;
    adds.push(
      act("vector.add", {
        id,
        shape: ring(id, (i % 25) * 6, Math.floor(i / 25) * 6),
        color: ["#303231", "#ae1725", "#e8d7b3"][i % 3],
        color_name: "Thread",
        fillParams: { fillType: i % 2 === 0 ? "tatami" : "satin", rowSpacing: 0.4 },
        transform: [1, 0, 0, 1, 0, 0],
        bounding_box: [0, 0, 10, 10],
        visible: true,
        locked: false,
      }),
    );
  }
  return replayActions(adds, createEmptyDesign("bench-design")).state;
}

function mixedActions(rand: () => number): ActionRecord[] {
  const pick = () => `obj-${Math.floor(rand() * OBJECTS)}`;
  const out: ActionRecord[] = [];
  let folders = 0;
  for (let i = 0; i < ACTIONS; i++) {
    const r = rand();
    if (r < 0.3) {
      out.push(
        act("vector.update_transform", {
          id: pick(),
          transform: [1, 0, 0, 1, rand() * 100, rand() * 100],
        }),
      );
    } else if (r < 0.5) {
      out.push(
        act("vector.update_fill_params", {
          id: pick(),
          params: { angle: Math.round(rand() * 180), rowSpacing: 0.3 + rand() * 0.2 },
        }),
      );
    } else if (r < 0.6) {
      out.push(
        act("object.set_color", {
          id: pick(),
          color: rand() < 0.5 ? "#AE1725" : "#303231",
          colorName: "Thread",
        }),
      );
    } else if (r < 0.7) {
      out.push(act("stitch.reorder", { id: pick(), beforeId: rand() < 0.2 ? null : pick() }));
    } else if (r < 0.8) {
      out.push(act("object.toggle_visibility", { id: pick() }));
    } else if (r < 0.85) {
      const id = pick();
      out.push(act("vector.update_shape", { id, shape: ring(id, rand() * 100, rand() * 100) }));
    } else if (r < 0.9) {
      if (folders === 0 || rand() < 0.3) {
        out.push(
          act("scene.create", {
            id: `scene-${folders}`,
            name: `Group ${folders}`,
            parentId: null,
            insertIndex: 0,
          }),
        );
        folders++;
      } else {
        out.push(
          act("scene.reparent", {
            ids: [pick(), pick()],
            newParentId: `scene-${Math.floor(rand() * folders)}`,
            newIndex: 0,
          }),
        );
      }
    } else if (r < 0.95) {
      out.push(act("connection.toggle", { key: `${pick()}|${pick()}`, inferred: "trim" }));
    } else {
      out.push(
        act("palette.update_color", {
          colorId: "default-cherry",
          newHex: rand() < 0.5 ? "#AE1725" : "#b01010",
          oldHex: rand() < 0.5 ? "#ae1725" : "#b01010",
        }),
      );
    }
  }
  return out;
}

export interface BenchResult {
  name: string;
  lines: [string, string][];
}

export function benchDocumentStore(): BenchResult {
  const genesis = startDesign();
  const actions = mixedActions(mulberry32(0x5eed));
  const store = new DocumentStore({ genesis });

  const t0 = performance.now();
  for (let i = 0; i < actions.length; i++) {
    if (i % STEP === 0) store.pushUndo();
    store.dispatch(actions[i]);
  }
  const elapsed = performance.now() - t0;

  const firstUndo0 = performance.now();
  store.undo();
  const firstUndo = performance.now() - firstUndo0;
  store.redo();

  const undoTimes: number[] = [];
  for (let k = 0; k < 50; k++) {
    const u0 = performance.now();
    store.undo();
    undoTimes.push(performance.now() - u0);
    store.redo();
  }
  undoTimes.sort((a, b) => a - b);
  const median = undoTimes[Math.floor(undoTimes.length / 2)];
  const worst = undoTimes[undoTimes.length - 1];

  return {
    name: `document store: ${ACTIONS} mixed actions on ${OBJECTS} objects (targets: >= 20000 actions/s, <= 5 ms per undo)`,
    lines: [
      ["actions per second", `${Math.round(ACTIONS / (elapsed / 1000))}`],
      ["replay time", `${elapsed.toFixed(1)} ms`],
      ["undo of one step from the end", `${firstUndo.toFixed(3)} ms`],
      ["undo from the end, median of 50", `${median.toFixed(3)} ms (worst ${worst.toFixed(3)} ms)`],
      ["checkpoints kept", `${store.getCheckpoints().length}`],
    ],
  };
}
