// Animator figures: preparing a 300-segment timeline with 20,000 markers for drawing
// (merging near markers and grouping them by track) and one scrub position.
import { performance } from "node:perf_hooks";
import type { TimelineMarker } from "../src/sewing";
import { scrubIndex, trackMarkers } from "../src/inspector/animator/animatorModel";

const median = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

export function benchAnimator() {
  const SEGMENTS = 300;
  const MARKERS = 20_000;
  const kinds: TimelineMarker["kind"][] = ["jump", "trim", "stop"];
  const markers: TimelineMarker[] = Array.from({ length: MARKERS }, (_, i) => {
    // Spread along the design in sewing order, as the timeline builds them.
    const seg = Math.floor((i * SEGMENTS) / MARKERS);
    return {
      kind: kinds[(i * 7) % 3],
      segmentId: `s${seg}`,
      atFraction: i / MARKERS,
      source: "in_buffer",
    };
  });
  const runs: number[] = [];
  let kept = 0;
  for (let r = 0; r < 21; r++) {
    const t0 = performance.now();
    const bySegment = trackMarkers(markers);
    runs.push(performance.now() - t0);
    kept = 0;
    for (const list of bySegment.values()) kept += list.length;
  }
  const scrub: number[] = [];
  for (let r = 0; r < 21; r++) {
    const t0 = performance.now();
    for (let i = 0; i < 1000; i++) scrubIndex(100 + i, 0, 1200, 100_000);
    scrub.push((performance.now() - t0) / 1000);
  }
  return {
    name: "Stitch animator",
    lines: [
      [`merge+group ${MARKERS} markers`, `${median(runs).toFixed(2)} ms (${kept} kept)`],
      ["scrub position", `${(median(scrub) * 1000).toFixed(3)} µs`],
    ] as [string, string][],
  };
}
