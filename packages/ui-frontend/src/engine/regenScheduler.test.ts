import { afterEach, describe, expect, it, vi } from "vitest";
import {
  act,
  designOf,
  square,
  stitchBlock,
  vectorAdd,
  vectorObject,
} from "../document/testFixtures";
import { DocumentStore } from "../document/store";
import type { DesignState } from "../document/model";
import type { GenerateStitchesInput, GeneratedStitches } from "../platform/types";
import { estimateStitches } from "../stitch-settings/estimates";
import { generatePullCalibration } from "./pullCalibration";
import { RegenScheduler, StitchCache, unstitchedObjectIds } from "./regenScheduler";

interface Call {
  input: GenerateStitchesInput;
  resolve: (r: GeneratedStitches) => void;
  reject: (e: unknown) => void;
}

/** A platform whose generations are answered by the test, in any order. */
function manualPlatform() {
  const calls: Call[] = [];
  return {
    calls,
    platform: {
      generateStitches: (input: GenerateStitchesInput) =>
        new Promise<GeneratedStitches>((resolve, reject) => calls.push({ input, resolve, reject })),
      crossStitchFromGrid: vi.fn(),
      satinGridFromGrid: vi.fn(),
    },
  };
}

/** A platform that answers at once with one stitch per contour node, x = the angle setting. */
function echoPlatform() {
  const generateStitches = vi.fn(
    async ({ shape, fillParams }: GenerateStitchesInput): Promise<GeneratedStitches> => {
      const x = Number(fillParams.angle ?? 0);
      const vertices = shape.contours.flatMap((c) => c.points.flatMap(() => [x, 0, 1]));
      return { vertices, stitchCount: vertices.length / 3, boundingBox: [x, 0, x, 0] };
    },
  );
  return { generateStitches, crossStitchFromGrid: vi.fn(), satinGridFromGrid: vi.fn() };
}

const answer = (x: number): GeneratedStitches => ({
  vertices: [x, 0, 1],
  stitchCount: 1,
  boundingBox: [x, 0, x, 0],
});
const flush = () => new Promise((r) => setTimeout(r, 0));
const vector = (s: DocumentStore, id: string) =>
  s.getSnapshot().vectorObjects.find((v) => v.id === id)!;
const setAngle = (id: string, angle: number) =>
  act("vector.update_fill_params", { id, params: { angle } });

afterEach(() => vi.restoreAllMocks());

