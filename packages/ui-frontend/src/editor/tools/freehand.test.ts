import { describe, expect, it } from "vitest";
import type { PathNode, Point } from "../../document";
import {
  draftDown,
  draftFinish,
  draftMove,
  draftPointCount,
  draftPop,
  draftUp,
  newDraft,
  type Draft,
} from "./draft";
import {
  closeHintTarget,
  easeCloseHint,
  freehandOverlay,
  freehandStepHint,
  type FreehandState,
} from "./freehand";
import { newObjectFromDrawing } from "./newObject";

const ZOOM = 10; // 1 px = 0.1 mm: the close radius is 2 mm, the join distance 1.4 mm

const at = (x: number, y: number, pressure?: number) => ({
  x,
  y,
  zoom: ZOOM,
  shift: false,
  alt: false,
  pointerType: "mouse" as const,
  pressure,
});

/** Presses at the first point, moves through the rest and releases. */
function stroke(d: Draft, pts: readonly (Point & { pressure?: number })[]): Draft {
  let out = draftDown(d, at(pts[0].x, pts[0].y, pts[0].pressure));
  for (const p of pts.slice(1)) out = draftMove(out, at(p.x, p.y, p.pressure));
  return draftUp(out, ZOOM).draft;
}

/** Points along a circle of radius r about c, from angle a0 to a1 (radians), every 0.5 mm or so. */
function arc(c: Point, r: number, a0: number, a1: number): Point[] {
  const n = Math.max(2, Math.ceil((Math.abs(a1 - a0) * r) / 0.5));
  return Array.from({ length: n + 1 }, (_, i) => {
    const a = a0 + ((a1 - a0) * i) / n;
    return { x: c.x + r * Math.cos(a), y: c.y + r * Math.sin(a) };
  });
}

const line = (a: Point, b: Point, n = 20): Point[] =>
  Array.from({ length: n + 1 }, (_, i) => ({
    x: a.x + ((b.x - a.x) * i) / n,
    y: a.y + ((b.y - a.y) * i) / n,
  }));

const state = (d: Draft) => d.state as FreehandState;
const finish = (d: Draft) => draftFinish(d, ZOOM).shape;

describe("freehand strokes", () => {
  it("a drag becomes one smooth stroke from the press point that keeps the pen pressure", () => {
    const pts = arc({ x: 0, y: 0 }, 10, 0, Math.PI).map((p, i, all) => ({
      ...p,
      pressure: 0.2 + (0.6 * i) / (all.length - 1),
    }));
    const d = stroke(newDraft("freehand")!, pts);
    const s = state(d);
    expect(draftPointCount(d)).toBe(1);
    expect(s.trail).toBeNull();
    const { nodes, pressures } = s.strokes[0];
    expect(nodes[0]).toMatchObject({ x: 10, y: 0 });
    expect(nodes.at(-1)!.x).toBeCloseTo(-10);
    // Thinned, but every kept node still lies on the drawn arc, with automatic handles.
    expect(nodes.length).toBeGreaterThan(4);
    expect(nodes.length).toBeLessThan(pts.length);
    for (const n of nodes) expect(Math.hypot(n.x, n.y)).toBeCloseTo(10, 5);
    expect(
      nodes.slice(1, -1).every((n) => n.nodeType === "smooth" && n.handleIn && n.handleOut),
    ).toBe(true);
    expect(pressures).toHaveLength(nodes.length);
    expect(pressures[0]).toBeCloseTo(0.2);
    expect(pressures.at(-1)).toBeCloseTo(0.8);
  });

  it("drops jitter, clicks and broken input; a pointer without pressure reads as half", () => {
    // A straight drag sampled finely: two nodes. A press without a drag draws nothing.
    let d = stroke(newDraft("freehand")!, line({ x: 0, y: 0 }, { x: 10, y: 0 }, 200));
    expect(state(d).strokes[0].nodes.map((n) => [n.x, n.y])).toEqual([
      [0, 0],
      [10, 0],
    ]);
    expect(state(d).strokes[0].pressures).toEqual([0.5, 0.5]);
    d = stroke(d, [{ x: 5, y: 5 }]);
    expect(draftPointCount(d)).toBe(1);
    const before = d;
    d = draftDown(d, at(NaN, 1));
    d = draftMove(d, at(Infinity, 1));
    expect(d).toEqual(before);
    d = stroke(d, [
      { x: 0, y: 5, pressure: 7 },
      { x: 5, y: 5, pressure: NaN },
    ]);
    expect(state(d).strokes[1].pressures).toEqual([1, 0.5]);
  });

  it("Backspace drops the last stroke, or the one being drawn", () => {
    let d = stroke(newDraft("freehand")!, line({ x: 0, y: 0 }, { x: 10, y: 0 }));
    d = stroke(d, line({ x: 0, y: 5 }, { x: 10, y: 5 }));
    d = draftMove(draftDown(d, at(0, 9)), at(8, 9));
    expect(draftPointCount(d)).toBe(3);
    d = draftPop(d);
    expect(draftPointCount(d)).toBe(2);
    expect(state(d).trail).toBeNull();
    d = draftPop(d);
    expect(state(d).strokes.map((s) => s.nodes[0].y)).toEqual([0]);
    d = draftPop(draftPop(d));
    expect(draftPointCount(d)).toBe(0);
    expect(state(d).leftStart).toBe(false);
    expect(finish(d)).toBeNull();
  });
});

