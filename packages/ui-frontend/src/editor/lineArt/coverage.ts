// Which stretches of a line art's strokes the route leaves unsewn. The router numbers only
// strokes longer than 0.05 mm, so the same filter decides what is sent and how covered
// stretches map back to contours.
import type { Contour } from "../../document/model";
import { buildArcTable } from "./geometry";

const MIN_STROKE_MM = 0.05;

/** The contours the router is given, with their lengths; shorter strokes are left out. */
export function routableStrokes(
  contours: readonly Contour[],
): { contour: Contour; length: number }[] {
  const out: { contour: Contour; length: number }[] = [];
  for (const c of contours) {
    const length = buildArcTable(c).length;
    if (length > MIN_STROKE_MM) out.push({ contour: c, length });
  }
  return out;
}

export interface CoveredStretch {
  stroke: number;
  fromMm: number;
  toMm: number;
}

/**
 * Per contour id, the uncovered intervals longer than 0.05 mm as fractions of its length.
 * A covered stretch ending before it starts wraps round a closed stroke.
 */
export function segmentRuns(
  contours: readonly Contour[],
  covered: readonly CoveredStretch[],
): Map<string, [number, number][]> {
  const strokes = routableStrokes(contours);
  const out = new Map<string, [number, number][]>();
  strokes.forEach(({ contour, length }, index) => {
    const spans: [number, number][] = [];
    for (const c of covered) {
      if (c.stroke !== index || !Number.isFinite(c.fromMm) || !Number.isFinite(c.toMm)) continue;
      const a = Math.min(length, Math.max(0, c.fromMm)),
        b = Math.min(length, Math.max(0, c.toMm));
      if (b >= a) spans.push([a, b]);
      else if (contour.closed) spans.push([a, length], [0, b]);
    }
    spans.sort((p, q) => p[0] - q[0]);
    const gaps: [number, number][] = [];
    let at = 0;
    for (const [a, b] of spans) {
      if (a - at > MIN_STROKE_MM) gaps.push([at / length, a / length]);
      at = Math.max(at, b);
    }
    if (length - at > MIN_STROKE_MM) gaps.push([at / length, 1]);
    out.set(contour.id, gaps);
  });
  return out;
}
