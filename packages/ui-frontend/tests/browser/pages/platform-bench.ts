// Benchmark page: sew plan, timeline, scene resolution and translation start-up on synthetic
// designs, timed in the browser; `bench/platformBrowser.ts` prints the figures.
import i18next from "i18next";
import {
  createEmptyDesign,
  type DesignState,
  type StitchBlock,
  type VectorObject,
} from "../../../src/document/model";
import { configureTranslations } from "../../../src/i18n/i18n";
import { resolveSceneVisibility } from "../../../src/scene/resolve";
import {
  buildSewPlan,
  buildSyncedVertexMap,
  DEFAULT_CONNECTION_THRESHOLDS,
  inferConnections,
  tiePlacements,
} from "../../../src/sewing/plan";
import { buildSewOutTimeline } from "../../../src/sewing/timeline";

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

function timed(runs: number, f: () => unknown): { median: number; first: number } {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    f();
    times.push(performance.now() - t0);
  }
  return { median: median(times), first: times[0] };
}

/** `objects` objects (half blocks, half vector objects) of `stitches` stitches in all, a few folders. */
function design(objects: number, stitches: number): DesignState {
  const s = createEmptyDesign("bench");
  const per = Math.floor(stitches / objects);
  const blocks: StitchBlock[] = [];
  const vectors: VectorObject[] = [];
  for (let i = 0; i < objects; i++) {
    const v: number[] = new Array(per * 3);
    const x0 = (i % 50) * 10;
    const y0 = Math.floor(i / 50) * 10;
    for (let k = 0; k < per; k++) {
      v[k * 3] = x0 + (k % 20) * 0.4;
      v[k * 3 + 1] = y0 + Math.floor(k / 20) * 0.4;
      v[k * 3 + 2] = k % 97 === 96 ? 0 : 1;
    }
    const common = {
      transform: [1, 0, 0, 1, 0, 0],
      bounding_box: [x0, y0, x0 + 8, y0 + 8],
      visible: true,
      locked: false,
    };
    const color = i % 4 < 2 ? "#112233" : "#445566";
    if (i % 2 === 0) {
      blocks.push({
        id: `b${i}`,
        patternIndex: 0,
        color,
        color_name: "",
        vertices: v,
        stitch_count: per,
        ...common,
      });
    } else {
      vectors.push({
        id: `v${i}`,
        shape: { contours: [] },
        fillParams: { fillType: "tatami" },
        color,
        color_name: "",
        rotationDeg: 0,
        stitchCount: per,
        stitchVertices: v,
        ...common,
      });
    }
  }
  const ids = Array.from({ length: objects }, (_, i) => (i % 2 === 0 ? `b${i}` : `v${i}`));
  const folders: DesignState["sceneTree"]["folders"] = {};
  const children: DesignState["sceneTree"]["children"] = { "": [] };
  for (let f = 0; f < 20; f++) {
    const id = `scene-${f}`;
    folders[id] = {
      id,
      name: id,
      parentId: null,
      collapsed: false,
      visible: true,
      locked: false,
      groupTransform: [1, 0, 0, 1, f, 0],
    };
    children[""].push(id);
    children[id] = ids.filter((_, i) => i % 20 === f);
  }
  return {
    ...s,
    blocks,
    vectorObjects: vectors,
    stitchOrder: ids,
    sceneTree: { folders, children },
  };
}

/** `items` vector objects spread over `folders` folders nested three deep. */
function sceneDesign(items: number, folderCount: number): DesignState {
  const s = createEmptyDesign("scene");
  const folders: DesignState["sceneTree"]["folders"] = {};
  const children: DesignState["sceneTree"]["children"] = { "": [] };
  for (let f = 0; f < folderCount; f++) {
    const id = `scene-${f}`;
    const parentId = f < 10 ? null : `scene-${Math.floor(f / 10) - 1}`;
    folders[id] = {
      id,
      name: id,
      parentId,
      collapsed: false,
      visible: f % 97 !== 0,
      locked: f % 89 === 0,
      ...(f % 7 === 0 ? { bulkOverrides: { color: "#ff0000" } } : {}),
    };
    (children[parentId ?? ""] ??= []).push(id);
    children[id] ??= [];
  }
  const vectors: VectorObject[] = [];
  for (let i = 0; i < items; i++) {
    const id = `v${i}`;
    vectors.push({
      id,
      shape: { contours: [] },
      fillParams: { fillType: "tatami" },
      color: "#000000",
      color_name: "",
      transform: [1, 0, 0, 1, 0, 0],
      rotationDeg: 0,
      bounding_box: [0, 0, 0, 0],
      stitchCount: 0,
      visible: true,
      locked: false,
    });
    children[`scene-${i % folderCount}`].push(id);
  }
  return {
    ...s,
    vectorObjects: vectors,
    sceneTree: { folders, children },
    stitchOrder: vectors.map((v) => v.id),
  };
}

const api = {
  sewing(objects: number, stitches: number) {
    const s = design(objects, stitches);
    const hidden = new Set<string>();
    const plan = timed(9, () => {
      const items = buildSewPlan(s, hidden, DEFAULT_CONNECTION_THRESHOLDS);
      inferConnections(s, s.stitchOrder, hidden);
      tiePlacements(items);
    });
    const items = buildSewPlan(s, hidden, DEFAULT_CONNECTION_THRESHOLDS);
    const laid = timed(9, () => buildSyncedVertexMap(items));
    const timeline = timed(9, () => buildSewOutTimeline(s, s.stitchOrder));
    return { plan: plan.median, laid: laid.median, timeline: timeline.median };
  },
  scene(items: number, folders: number) {
    // A fresh snapshot per run: resolution is cached per snapshot.
    const base = sceneDesign(items, folders);
    return timed(15, () => resolveSceneVisibility({ ...base, sceneTree: { ...base.sceneTree } }))
      .median;
  },
  translations() {
    return timed(9, () => configureTranslations(i18next.createInstance()));
  },
};

(window as unknown as { platformBench: typeof api }).platformBench = api;
