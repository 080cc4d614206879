import { describe, expect, it, vi } from "vitest";
import { DEFAULT_TIE } from "../document/model";
import { designOf, stitchBlock, vectorObject } from "../document/testFixtures";
import { shortcutFromKeyEvent, shortcutMatches } from "../editor/commands/keys";
import { installPlayerKeys, playerKeyAction } from "./keys";
import { DEFAULT_CONNECTION_THRESHOLDS, inferConnections } from "./plan";
import {
  buildSewOutTimeline,
  buildTimelineTracks,
  initialPlayerState,
  locateStitch,
  playerAfterRebuild,
  playerPlay,
  playerPlayReverse,
  playerStartState,
  playerStepBack,
  playerStepForward,
  playerStepSpeed,
  playerTick,
  stopAtCursor,
  timelineKey,
  visibleStitchCounts,
  type PlayerState,
  type SewOutTimeline,
} from "./timeline";

const noTies = {
  tieIn: { ...DEFAULT_TIE, mode: "off" as const },
  tieOff: { ...DEFAULT_TIE, mode: "off" as const },
};

function run(n: number, x0 = 0): number[] {
  const v: number[] = [];
  for (let i = 0; i < n; i++) v.push(x0 + i, 0, 1);
  return v;
}

describe("sew-out timeline", () => {
  it("counts connector points on the first object: 100 + 3 and 50 make 153", () => {
    const s = designOf({
      blocks: [stitchBlock("blk", run(100), { tieParams: noTies })],
      vectors: [
        vectorObject("obj", {
          color: "#ae1725",
          stitchVertices: run(50, 102),
          stitchCount: 50,
          tieParams: noTies,
        }),
      ],
    });
    const t = buildSewOutTimeline(s, s.stitchOrder, {
      thresholds: DEFAULT_CONNECTION_THRESHOLDS,
      runLengthMm: 1,
    });
    expect(t.items.map((i) => [i.id, i.kind, i.stitchCount])).toEqual([
      ["blk", "block", 103],
      ["obj", "vector", 50],
    ]);
    expect(t.totalStitches).toBe(153);
    const plain = buildSewOutTimeline(s, s.stitchOrder);
    expect(plain.totalStitches).toBe(150);
    expect(timelineKey(plain)).toBe("3:blk:100|3:obj:50");
  });

  it("adds the default ties when options are given", () => {
    const s = designOf({ blocks: [stitchBlock("blk", run(10))] });
    const t = buildSewOutTimeline(s, s.stitchOrder, { thresholds: DEFAULT_CONNECTION_THRESHOLDS });
    expect(t.totalStitches).toBe(18);
  });

  it("gives appliqué stops their keys in turn and other stops the generic key", () => {
    const stop = [0, 0, 3];
    const applique = vectorObject("app", {
      fillParams: { fillType: "tatami", fillStitch: "applique" },
      stitchVertices: [...run(2), ...stop, ...run(3), ...stop, ...run(1), ...stop, ...run(1)],
    });
    const s = designOf({
      blocks: [stitchBlock("b", [...run(4), ...stop])],
      vectors: [applique],
      order: ["b", "app"],
    });
    const t = buildSewOutTimeline(s, s.stitchOrder);
    expect(t.stops).toEqual([
      { at: 4, messageKey: "applique.stopGeneric", itemId: "b" },
      { at: 6, messageKey: "applique.stopLayFabric", itemId: "app" },
      { at: 9, messageKey: "applique.stopTrim", itemId: "app" },
      { at: 10, messageKey: "applique.stopLayFabric", itemId: "app" },
    ]);
  });

  it("skips hidden, empty and stitchless objects", () => {
    const s = designOf({
      blocks: [
        stitchBlock("jumps", [0, 0, 0, 1, 1, 0]),
        stitchBlock("h", run(3), { visible: false }),
      ],
      vectors: [vectorObject("none"), vectorObject("ok", { stitchVertices: run(2) })],
    });
    expect(buildSewOutTimeline(s, s.stitchOrder).items.map((i) => i.id)).toEqual(["ok"]);
  });

  const two: SewOutTimeline = {
    items: [
      { id: "a", kind: "block", color: "#000000", colorName: "", stitchCount: 100, vertices: [] },
      { id: "b", kind: "block", color: "#000000", colorName: "", stitchCount: 50, vertices: [] },
    ],
    totalStitches: 150,
    stops: [],
  };

  it.each([
    [100, 0, 100],
    [101, 1, 1],
    [151, -1, 0],
    [-5, 0, 0],
  ])("locateStitch at %f is item %i with %i stitches", (index, item, n) => {
    expect(locateStitch(two, index)).toEqual({ activeItemIndex: item, stitchesInActiveItem: n });
  });

  it("draws earlier items whole, the active one in part and later ones not at all", () => {
    expect([...visibleStitchCounts(two, 120)]).toEqual([
      ["a", Infinity],
      ["b", 20],
    ]);
    expect([...visibleStitchCounts(two, 500)]).toEqual([
      ["a", Infinity],
      ["b", Infinity],
    ]);
  });

  it("places in-buffer jump and trim markers strictly inside items, boundary markers and stops", () => {
    const s = designOf({
      blocks: [
        stitchBlock("a", [0, 0, 2, ...run(2), 5, 0, 0, ...run(2, 6)]),
        stitchBlock("b", run(4, 40)),
        stitchBlock("c", [...run(2, 60), 0, 0, 3]),
      ],
    });
    const t = buildSewOutTimeline(s, s.stitchOrder);
    const tracks = buildTimelineTracks(t, inferConnections(s, s.stitchOrder, new Set()));
    expect(tracks.segments.map((g) => [g.id, g.startIndex, g.offset, g.width])).toEqual([
      ["a", 0, 0, 0.4],
      ["b", 4, 0.4, 0.4],
      ["c", 8, 0.8, 0.2],
    ]);
    expect(tracks.markers).toEqual([
      { kind: "jump", atFraction: 0.2, source: "in_buffer", segmentId: "a" },
      { kind: "trim", atFraction: 0.4, source: "boundary", segmentId: "a" },
      { kind: "trim", atFraction: 0.8, source: "boundary", segmentId: "b" },
      { kind: "stop", atFraction: 1, source: "in_buffer", segmentId: "c" },
    ]);
    expect(buildTimelineTracks({ items: [], totalStitches: 0, stops: [] }, []).markers).toEqual([]);
  });
});

