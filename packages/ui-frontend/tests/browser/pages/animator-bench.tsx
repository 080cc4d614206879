// Benchmark page: the stitch animator alone with a synthetic sew-out of 300 colour segments and
// 20,000 markers, held as the editor holds it. Reachable as `window.animatorBench`.
import "../../../src/styles/index.css";
import "../../../src/i18n";
import { useState } from "react";
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import {
  initialPlayerState,
  type PlayerState,
  type TimelineMarker,
  type TimelineTracks,
} from "../../../src/sewing";
import { StitchAnimator } from "../../../src/inspector/animator";

const SEGMENTS = 300;
const MARKERS = 20_000;
const STITCHES = 100_000;
const COLORS = ["#ae1725", "#303231", "#2f6fde", "#e8a030", "#3a9a5b"];
const KINDS: TimelineMarker["kind"][] = ["jump", "trim", "stop"];

/** A timeline in sewing order; `shift` moves every marker a little so a new one redraws them. */
function timeline(shift: number): TimelineTracks {
  const per = STITCHES / SEGMENTS;
  const segments = Array.from({ length: SEGMENTS }, (_, i) => ({
    id: `s${i}`,
    color: COLORS[i % COLORS.length],
    colorName: `Thread ${i + 1}`,
    startIndex: i * per,
    stitchCount: per,
    offset: i / SEGMENTS,
    width: 1 / SEGMENTS,
  }));
  const markers = Array.from({ length: MARKERS }, (_, i) => ({
    kind: KINDS[(i * 7) % 3],
    segmentId: `s${Math.floor((i * SEGMENTS) / MARKERS)}`,
    atFraction: Math.min(1, (i + shift) / MARKERS),
    source: "in_buffer" as const,
  }));
  return { segments, markers, totalStitches: STITCHES, stops: [] };
}

let setTimeline: (t: TimelineTracks) => void = () => {};

function Host(p: { initial: TimelineTracks }) {
  const [tracks, setTracks] = useState(p.initial);
  const [state, setState] = useState<PlayerState>(() => ({
    ...initialPlayerState(STITCHES),
    speed: 5000,
  }));
  setTimeline = setTracks;
  return (
    <div
      className="stitch-animator-dock"
      style={{ position: "absolute", left: 0, right: 0, bottom: 0 }}
    >
      <StitchAnimator
        state={state}
        timeline={tracks}
        onChange={setState}
        onClose={() => {}}
        showNeedle
        onToggleNeedle={() => {}}
      />
    </div>
  );
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const nextFrame = () =>
  new Promise<number>((r) => requestAnimationFrame(() => r(performance.now())));

let root: Root | null = null;

const api = {
  /**
   * Mounts the animator, then hands it fresh timelines `runs` times: median [script ms of the
   * render and commit, ms to the next frame] for the mount and for an update, and the markers drawn.
   */
  async render(runs: number) {
    const host = document.getElementById("root")!;
    const mount: number[] = [];
    const mountFrame: number[] = [];
    for (let i = 0; i < runs; i++) {
      root?.unmount();
      root = createRoot(host);
      const t = timeline(i % 2);
      await nextFrame();
      const t0 = performance.now();
      flushSync(() => root!.render(<Host initial={t} />));
      mount.push(performance.now() - t0);
      mountFrame.push((await nextFrame()) - t0);
    }
    const update: number[] = [];
    const updateFrame: number[] = [];
    for (let i = 0; i < runs; i++) {
      const t = timeline((i + 1) % 2);
      await nextFrame();
      const t0 = performance.now();
      flushSync(() => setTimeline(t));
      update.push(performance.now() - t0);
      updateFrame.push((await nextFrame()) - t0);
    }
    return {
      mount: [median(mount), median(mountFrame)],
      update: [median(update), median(updateFrame)],
      drawn: host.querySelectorAll(".stitch-animator__marker").length,
      tracks: host.querySelectorAll(".stitch-animator__track").length,
    };
  },
};

(window as unknown as { animatorBench: typeof api }).animatorBench = api;
