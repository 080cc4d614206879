import { describe, expect, it, vi } from "vitest";
import { registerTutorialSnapPoints, tutorialSnapPoints } from "./tutorialSnap";
import { act, vectorAdd, square } from "../document/testFixtures";
import { DocumentStore, type Point } from "../document";
import { MARKER_CASES } from "./markerCases";
import { DesignLayerCache, paintScene, hoopColor, type Frame } from "./paintScene";
import {
  ENTRY_CURSOR,
  EXIT_CURSOR,
  ROTATE_CURSOR,
  handleCursor,
  inkColor,
  niceGridStep,
  penetrationMarkerColors,
  rulerLabel,
  satinBandSamples,
  satinHintText,
  stitchSubpaths,
  toolCursor,
  type HandleId,
} from "./rules";
import { recordingContext } from "./testing/recordingContext";
import { testFrame } from "./testing/frame";
import { DEFAULT_CANVAS_THEME } from "./theme";
import { escapeTarget } from "./escape";
import { DEFAULT_VIEW, frameBox, wheelZoomFactor, zoomAbout, zoomPercent, zoomPresetValue } from "./view";

const frameOf = (store: DocumentStore, over: Partial<Frame> = {}): Frame =>
  testFrame(store.getSnapshot(), over);

describe("grid and rulers", () => {
  it.each([
    [1, 50],
    [2.5, 20],
    [50 / 7.6, 10],
    [100, 0.5],
    [0.05, 1000],
  ])("zoom %f gives the grid step %f", (zoom, step) => {
    expect(niceGridStep(zoom)).toBeCloseTo(step, 9);
  });

  it.each([
    [100, 100, "metric", "10 cm"],
    [50, 50, "metric", "5.0 cm"],
    [-20, 10, "metric", "-2.0 cm"],
    [5, 5, "metric", "5 mm"],
    [25.4, 10, "imperial", "1.0 in"],
  ] as const)("ruler label at %f (step %f, %s) is %s", (value, step, unit, text) => {
    expect(rulerLabel(value, step, unit)).toBe(text);
  });

  it("labels the rulers in screen space after the scene", () => {
    const store = new DocumentStore();
    const { ctx, calls } = recordingContext();
    paintScene(ctx, frameOf(store, { viewport: { ...DEFAULT_VIEW, width: 400, height: 300, zoom: 1 } }));
    const texts = calls.filter((c) => c.op === "fillText").map((c) => c.args[0]);
    expect(texts).toContain("5.0 cm");
    expect(texts).toContain("-10.0 cm");
  });
});

describe("needle point colours", () => {
  it.each(MARKER_CASES)("thread $thread on $ground with ink $ink → core $core", (c) => {
    expect(penetrationMarkerColors(c.thread, c.ground, c.ink)).toEqual({ ring: c.ink, core: c.core });
  });
});

describe("stitch paths", () => {
  it("splits at turns sharper than 120° and keeps gentle ones", () => {
    // A zigzag: each turn reverses direction (about 170°).
    const zig = [0, 0, 1, 10, 1, 1, 0, 2, 1, 10, 3, 1];
    expect(stitchSubpaths(zig)).toEqual([[0, 0, 10, 1], [10, 1, 0, 2], [0, 2, 10, 3]]);
    // A 90° corner stays one path.
    expect(stitchSubpaths([0, 0, 1, 10, 0, 1, 10, 10, 1])).toEqual([[0, 0, 10, 0, 10, 10]]);
  });

  it("joins only the very first stitch to its leading jump", () => {
    const v = [0, 0, 0, 1, 0, 1, 2, 0, 1, 5, 5, 0, 6, 5, 1, 7, 5, 1];
    expect(stitchSubpaths(v)).toEqual([[0, 0, 1, 0, 2, 0], [6, 5, 7, 5]]);
  });

  it("skips non-finite points and honours a stitch limit", () => {
    expect(stitchSubpaths([0, 0, 1, NaN, 1, 1, 2, 0, 1, 3, 0, 1])).toEqual([[0, 0], [2, 0, 3, 0]]);
    expect(stitchSubpaths([0, 0, 1, 1, 0, 1, 2, 0, 1, 3, 0, 1], 2)).toEqual([[0, 0, 1, 0]]);
  });

  it("samples satin bands by length and curvature within 8..128", () => {
    expect(satinBandSamples(4, 0, 1.5)).toBe(8);
    expect(satinBandSamples(40, 0, 1.5)).toBe(20);
    expect(satinBandSamples(10, 2, 1.5)).toBe(120);
    expect(satinBandSamples(1000, 0, 1)).toBe(128);
    expect(satinBandSamples(NaN, 0, 1)).toBe(128);
  });
});