describe("regeneration scheduler", () => {
  it("generates objects without stitches at start and settles once", async () => {
    const store = new DocumentStore();
    store.dispatch(vectorAdd("a"));
    store.dispatch(vectorAdd("b"));
    const onGeneratingChange = vi.fn();
    const progress: unknown[] = [];
    const s = new RegenScheduler(store, echoPlatform(), {
      onGeneratingChange,
      onProgressChange: (p) => progress.push(p),
    });
    s.start();
    expect(s.isIdle()).toBe(false);
    await s.waitUntilIdle();
    expect(vector(store, "a").stitchCount).toBe(4);
    expect(s.isInitialGenerationComplete()).toBe(true);
    expect(onGeneratingChange).toHaveBeenCalledExactlyOnceWith(false);
    expect(progress.at(-1)).toEqual({ done: 2, total: 2, active: false });
    s.stop();
  });

  it("writes only the newest answer when two edits race", async () => {
    const store = new DocumentStore();
    store.dispatch(vectorAdd("a"));
    const m = manualPlatform();
    const s = new RegenScheduler(store, m.platform);
    s.start();
    m.calls[0].resolve(answer(0));
    await flush();
    store.dispatch(setAngle("a", 10));
    store.dispatch(setAngle("a", 20));
    expect(m.calls.map((c) => c.input.fillParams.angle)).toEqual([undefined, 10, 20]);
    m.calls[2].resolve(answer(20));
    await flush();
    m.calls[1].resolve(answer(10));
    await s.waitUntilIdle();
    expect(vector(store, "a").stitchVertices).toEqual([20, 0, 1]);
    s.stop();
  });

  it("skips a fill estimated too large with one report and retries after a settings change", async () => {
    const big = square("big-c", 0, 0, 400);
    const params = { fillType: "tatami", rowSpacing: 0.1 } as const;
    expect(estimateStitches(big, params)).toBeGreaterThan(200_000);
    const store = new DocumentStore();
    store.dispatch(
      act("vector.add", {
        id: "big",
        shape: big,
        color: "#000000",
        color_name: "",
        fillParams: params,
        transform: [1, 0, 0, 1, 0, 0],
        bounding_box: [0, 0, 400, 400],
        visible: true,
        locked: false,
      }),
    );
    const platform = echoPlatform();
    const onError = vi.fn();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const s = new RegenScheduler(store, platform, { onError });
    s.start();
    await s.waitUntilIdle();
    store.dispatch(act("design.set_title", { title: "unrelated" }));
    await s.waitUntilIdle();
    expect(platform.generateStitches).not.toHaveBeenCalled();
    expect(onError).toHaveBeenCalledTimes(1);
    expect(onError.mock.calls[0][0]).toBe("app.fillTooLarge");
    expect(onError.mock.calls[0][1].count).toMatch(/k$/);
    store.dispatch(
      act("vector.update_fill_params", {
        id: "big",
        params: { rowSpacing: 100, stitchLength: 100 },
      }),
    );
    await s.waitUntilIdle();
    expect(platform.generateStitches).toHaveBeenCalledTimes(1);
    s.stop();
  });

  it.each([
    [
      "engine: InvalidInput:  bad row ",
      "app.fillSettingsInvalid",
      { detail: "bad row" },
      undefined,
    ],
    ["worker crashed", "app.regenFailedNamed", { name: "Leaf" }, "Leaf"],
    ["worker crashed", "app.regenFailed", undefined, undefined],
  ])(
    "reports %j as %s and does not retry until the object changes",
    async (message, key, params, customName) => {
      const store = new DocumentStore();
      store.dispatch(
        act("vector.add", {
          id: "a",
          shape: square("a-c"),
          color: "#000000",
          color_name: "",
          fillParams: { fillType: "tatami" },
          transform: [1, 0, 0, 1, 0, 0],
          bounding_box: [0, 0, 1, 1],
          visible: true,
          locked: false,
          ...(customName ? { customName } : {}),
        }),
      );
      const generateStitches = vi.fn().mockRejectedValue(new Error(message));
      const onError = vi.fn();
      vi.spyOn(console, "warn").mockImplementation(() => {});
      const s = new RegenScheduler(store, { ...echoPlatform(), generateStitches }, { onError });
      s.start();
      await s.waitUntilIdle();
      store.dispatch(act("design.set_title", { title: "x" }));
      await s.ensureGenerated(["a"]);
      expect(onError.mock.calls).toEqual([params ? [key, params] : [key]]);
      expect(generateStitches).toHaveBeenCalledTimes(1);
      s.stop();
    },
  );

  it("regenerates after undo, from the cache when it has the answer", async () => {
    const store = new DocumentStore();
    store.dispatch(vectorAdd("a"));
    const platform = echoPlatform();
    const s = new RegenScheduler(store, platform, { stitchCacheBudgetBytes: 1 << 20 });
    s.start();
    await s.waitUntilIdle();
    store.pushUndo();
    store.dispatch(setAngle("a", 30));
    await s.waitUntilIdle();
    expect(vector(store, "a").stitchVertices?.[0]).toBe(30);
    expect(platform.generateStitches).toHaveBeenCalledTimes(2);
    store.undo();
    await s.waitUntilIdle();
    expect(vector(store, "a").stitchVertices?.[0]).toBe(0);
    expect(platform.generateStitches).toHaveBeenCalledTimes(2);
    store.redo();
    await s.waitUntilIdle();
    expect(vector(store, "a").stitchVertices?.[0]).toBe(30);
    expect(platform.generateStitches).toHaveBeenCalledTimes(2);

    const uncached = new DocumentStore();
    uncached.dispatch(vectorAdd("b"));
    const p2 = echoPlatform();
    const s2 = new RegenScheduler(uncached, p2);
    s2.start();
    uncached.pushUndo();
    uncached.dispatch(setAngle("b", 30));
    await s2.waitUntilIdle();
    uncached.undo();
    await s2.waitUntilIdle();
    expect(vector(uncached, "b").stitchVertices?.[0]).toBe(0);
    expect(p2.generateStitches).toHaveBeenCalledTimes(3);
    s.stop();
    s2.stop();
  });

  it("records an empty result and leaves the object alone until it changes", async () => {
    const store = new DocumentStore();
    store.dispatch(vectorAdd("a"));
    const generateStitches = vi.fn(async () => ({
      vertices: [],
      stitchCount: 0,
      boundingBox: [0, 0, 0, 0],
    }));
    const s = new RegenScheduler(store, { ...echoPlatform(), generateStitches });
    s.start();
    await s.waitUntilIdle();
    store.dispatch(act("design.set_title", { title: "x" }));
    await s.ensureGenerated(["a"]);
    expect(generateStitches).toHaveBeenCalledTimes(1);
    store.dispatch(setAngle("a", 5));
    await s.waitUntilIdle();
    expect(generateStitches).toHaveBeenCalledTimes(2);
    s.stop();
  });

  it("marks slow objects as visibly generating and flushes per object", async () => {
    vi.useFakeTimers();
    try {
      const store = new DocumentStore();
      store.dispatch(vectorAdd("a"));
      store.dispatch(vectorAdd("b"));
      const m = manualPlatform();
      const seen: string[][] = [];
      const s = new RegenScheduler(store, m.platform, {
        onGeneratingIdsChange: (ids) => seen.push([...ids].sort()),
      });
      s.start();
      await vi.advanceTimersByTimeAsync(200);
      expect(seen.at(-1)).toEqual(["a", "b"]);
      const flushed = vi.fn();
      void s.flushFor(["a"]).then(flushed);
      m.calls[0].resolve(answer(1));
      await vi.advanceTimersByTimeAsync(0);
      expect(flushed).toHaveBeenCalled();
      expect(seen.at(-1)).toEqual(["b"]);
      s.stop();
      expect(seen.at(-1)).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("discards answers after stop", async () => {
    const store = new DocumentStore();
    store.dispatch(vectorAdd("a"));
    const m = manualPlatform();
    const s = new RegenScheduler(store, m.platform);
    s.start();
    s.stop();
    m.calls[0].resolve(answer(1));
    await flush();
    expect(vector(store, "a").stitchVertices).toBeUndefined();
  });
});

describe("stitch cache", () => {
  const value = (n: number) => ({
    vertices: new Array(n * 3).fill(0),
    stitchCount: n,
    boundingBox: [0, 0, 0, 0],
  });

  it("keeps the most recently used entries within the byte budget", () => {
    const one = StitchCache.costOf("a", value(10));
    const cache = new StitchCache(one * 2);
    cache.set("a", value(10));
    cache.set("b", value(10));
    expect(cache.get("a")).toBeDefined();
    cache.set("c", value(10));
    expect(cache.get("b")).toBeUndefined();
    expect(cache.get("a")).toBeDefined();
    expect(cache.get("c")).toBeDefined();
    cache.set("huge", value(1000));
    expect(cache.get("huge")).toBeUndefined();
    cache.setBudget(one);
    expect(cache.size).toBe(1);
    expect(cache.bytes).toBeLessThanOrEqual(one);
    cache.setBudget(0);
    expect(cache.size).toBe(0);
  });
});

describe("unstitched objects", () => {
  it("lists shown objects without stitches that have a contour of two or more nodes", () => {
    const s: DesignState = designOf({
      vectors: [
        vectorObject("none"),
        vectorObject("done", { stitchCount: 5 }),
        vectorObject("hidden", { visible: false }),
        vectorObject("dot", {
          shape: { contours: [{ id: "d", closed: false, points: [{ x: 0, y: 0 }] }] },
        }),
      ],
      blocks: [stitchBlock("blk", [])],
    });
    expect(unstitchedObjectIds(s, ["none", "done", "hidden", "dot", "blk"])).toEqual(["none"]);
  });
});

describe("pull calibration", () => {
  it("generates the four swatch objects and encodes them as PES version 6", async () => {
    const platform = {
      ...echoPlatform(),
      syncAllVertices: vi.fn(
        async (
          blocks: readonly {
            id: string;
            color: string;
            vertices: ArrayLike<number>;
            transform: ArrayLike<number>;
          }[],
        ) =>
          blocks.map((b) => ({
            id: b.id,
            color: b.color,
            vertices: Float64Array.from(b.vertices),
            transform: Array.from(b.transform),
          })),
      ),
      encodePattern: vi.fn(async () => new Uint8Array([1, 2, 3])),
    };
    const bytes = await generatePullCalibration(platform, "denim", "pes", "Denim swatch", {
      connectMm: 3,
      trimMm: 10,
    });
    expect(bytes).toEqual(new Uint8Array([1, 2, 3]));
    const sent = platform.generateStitches.mock.calls.map(([i]) => [
      i.fillParams.fillType,
      i.fillParams.angle,
      i.fillParams.pullCompensation,
    ]);
    expect(sent).toEqual([
      ["tatami", 0, 0],
      ["tatami", 90, 0],
      ["satin", undefined, 0],
      ["satin", undefined, 0],
    ]);
    const [blocks, format, options] = platform.encodePattern.mock.calls[0] as unknown as [
      { id: string }[],
      string,
      unknown,
    ];
    expect(blocks.map((b) => b.id)).toEqual(["disc0", "disc90", "barAcross", "barUp"]);
    expect(format).toBe("pes");
    expect(options).toEqual({ pes: { version: "v6" } });
  });

  it("fails with the generation errors joined, and on text output", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const failing = {
      ...echoPlatform(),
      generateStitches: vi.fn().mockRejectedValue(new Error("boom")),
      syncAllVertices: vi.fn(),
      encodePattern: vi.fn(),
    };
    await expect(
      generatePullCalibration(failing, "cotton", "dst", "t", { connectMm: 3, trimMm: 10 }),
    ).rejects.toThrow("app.regenFailed; app.regenFailed; app.regenFailed; app.regenFailed");
    const text = {
      ...echoPlatform(),
      syncAllVertices: vi.fn(async (b: readonly unknown[]) => b as never),
      encodePattern: vi.fn(async () => "csv text"),
    };
    await expect(
      generatePullCalibration(text, "cotton", "csv", "t", { connectMm: 3, trimMm: 10 }),
    ).rejects.toThrow("csv encoded as text");
  });
});
