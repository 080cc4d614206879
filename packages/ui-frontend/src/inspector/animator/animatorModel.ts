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
 * The markers each track draws, by segment id and in order along it: a marker closer than
 * MARKER_MERGE_FRACTION to the previously kept marker of its kind in its segment is dropped.
 * Timelines arrive in sewing order, so one pass groups them (consecutive markers share a
 * segment) and a group is sorted only when it is out of order.
 */
export function trackMarkers(markers: readonly TimelineMarker[]): Map<string, TimelineMarker[]> {
  const groups = new Map<string, TimelineMarker[]>();
  let lastId: string | null = null;
  let group: TimelineMarker[] = [];
  for (const m of markers) {
    if (m.segmentId !== lastId) {
      lastId = m.segmentId;
      let g = groups.get(lastId);
      if (!g) groups.set(lastId, (g = []));
      group = g;
    }
    group.push(m);
  }
  for (const [id, all] of groups) {
    let sorted = true;
    for (let i = 1; i < all.length && sorted; i++)
      if (all[i].atFraction < all[i - 1].atFraction) sorted = false;
    // The sort is stable, so equal fractions keep the timeline's order.
    if (!sorted) all.sort((a, b) => a.atFraction - b.atFraction);
    let jump = -Infinity,
      stop = -Infinity,
      trim = -Infinity;
    const kept: TimelineMarker[] = [];
    for (const m of all) {
      const at = m.atFraction;
      if (m.kind === "jump") {
        if (at - jump < MARKER_MERGE_FRACTION) continue;
        jump = at;
      } else if (m.kind === "stop") {
        if (at - stop < MARKER_MERGE_FRACTION) continue;
        stop = at;
      } else {
        if (at - trim < MARKER_MERGE_FRACTION) continue;
        trim = at;
      }
      kept.push(m);
    }
    groups.set(id, kept);
  }
  return groups;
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
