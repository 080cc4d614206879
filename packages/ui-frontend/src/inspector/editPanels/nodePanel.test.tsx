// @vitest-environment jsdom
import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import "../../i18n";
import { clampTolerance, NodePanel, type NodeCaps, type NodeOps } from "./NodePanel";

afterEach(() => document.body.replaceChildren());

const BASE: NodeCaps = {
  view: "curve",
  nodeCount: 3,
  isRawPath: true,
  curveClosed: true,
  hasCloseTarget: true,
  canToggleClosed: true,
  canSmooth: true,
  canFillHoles: false,
  nodeType: "corner",
  canDeleteNode: true,
  segmentType: "line",
  canDeleteSeg: true,
  canOpenSeg: true,
  isSatinColumn: false,
  onHole: false,
  selectedNodeCount: 0,
  selectedSegmentCount: 0,
  selectionNodeType: null,
  selectionSegmentType: null,
  canSmoothSelection: false,
  canDeleteSelection: true,
  canOpenSelection: true,
};

function mount(
  caps: Partial<NodeCaps>,
  opts: { readOnly?: boolean; changes?: (mm: number) => boolean; bar?: boolean } = {},
) {
  const ops = new Proxy({} as Record<string, ReturnType<typeof vi.fn>>, {
    get: (o, k: string) => (o[k] ??= vi.fn()),
  });
  const onReadOnlyAttempt = vi.fn();
  render(
    <NodePanel
      caps={{ ...BASE, ...caps }}
      ops={ops as unknown as NodeOps}
      isReadOnly={!!opts.readOnly}
      onReadOnlyAttempt={onReadOnlyAttempt}
      defaultTolerance={0.234}
      simplifyChanges={opts.changes ?? (() => true)}
      bar={opts.bar}
    />,
  );
  return { ops, onReadOnlyAttempt };
}

const button = (name: string) => screen.getByRole("button", { name });
const described = (name: string) => {
  const b = button(name);
  const id = b.getAttribute("aria-describedby");
  return id ? document.getElementById(id)!.textContent : null;
};

describe("node panel views", () => {
  it.each<[string, Partial<NodeCaps>, string, string[]]>([
    ["nothing selected", {}, "Curve", ["3 nodes", "Select a node or a segment to edit it."]],
    [
      "several parts",
      { view: "multi", selectedNodeCount: 2, selectedSegmentCount: 1 },
      "Selection",
      ["2 nodes, 1 segment selected"],
    ],
    ["one node", { view: "node" }, "Node", []],
    ["one segment", { view: "segment" }, "Segment", []],
    [
      "an unknown segment",
      { view: "segment", segmentType: null },
      "Segment",
      ["Click a segment on the canvas to edit."],
    ],
  ])("%s: heading %s", (_, caps, heading, texts) => {
    mount(caps);
    expect(screen.getByText(heading)).toBeTruthy();
    for (const text of texts) expect(screen.getByText(text)).toBeTruthy();
  });

  it.each<[Partial<NodeCaps>, string, string]>([
    [
      { view: "node", canDeleteNode: false },
      "Delete node",
      "Can't delete: the contour is at its minimum point count",
    ],
    [{ view: "node" }, "Delete node", "Delete the selected anchor"],
    [
      { view: "segment", canDeleteSeg: false },
      "Delete segment",
      "Can't delete: the contour is at its minimum point count",
    ],
    [
      { view: "segment", isSatinColumn: true },
      "Delete segment",
      "Removes this segment on both rails of the satin column",
    ],
    [
      { view: "segment" },
      "Delete segment",
      "Replace the segment's two endpoints with a single midpoint anchor",
    ],
    [
      { view: "segment", isSatinColumn: true },
      "Insert anchor at midpoint",
      "Adds a matched anchor on both rails of the satin column",
    ],
    [
      { view: "segment", canOpenSeg: false },
      "Delete and open",
      "Nothing would be left of the line.",
    ],
    [{ view: "multi", selectedNodeCount: 2 }, "Delete selection", "Delete the selected nodes"],
    [
      { view: "multi", selectedSegmentCount: 2 },
      "Delete selection",
      "Replace each selected segment with a single node at its middle",
    ],
    [
      { view: "multi", selectedNodeCount: 2, canDeleteSelection: false },
      "Delete selection",
      "Can't delete: a contour would be left with too few nodes",
    ],
    [
      { canToggleClosed: false, curveClosed: false },
      "Close curve",
      "Add at least 3 points before the curve can be closed.",
    ],
    [{ canFillHoles: true }, "Fill holes", "Removes every hole in the shape, so it fills solid."],
  ])("%o: %s says %s", (caps, name, text) => {
    mount(caps);
    expect(described(name)).toBe(text);
  });

  it.each<[Partial<NodeCaps>, string]>([
    [{ view: "segment", isSatinColumn: true }, "Delete and open"],
    [{ view: "segment" }, "Remove hole"],
    [
      { view: "multi", selectedNodeCount: 2, selectedSegmentCount: 1, isSatinColumn: true },
      "Delete and open",
    ],
    [{ isRawPath: false }, "Simplify"],
    [{ isRawPath: false }, "Smooth curve"],
    [{ hasCloseTarget: false }, "Close curve"],
  ])("%o has no %s", (caps, name) => {
    mount(caps);
    expect(screen.queryByRole("button", { name })).toBeNull();
  });

  it("an unavailable button stays focusable and does nothing; an available one calls its operation", () => {
    const { ops } = mount({ view: "node", canDeleteNode: false });
    const del = button("Delete node");
    expect(del.getAttribute("aria-disabled")).toBe("true");
    expect(del.hasAttribute("disabled")).toBe(false);
    del.focus();
    expect(document.activeElement).toBe(del);
    fireEvent.click(del);
    expect(ops.deleteNode).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("radio", { name: "Smooth" }));
    fireEvent.click(screen.getByRole("radio", { name: "Corner" }));
    expect(ops.setNodeType.mock.calls).toEqual([["smooth"]]);
  });

  it("a read-only design shows the notice instead of editing", () => {
    const { ops, onReadOnlyAttempt } = mount({ view: "segment" }, { readOnly: true });
    fireEvent.click(button("Delete segment"));
    fireEvent.click(screen.getByRole("radio", { name: "Curve" }));
    expect(ops.deleteSegment).not.toHaveBeenCalled();
    expect(ops.setSegmentType).not.toHaveBeenCalled();
    expect(onReadOnlyAttempt).toHaveBeenCalledTimes(2);
  });
});

