// @vitest-environment jsdom
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import "../i18n";
import { DocumentStore, type ActionRecord } from "../document";
import { act as record, blockAdd, build, vectorAdd } from "../document/testFixtures";
import { ObjectInspector } from "./ObjectInspector";
import {
  parseSectionRecord,
  resetSectionMemory,
  SECTION_STORAGE_KEY,
  setSectionOpen,
} from "./sectionMemory";

function typeAndCommit(input: HTMLElement, text: string) {
  for (let i = 1; i <= text.length; i++)
    fireEvent.input(input, { target: { value: text.slice(0, i) } });
  input.dispatchEvent(new Event("change", { bubbles: true }));
}

function setup(
  selection: string[],
  readOnly = false,
  actions: ActionRecord[] = [vectorAdd("a"), vectorAdd("b"), blockAdd("k")],
) {
  const store = new DocumentStore({ genesis: build(actions) });
  const dispatched: ActionRecord[] = [];
  const orig = store.dispatch.bind(store);
  store.dispatch = (a) => {
    dispatched.push(a);
    orig(a);
  };
  const onReadOnlyAttempt = vi.fn();
  render(
    <ObjectInspector
      store={store}
      selection={selection}
      setSelection={() => {}}
      isReadOnly={readOnly}
      onReadOnlyAttempt={onReadOnlyAttempt}
    />,
  );
  return { store, dispatched, onReadOnlyAttempt };
}

beforeEach(() => {
  localStorage.clear();
  resetSectionMemory();
});
afterEach(() => document.body.replaceChildren());

describe("remembered sections", () => {
  it.each([
    [null, {}],
    ["", {}],
    ["{oops", {}],
    ["[true]", {}],
    ["42", {}],
    [
      '{"transform":true,"entryExit":"yes","stitchOptions":false,"x":1}',
      { transform: true, stitchOptions: false },
    ],
  ])("stored %j reads as %j", (text, record) => expect(parseSectionRecord(text)).toEqual(record));

  it("is read once, written whole, and a refused write is ignored", () => {
    localStorage.setItem(SECTION_STORAGE_KEY, '{"entryExit":true,"bad":3}');
    setSectionOpen("transform", true);
    expect(JSON.parse(localStorage.getItem(SECTION_STORAGE_KEY)!)).toEqual({
      entryExit: true,
      transform: true,
    });
    // Later outside writes are not read again within the page.
    localStorage.setItem(SECTION_STORAGE_KEY, "{}");
    const spy = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("full");
    });
    expect(() => setSectionOpen("stitchOptions", false)).not.toThrow();
    spy.mockRestore();
  });

  it("collapsing Transform on one object keeps it for the next and updates every section of the key", () => {
    setup(["a"]);
    const head = () => screen.getByRole("button", { name: "Transform" });
    expect(head().getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(head());
    expect(head().getAttribute("aria-expanded")).toBe("true");
    document.body.replaceChildren();
    setup(["b"]);
    expect(head().getAttribute("aria-expanded")).toBe("true");
    act(() => setSectionOpen("transform", false));
    expect(head().getAttribute("aria-expanded")).toBe("false");
    expect(JSON.parse(localStorage.getItem(SECTION_STORAGE_KEY)!)).toEqual({ transform: false });
  });
});

