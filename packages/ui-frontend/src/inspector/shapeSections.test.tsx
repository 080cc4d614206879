// @vitest-environment jsdom
import { fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import "../i18n";
import { DocumentStore, type ActionRecord, type ObjectShape } from "../document";
import { act, build, square, vectorAdd } from "../document/testFixtures";
import { regularPolygonShape } from "../editor/shapes/geometry";
import { ObjectInspector } from "./ObjectInspector";
import { resetSectionMemory } from "./sectionMemory";

function setup(actions: ActionRecord[], selection: string[], readOnly = false) {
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

function commit(label: string, text: string) {
  const input = screen.getByLabelText(label, { exact: true });
  fireEvent.change(input, { target: { value: text } });
}

/** A folder "g" holding `n` squares, moved by 5 mm so that there is something to bake. */
function folderOf(n: number, moved = true): ActionRecord[] {
  const out: ActionRecord[] = [
    act("scene.create", { id: "g", name: "G", parentId: null, insertIndex: 0 }),
  ];
  const ids = Array.from({ length: n }, (_, i) => `m${i}`);
  for (const id of ids) out.push(vectorAdd(id));
  out.push(act("scene.reparent", { ids, newParentId: "g", newIndex: 0 }));
  if (moved) out.push(act("scene.set_transform", { id: "g", transform: [1, 0, 0, 1, 5, 0] }));
  return out;
}

beforeEach(() => {
  localStorage.clear();
  resetSectionMemory();
});
afterEach(() => document.body.replaceChildren());

describe("bake folder", () => {
  it.each([
    [5, false],
    [6, true],
  ])("with %i members asks first: %s", (n, asks) => {
    const { dispatched } = setup(folderOf(n), ["g"]);
    expect(screen.getByText(`${n} members`)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Bake folder" }));
    if (asks) {
      const dialog = screen.getByRole("dialog");
      expect(within(dialog).getByText("Bake folder?")).toBeTruthy();
      expect(
        within(dialog).getByText(
          `Bake will permanently apply the group transform to ${n} objects. This can be undone.`,
        ),
      ).toBeTruthy();
      expect(dispatched).toHaveLength(0);
      fireEvent.click(within(dialog).getByRole("button", { name: "Bake folder" }));
    }
    expect(dispatched.map((a) => a.type)).toEqual(["scene.bake"]);
  });

  it("does nothing without a transform or override, and nothing on a read-only design", () => {
    const none = setup(folderOf(2, false), ["g"]);
    fireEvent.click(screen.getByRole("button", { name: "Bake folder" }));
    expect(none.dispatched).toHaveLength(0);
    document.body.replaceChildren();
    const ro = setup(folderOf(2), ["g"], true);
    fireEvent.click(screen.getByRole("button", { name: "Bake folder" }));
    expect(ro.dispatched).toHaveLength(0);
    expect(ro.onReadOnlyAttempt).toHaveBeenCalled();
  });
});

describe("outline sections", () => {
  it("a polygon's Sides knob rebuilds the outline in one vector.update_shape", () => {
    const { dispatched, store } = setup(
      [vectorAdd("p", "#303231", regularPolygonShape(0, 0, 10, 6))],
      ["p"],
    );
    commit("Sides", "9");
    expect(dispatched.map((a) => a.type)).toEqual(["vector.update_shape"]);
    const shape = store.getSnapshot().vectorObjects[0].shape;
    expect(shape.parametric).toMatchObject({ kind: "polygon", sides: 9 });
    expect(shape.contours[0].points).toHaveLength(9);
  });

  it("text with parts shows its digitization and one block per stitch type with its part count", () => {
    const base = square("t0");
    const shape: ObjectShape = {
      contours: [base.contours[0], square("t1", 20).contours[0], square("t2", 40).contours[0]],
      parametric: {
        kind: "text",
        text: "Hi",
        fontFamily: "Sans",
        fontSize: 10,
        parts: [
          { fillType: "satin", contourIndices: [0] },
          { fillType: "satin", contourIndices: [1] },
          { fillType: "running", contourIndices: [2] },
        ],
      } as never,
    };
    const { dispatched } = setup([vectorAdd("t", "#303231", shape)], ["t"]);
    const section = screen.getByTestId("text-digitization");
    // No range offered and none stored: the read-only row says so.
    const [range, conn] = within(section).getAllByRole("combobox") as HTMLSelectElement[];
    expect(range.textContent).toBe("Unknown");
    expect(conn.value).toBe("auto");
    fireEvent.change(conn, { target: { value: "trim" } });
    expect(dispatched.at(-1)).toMatchObject({
      type: "vector.update_fill_params",
      payload: { id: "t", params: { textConnection: "trim" } },
    });
    expect(screen.getByTestId("running-settings").textContent).toContain("1 part");
    expect(screen.queryByTestId("stitch-options")).toBeNull();
  });

  it("line art edits its knobs on the shape and the stop action in the settings", () => {
    const la: ObjectShape = {
      contours: [{ ...square("l0").contours[0], closed: false }],
      parametric: { kind: "line_art", passes: "double", bridgeMm: 2.5, minDetailMm: 1 },
    };
    const { dispatched, store } = setup([vectorAdd("l", "#303231", la)], ["l"]);
    commit("Bridge gaps", "40");
    expect(store.getSnapshot().vectorObjects[0].shape.parametric).toMatchObject({
      kind: "line_art",
      bridgeMm: 20,
      passes: "double",
    });
    fireEvent.change(screen.getByLabelText("Between pieces"), { target: { value: "trim" } });
    expect(dispatched.map((a) => a.type)).toEqual([
      "vector.update_shape",
      "vector.update_fill_params",
    ]);
    expect(store.getSnapshot().vectorObjects[0].fillParams.pathConnection).toBe("trim");
    // Line art shows the running block in its line-art form: no run style select.
    expect(screen.getByTestId("running-settings")).toBeTruthy();
    expect(screen.queryByLabelText("Stitch", { exact: true })).toBeNull();
  });
});
