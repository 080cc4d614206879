import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createEmptyDesign } from "../document/model";
import { DocumentStore } from "../document/store";
import { act, stitchBlock } from "../document/testFixtures";
import {
  createAutosaver,
  documentHealth,
  EXIT_MARKER_KEY,
  installExitHandlers,
  openUndoGroup,
  previewRefreshDue,
  shouldAutosave,
  visibleStitchTotal,
  type AutosaveRecord,
} from "./autosave";
import { readProjectFile } from "./project";

describe("shouldAutosave", () => {
  it.each([
    ["clean", { dirty: false, lastActionAt: 0, lastSaveAt: null }, 10_000, false],
    ["never saved", { dirty: true, lastActionAt: 9_999, lastSaveAt: null }, 10_000, true],
    ["edit too recent", { dirty: true, lastActionAt: 9_000, lastSaveAt: 5_000 }, 10_000, false],
    ["paused after an edit", { dirty: true, lastActionAt: 7_000, lastSaveAt: 5_000 }, 10_000, true],
    [
      "steady editing past the heartbeat",
      { dirty: true, lastActionAt: 39_900, lastSaveAt: 9_000 },
      40_000,
      true,
    ],
    [
      "steady editing within the heartbeat",
      { dirty: true, lastActionAt: 39_900, lastSaveAt: 11_000 },
      40_000,
      false,
    ],
  ])("%s", (_n, timing, now, expected) => {
    expect(shouldAutosave(timing, now)).toBe(expected);
  });
});

describe("createAutosaver", () => {
  let saved: AutosaveRecord[];
  let store: DocumentStore;
  let saver: ReturnType<typeof createAutosaver>;
  const edit = (title: string) => {
    store.pushUndo();
    store.dispatch(act("design.set_title", { title }));
  };
  const tick = async (ms: number) => {
    await vi.advanceTimersByTimeAsync(ms);
    await saver.awaitIdle();
  };

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    saved = [];
    store = new DocumentStore({
      genesis: createEmptyDesign("00000000-0000-4000-8000-00000000000a"),
    });
    saver = createAutosaver(store, {
      put: async (r) => {
        saved.push(r);
      },
    });
  });
  afterEach(() => {
    saver.disable();
    vi.useRealTimers();
  });

  it("saves the first edit on the next tick, then waits for a pause", async () => {
    edit("one");
    await tick(500);
    expect(saved).toHaveLength(1);
    expect(saved[0].key).toBe("untitled-00000000-0000-4000-8000-00000000000a");
    edit("two");
    await tick(1_000);
    expect(saved).toHaveLength(1);
    await tick(1_500);
    expect(saved).toHaveLength(2);
    const r = await readProjectFile(saved[1].vembBytes, () => {});
    expect(r.log.map((a) => (a.payload as { title: string }).title)).toEqual(["one", "two"]);
  });

  it("saves at least every 30 s while edits keep coming", async () => {
    edit("first");
    await tick(500);
    for (let t = 0; t < 31_000; t += 1_000) {
      edit(`e${t}`);
      await tick(1_000);
    }
    expect(saved.length).toBeGreaterThanOrEqual(2);
  });

  it("keeps an undone undo group clean and a kept one dirty", async () => {
    let close = openUndoGroup();
    edit("tentative");
    store.undo();
    await tick(3_000);
    close({ undone: true });
    await tick(3_000);
    expect(saved).toHaveLength(0);
    close = openUndoGroup();
    edit("kept");
    await tick(3_000);
    expect(saved).toHaveLength(0); // never inside an open group
    close({ undone: false });
    await tick(500);
    expect(saved).toHaveLength(1);
  });

  it("stays dirty when an edit lands while the save is in flight", async () => {
    let release!: () => void;
    saver.disable();
    saver = createAutosaver(store, {
      put: (r) =>
        new Promise<void>((resolve) => {
          saved.push(r);
          release = resolve;
        }),
    });
    edit("one");
    await vi.advanceTimersByTimeAsync(500);
    while (saved.length === 0) await new Promise((r) => setImmediate(r));
    edit("during");
    release();
    await saver.awaitIdle();
    await vi.advanceTimersByTimeAsync(2_500);
    for (let i = 0; i < 1000 && saved.length < 2; i++) await new Promise((r) => setImmediate(r));
    expect(saved).toHaveLength(2);
    release();
  });
});

