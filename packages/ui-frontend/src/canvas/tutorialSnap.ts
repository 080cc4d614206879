// World points a running tutorial wants the pointer to land on; the canvas's point snapping
// prefers them. One list at a time: a tutorial step replaces the previous step's points.
import type { Point } from "../document";

let registered: { points: readonly Point[] } | null = null;

/** Registers the points; the returned function clears them only while they are still the registered ones. */
export function registerTutorialSnapPoints(points: readonly Point[]): () => void {
  const entry = { points: points.map((p) => ({ x: p.x, y: p.y })) };
  registered = entry;
  return () => {
    if (registered === entry) registered = null;
  };
}

export function tutorialSnapPoints(): readonly Point[] {
  return registered?.points ?? [];
}
