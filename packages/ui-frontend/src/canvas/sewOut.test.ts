import { describe, expect, it } from "vitest";
import { DEFAULT_TIE, DocumentStore } from "../document";
import { act, blockAdd } from "../document/testFixtures";
import { DEFAULT_CONNECTION_THRESHOLDS, initialPlayerState, playerPlay } from "../sewing";
import { paintScene } from "./paintScene";
import {
  PLAYER_REPORT_MS,
  SewOutCache,
  SewOutLink,
  advancePlayer,
  type PlayerClock,
} from "./sewOut";
import { recordingContext } from "./testing/recordingContext";
import { testFrame } from "./testing/frame";
import { DEFAULT_CANVAS_THEME } from "./theme";

const NO_TIES = {
  tieIn: { ...DEFAULT_TIE, mode: "off" as const },
  tieOff: { ...DEFAULT_TIE, mode: "off" as const },
};
const untied = (id: string, vertices: number[]) => {
  const a = blockAdd(id, vertices);
  return { ...a, payload: { ...(a.payload as object), tieParams: NO_TIES } } as typeof a;
};

/** Two blocks of three stitches each, without ties; the second sits in a folder moved 50 mm right. */
function design() {
  const store = new DocumentStore();
  store.dispatch(untied("a", [0, 0, 1, 1, 0, 1, 2, 0, 1]));
  store.dispatch(untied("b", [10, 0, 1, 11, 0, 1, 12, 0, 1]));
  store.dispatch(
    act("scene.create", { id: "scene-f", name: "Group", parentId: null, insertIndex: 0 }),
  );
  store.dispatch(act("scene.reparent", { ids: ["b"], newParentId: "scene-f", newIndex: 0 }));
  store.dispatch(act("scene.set_transform", { id: "scene-f", transform: [1, 0, 0, 1, 50, 0] }));
  return store.getSnapshot();
}

describe("the sew-out at a stitch", () => {
  const state = design();
  const cache = new SewOutCache();
  // Far thresholds: no connector stitches between the blocks.
  const order = ["a", "b"];
  const t = cache.timelineFor(state, order, { connectMm: 0, trimMm: 1000 });

  it.each([
    // [index, limits, needle]
    [0, [["a", 0]], { x: 0, y: 0 }],
    [2, [["a", 2]], { x: 1, y: 0 }],
    [3, [["a", 3]], { x: 2, y: 0 }],
    // into the second block: the first is drawn whole; the needle follows the folder's move
    [
      5,
      [
        ["a", Infinity],
        ["b", 2],
      ],
      { x: 61, y: 0 },
    ],
    // past the end: everything whole, the needle on the last stitch
    [
      99,
      [
        ["a", Infinity],
        ["b", Infinity],
      ],
      { x: 62, y: 0 },
    ],
  ] as const)("index %i", (index, limits, needle) => {
    const at = cache.at(state, t, index);
    expect([...at.limits]).toEqual(limits);
    expect(at.needle).toEqual(needle);
  });

  it("frames at the same whole stitch share one answer (the design layer keys on it)", () => {
    expect(cache.at(state, t, 4.2)).toBe(cache.at(state, t, 4.9));
    expect(cache.at(state, t, 4.2)).not.toBe(cache.at(state, t, 5));
    expect(cache.timelineFor(state, order, { connectMm: 0, trimMm: 1000 })).toBe(t);
  });
});

describe("advancing the player", () => {
  it("tells the owner at most every 100 ms while playing, and always when it stops", () => {
    let player = playerPlay({ ...initialPlayerState(1000), speed: 200 });
    let clock: PlayerClock = { last: null, reportedAt: -Infinity };
    const reports: number[] = [];
    // Frames every 16 ms for 2 s: 400 stitches at 200 stitches a second, no stop reached.
    for (let now = 0; now <= 2000; now += 16) {
      const r = advancePlayer(player, now, clock, []);
      ({ next: player, clock } = r);
      if (r.report) reports.push(now);
    }
    expect(player.currentStitchIndex).toBeCloseTo(400, 0);
    expect(reports.length).toBeLessThanOrEqual(2000 / PLAYER_REPORT_MS + 1);
    expect(reports.every((t, i) => i === 0 || t - reports[i - 1] >= PLAYER_REPORT_MS)).toBe(true);
    // A machine stop ends play on the next frame and is reported at once.
    const r = advancePlayer(player, 2016 + 1, clock, [401]);
    expect([r.next.isPlaying, r.next.currentStitchIndex, r.report]).toEqual([false, 401, true]);
  });

  it("a paused player is left alone and its clock restarts on the next play", () => {
    const paused = initialPlayerState(10);
    const r = advancePlayer(paused, 500, { last: 400, reportedAt: 0 }, []);
    expect(r).toEqual({ next: paused, report: false, clock: { last: null, reportedAt: 0 } });
    // The first frame after play has no elapsed time.
    const first = advancePlayer(playerPlay(paused), 9000, r.clock, []);
    expect(first.next.currentStitchIndex).toBe(0);
  });
});

describe("the link between the animator and the canvas", () => {
  it("takes the panel's changes to the canvas and the canvas's ticks to the panel", () => {
    const link = new SewOutLink();
    const heard: string[] = [];
    const offCanvas = link.onChange((p) => heard.push(`canvas ${p?.state.currentStitchIndex}`));
    link.onTick((s) => heard.push(`panel ${s.currentStitchIndex}`));
    link.onOpenChange(() => heard.push(`open ${link.isOpen()}`));
    const at = (i: number) => ({ ...initialPlayerState(100), currentStitchIndex: i });
    link.set({ state: at(0), showNeedle: true });
    link.set({ state: at(40), showNeedle: true });
    link.tick(at(41));
    expect(link.player).toEqual({ state: at(41), showNeedle: true });
    link.set(null);
    // A tick after closing (the last frame of a canvas) reopens nothing.
    link.tick(at(42));
    offCanvas();
    link.set({ state: at(5), showNeedle: false });
    expect(heard).toEqual([
      "canvas 0",
      "open true",
      "canvas 40",
      "panel 41",
      "canvas undefined",
      "open false",
      "open true",
    ]);
  });
});

describe("the needle on the canvas", () => {
  it("is drawn at the current stitch in the ink of the theme, over a dark halo", () => {
    const state = design();
    const frame = testFrame(state, {
      renderMode: "stitch",
      limits: new Map([["a", 2]]),
      show: { grid: false, axes: false, rulers: false, guides: false, points: false },
      hoop: null,
      playerRunning: true,
      needle: { x: 1, y: 0 },
      connectionThresholds: DEFAULT_CONNECTION_THRESHOLDS,
    });
    const { ctx, calls } = recordingContext();
    paintScene(ctx, frame);
    const strokes = calls
      .filter((c) => c.op === "stroke")
      .map((c) => [c.style.strokeStyle, c.style.lineWidth]);
    expect(strokes.slice(-2)).toEqual([
      ["rgba(0,0,0,0.55)", 3.5 / 2],
      [DEFAULT_CANVAS_THEME.accentBg, 1.5 / 2],
    ]);
    const ring = calls.find((c) => c.op === "arc" && c.args[2] === 3.5 / 2);
    expect(ring?.args.slice(0, 2)).toEqual([1, 0]);
    // Block b is past the limits: only block a's stitches are stroked before the needle.
    expect(strokes.length).toBe(3);
  });
});