describe("ink colour", () => {
  const theme = DEFAULT_CANVAS_THEME;
  it("uses the complement of a saturated colour", () => {
    const ink = inkColor("#d02020", theme);
    expect(ink).not.toBe(theme.snapIndicator);
    expect(ink.toLowerCase()).toMatch(/^#[0-9a-f]{6}$/);
    // The complement of red lies in the cyan range.
    expect(parseInt(ink.slice(5, 7), 16)).toBeGreaterThan(parseInt(ink.slice(1, 3), 16));
  });
  it("falls back to the farthest theme colour for greys and to snapIndicator for junk", () => {
    expect([theme.snapIndicator, theme.accentBg, theme.selectionBox]).toContain(inkColor("#808080", theme));
    expect(inkColor("not a colour", theme)).toBe(theme.snapIndicator);
  });
});

describe("cursors and the satin hint", () => {
  it.each([
    ["n", "ns-resize"],
    ["s", "ns-resize"],
    ["e", "ew-resize"],
    ["w", "ew-resize"],
    ["nw", "nwse-resize"],
    ["se", "nwse-resize"],
    ["ne", "nesw-resize"],
    ["sw", "nesw-resize"],
  ] as [HandleId, string][])("handle %s → %s", (h, c) => expect(handleCursor(h)).toBe(c));

  it("draws rotate and marker cursors as 24×24 SVGs with the hotspot at the centre", () => {
    for (const c of [handleCursor("rotate"), ENTRY_CURSOR, EXIT_CURSOR]) {
      expect(c).toMatch(/^url\("data:image\/svg\+xml,.*"\) 12 12, /);
      expect(decodeURIComponent(c)).toContain('width="24" height="24"');
    }
    expect(handleCursor("rotate")).toBe(ROTATE_CURSOR);
    expect(decodeURIComponent(ENTRY_CURSOR)).toContain("#22cc44");
    expect(decodeURIComponent(EXIT_CURSOR)).toContain("#cc2244");
  });

  it.each([
    ["shape_rect", false, "crosshair"],
    ["pen", false, "crosshair"],
    ["select", true, "grab"],
    ["pan", false, "grab"],
    ["color_select", false, "pointer"],
    ["select", false, "default"],
  ] as const)("tool %s (space %s) → %s", (tool, space, c) => expect(toolCursor(tool, space)).toBe(c));

  it.each([
    [0, 0, false, "Satin: click to alternate rails · Enter to commit · right-click for a curve point"],
    [1, 0, false, "Left 1 · Right 0 · need ≥ 2 pairs (0/2)"],
    [2, 1, false, "Left 2 · Right 1 · need ≥ 2 pairs (1/2)"],
    [3, 2, false, "Left 3 · Right 2 · Enter to commit (2 pairs)"],
    [2, 2, true, "Left 2 · Right 2 · Enter to commit (2 pairs) · or click the first anchor to close the loop"],
  ])("satin draft %i/%i (close %s)", (l, r, close, text) => expect(satinHintText(l, r, close)).toBe(text));
});

describe("view", () => {
  const view = { ...DEFAULT_VIEW, width: 800, height: 600 };
  it("frames nothing at the origin at zoom 4 and a point as 1 mm", () => {
    expect(frameBox({ ...view, centerX: 5, zoom: 9 }, null)).toMatchObject({ centerX: 0, centerY: 0, zoom: 4 });
    expect(frameBox(view, [3, 4, 3, 4])).toMatchObject({ centerX: 3, centerY: 4, zoom: 100 });
    expect(frameBox(view, [0, 0, 100, 50]).zoom).toBeCloseTo(6.8);
  });
  it("zoom presets follow the screen's ppi and clamp", () => {
    expect(zoomPresetValue(1, 96)).toBeCloseTo(3.7795275, 6);
    expect(zoomPresetValue(200, 96)).toBe(100);
    expect(zoomPercent(96 / 25.4, 96)).toBe(100);
    expect(zoomPercent(4, 0)).toBe(100);
  });
  it("wheel zoom keeps the point under the pointer", () => {
    expect(wheelZoomFactor(-16, 0)).toBeCloseTo(1.1);
    expect(wheelZoomFactor(1, 1)).toBeCloseTo(1 / 1.1);
    const next = zoomAbout(view, 2, 600, 100);
    const before = { x: (600 - 400) / 4, y: -(100 - 300) / 4 };
    expect((600 - 400) / next.zoom + next.centerX).toBeCloseTo(before.x);
    expect(-(100 - 300) / next.zoom + next.centerY).toBeCloseTo(before.y);
  });
});

describe("paintScene", () => {
  it("warns at the hoop when a folder carries its object outside", () => {
    const store = new DocumentStore();
    store.dispatch(vectorAdd("sq", "#303231", square("c", -10, -10, 20)));
    const inside = frameOf(store);
    expect(hoopColor(inside)).toBe(DEFAULT_CANVAS_THEME.hoopBoundary);
    store.dispatch(act("scene.create", { id: "scene-f", name: "Group", parentId: null, insertIndex: 0 }));
    store.dispatch(act("scene.reparent", { ids: ["sq"], newParentId: "scene-f", newIndex: 0 }));
    store.dispatch(act("scene.set_transform", { id: "scene-f", transform: [1, 0, 0, 1, 80, 0] }));
    const moved = frameOf(store);
    expect(hoopColor(moved)).toBe(DEFAULT_CANVAS_THEME.hoopWarning);
    const { ctx, calls } = recordingContext();
    paintScene(ctx, moved);
    const hoopStroke = calls.filter((c) => c.op === "stroke" && Array.isArray(c.style.lineDash) && (c.style.lineDash as number[]).length === 2);
    expect(hoopStroke.some((c) => c.style.strokeStyle === DEFAULT_CANVAS_THEME.hoopWarning)).toBe(true);
  });

  it.each([
    [true, true, 1, DEFAULT_CANVAS_THEME.accentBg],
    [false, false, 0.6, DEFAULT_CANVAS_THEME.textMuted],
  ])("satin guides armed %s, draft landing %s: guide alpha %s, draft in %s", (armed, lands, alpha, draftColour) => {
    const { ctx, calls } = recordingContext();
    const g = { guides: [[{ x: 0, y: 0 }, { x: 10, y: 0 }]] as [Point, Point][], draft: { a: { x: 0, y: 5 }, b: { x: 10, y: 5 }, lands }, armed };
    paintScene(ctx, frameOf(new DocumentStore(), { show: { grid: false, axes: false, rulers: false, guides: false, points: false }, overlays: { satinGuides: g } }));
    const strokes = calls.filter((c) => c.op === "stroke");
    const [line, draft] = strokes.slice(-2);
    // Zoom 2: 1.5 px lines, 3.5 px end dots, a [5, 4] px dash.
    expect(line.style).toMatchObject({ globalAlpha: alpha, lineWidth: 0.75, strokeStyle: DEFAULT_CANVAS_THEME.accentBg });
    expect(calls.filter((c) => c.op === "arc").map((c) => c.args[2])).toEqual([1.75, 1.75]);
    expect(draft.style).toMatchObject({ globalAlpha: 1, strokeStyle: draftColour, lineDash: [2.5, 2] });
  });

  it("leaves realistic mode without the GPU empty and transparent", () => {
    const store = new DocumentStore();
    store.dispatch(vectorAdd("a"));
    const { ctx, calls } = recordingContext();
    paintScene(ctx, frameOf(store, { renderMode: "realistic" }));
    expect(calls.map((c) => c.op)).toEqual(["setTransform", "clearRect"]);
  });

  it("keeps the background transparent when the GPU draws the stitches", () => {
    const store = new DocumentStore();
    const { ctx, calls } = recordingContext();
    paintScene(ctx, frameOf(store, { renderMode: "stitch", gpu: { stitch: true, realistic: false } }));
    expect(calls.some((c) => c.op === "fillRect" && c.style.fillStyle === DEFAULT_CANVAS_THEME.canvasBg)).toBe(false);
    expect(calls.some((c) => c.op === "clearRect")).toBe(true);
  });

  it("hides an object missing from the sew-out limits and cuts one that has a limit", () => {
    const store = new DocumentStore();
    store.dispatch(act("block.add", { id: "b1", color: "#ae1725", color_name: "Cherry", vertices: [0, 0, 1, 1, 0, 1, 2, 0, 1, 3, 0, 1], transform: [1, 0, 0, 1, 0, 0], bounding_box: [0, 0, 3, 0], stitch_count: 4, visible: true, locked: false, patternIndex: 0 }));
    store.dispatch(act("block.add", { id: "b2", color: "#303231", color_name: "Charcoal", vertices: [0, 5, 1, 1, 5, 1], transform: [1, 0, 0, 1, 0, 0], bounding_box: [0, 5, 1, 5], stitch_count: 2, visible: true, locked: false, patternIndex: 1 }));
    const { ctx, calls } = recordingContext();
    paintScene(ctx, frameOf(store, { renderMode: "stitch", limits: new Map([["b1", 2]]), show: { grid: false, axes: false, rulers: false, guides: false, points: false } }));
    const strokes = calls.filter((c) => c.op === "stroke").map((c) => c.style.strokeStyle);
    expect(strokes).toContain("#ae1725");
    expect(strokes).not.toContain("#303231");
    const lines = calls.filter((c) => c.op === "lineTo" && calls.indexOf(c) < calls.findIndex((d) => d.op === "stroke" && d.style.strokeStyle === "#ae1725"));
    expect(lines.at(-1)?.args).toEqual([1, 0]);
  });

  it("never throws on a broken object and still paints the rest", () => {
    const store = new DocumentStore();
    store.dispatch(vectorAdd("ok"));
    const state = store.getSnapshot();
    const broken = { ...state, vectorObjects: [...state.vectorObjects, { ...state.vectorObjects[0], id: "bad", shape: null as never }], stitchOrder: ["bad", ...state.stitchOrder] };
    const { ctx, calls } = recordingContext();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(() => paintScene(ctx, { ...frameOf(store), state: broken, stitchOrder: broken.stitchOrder })).not.toThrow();
    paintScene(ctx, { ...frameOf(store), state: broken, stitchOrder: broken.stitchOrder });
    // Logged once, however many frames skip it.
    expect(warn).toHaveBeenCalledOnce();
    warn.mockRestore();
    expect(calls.some((c) => c.op === "fill" && c.style.fillStyle === "#303231")).toBe(true);
  });

  it("reuses the design layer while only overlays change", () => {
    const store = new DocumentStore();
    store.dispatch(vectorAdd("a"));
    const layer = new DesignLayerCache();
    const drawn: number[] = [];
    const surface = () => recordingContext().ctx;
    // Give the cache a recording surface instead of a real canvas.
    layer.surface = () => ({ width: 1, height: 1, getContext: surface }) as unknown as HTMLCanvasElement;
    layer.image = () => ({}) as CanvasImageSource;
    const base = frameOf(store, { designLayer: layer });
    for (const hover of [[], ["a"], []]) {
      paintScene(recordingContext().ctx, { ...base, hoverIds: new Set(hover), overlays: { marquee: hover.length ? { box: [0, 0, 1, 1], subtract: false } : null } });
      drawn.push(layer.strokes);
    }
    expect(drawn).toEqual([1, 1, 1]);
    paintScene(recordingContext().ctx, { ...base, viewport: { ...base.viewport, zoom: 3 } });
    expect(layer.strokes).toBe(2);
  });
});

describe("escape", () => {
  it.each([
    [[], false, null],
    [[], true, "selection"],
    [["penDraft"], true, "penDraft"],
    [["transformGesture", "shapeGesture"], true, "shapeGesture"],
    [["editMode", "nodeTransform"], false, "nodeTransform"],
    [["fillAngleDraft", "satinGuideDraft"], false, "satinGuideDraft"],
    [["editMode"], true, "editMode"],
  ])("active %o with selection %s → %s", (active, sel, out) => {
    expect(escapeTarget(new Set(active), sel)).toBe(out);
  });
});

describe("vector previews", () => {
  it("fills a pixel grid's regions in their palette colours without an outline", () => {
    const store = new DocumentStore();
    const cell = (id: string, x: number) => ({ id, closed: true, points: [{ x, y: 0 }, { x: x + 2, y: 0 }, { x: x + 2, y: 2 }, { x, y: 2 }] });
    const grid = {
      kind: "pixel_grid" as const,
      cols: 2,
      rows: 1,
      cellMm: 2,
      method: "tatami" as const,
      slots: [{ paletteColorId: "default-cherry" }, { paletteColorId: "default-muslin" }],
      cells: [1, 0, 1, 1],
      regions: [
        { slot: 0, contourIndices: [0] },
        { slot: 1, contourIndices: [1] },
      ],
    };
    store.dispatch(act("vector.add", { id: "px", shape: { contours: [cell("c0", 0), cell("c1", 2)], parametric: grid }, color: "#303231", color_name: "T", fillParams: { fillType: "tatami" }, transform: [1, 0, 0, 1, 0, 0], bounding_box: [0, 0, 4, 2], visible: true, locked: false }));
    const { ctx, calls } = recordingContext();
    paintScene(ctx, frameOf(store, { show: { grid: false, axes: false, rulers: false, guides: false, points: false }, hoop: null }));
    expect(calls.filter((c) => c.op === "fill").map((c) => c.style.fillStyle)).toEqual(["#ae1725", "#e8d7b3"]);
    expect(calls.some((c) => c.op === "stroke" && c.style.strokeStyle === "#303231")).toBe(false);
  });
});

describe("sewing overlays", () => {
  function twoBlocks() {
    const store = new DocumentStore();
    const block = (id: string, x: number, patternIndex: number) =>
      act("block.add", { id, color: "#303231", color_name: "Charcoal", vertices: [x, 0, 1, x + 1, 0, 1, x + 2, 0, 1], transform: [1, 0, 0, 1, 0, 0], bounding_box: [x, 0, x + 2, 0], stitch_count: 3, visible: true, locked: false, patternIndex });
    store.dispatch(block("b1", 0, 0));
    store.dispatch(block("b2", 6, 1));
    return store;
  }
  const quiet = { grid: false, axes: false, rulers: false, guides: false, points: false };

  it.each([
    // 4 mm apart: over connectMm (3), under trimMm (10) → a jump with its length.
    [{ ...quiet, jumps: true, trims: true }, "stitch", "4.0 mm"],
    [{ ...quiet, jumps: false, trims: false }, "stitch", null],
    [{ ...quiet, jumps: true, trims: true }, "vector", null],
  ] as const)("connectors with %o in %s mode", (show, mode, label) => {
    const { ctx, calls } = recordingContext();
    paintScene(ctx, frameOf(twoBlocks(), { show, renderMode: mode, hoop: null }));
    const texts = calls.filter((c) => c.op === "fillText").map((c) => c.args[0]);
    if (label) expect(texts).toContain(label);
    else expect(texts.filter((t) => String(t).endsWith(" mm"))).toEqual([]);
  });

  it("shows a jump touching the selection even when jumps are off", () => {
    const { ctx, calls } = recordingContext();
    paintScene(ctx, frameOf(twoBlocks(), { show: { ...quiet, jumps: false }, renderMode: "stitch", hoop: null, selection: new Set(["b2"]) }));
    expect(calls.filter((c) => c.op === "fillText").map((c) => c.args[0])).toContain("4.0 mm");
  });

  it("marks the entry and exit of a selected vector object", () => {
    const store = new DocumentStore();
    store.dispatch(vectorAdd("v"));
    store.setDerivedStitchCache("v", [1, 1, 1, 2, 2, 1, 9, 9, 1], 3, [0, 0, 10, 10]);
    const { ctx, calls } = recordingContext();
    paintScene(ctx, frameOf(store, { show: quiet, renderMode: "stitch", hoop: null, selection: new Set(["v"]) }));
    const fills = calls.filter((c) => c.op === "fill").map((c) => c.style.fillStyle);
    expect(fills).toContain("#22cc44");
    expect(fills).toContain("#cc2244");
  });
});

describe("tutorial snap points", () => {
  it("a new list replaces the old one, whose stale clear leaves the new one in place", () => {
    const clearFirst = registerTutorialSnapPoints([{ x: 1, y: 2 }]);
    const clearSecond = registerTutorialSnapPoints([{ x: 5, y: 6 }]);
    clearFirst();
    expect(tutorialSnapPoints()).toEqual([{ x: 5, y: 6 }]);
    clearSecond();
    expect(tutorialSnapPoints()).toEqual([]);
  });
});

describe("guide editing", () => {
  const box = { id: "gde_a", kind: "rect" as const, visible: true, locked: false, minMm: { x: 0, y: 0 }, maxMm: { x: 20, y: 10 } };
  const arcsAt = (calls: ReturnType<typeof recordingContext>["calls"]) =>
    calls.filter((c) => c.op === "arc" && c.args[2] === 4 / 2).map((c) => [c.args[0], c.args[1]]);

  it("a selected guide shows its 8 scale handles and the rotate handle; an unselected one none", () => {
    const store = new DocumentStore();
    store.dispatch(act("guide.add", box));
    const plain = recordingContext();
    paintScene(plain.ctx, frameOf(store, { show: { grid: false, axes: false, rulers: false, guides: true, points: false } }));
    expect(arcsAt(plain.calls)).toEqual([]);
    const selected = recordingContext();
    paintScene(selected.ctx, frameOf(store, { selection: new Set(["gde_a"]), show: { grid: false, axes: false, rulers: false, guides: true, points: false } }));
    // zoom 2: the rotate handle sits 10 mm above the top edge
    expect(arcsAt(selected.calls)).toEqual([
      [0, 10], [10, 10], [20, 10], [20, 5], [20, 0], [10, 0], [0, 0], [0, 5], [10, 20],
    ]);
  });

  it("a guide being edited is drawn in place of the stored one", () => {
    const store = new DocumentStore();
    store.dispatch(act("guide.add", box));
    const { ctx, calls } = recordingContext();
    const moved = { ...box, minMm: { x: 30, y: 0 }, maxMm: { x: 50, y: 10 } };
    paintScene(ctx, frameOf(store, { overlays: { guideEdit: moved }, show: { grid: false, axes: false, rulers: false, guides: true, points: false } }));
    const xs = calls.filter((c) => c.op === "moveTo" || c.op === "lineTo").map((c) => c.args[0] as number);
    expect(Math.min(...xs)).toBeGreaterThanOrEqual(30);
  });
});

describe("reference pictures", () => {
  const picture = (id: string, opacity: number, transform: [number, number, number, number, number, number] = [1, 0, 0, 1, 0, 0]) =>
    act("ref_image.add", { id, name: id, assetPath: `pictures/${id}.png`, baseWidth: 40, baseHeight: 20, opacity, visible: true, locked: false, transform });
  const bitmap = { tag: "bitmap" } as unknown as CanvasImageSource;
  const quiet = { grid: false, axes: false, rulers: false, guides: false, points: false };
  const draws = (calls: ReturnType<typeof recordingContext>["calls"]) =>
    calls.filter((c) => c.op === "drawImage" || (c.op === "fill" && c.style.fillStyle === "#303231")).map((c) => (c.op === "drawImage" ? `picture a${c.style.globalAlpha}` : "object"));

  it("draws a registered picture flipped into its box at its opacity (NaN → opaque), in its place in the order", () => {
    const store = new DocumentStore();
    store.dispatch(vectorAdd("under"));
    store.dispatch(picture("p", Number.NaN));
    store.dispatch(vectorAdd("over"));
    const { ctx, calls } = recordingContext();
    paintScene(ctx, frameOf(store, { show: quiet, pictureBitmap: (path) => (path === "pictures/p.png" ? bitmap : null) }));
    expect(draws(calls)).toEqual(["object", "picture a1", "object"]);
    const at = calls.findIndex((c) => c.op === "drawImage");
    expect(calls[at].args).toEqual([bitmap, 0, 0, 40, 20]);
    // The first pixel row lands at y = baseHeight: translate up by the height, then flip.
    expect(calls.slice(at - 2, at).map((c) => [c.op, ...c.args])).toEqual([
      ["translate", 0, 20],
      ["scale", 1, -1],
    ]);
  });

  it.each([
    ["an unregistered bitmap", (): CanvasImageSource | null => null, {}],
    ["a hidden folder", (): CanvasImageSource | null => bitmap, { hideFolder: true }],
    ["the GPU drawing pictures under its stitch view", (): CanvasImageSource | null => bitmap, { gpu: true }],
  ] as const)("skips the picture with %s", (_name, lookup, o: { hideFolder?: boolean; gpu?: boolean }) => {
    const store = new DocumentStore();
    store.dispatch(picture("p", 0.5));
    store.dispatch(act("scene.create", { id: "scene-f", name: "Group", parentId: null, insertIndex: 0 }));
    store.dispatch(act("scene.reparent", { ids: ["p"], newParentId: "scene-f", newIndex: 0 }));
    if (o.hideFolder) store.dispatch(act("scene.toggle_visible", { id: "scene-f" }));
    const { ctx, calls } = recordingContext();
    paintScene(ctx, frameOf(store, { show: quiet, pictureBitmap: lookup, renderMode: o.gpu ? "stitch" : "vector", gpu: { stitch: !!o.gpu, realistic: false, refImages: !!o.gpu } }));
    expect(calls.filter((c) => c.op === "drawImage")).toEqual([]);
  });

  it("a picture moved by its folder is drawn under the folder's transform, at opacity clamped to 1", () => {
    const store = new DocumentStore();
    store.dispatch(picture("p", 3, [2, 0, 0, 2, 5, 5]));
    store.dispatch(act("scene.create", { id: "scene-f", name: "Group", parentId: null, insertIndex: 0 }));
    store.dispatch(act("scene.reparent", { ids: ["p"], newParentId: "scene-f", newIndex: 0 }));
    store.dispatch(act("scene.set_transform", { id: "scene-f", transform: [1, 0, 0, 1, 10, 0] }));
    const { ctx, calls } = recordingContext();
    paintScene(ctx, frameOf(store, { show: quiet, pictureBitmap: () => bitmap }));
    const at = calls.findIndex((c) => c.op === "drawImage");
    expect(calls[at].style.globalAlpha).toBe(1);
    expect(calls.slice(0, at).filter((c) => c.op === "transform").at(-1)?.args).toEqual([2, 0, 0, 2, 15, 5]);
  });
});