describe("finishing a freehand draft", () => {
  const c = { x: 0, y: 0 };
  it.each([
    ["ends back within the close radius", 0.1, true, "tatami"],
    ["ends 1.9 mm short of its start", 0.19, true, "tatami"],
    ["ends 3 mm short of its start", 0.3, false, "satin"],
  ])("a loop that %s: closed %s, sewn as %s", (_, gapRad, closed, fillType) => {
    const d = stroke(newDraft("freehand")!, arc(c, 10, 0, 2 * Math.PI - gapRad));
    const shape = finish(d)!;
    expect(shape.contours).toHaveLength(1);
    expect(shape.contours[0].closed).toBe(closed);
    expect(newObjectFromDrawing("freehand", shape, "cotton").fillParams.fillType).toBe(fillType);
  });

  it("a short scribble whose ends meet stays open: it never left the close radius", () => {
    const d = stroke(newDraft("freehand")!, [
      ...line(c, { x: 1, y: 0 }),
      ...line({ x: 1, y: 0.5 }, { x: 0.2, y: 0.5 }),
    ]);
    expect(finish(d)!.contours[0].closed).toBe(false);
  });

  const nodesOf = (d: Draft) => finish(d)!.contours[0].points;
  const length = (a: Point, b: Point | undefined) => (b ? Math.hypot(a.x - b.x, a.y - b.y) : 0);
  it.each([
    ["starts near the last end: continues it", { x: 11, y: 0 }, 3],
    ["starts farther away: bridged", { x: 15, y: 0 }, 4],
  ])("a second stroke that %s", (_, start, count) => {
    let d = stroke(newDraft("freehand")!, line(c, { x: 10, y: 0 }));
    d = stroke(d, line(start, { x: 25, y: 5 }));
    const nodes: PathNode[] = nodesOf(d);
    expect(nodes).toHaveLength(count);
    expect(finish(d)!.contours[0].closed).toBe(false);
    if (count === 4) {
      // The bridge's handles are a third of the gap long.
      expect(length(nodes[1], nodes[1].handleOut)).toBeCloseTo(5 / 3);
      expect(length(nodes[2], nodes[2].handleIn)).toBeCloseTo(5 / 3);
    } else expect(nodes[1]).toMatchObject({ x: 10, y: 0 });
  });

  it("strokes joined into a loop close it; a stroke still being drawn is included", () => {
    let d = stroke(newDraft("freehand")!, line(c, { x: 20, y: 0 }));
    d = stroke(d, line({ x: 20, y: 0.5 }, { x: 20, y: 20 }));
    d = draftMove(draftDown(d, at(19.5, 20)), at(0, 20));
    d = draftMove(d, at(0, 1));
    const shape = finish(d)!;
    expect(shape.contours[0].closed).toBe(true);
    expect(shape.contours[0].points.map((p) => [p.x, p.y])).toEqual([
      [0, 0],
      [20, 0],
      [20, 20],
      [0, 20],
    ]);
  });
});

describe("close-loop hint", () => {
  it("eases a quarter of the remaining way per frame and snaps within 0.002", () => {
    const seq = [0];
    while (seq.at(-1)! < 1 && seq.length < 100) seq.push(easeCloseHint(seq.at(-1)!, 1));
    expect(seq.slice(0, 4)).toEqual([0, 0.25, 0.4375, 0.578125]);
    expect(seq.at(-1)).toBe(1);
    expect(1 - seq.at(-2)!).toBeGreaterThan(0.002);
    expect(1 - seq.at(-2)! - 0.75 * (1 - seq.at(-3)!)).toBeCloseTo(0);
    expect(easeCloseHint(0.0019, 0)).toBe(0);
  });

  it("lights only once the pointer left the first sample and came back within 20 px", () => {
    let d = draftDown(newDraft("freehand")!, at(0, 0));
    const target = () => closeHintTarget(state(d), ZOOM);
    d = draftMove(d, at(1.5, 0));
    expect(target()).toBe(0); // never left yet
    d = draftMove(d, at(10, 0));
    expect(target()).toBe(0);
    d = draftMove(d, at(1.9, 0.2));
    expect(target()).toBe(1);
    // Frames ease it in; the overlay draws it at the first sample with the close radius.
    let s = state(d);
    for (let i = 0; i < 3; i++) s = freehandStepHint(s, ZOOM);
    expect(s.hint).toBeCloseTo(0.578125);
    expect(freehandOverlay(s, ZOOM).closeHint).toEqual({
      x: 0,
      y: 0,
      radiusMm: 2,
      progress: s.hint,
    });
    for (let i = 0; i < 40; i++) s = freehandStepHint(s, ZOOM);
    expect(s.hint).toBe(1);
    expect(freehandStepHint(s, ZOOM)).toBe(s); // settled: nothing left to repaint
    // Moving out again fades it back to nothing.
    d = draftMove({ kind: "freehand", state: s }, at(8, 0));
    s = state(d);
    for (let i = 0; i < 40; i++) s = freehandStepHint(s, ZOOM);
    expect(s.hint).toBe(0);
    expect(freehandOverlay(s, ZOOM).closeHint).toBeNull();
  });
});
