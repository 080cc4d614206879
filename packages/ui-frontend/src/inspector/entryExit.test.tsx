// @vitest-environment jsdom
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import "../i18n";
import { DocumentStore } from "../document";
import { build, square, vectorAdd } from "../document/testFixtures";
import { autoEntryExitActions } from "./entryExit";
import { ObjectInspector } from "./ObjectInspector";
import { ToolDefaultsPanel, patchRemembered } from "./ToolDefaultsPanel";

describe("entry and exit", () => {
  const state = build([
    vectorAdd("a", "#303231", square("a", 0, 0)),
    vectorAdd("b", "#303231", square("b", 30, 0)),
  ]);

  it("auto-optimize places a's exit and b's entry on the facing sides", () => {
    const actions = autoEntryExitActions(state, ["a", "b"]);
    expect(actions).toHaveLength(2);
    const [a, b] = actions.map(
      (x) =>
        (x.payload as { params: { entryPoint?: { x: number }; exitPoint?: { x: number } } }).params,
    );
    expect(a.exitPoint!.x).toBe(10);
    expect(b.entryPoint!.x).toBe(30);
  });

  it("setting the entry point is one step and does not touch the defaults for new objects", () => {
    const store = new DocumentStore({ genesis: state });
    const storeToolDefaults = vi.fn();
    localStorage.setItem("fk.inspectorSections.v1", '{"entryExit":true}');
    render(
      <ObjectInspector
        store={store}
        selection={["a"]}
        setSelection={() => {}}
        isReadOnly={false}
        onReadOnlyAttempt={() => {}}
        storeToolDefaults={storeToolDefaults}
      />,
    );
    const entry = screen.getByTestId("entry-exit-entryPoint");
    const x = within(entry).getByLabelText("X");
    fireEvent.input(x, { target: { value: "2" } });
    act(() => {
      x.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(store.getSnapshot().vectorObjects[0].fillParams.entryPoint).toEqual({ x: 2, y: 5 });
    expect(within(entry).getByText("custom")).toBeTruthy();
    expect(storeToolDefaults).not.toHaveBeenCalled();
    fireEvent.click(within(entry).getByRole("button", { name: "Reset to auto" }));
    expect(store.getSnapshot().vectorObjects[0].fillParams.entryPoint).toBeUndefined();
  });
});

describe("tool defaults", () => {
  it("a patch lays over the remembered settings; null forgets a key", () =>
    expect(
      patchRemembered(
        { rowSpacing: 0.3, angle: 20 },
        { fillType: "tatami", rowSpacing: null, staggers: 3 },
      ),
    ).toEqual({ angle: 20, staggers: 3 }));

  it("edits the tool's defaults, not the design", () => {
    const onChange = vi.fn();
    render(<ToolDefaultsPanel tool="shape_rect" toolDefaults={{}} onChange={onChange} />);
    const field = screen.getByLabelText("Row spacing");
    fireEvent.input(field, { target: { value: "0.3" } });
    field.dispatchEvent(new Event("change", { bubbles: true }));
    expect(onChange).toHaveBeenCalledWith({ params: { tatami: { rowSpacing: 0.3 } } });
  });
});
