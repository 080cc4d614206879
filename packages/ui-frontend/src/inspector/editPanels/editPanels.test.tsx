// @vitest-environment jsdom
import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import "../../i18n";
import { DocumentStore, type ActionRecord } from "../../document";
import { blockAdd, build } from "../../document/testFixtures";
import { CutterSection } from "./CutterSection";
import { StitchEditPanel } from "./StitchEditPanel";

afterEach(() => document.body.replaceChildren());

// Ten vertices; the third sits at (1.5, -2).
const VERTS = Array.from({ length: 10 }, (_, k) =>
  k === 2 ? [1.5, -2, 1] : [k, k, k === 5 ? 0 : 1],
).flat();

function setup(vertexIndex: number | null, readOnly = false) {
  const store = new DocumentStore({ genesis: build([blockAdd("k", VERTS)]) });
  const dispatched: ActionRecord[] = [];
  const orig = store.dispatch.bind(store);
  store.dispatch = (a) => {
    dispatched.push(a);
    orig(a);
  };
  const onSplit = vi.fn();
  const onReadOnlyAttempt = vi.fn();
  render(
    <StitchEditPanel
      store={store}
      isReadOnly={readOnly}
      onReadOnlyAttempt={onReadOnlyAttempt}
      blockId="k"
      vertexIndex={vertexIndex}
      onSplit={onSplit}
    />,
  );
  return { store, dispatched, onSplit, onReadOnlyAttempt };
}

describe("stitch-edit panel", () => {
  it("asks for a vertex, then shows its line with the kind checked", () => {
    setup(null);
    expect(screen.getByText("Click a vertex on the canvas to edit.")).toBeTruthy();
    expect(screen.queryByRole("radiogroup")).toBeNull();
    document.body.replaceChildren();
    setup(2);
    expect(screen.getByText("Vertex 3 of 10: (1.50, -2.00) mm")).toBeTruthy();
    expect(screen.getByRole("radio", { name: "Stitch" }).getAttribute("aria-checked")).toBe("true");
  });

  it.each([
    ["Jump", 2, 0],
    ["Trim", 2, 2],
    ["Stitch", 5, 1],
  ])("choosing %s on vertex %d stores type %d as one undo step", (label, index, code) => {
    const { dispatched, store } = setup(index);
    fireEvent.click(screen.getByRole("radio", { name: label }));
    expect(dispatched.map((a) => [a.type, a.payload])).toEqual([
      ["block.update_vertex_type", { id: "k", index, type: code }],
    ]);
    expect(store.getSnapshot().blocks[0].vertices[index * 3 + 2]).toBe(code);
  });

  it("the kind a vertex already has dispatches nothing", () => {
    const { dispatched } = setup(5);
    fireEvent.click(screen.getByRole("radio", { name: "Jump" }));
    expect(dispatched).toEqual([]);
  });

  it("Split here splits at the vertex and hands the new block on", () => {
    const { dispatched, onSplit, store } = setup(3);
    fireEvent.click(screen.getByRole("button", { name: "Split here" }));
    expect(dispatched).toHaveLength(1);
    const payload = dispatched[0].payload as { id: string; pointIndex: number; newId: string };
    expect(payload).toMatchObject({ id: "k", pointIndex: 3 });
    expect(onSplit).toHaveBeenCalledWith(payload.newId);
    expect(store.getSnapshot().blocks.map((b) => b.id)).toContain(payload.newId);
  });

  it.each([[null], [9]])(
    "with vertex %s Split here is unavailable, focusable and inert",
    (index) => {
      const { dispatched, onSplit } = setup(index);
      const button = screen.getByRole("button", { name: "Split here" });
      expect(button.getAttribute("aria-disabled")).toBe("true");
      expect(button.hasAttribute("disabled")).toBe(false);
      button.focus();
      expect(document.activeElement).toBe(button);
      expect(screen.getByText("Select a stitch before the last to split here")).toBeTruthy();
      fireEvent.click(button);
      expect(dispatched).toEqual([]);
      expect(onSplit).not.toHaveBeenCalled();
    },
  );

  it("a read-only design reports the attempt instead of editing", () => {
    const { dispatched, onReadOnlyAttempt } = setup(2, true);
    fireEvent.click(screen.getByRole("radio", { name: "Jump" }));
    fireEvent.click(screen.getByRole("button", { name: "Split here" }));
    expect(dispatched).toEqual([]);
    expect(onReadOnlyAttempt).toHaveBeenCalledTimes(2);
  });
});

describe("cutter section", () => {
  it.each([
    [
      "line",
      "other",
      "Drag a straight cut, or click where it starts and then where it ends. Hold Shift for horizontal, vertical or 45°.",
    ],
    [
      "freehand",
      "other",
      "Drag along any path. End where you started to cut a hole: what the loop encloses is removed. Hold Alt as you let go to keep it as its own object instead.",
    ],
    [
      "pen",
      "mac",
      "Click to place points, drag to curve, or right-click for a curve point that bends on its own. Click the first point to cut a hole, or press Enter to finish an open cut. Hold ⌥ Option as you close it to keep the inside as its own object.",
    ],
  ] as const)("%s mode on %s shows its help", (mode, platform, help) => {
    render(<CutterSection mode={mode} onChange={() => {}} platform={platform} />);
    expect(screen.getByText(help)).toBeTruthy();
    expect(
      screen.getByText(
        `Cut points snap to the selected outline. Hold ${platform === "mac" ? "⌘" : "Ctrl"} to place a point freely.`,
      ),
    ).toBeTruthy();
  });

  it("changes the mode, and not to the one in force", () => {
    const onChange = vi.fn();
    render(<CutterSection mode="freehand" onChange={onChange} platform="other" />);
    expect(screen.getByRole("radiogroup", { name: "How the cut is drawn" })).toBeTruthy();
    fireEvent.click(screen.getByRole("radio", { name: "Freehand" }));
    fireEvent.click(screen.getByRole("radio", { name: "Line" }));
    expect(onChange.mock.calls).toEqual([["line"]]);
  });
});
