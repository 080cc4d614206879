import { describe, expect, it } from "vitest";
import { createAction, DocumentStore } from "../../document";
import { square, vectorAdd } from "../../document/testFixtures";
import { constrainAngle, knifeSnap, knifeSnapTargets, penPolyline } from "./knife";

function design() {
  const store = new DocumentStore();
  store.dispatch(vectorAdd("a", "#000000", square("a", 0, 0, 10)));
  store.dispatch(vectorAdd("moved", "#000000", square("m", 0, 0, 10)));
  store.dispatch(
    createAction("vector.update_transform", { id: "moved", transform: [1, 0, 0, 1, 100, 0] }),
  );
  store.dispatch(vectorAdd("locked", "#000000", square("l", 50, 50, 10)));
  store.dispatch(createAction("object.set_locked", { id: "locked", locked: true }));
  return store.getSnapshot();
}

describe("knife snapping", () => {
  const t = knifeSnapTargets(design(), ["a", "moved", "locked"]);
  // zoom 4 px/mm: the 8 px radius is 2 mm.
  it.each([
    ["a node within 8 px", { x: 10.9, y: 0.9 }, { kind: "node", point: { x: 10, y: 0 } }],
    ["a node wins over a nearer edge", { x: 1.5, y: 0.2 }, { kind: "node", point: { x: 0, y: 0 } }],
    [
      "an edge point when no node is near",
      { x: 5, y: 1.5 },
      { kind: "edge", point: { x: 5, y: 0 } },
    ],
    [
      "a moved object's node in world coordinates",
      { x: 101, y: 9 },
      { kind: "node", point: { x: 100, y: 10 } },
    ],
    ["nothing beyond 8 px", { x: 5, y: 2.5 }, null],
    ["nothing on a locked object", { x: 50, y: 50 }, null],
  ])("%s", (_, p, want) => {
    const got = knifeSnap(t, p, 4);
    if (want === null) expect(got).toBeNull();
    else {
      expect(got?.kind).toBe(want.kind);
      expect(got!.point.x).toBeCloseTo(want.point.x, 9);
      expect(got!.point.y).toBeCloseTo(want.point.y, 9);
    }
  });

  it("snaps a Shift-constrained line to 45° keeping its reach along that direction", () => {
    const q = constrainAngle({ x: 0, y: 0 }, { x: 10, y: 1 });
    expect(q.y).toBeCloseTo(0, 12);
    expect(q.x).toBeCloseTo(10, 12);
    const d = constrainAngle({ x: 0, y: 0 }, { x: 5, y: 6 });
    expect(d.x).toBeCloseTo(d.y, 12);
  });
});

describe("pen cut polyline", () => {
  it("keeps clicked corners straight, bends self-bending nodes and closes without repeating", () => {
    const corners = [
      { x: 0, y: 0 },
      { x: 10, y: 0 },
      { x: 10, y: 10 },
    ];
    expect(penPolyline(corners, false)).toEqual(corners);
    expect(penPolyline(corners, true)).toHaveLength(3);
    const bent = penPolyline([corners[0], { ...corners[1], auto: true }, corners[2]], false);
    expect(bent.length).toBeGreaterThan(10);
    // The curve passes through its nodes and swings out past the corner, smooth through it.
    expect(bent[0]).toEqual({ x: 0, y: 0 });
    expect(bent[bent.length - 1]).toEqual({ x: 10, y: 10 });
    expect(bent.some((p) => Math.abs(p.x - 10) < 1e-9 && Math.abs(p.y) < 1e-9)).toBe(true);
    expect(bent.some((p) => p.x > 10.5)).toBe(true);
    expect(bent.some((p) => p.y < -0.5)).toBe(true);
  });

  it("follows pulled handles", () => {
    const pts = penPolyline(
      [
        { x: 0, y: 0, handleOut: { x: 0, y: 10 } },
        { x: 10, y: 0, handleIn: { x: 10, y: 10 } },
      ],
      false,
    );
    expect(Math.max(...pts.map((p) => p.y))).toBeCloseTo(7.5, 1);
  });
});
