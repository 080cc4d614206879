import { describe, expect, it, vi } from "vitest";
import type { ActionRecord } from "./actions";
import { createEmptyDesign } from "./model";
import { replayActions } from "./reducer";
import { CheckpointCache, DocumentStore, guardStoreEdits, makeReadOnlyStore } from "./store";
import { act, vectorAdd } from "./testFixtures";

const titles = (n: number, from = 0): ActionRecord[] =>
  Array.from({ length: n }, (_, i) => act("design.set_title", { title: `t${from + i}` }));

describe("DocumentStore", () => {
  it("starts from an empty design with nothing to undo", () => {
    const store = new DocumentStore();
    expect(store.getCursor()).toBe(0);
    expect(store.getSnapshot()).toBe(store.getGenesis());
    expect(store.getSnapshot().palette).toHaveLength(3);
    expect(store.canUndo() || store.canRedo()).toBe(false);
  });

  it("undoes and redoes one marked step of several dispatches", () => {
    const store = new DocumentStore();
    const seen: [number, readonly string[], string | null][] = [];
    store.subscribe((s, touched, a) =>
      seen.push([s.vectorObjects.length, touched, a ? a.type : null]),
    );
    store.pushUndo();
    store.dispatch(vectorAdd("a"));
    store.dispatch(vectorAdd("b"));
    store.pushUndo();
    store.dispatch(act("design.set_title", { title: "T" }));

    store.undo();
    expect(store.getSnapshot().title).toBe("Untitled Design");
    expect(store.getCursor()).toBe(2);
    store.undo();
    expect(store.getSnapshot().vectorObjects).toHaveLength(0);
    expect(store.getRedoCursors()).toEqual([3, 2]);
    store.redo();
    expect(store.getSnapshot().vectorObjects.map((v) => v.id)).toEqual(["a", "b"]);
    expect(store.getUndoCursors()).toEqual([0]);
    expect(seen.map((x) => x[2])).toEqual([
      "vector.add",
      "vector.add",
      "design.set_title",
      null,
      null,
      null,
    ]);
    expect(seen[0][1]).toEqual(["a"]);
    expect(seen[3][1]).toEqual([]);
  });

  it("an undo with an empty stack does nothing and does not notify", () => {
    const store = new DocumentStore();
    const listener = vi.fn();
    store.subscribe(listener);
    store.dispatch(vectorAdd("a"));
    listener.mockClear();
    store.undo();
    store.redo();
    expect(listener).not.toHaveBeenCalled();
    expect(store.getCursor()).toBe(1);
  });

  it("two marks without a dispatch make an empty step", () => {
    const store = new DocumentStore();
    store.pushUndo();
    store.dispatch(vectorAdd("a"));
    store.pushUndo();
    store.pushUndo();
    store.undo();
    expect(store.getCursor()).toBe(1);
    store.undo();
    expect(store.getCursor()).toBe(1);
    store.undo();
    expect(store.getCursor()).toBe(0);
  });

  it("a dispatch after undo cuts off the redo tail, also when the reducer changes nothing", () => {
    const store = new DocumentStore();
    store.pushUndo();
    store.dispatch(vectorAdd("a"));
    store.undo();
    expect(store.canRedo()).toBe(true);
    const before = store.getSnapshot();
    store.dispatch(act("vector.delete", { ids: ["zz"] }));
    expect(store.getSnapshot()).toBe(before);
    expect(store.getFullLog().map((a) => a.type)).toEqual(["vector.delete"]);
    expect(store.canRedo()).toBe(false);
  });

  it("a refused record throws and leaves log, cursor and redo stack as they were", () => {
    const store = new DocumentStore();
    store.pushUndo();
    store.dispatch(vectorAdd("a"));
    store.undo();
    const bad = { ...vectorAdd("b"), type: "vector.explode" } as unknown as ActionRecord;
    expect(() => store.dispatch(bad)).toThrow("applyAction: unhandled action type vector.explode");
    expect(store.getFullLog()).toHaveLength(1);
    expect(store.getCursor()).toBe(0);
    store.redo();
    expect(store.getSnapshot().vectorObjects.map((v) => v.id)).toEqual(["a"]);
  });

  it("rollbackTo drops marks at or beyond the target and the redo stack", () => {
    const store = new DocumentStore();
    for (let i = 0; i < 8; i++) {
      if ([0, 2, 5, 7].includes(i)) store.pushUndo();
      store.dispatch(act("design.set_title", { title: `t${i}` }));
    }
    store.undo();
    expect(store.getUndoCursors()).toEqual([0, 2, 5]);
    store.redo();
    store.rollbackTo(3);
    expect(store.getUndoCursors()).toEqual([0, 2]);
    expect(store.getRedoCursors()).toEqual([]);
    expect(store.getFullLog()).toHaveLength(3);
    expect(store.getSnapshot().title).toBe("t2");
    const listener = vi.fn();
    store.subscribe(listener);
    store.rollbackTo(99);
    expect(listener).not.toHaveBeenCalled();
    store.rollbackTo(-4);
    expect(store.getCursor()).toBe(0);
    expect(listener).toHaveBeenCalledOnce();
  });

  it("loads a log with a cursor: whole log kept, nothing to redo or undo", () => {
    const listener = vi.fn();
    const store = new DocumentStore({ initialLog: titles(10), initialCursor: 4 });
    store.subscribe(listener);
    expect(store.getFullLog()).toHaveLength(10);
    expect(store.getAppliedLog()).toHaveLength(4);
    expect(store.getSnapshot().title).toBe("t3");
    expect(store.canRedo()).toBe(false);
    expect(store.canUndo()).toBe(false);
    expect(new DocumentStore({ initialLog: titles(3), initialCursor: 50 }).getCursor()).toBe(3);
  });

  it("setDerivedStitchCache writes the cache without a log entry", () => {
    const store = new DocumentStore();
    store.dispatch(vectorAdd("a"));
    const listener = vi.fn();
    store.subscribe(listener);
    store.setDerivedStitchCache(
      "a",
      [0, 0, 1, 1, 1, 1],
      2,
      [0, 0, 1, 1],
      [{ slot: 0, start: 0, length: 6 }],
    );
    expect(store.getSnapshot().vectorObjects[0]).toMatchObject({
      stitchCount: 2,
      bounding_box: [0, 0, 1, 1],
      stitchRuns: [{ slot: 0, start: 0, length: 6 }],
    });
    store.setDerivedStitchCache("a", [0, 0, 1], 1, [0, 0, 0, 0]);
    expect(store.getSnapshot().vectorObjects[0]).not.toHaveProperty("stitchRuns");
    store.setDerivedStitchCache("zz", [], 0, [0, 0, 0, 0]);
    expect(listener.mock.calls.map((c) => c[1])).toEqual([["a"], ["a"]]);
    expect(store.getFullLog()).toHaveLength(1);
  });

  it("moves the cursor anywhere in a long log to the same state a full replay gives", () => {
    const log: ActionRecord[] = [];
    for (let i = 0; i < 400; i++) {
      log.push(
        i % 3 === 0
          ? vectorAdd(`v${i}`)
          : i % 3 === 1
            ? act("design.set_title", { title: `t${i}` })
            : act("vector.delete", { ids: [`v${i - 2}`] }),
      );
    }
    const store = new DocumentStore({
      genesis: createEmptyDesign("g"),
      checkpointInterval: 10,
      checkpointCapacity: 3,
    });
    for (let i = 0; i < log.length; i++) {
      if (i % 7 === 0) store.pushUndo();
      store.dispatch(log[i]);
    }
    const cps = store.getCheckpoints().map((c) => c.atIndex);
    expect(cps[0]).toBe(0);
    expect(cps[cps.length - 1]).toBe(400);
    for (let k = 0; k < 20; k++) store.undo();
    const c = store.getCursor();
    expect(c).toBe(266);
    const expected = replayActions(log.slice(0, c), createEmptyDesign("g")).state;
    expect(store.getSnapshot()).toEqual(expected);
    store.rollbackTo(123);
    expect(store.getSnapshot()).toEqual(
      replayActions(log.slice(0, 123), createEmptyDesign("g")).state,
    );
    expect(store.getCheckpoints().every((cp) => cp.atIndex <= 123)).toBe(true);
  });
});