describe("design health", () => {
  const stitches = (n: number) => {
    const v: number[] = [];
    for (let i = 0; i < n; i++) v.push(i, 0, 1);
    return v;
  };

  it.each([
    [120_000, 200, "amber", "ok", "amber"],
    [10, 10_000, "ok", "red", "red"],
    [500_000, 4_999, "red", "ok", "red"],
  ])("%i stitches, %i actions", (n, actions, s, a, overall) => {
    const state = { ...createEmptyDesign(), blocks: [stitchBlock("b", stitches(n))] };
    expect(documentHealth(state, actions).status).toEqual({ stitches: s, actionLog: a, overall });
  });

  it("counts only needle stitches of visible objects", () => {
    const state = {
      ...createEmptyDesign(),
      blocks: [stitchBlock("a", [0, 0, 1, 0, 0, 0, 0, 0, 2, 1, 1, 1]), stitchBlock("b", [0, 0, 1])],
    };
    expect(visibleStitchTotal(state)).toBe(3);
    expect(visibleStitchTotal(state, new Set(["b"]))).toBe(2);
  });
});

describe("previewRefreshDue", () => {
  it.each([
    [{ stale: false, renderedAt: null, inFlight: false }, 0, false, false],
    [{ stale: true, renderedAt: null, inFlight: true }, 0, true, false],
    [{ stale: true, renderedAt: null, inFlight: false }, 0, false, true],
    [{ stale: true, renderedAt: 0, inFlight: false }, 119_999, false, false],
    [{ stale: true, renderedAt: 0, inFlight: false }, 119_999, true, true],
    [{ stale: true, renderedAt: 0, inFlight: false }, 120_000, false, true],
  ])("%j at %i (forced %s)", (p, now, force, expected) => {
    expect(previewRefreshDue(p, now, force)).toBe(expected);
  });
});

describe("installExitHandlers", () => {
  it("writes the marker on unload, flushes when hidden, and removes both", () => {
    const handlers = new Map<string, () => void>();
    const stored = new Map<string, string>();
    const target = (name: string) => ({
      addEventListener: (type: string, fn: () => void) => handlers.set(`${name}:${type}`, fn),
      removeEventListener: (type: string) => handlers.delete(`${name}:${type}`),
    });
    const doc = { ...target("document"), visibilityState: "visible" };
    vi.stubGlobal("window", {
      ...target("window"),
      localStorage: {
        setItem: (k: string, v: string) => {
          if (stored.has("full")) throw new Error("quota");
          stored.set(k, v);
        },
      },
    });
    vi.stubGlobal("document", doc);
    try {
      const flush = vi.fn();
      let marker: { key: string; dirtyAt: number } | null = null;
      const remove = installExitHandlers({ getDirtyMarker: () => marker, flush });
      handlers.get("window:beforeunload")!();
      expect(stored.size).toBe(0);
      marker = { key: "untitled-x", dirtyAt: 5 };
      handlers.get("window:beforeunload")!();
      expect(JSON.parse(stored.get(EXIT_MARKER_KEY)!)).toEqual(marker);
      stored.set("full", "1");
      expect(() => handlers.get("window:beforeunload")!()).not.toThrow();
      handlers.get("document:visibilitychange")!();
      expect(flush).not.toHaveBeenCalled();
      doc.visibilityState = "hidden";
      handlers.get("document:visibilitychange")!();
      expect(flush).toHaveBeenCalledTimes(1);
      remove();
      expect(handlers.size).toBe(0);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