describe("stitch player", () => {
  const at = (i: number, over: Partial<PlayerState> = {}): PlayerState => ({
    ...initialPlayerState(100),
    currentStitchIndex: i,
    ...over,
  });

  it("advances by speed × time and pauses exactly at a stop or the end", () => {
    const playing = at(0, { isPlaying: true });
    expect(playerTick(playing, 0.1).currentStitchIndex).toBe(20);
    expect(playerTick(playing, 0.1, [10])).toMatchObject({
      currentStitchIndex: 10,
      isPlaying: false,
    });
    expect(playerTick(at(10, { isPlaying: true }), 0.1, [10]).currentStitchIndex).toBe(30);
    expect(playerTick(at(95, { isPlaying: true }), 1)).toMatchObject({
      currentStitchIndex: 100,
      isPlaying: false,
    });
    expect(playerTick(at(5, { isPlaying: true, direction: -1 }), 1)).toMatchObject({
      currentStitchIndex: 0,
      isPlaying: false,
    });
    expect(playerTick(at(5), 1)).toEqual(at(5));
  });

  it.each([
    [12.6, 13, 12],
    [0, 1, 0],
    [100, 100, 99],
  ])("steps from %f go forward to %f and back to %f", (from, fwd, back) => {
    expect(playerStepForward(at(from)).currentStitchIndex).toBe(fwd);
    expect(playerStepBack(at(from)).currentStitchIndex).toBe(back);
  });

  it.each([
    [300, 1, 1000],
    [5000, 1, 5000],
    [10, -1, 10],
    [125, 1, 200],
    [200, -1, 50],
  ])("speed %i stepped %i becomes %i", (speed, step, out) => {
    expect(playerStepSpeed(at(0, { speed }), step).speed).toBe(out);
  });

  it("plays from the start at the end, reverses from the end at the start, and leaves an empty design alone", () => {
    expect(playerPlay(at(100)).currentStitchIndex).toBe(0);
    expect(playerPlayReverse(at(0))).toMatchObject({
      currentStitchIndex: 100,
      direction: -1,
      isPlaying: true,
    });
    const empty = initialPlayerState(0);
    expect(playerPlay(empty)).toBe(empty);
    expect(playerStepForward(empty)).toBe(empty);
    expect(playerStartState(false, 0)).toEqual({ kind: "empty" });
    expect(playerStartState(true, 10)).toEqual({ kind: "stop" });
    expect(stopAtCursor([{ at: 10, messageKey: "k", itemId: "a" }], at(10))?.messageKey).toBe("k");
    expect(
      stopAtCursor([{ at: 10, messageKey: "k", itemId: "a" }], at(10, { isPlaying: true })),
    ).toBeNull();
  });

  it("restarts when the timeline's items change and clamps when only the total does", () => {
    const t = (count: number): SewOutTimeline => ({
      items: [
        { id: "a", kind: "block", color: "", colorName: "", stitchCount: count, vertices: [] },
      ],
      totalStitches: count,
      stops: [],
    });
    const s = at(80, { isPlaying: true });
    expect(playerAfterRebuild(s, timelineKey(t(100)), t(100))).toBe(s);
    expect(playerAfterRebuild(s, timelineKey(t(100)), t(60))).toMatchObject({
      currentStitchIndex: 0,
      totalStitches: 60,
      isPlaying: true,
    });
  });
});

