import { describe, expect, it, vi } from "vitest";
import { square } from "../document/testFixtures";
import { parseRoute, routeHasDesign } from "../routes";
import {
  anchorName,
  composeTransform,
  decomposeTransform,
  dragAngleDeg,
  hitTestObject,
  nearestAnchorName,
  snapSatinGuide,
  removeSatinGuide,
} from "./canvasHelpers";
import { vectorObject } from "../document/testFixtures";
import {
  activateSlot,
  findToolSlot,
  isPlaceholderTool,
  setZoomPercent,
  subscribeZoomPercent,
  subToolMenu,
  toolPaletteSections,
  withToolShortcuts,
  type ToolSlot,
} from "./toolPalette";

const V4 = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";

describe("parseRoute", () => {
  it.each([
    ["", { kind: "home" }],
    ["/home/", { kind: "home" }],
    ["/design/new", { kind: "sketchpad" }],
    ["designs", { kind: "designs" }],
    ["/published", { kind: "published" }],
    [`/design/cloud/${V4}/`, { kind: "design", cloudId: V4 }],
    [`design/${V4.toUpperCase()}`, { kind: "design", cloudId: V4.toUpperCase() }],
    [`/share/${V4}`, { kind: "share", shareLinkId: V4 }],
    ["design/abc", { kind: "home" }],
    [`design/${V4.replace("41d3", "61d3")}`, { kind: "home" }], // version 6
    [`design/${V4.replace("9a0c", "ca0c")}`, { kind: "home" }], // variant c
    [`share/cloud/${V4}`, { kind: "home" }],
  ])("%s", (path, route) => {
    expect(parseRoute(path)).toEqual(route);
  });

  it("knows which routes hold a design", () => {
    expect(
      ["", "design/new", `share/${V4}`, "designs"].map((p) => routeHasDesign(parseRoute(p))),
    ).toEqual([false, true, true, false]);
  });
});

describe("tool palette", () => {
  const slot = (tool: string) => findToolSlot(toolPaletteSections, tool)!;
  const action = (id: string) =>
    toolPaletteSections
      .flatMap((s) => s.slots)
      .find((s) => s.kind === "action" && s.actionId === id)!;

  it.each([
    ["pen slot, read-only", slot("pen"), "select", true, { kind: "blocked" }],
    ["select slot, read-only", slot("select"), "pen", true, { kind: "tool", tool: "select" }],
    ["lasso stays in its slot", slot("select"), "lasso_select", true, { kind: "blocked" }],
    ["action, read-only", action("import"), "select", true, { kind: "blocked" }],
    ["action", action("import"), "select", false, { kind: "action", actionId: "import" }],
    [
      "star within shapes",
      slot("shape_rect"),
      "shape_star",
      false,
      { kind: "tool", tool: "shape_star" },
    ],
    [
      "shapes from elsewhere",
      slot("shape_rect"),
      "pen",
      false,
      { kind: "tool", tool: "shape_rect" },
    ],
    [
      "placeholder",
      { ...slot("pen"), placeholder: true } as ToolSlot,
      "pen",
      false,
      { kind: "blocked" },
    ],
  ])("%s", (_n, s, current, readOnly, expected) => {
    expect(activateSlot(s, current, readOnly)).toEqual(expected);
  });

  it("blocks a placeholder sub-tool", () => {
    const s = slot("ruler");
    const patched = {
      ...s,
      subTools: s.subTools!.map((t) => ({ ...t, placeholder: t.tool === "guide_rect" })),
    };
    expect(activateSlot(patched, "guide_rect", false)).toEqual({ kind: "blocked" });
    expect(isPlaceholderTool([{ id: "x", label: "x", slots: [patched] }], "guide_rect")).toBe(true);
  });

  it("takes live shortcuts from the commands, dropping removed ones", () => {
    const sections = withToolShortcuts(
      toolPaletteSections,
      [
        { id: "tool.select", shortcut: "q" },
        { id: "tool.lasso" },
        { id: "tool.text", shortcut: "x" },
      ],
      (s) => String(s).toUpperCase(),
    );
    const select = findToolSlot(sections, "select")!;
    expect(select.shortcut).toBe("Q");
    expect(select.subTools!.map((t) => t.shortcut)).toEqual([undefined, "C"]);
    const text = sections[2].slots[0];
    expect(text.shortcut).toBe("X");
    expect(findToolSlot(sections, "pan")!.shortcut).toBe("H");
    // A slot whose default tool has no command still gets its own copy of the sub-tools.
    const lassoOnly = withToolShortcuts(
      toolPaletteSections,
      [{ id: "tool.lasso", shortcut: "q" }],
      String,
    );
    expect(findToolSlot(lassoOnly, "select")!.subTools![0].shortcut).toBe("q");
    expect(findToolSlot(toolPaletteSections, "select")!.subTools![0].shortcut).toBe("L");
  });

  it("lists the default tool first in a sub-tool menu", () => {
    expect(subToolMenu(slot("ruler"))!.map((e) => [e.tool, e.description])).toEqual([
      ["ruler", "viewport.tpRulerDesc"],
      ["guide_rect", "viewport.tpGuideRectDesc"],
      ["guide_ellipse", "viewport.tpGuideEllipseDesc"],
    ]);
    expect(subToolMenu(slot("pen"))).toBeNull();
  });

  it("notifies zoom subscribers only on change", () => {
    const seen = vi.fn();
    const stop = subscribeZoomPercent(seen);
    setZoomPercent(150);
    setZoomPercent(150);
    stop();
    setZoomPercent(100);
    expect(seen.mock.calls).toEqual([[150]]);
  });
});