describe("CheckpointCache", () => {
  it("keeps the ends and stays within the budget while thinning the past", () => {
    const cache = new CheckpointCache({ interval: 50, capacity: 20 });
    const s = createEmptyDesign("g");
    for (let i = 0; i <= 5000; i += 50) {
      cache.offer(i, s);
      const entries = cache.snapshot();
      expect(entries.length).toBeLessThanOrEqual(cache.budget());
      expect(entries[0].atIndex).toBe(0);
      expect(entries[entries.length - 1].atIndex).toBe(i);
    }
    const idx = cache.snapshot().map((e) => e.atIndex);
    expect(cache.budget()).toBe(20 + 2 * Math.ceil(Math.log2(100 + 2)));
    // Gaps widen towards the past.
    const gaps = idx.slice(1).map((v, i) => v - idx[i]);
    expect(gaps[0]).toBeGreaterThan(gaps[gaps.length - 1]);
  });

  it.each([
    [0, 22],
    [50, 24],
    [100, 24],
    [150, 26],
    [300, 26],
    [350, 28],
    [750, 30],
    [1500, 30],
  ])("budget with the newest entry at %i is %i", (newest, budget) => {
    const cache = new CheckpointCache();
    cache.offer(newest, createEmptyDesign("g"));
    expect(cache.budget()).toBe(budget);
  });

  it("ignores off-interval offers, replaces equal indices, finds and prunes", () => {
    const cache = new CheckpointCache({ interval: 10, capacity: 5, growthPerDoubling: 0 });
    const a = createEmptyDesign("a");
    const b = createEmptyDesign("b");
    cache.offer(5, a);
    cache.offer(10, a);
    cache.offer(10, b);
    cache.offer(20, a);
    expect(cache.snapshot().map((e) => e.atIndex)).toEqual([10, 20]);
    expect(cache.nearest(15)?.state).toBe(b);
    expect(cache.nearest(9)).toBeUndefined();
    cache.prune(15);
    expect(cache.snapshot().map((e) => e.atIndex)).toEqual([10]);
    for (let i = 0; i <= 100; i += 10) cache.offer(i, a);
    expect(cache.snapshot()).toHaveLength(5);
    expect(cache.budget()).toBe(5);
  });

  it("with two entries over budget drops the oldest", () => {
    const cache = new CheckpointCache({ interval: 1, capacity: 1, growthPerDoubling: 0 });
    cache.offer(0, createEmptyDesign("a"));
    cache.offer(1, createEmptyDesign("b"));
    expect(cache.snapshot().map((e) => e.atIndex)).toEqual([1]);
  });
});