describe("keys", () => {
  it("maps player keys and ignores others", () => {
    const s = initialPlayerState(10);
    expect(playerKeyAction("ArrowRight", false, s)?.currentStitchIndex).toBe(1);
    expect(playerKeyAction("Enter", true, s)?.direction).toBe(-1);
    expect(playerKeyAction("Enter", false, { ...s, isPlaying: true })?.isPlaying).toBe(false);
    expect(playerKeyAction("a", false, s)).toBeNull();
  });

  it("ignores modified keys and editable targets, and takes the rest from everyone else", () => {
    let handler: ((e: Event) => void) | null = null;
    const win = {
      addEventListener: (_: string, h: (e: Event) => void, capture: boolean) => {
        expect(capture).toBe(true);
        handler = h;
      },
      removeEventListener: () => (handler = null),
    };
    const onChange = vi.fn();
    const stop = installPlayerKeys(win as never, () => initialPlayerState(10), onChange);
    const press = (over: Record<string, unknown>) => {
      const e = { key: "ArrowRight", preventDefault: vi.fn(), stopPropagation: vi.fn(), ...over };
      handler!(e as unknown as Event);
      return e;
    };
    press({ ctrlKey: true });
    press({ target: { tagName: "INPUT", getAttribute: () => null } });
    expect(onChange).not.toHaveBeenCalled();
    const e = press({});
    expect(onChange).toHaveBeenCalledOnce();
    expect(e.preventDefault).toHaveBeenCalled();
    stop();
    expect(handler).toBeNull();
  });

  it("reads digits and Alt+letters from physical keys and matches bindings with aliases", () => {
    expect(shortcutFromKeyEvent({ key: "!", code: "Digit1", shiftKey: true })).toEqual({
      key: "1",
      shift: true,
    });
    expect(shortcutFromKeyEvent({ key: "å", code: "KeyA", altKey: true })).toEqual({
      key: "a",
      alt: true,
    });
    expect(shortcutFromKeyEvent({ key: "Z", code: "KeyZ", metaKey: true })).toEqual({
      key: "z",
      ctrlOrCmd: true,
    });
    expect(
      shortcutMatches(
        { key: "=", ctrlOrCmd: true },
        { key: "+", keyAliases: ["="], ctrlOrCmd: true },
      ),
    ).toBe(true);
    expect(
      shortcutMatches({ key: "+", ctrlOrCmd: true, shift: true }, { key: "+", ctrlOrCmd: true }),
    ).toBe(false);
  });
});