describe("canvas helpers", () => {
  it.each([
    [{ x: 0, y: 0 }, { x: -1, y: 0 }, false, -180],
    [{ x: 0, y: 0 }, { x: 10, y: 2 }, true, 15],
    [{ x: 0, y: 0 }, { x: 10, y: 2 }, false, 11],
    [{ x: 0, y: 0 }, { x: -10, y: 0.1 }, true, -180],
    [{ x: 1, y: 1 }, { x: 1, y: 1 }, false, null],
  ])("dragAngleDeg %j → %j (snap %s)", (a, b, snap, expected) => {
    expect(dragAngleDeg(a, b, snap)).toBe(expected);
  });

  it("never scales to zero", () => {
    const m = composeTransform([1, 0, 0, 1, 0, 0], { w: 0 }, [0, 0, 20, 10], "middle-center");
    expect(m[0]).toBeCloseTo(0.0005, 12);
    expect(decomposeTransform(m, [0, 0, 20, 10], "middle-center")).toMatchObject({ x: 10, y: 5 });
  });

  it("keeps the anchor where it was and round-trips the fields", () => {
    const box = [0, 0, 20, 10];
    const m = composeTransform([1, 0, 0, 1, 0, 0], { rotationDeg: 90, w: 40 }, box, "bottom-left");
    const d = decomposeTransform(m, box, "bottom-left");
    expect([d.x, d.y, d.w, d.h, d.rotationDeg].map((v) => +v.toFixed(9))).toEqual([
      0, 0, 40, 10, 90,
    ]);
  });

  it.each([
    [{ u: 0, v: 1 }, "top-left", "top-left"],
    [{ u: 0.5 + 1e-10, v: 0 }, "bottom-center", "bottom-center"],
    [{ u: 0.3, v: 0.8 }, null, "top-center"],
  ])("anchor names of %j", (p, exact, nearest) => {
    expect([anchorName(p), nearestAnchorName(p)]).toEqual([exact, nearest]);
  });

  it("hits a tatami at its centre but a running stitch only near its outline", () => {
    const shape = square("c", 0, 0, 10);
    const id = [1, 0, 0, 1, 0, 0];
    expect(hitTestObject(shape, "tatami", id, 5, 5, 0.5)).toBe(true);
    expect(hitTestObject(shape, "running", id, 5, 5, 0.5)).toBe(false);
    expect(hitTestObject(shape, "running", id, 5, 0.3, 0.5)).toBe(true);
    expect(hitTestObject(shape, "running", [1, 0, 0, 1, 100, 0], 105, 0.3, 0.5)).toBe(true);
    expect(hitTestObject({ contours: [] }, "running", id, 50, 50, 0.5)).toBe(true);
  });

  it("hits inside an open satin column's rails", () => {
    const shape = {
      contours: [
        {
          id: "l",
          closed: false,
          points: [
            { x: 0, y: 0 },
            { x: 10, y: 0 },
          ],
        },
        {
          id: "r",
          closed: false,
          points: [
            { x: 0, y: 4 },
            { x: 10, y: 4 },
          ],
        },
      ],
      parametric: {
        kind: "satin_column" as const,
        leftRailContourId: "l",
        rightRailContourId: "r",
        rungs: [],
        closed: false,
      },
    };
    expect(hitTestObject(shape, "satin", [1, 0, 0, 1, 0, 0], 5, 2, 0.1)).toBe(true);
  });

  it("snaps satin guides onto the outline", () => {
    const obj = vectorObject("v", {
      shape: square("c", 0, 0, 10),
      fillParams: { fillType: "satin" },
    });
    expect(snapSatinGuide(obj, { x: -0.2, y: 5 }, { x: 10.1, y: 5 }, 0.5)).toEqual([
      { x: 0, y: 5 },
      { x: 10, y: 5 },
    ]);
    expect(snapSatinGuide(obj, { x: -2, y: 5 }, { x: 10, y: 5 }, 0.5)).toBeNull();
    expect(snapSatinGuide(obj, { x: 0, y: 5 }, { x: 0, y: 5.5 }, 0.5)).toBeNull();
    expect(
      removeSatinGuide(
        {
          fillParams: {
            fillType: "satin",
            satinGuides: [
              [
                { x: 0, y: 0 },
                { x: 1, y: 1 },
              ],
            ],
          },
        },
        0,
      ),
    ).toEqual({
      satinGuides: null,
    });
  });
});