describe("simplify", () => {
  it.each([
    [20, 10],
    [0.01, 0.05],
    [0.234, 0.23],
    [Number.NaN, 0.05],
  ])("a tolerance of %s is kept as %s", (typed, kept) => {
    expect(clampTolerance(typed)).toBe(kept);
  });

  it("starts at the rounded default, simplifies with the typed tolerance, and says when nothing would change", () => {
    const { ops } = mount({}, { changes: (mm) => mm >= 1 });
    const field = screen.getByRole("spinbutton", { name: "Tolerance" }) as HTMLInputElement;
    expect(field.value).toBe("0.23");
    expect(described("Simplify")).toBe(
      "Nothing to simplify within this tolerance. Raise it to remove more nodes.",
    );
    fireEvent.click(button("Simplify"));
    expect(ops.simplify).not.toHaveBeenCalled();
    fireEvent.input(field, { target: { value: "20" } });
    fireEvent.change(field, { target: { value: "20" } });
    fireEvent.blur(field);
    expect(Number(field.value)).toBe(10);
    fireEvent.click(button("Simplify"));
    expect(ops.simplify).toHaveBeenCalledWith(10);
  });
});

describe("bar form", () => {
  const names = () => screen.queryAllByRole("button").map((b) => b.getAttribute("aria-label"));
  it.each<[string, Partial<NodeCaps>, string[]]>([
    ["nothing picked", {}, ["Smooth curve", "Simplify", "Open curve"]],
    ["one node on a hole", { view: "node", onHole: true }, ["Delete node", "Remove hole"]],
    [
      "one segment of a satin column",
      { view: "segment", isSatinColumn: true },
      ["Insert anchor at midpoint", "Smooth segment", "Delete segment"],
    ],
    [
      "several parts",
      { view: "multi", selectedNodeCount: 2, canSmoothSelection: true },
      ["Smooth selection", "Simplify", "Delete selection"],
    ],
  ])("%s offers its operations as buttons", (_n, caps, expected) => {
    mount(caps, { bar: true });
    // The type pickers are radio groups, so only the operations are plain buttons: icons named
    // by their labels.
    expect(names()).toEqual(expected);
    expect(screen.queryAllByRole("button").every((b) => b.textContent === "")).toBe(true);
    expect(screen.queryByRole("spinbutton")).toBeNull();
  });

  it("simplifies at the default tolerance, and is unavailable when that removes nothing", () => {
    const { ops } = mount({}, { bar: true });
    fireEvent.click(button("Simplify"));
    expect(ops.simplify).toHaveBeenCalledWith(0.23);
    document.body.replaceChildren();
    const quiet = mount({}, { bar: true, changes: () => false });
    fireEvent.click(button("Simplify"));
    expect(button("Simplify").getAttribute("aria-disabled")).toBe("true");
    expect(quiet.ops.simplify).not.toHaveBeenCalled();
  });

  it("an unavailable operation stays focusable and inert", () => {
    const { ops } = mount({ view: "node", canDeleteNode: false }, { bar: true });
    const del = button("Delete node");
    expect(del.hasAttribute("disabled")).toBe(false);
    expect(del.getAttribute("aria-disabled")).toBe("true");
    del.focus();
    expect(document.activeElement).toBe(del);
    fireEvent.click(del);
    expect(ops.deleteNode).not.toHaveBeenCalled();
  });

  it("shows the pick hint only when nothing is picked", () => {
    mount({}, { bar: true });
    expect(screen.getByText("Select a node or a segment to edit it.")).toBeTruthy();
    document.body.replaceChildren();
    mount({ view: "node" }, { bar: true });
    expect(screen.queryByText("Select a node or a segment to edit it.")).toBeNull();
  });
});
