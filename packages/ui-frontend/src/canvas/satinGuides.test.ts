import { describe, expect, it } from "vitest";
import { DocumentStore, type DesignState, type Point } from "../document";
import { designOf, vectorObject } from "../document/testFixtures";
import type { FillParams } from "../stitch-settings/fillParams";
import {
  drawSatinGuide,
  draftAfterToolChange,
  eraseSatinGuide,
  escapeSatinGuide,
  moveSatinGuide,
  pressSatinGuide,
  releaseSatinGuide,
  satinGuidesOverlay,
  type SatinGuideDraft,
} from "./satinGuides";

const INNER = { fillType: "satin", satinFill: "inner" } as FillParams;
const P = (x: number, y: number): Point => ({ x, y });
// 10 px per mm: both ends must come within 1.2 mm of the outline.
const ZOOM = 10;

/** A 10 mm square of inner satin (id "s"), optionally moved and scaled, with stored guides. */
function design(
  over: Partial<Parameters<typeof vectorObject>[1]> = {},
  params: object = {},
): DesignState {
  return designOf({
    vectors: [vectorObject("s", { fillParams: { ...INNER, ...params } as FillParams, ...over })],
  });
}

/** Press, drag to `to`, release: what a person's drag with the tool stores. */
function drag(state: DesignState, from: Point, to: Point, selection = ["s"]) {
  const press = pressSatinGuide(state, selection, from, ZOOM, false);
  if (press?.kind !== "draft") return { press, draft: null, stored: null };
  const draft = moveSatinGuide(state, press.draft, to, ZOOM);
  return { press, draft, stored: releaseSatinGuide(state, draft, ZOOM) };
}

describe("satin guide drafts", () => {
  it.each<[string, Point, Point, [Point, Point] | null]>([
    [
      "edge to edge lands, snapped onto the outline",
      P(-0.5, 5),
      P(10.6, 5.2),
      [P(0, 5), P(10, 5.2)],
    ],
    ["a start farther than 12 px from the outline misses", P(-2, 5), P(10, 5), null],
    ["an end left inside the shape misses", P(0, 5), P(5, 5), null],
    ["both ends on nearly the same spot miss", P(0, 5), P(0, 6), null],
  ])("%s", (_name, from, to, guide) => {
    const { draft, stored } = drag(design(), from, to);
    expect(draft?.lands).toBe(guide !== null);
    if (guide)
      expect(stored).toEqual({
        objectId: "s",
        guide: [expect.objectContaining(guide[0]), expect.objectContaining(guide[1])],
      });
    else expect(stored).toBeNull();
  });

  it("stores the guide in the object's own frame when the object is moved and scaled", () => {
    const state = design({ transform: [2, 0, 0, 2, 100, 0] });
    const { stored } = drag(state, P(99.5, 10), P(120.5, 12));
    expect(stored?.guide[0].x).toBeCloseTo(0, 9);
    expect(stored?.guide[0].y).toBeCloseTo(5, 9);
    expect(stored?.guide[1].x).toBeCloseTo(10, 9);
    expect(stored?.guide[1].y).toBeCloseTo(6, 9);
  });

  it("follows the pointer: a draft that lands stops landing when dragged away", () => {
    const state = design();
    const { draft } = drag(state, P(0, 5), P(10, 5));
    expect(draft?.lands).toBe(true);
    const off = moveSatinGuide(state, draft as SatinGuideDraft, P(20, 5), ZOOM);
    expect(off).toMatchObject({ b: P(20, 5), lands: false });
  });

  it.each<[string, DesignState, string[]]>([
    ["nothing selected", design(), []],
    [
      "two objects selected",
      designOf({
        vectors: [
          vectorObject("s", { fillParams: INNER }),
          vectorObject("t", { fillParams: INNER }),
        ],
      }),
      ["s", "t"],
    ],
    ["a locked object", design({ locked: true }), ["s"]],
    ["a hidden object", design({ visible: false }), ["s"]],
    ["tatami", design({ fillParams: { fillType: "tatami" } as FillParams }), ["s"]],
    ["inner satin with one angle", design({}, { satinAngle: 30 }), ["s"]],
    [
      "an open outline",
      design({ shape: { contours: [{ id: "c", closed: false, points: [P(0, 0), P(10, 0)] }] } }),
      ["s"],
    ],
  ])("a press does nothing on %s", (_name, state, selection) => {
    expect(pressSatinGuide(state, selection, P(0, 5), ZOOM, false)).toBeNull();
    expect(pressSatinGuide(state, selection, P(0, 5), ZOOM, true)).toBeNull();
  });
});

