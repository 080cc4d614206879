// Pure helpers behind the stitch animator panel: what the timeline draws and
// where a pointer on the tracks seeks to.
import type { TimelineMarker, TimelineSegment } from "../../sewing";

/** Label column width and the tracks' side padding, in CSS pixels. */
export const TRACK_LABEL_PX = 96;
export const TRACK_PAD_PX = 12;
/** Bars narrower than this fraction of the lane would be invisible. */
export const MIN_BAR_FRACTION = 0.006;
/** Markers of one kind in one segment closer than this merge into one icon. */
export const MARKER_MERGE_FRACTION = 0.012;

/**
 * Drops markers that would overlap the previously kept marker of the same kind
 * in the same segment. Sorting once keeps this O(n log n) for long designs.
 */
export function dedupeMarkers(markers: readonly TimelineMarker[]): TimelineMarker[] {
  const n = markers.length;
  const order = new Uint32Array(n);
  let sorted = true;
  for (let i = 0; i < n; i++) {
    order[i] = i;
    if (i > 0 && markers[i].atFraction < markers[i - 1].atFraction) sorted = false;
  }
  // Timelines arrive in sewing order, so the sort is usually skipped.
  if (!sorted) order.sort((a, b) => markers[a].atFraction - markers[b].atFraction || a - b);
  const lastKept = {
    jump: new Map<string, number>(),
    stop: new Map<string, number>(),
    trim: new Map<string, number>(),
  };
  const out: TimelineMarker[] = [];
  for (let k = 0; k < n; k++) {
    const m = markers[order[k]];
    const last = lastKept[m.kind];
    const prev = last.get(m.segmentId);
    if (prev !== undefined && m.atFraction - prev < MARKER_MERGE_FRACTION) continue;
    last.set(m.segmentId, m.atFraction);
    out.push(m);
  }
  return out;
}

/** Markers grouped by segment id, for one track each. */
export function markersBySegment(
  markers: readonly TimelineMarker[],
): Map<string, TimelineMarker[]> {
  const out = new Map<string, TimelineMarker[]>();
  for (const m of markers) {
    let list = out.get(m.segmentId);
    if (!list) out.set(m.segmentId, (list = []));
    list.push(m);
  }
  return out;
}

export function barWidth(segment: TimelineSegment): number {
  return Math.max(MIN_BAR_FRACTION, segment.width);
}

/** The ruler's labels at 0, 25, 50, 75 and 100 % of the total. */
export function rulerTicks(total: number): { fraction: number; label: number }[] {
  return [0, 0.25, 0.5, 0.75, 1].map((fraction) => ({
    fraction,
    label: Math.round(total * fraction),
  }));
}

/** The stitch index a pointer at clientX seeks to over tracks spanning left..left+width. */
export function scrubIndex(clientX: number, left: number, width: number, total: number): number {
  const span = width - 2 * TRACK_PAD_PX - TRACK_LABEL_PX;
  if (!(span > 0) || !(total > 0)) return 0;
  const f = (clientX - left - TRACK_PAD_PX - TRACK_LABEL_PX) / span;
  return Math.min(1, Math.max(0, Number.isFinite(f) ? f : 0)) * total;
}

/** A typed custom speed: whole stitches per second, at least 1. */
export function normalizeSpeed(value: number): number {
  if (!Number.isFinite(value)) return 1;
  return Math.max(1, Math.round(value));
}