describe("store views", () => {
  it("read-only view blocks edits, reports them and passes reads through", () => {
    const store = new DocumentStore();
    const attempts: string[] = [];
    const ro = makeReadOnlyStore(store, (m) => attempts.push(m));
    ro.pushUndo();
    ro.dispatch(vectorAdd("a"));
    ro.undo();
    ro.redo();
    expect(attempts).toEqual(["pushUndo", "dispatch", "undo", "redo"]);
    expect(store.getCursor()).toBe(0);
    const { getSnapshot } = ro;
    expect(getSnapshot()).toBe(store.getSnapshot());
  });

  it("read-only view passes rollbackTo through to the store without reporting it", () => {
    const store = new DocumentStore();
    store.dispatch(vectorAdd("a"));
    store.dispatch(vectorAdd("b"));
    const attempts: string[] = [];
    const ro = makeReadOnlyStore(store, (m) => attempts.push(m));
    ro.rollbackTo(1);
    expect(store.getCursor()).toBe(1);
    expect(store.getFullLog()).toHaveLength(1);
    expect(store.getSnapshot().vectorObjects.map((v) => v.id)).toEqual(["a"]);
    expect(attempts).toEqual([]);
  });

  it("guard view blocks only while the predicate holds at call time", () => {
    const store = new DocumentStore();
    let locked = true;
    const onAttempt = vi.fn();
    const guarded = guardStoreEdits(store, () => locked, onAttempt);
    guarded.dispatch(vectorAdd("a"));
    expect(onAttempt).toHaveBeenCalledWith("dispatch");
    locked = false;
    guarded.pushUndo();
    guarded.dispatch(vectorAdd("a"));
    expect(store.getSnapshot().vectorObjects).toHaveLength(1);
    guarded.undo();
    expect(store.getSnapshot().vectorObjects).toHaveLength(0);
  });
});