describe("Alt+click on a guide", () => {
  const guides = [
    [P(0, 2), P(10, 2)],
    [P(0, 8), P(10, 8)],
  ];

  it.each<[string, Point, number | null]>([
    ["picks the nearest guide within 12 px", P(5, 7.5), 1],
    ["picks the other one near it", P(5, 2.9), 0],
    ["misses farther away", P(5, 5), null],
  ])("%s", (_name, at, index) => {
    const r = pressSatinGuide(design({}, { satinGuides: guides }), ["s"], at, ZOOM, true);
    expect(r).toEqual(index === null ? null : { kind: "remove", objectId: "s", index });
  });

  it("never starts a draft, and a damaged stored list does not break it", () => {
    const state = design({}, { satinGuides: [[P(1, 1)], "x", [P(0, 5), P(10, 5)], null] });
    expect(pressSatinGuide(state, ["s"], P(5, 5.2), ZOOM, true)).toEqual({
      kind: "remove",
      objectId: "s",
      index: 0,
    });
    expect(pressSatinGuide(state, ["s"], P(5, 0.5), ZOOM, true)).toBeNull();
  });
});

describe("Escape and tool changes", () => {
  it("Escape drops a draft first, then leaves the tool", () => {
    const { draft } = drag(design(), P(0, 5), P(4, 5));
    expect(escapeSatinGuide(draft)).toBe("cancelDraft");
    expect(escapeSatinGuide(null)).toBe("leaveTool");
  });

  it.each([
    ["satin_guide", true],
    ["select", false],
    ["fill_angle", false],
    ["pan", false],
  ])("switching to %s keeps the draft: %s", (tool, kept) => {
    const { draft } = drag(design(), P(0, 5), P(4, 5));
    expect(draftAfterToolChange(draft, tool)).toBe(kept ? draft : null);
  });
});

describe("guide commits", () => {
  it("adds and removes guides as one undo step each; removing the last deletes the setting", () => {
    const store = new DocumentStore({ genesis: design() });
    const params = () => store.getSnapshot().vectorObjects[0].fillParams;
    expect(drawSatinGuide(store, "s", [P(0, 5), P(10, 5)])).toBe(true);
    expect(drawSatinGuide(store, "s", [P(0, 2), P(10, 2)])).toBe(true);
    expect(params().satinGuides).toEqual([
      [P(0, 5), P(10, 5)],
      [P(0, 2), P(10, 2)],
    ]);
    expect(eraseSatinGuide(store, "s", 0)).toBe(true);
    expect(params().satinGuides).toEqual([[P(0, 2), P(10, 2)]]);
    expect(eraseSatinGuide(store, "s", 0)).toBe(true);
    expect("satinGuides" in params()).toBe(false);
    store.undo();
    store.undo();
    expect(params().satinGuides).toHaveLength(2);
    store.undo();
    expect(params().satinGuides).toHaveLength(1);
  });

  it.each([
    ["an index past the end", "s", 3],
    ["a negative index", "s", -1],
    ["a missing object", "gone", 0],
  ])("refuses %s without an undo step", (_name, id, index) => {
    const store = new DocumentStore({
      genesis: design({}, { satinGuides: [[P(0, 5), P(10, 5)]] }),
    });
    expect(eraseSatinGuide(store, id, index)).toBe(false);
    expect(drawSatinGuide(store, "gone", [P(0, 1), P(10, 1)])).toBe(false);
    expect(store.canUndo()).toBe(false);
  });
});

describe("satin guides overlay", () => {
  it("maps the selected object's guides to the world and carries the draft and armed state", () => {
    const state = design(
      { transform: [2, 0, 0, 2, 100, 0] },
      { satinGuides: [[P(0, 5), P(10, 5)]] },
    );
    const draft: SatinGuideDraft = { objectId: "s", a: P(99, 0), b: P(125, 3), lands: false };
    expect(satinGuidesOverlay(state, ["s"], draft, true)).toEqual({
      guides: [[P(100, 10), P(120, 10)]],
      draft: { a: P(99, 0), b: P(125, 3), lands: false },
      armed: true,
    });
    expect(satinGuidesOverlay(state, ["s"], null, false)?.armed).toBe(false);
  });

  it("draws nothing without guides or a draft, or when the selection takes no guides", () => {
    expect(satinGuidesOverlay(design(), ["s"], null, true)).toBeNull();
    expect(
      satinGuidesOverlay(design({}, { satinGuides: [[P(0, 5), P(10, 5)]] }), [], null, true),
    ).toBeNull();
  });
});