describe("panels", () => {
  it.each([
    [[], "Select an object to inspect."],
    [["a"], "Tatami fill"],
    [["k"], "Tie in"],
    [["a", "b"], "2 objects selected"],
    [["a", "nope"], "1 cannot take part"],
  ])("selection %j shows %s", (sel, text) => {
    setup(sel);
    expect(screen.getAllByText(text).length).toBeGreaterThan(0);
  });

  it("typing 0.35 into Row spacing dispatches one update and one undo step", () => {
    const t = setup(["a"]);
    const field = screen.getByLabelText("Row spacing");
    typeAndCommit(field, "0.35");
    const updates = t.dispatched.filter((a) => a.type === "vector.update_fill_params");
    expect(updates).toHaveLength(1);
    expect(updates[0].payload).toEqual({ id: "a", params: { rowSpacing: 0.35 } });
    t.store.undo();
    expect(t.store.getSnapshot().vectorObjects[0].fillParams.rowSpacing).toBeUndefined();
  });

  it.each([
    ["abc", null],
    ["", null],
    ["0.01", 0.05],
  ])("Row spacing %j stores %s", (text, stored) => {
    const t = setup(["a"]);
    typeAndCommit(screen.getByLabelText("Row spacing"), text);
    const updates = t.dispatched.filter((a) => a.type === "vector.update_fill_params");
    if (stored === null) expect(updates).toHaveLength(0);
    else
      expect(updates.map((u) => u.payload)).toEqual([{ id: "a", params: { rowSpacing: stored } }]);
  });

  it("a stitch write while typing keeps the draft", () => {
    const t = setup(["a"]);
    const field = screen.getByLabelText("Row spacing") as HTMLInputElement;
    fireEvent.input(field, { target: { value: "0.3" } });
    act(() => {
      t.store.setDerivedStitchCache("a", [0, 0, 1, 1, 1, 1], 2, [0, 0, 10, 10]);
    });
    expect(field.value).toBe("0.3");
  });

  it("one edit of two tatami objects changes both in one undo step", () => {
    const t = setup(["a", "b"]);
    expect(screen.getByText("Changes apply to all 2 objects.")).toBeTruthy();
    typeAndCommit(screen.getByLabelText("Row spacing"), "0.4");
    const snap = () => t.store.getSnapshot().vectorObjects.map((v) => v.fillParams.rowSpacing);
    expect(snap()).toEqual([0.4, 0.4]);
    t.store.undo();
    expect(snap()).toEqual([undefined, undefined]);
  });

  it("settings that differ show as mixed; an edit of one sets it on all, the others stay their own", () => {
    const t = setup(
      ["a", "b"],
      false,
      [vectorAdd("a"), vectorAdd("b")].concat([
        record("vector.update_fill_params", { id: "a", params: { rowSpacing: 0.3, tatamiAngle: 20 } }),
        record("vector.update_fill_params", { id: "b", params: { rowSpacing: 0.5, tatamiAngle: 20 } }),
      ]),
    );
    expect(
      screen.getByText(
        "Some settings differ between them. The fields show the first selected object's values.",
      ),
    ).toBeTruthy();
    const spacing = screen.getByLabelText("Row spacing") as HTMLInputElement;
    expect(spacing.value).toBe("");
    expect(spacing.placeholder).toBe("Mixed");
    const undoSteps = vi.spyOn(t.store, "pushUndo");
    typeAndCommit(spacing, "0.35");
    expect(undoSteps).toHaveBeenCalledTimes(1);
    const params = () => t.store.getSnapshot().vectorObjects.map((v) => v.fillParams);
    expect(params().map((p) => [p.rowSpacing, p.tatamiAngle])).toEqual([
      [0.35, 20],
      [0.35, 20],
    ]);
    t.store.undo();
    expect(params().map((p) => p.rowSpacing)).toEqual([0.3, 0.5]);
  });

  it("the type picker switches to running in one step", () => {
    const t = setup(["a"]);
    fireEvent.click(screen.getByRole("button", { name: "Running stitch" }));
    expect(t.store.getSnapshot().vectorObjects[0].fillParams.fillType).toBe("running");
    expect(screen.getByTestId("running-settings")).toBeTruthy();
  });

  it("a tie mode change on two objects is one action and one step", () => {
    const t = setup(["a", "b"]);
    const tieIn = screen.getByTestId("tie-tieIn");
    fireEvent.click(within(tieIn).getByRole("button", { name: "Always" }));
    const ties = t.dispatched.filter((a) => a.type === "tie.set_params");
    expect(ties).toHaveLength(1);
    expect((ties[0].payload as { ids: string[] }).ids).toEqual(
      ["a", "b", "k"].filter((id) => id !== "k"),
    );
  });

  it("on a read-only design every edit reports the attempt and dispatches nothing", () => {
    const t = setup(["a"], true);
    typeAndCommit(screen.getByLabelText("Row spacing"), "0.35");
    fireEvent.click(screen.getByRole("button", { name: "Running stitch" }));
    fireEvent.click(within(screen.getByTestId("tie-tieIn")).getByRole("button", { name: "Never" }));
    fireEvent.click(screen.getByRole("button", { name: "Hide object" }));
    expect(t.dispatched).toEqual([]);
    expect(t.onReadOnlyAttempt.mock.calls.length).toBeGreaterThanOrEqual(3);
    // The controls look normal: not disabled.
    expect((screen.getByLabelText("Row spacing") as HTMLInputElement).disabled).toBe(false);
  });
});
