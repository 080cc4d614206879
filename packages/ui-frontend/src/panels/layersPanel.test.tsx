// @vitest-environment jsdom
// The Layers panel's insertion marker and insert-after button, rendered on a real store.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DocumentStore } from "../document";
import { designOf, vectorAdd, vectorObject } from "../document/testFixtures";
import { displayNames } from "../editing/names";
import { layerDropKey, LAYERS_DROP_KEY, type LayerSlot } from "../editor/organize/layerDrop";
import { useLayerInsertSlot } from "../editor/organize/insertSlot";
import { LayersPanel } from "./LayersPanel";

const G = "scene-g";
// Sewing order a, c, d, b; the folder g holds c and d. Listed reversed: b, [g: d, c], a.
const design = () =>
  designOf({
    vectors: ["a", "b", "c", "d"].map((id) => vectorObject(id)),
    folders: [{ id: G, parentId: null, children: ["c", "d"] }],
    order: ["a", "c", "d", "b"],
  });

function Harness(p: { store: DocumentStore; selection?: string[]; onSet?: (s: LayerSlot | null) => void }) {
  const { slot, setSlot } = useLayerInsertSlot(p.store);
  const [selection, setSelection] = useState<string[]>(p.selection ?? []);
  return (
    <LayersPanel
      store={p.store}
      selection={selection}
      setSelection={setSelection}
      insertSlot={slot}
      onSetInsertSlot={(s) => {
        p.onSet?.(s);
        setSlot(s);
      }}
    />
  );
}

/** The list's rows and the marker, top to bottom, as ids or "marker". */
const listing = () =>
  [...document.querySelectorAll("[data-layer-id], [data-insert-marker]")].map((el) => (el as HTMLElement).dataset.layerId ?? "marker");

afterEach(cleanup);

describe("layers insertion marker", () => {
  it.each([
    // Reversed list: the marker after an item in sewing order stands above its row.
    ["a top-level item", "a", ["b", "d", "c", "marker", "a"], { dropParentKey: LAYERS_DROP_KEY, dropBeforeId: "c" }],
    ["a group member", "c", ["b", "d", "marker", "c", "a"], { dropParentKey: layerDropKey(G), dropBeforeId: "d" }],
    ["the last sewn item", "b", ["marker", "b", "d", "c", "a"], { dropParentKey: LAYERS_DROP_KEY, dropBeforeId: null }],
  ])("'New objects go after this one' on %s sets the slot after it and shows the marker", (_n, id, rows, slot) => {
    const store = new DocumentStore({ genesis: design() });
    const onSet = vi.fn();
    render(<Harness store={store} selection={[id]} onSet={onSet} />);
    expect(screen.queryByText("New objects go here")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "New objects go after this one" }));
    expect(onSet).toHaveBeenLastCalledWith(slot);
    expect(listing()).toEqual(rows);
    // The marked row's button now clears the slot.
    const stop = screen.getByRole("button", { name: "Stop adding here" });
    expect(stop.getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(stop);
    expect(onSet).toHaveBeenLastCalledWith(null);
    expect(screen.queryByText("New objects go here")).toBeNull();
  });

  it("the marker's close button ends it, and a new object lands at the marker in one undo step", async () => {
    const store = new DocumentStore({ genesis: design() });
    render(<Harness store={store} selection={["a"]} />);
    fireEvent.click(screen.getByRole("button", { name: "New objects go after this one" }));
    const before = store.getSnapshot();
    await act(async () => {
      store.pushUndo();
      store.dispatch(vectorAdd("n"));
      await Promise.resolve();
    });
    expect(store.getSnapshot().stitchOrder).toEqual(["a", "n", "c", "d", "b"]);
    store.undo();
    expect(store.getSnapshot().stitchOrder).toEqual(before.stitchOrder);
    fireEvent.click(screen.getByRole("button", { name: "Add new objects at the end again" }));
    expect(screen.queryByText("New objects go here")).toBeNull();
  });

  it("has no marker or insert-after button without onSetInsertSlot or while read-only", () => {
    const store = new DocumentStore({ genesis: design() });
    const slot = { dropParentKey: LAYERS_DROP_KEY, dropBeforeId: "c" };
    const { rerender } = render(<LayersPanel store={store} selection={["a"]} setSelection={() => {}} insertSlot={slot} />);
    expect(screen.queryByText("New objects go here")).toBeNull();
    rerender(<LayersPanel store={store} selection={["a"]} setSelection={() => {}} insertSlot={slot} onSetInsertSlot={() => {}} isReadOnly />);
    expect(screen.queryByText("New objects go here")).toBeNull();
    expect(screen.queryByRole("button", { name: "New objects go after this one" })).toBeNull();
  });
});

describe("group header name", () => {
  const header = () => document.querySelector(`[data-group-block="${G}#0"]`) as HTMLElement;
  const open = {
    "double-clicking the name": () => fireEvent.doubleClick(screen.getByText(G)),
    "the Rename group button": () => fireEvent.click(screen.getByRole("button", { name: "Rename group" })),
  };

  it.each(Object.keys(open) as (keyof typeof open)[])("%s renames the group in one undo step; Escape keeps the name", async (how) => {
    const store = new DocumentStore({ genesis: design() });
    render(<LayersPanel store={store} selection={["c", "d"]} setSelection={() => {}} />);
    open[how]();
    const field = screen.getByRole("textbox", { name: `Rename ${G}` });
    fireEvent.change(field, { target: { value: "  Flowers  " } });
    fireEvent.blur(field);
    expect(store.getSnapshot().sceneTree.folders[G].name).toBe("Flowers");
    expect(header().textContent).toContain("Flowers");
    store.undo();
    expect(store.getSnapshot().sceneTree.folders[G].name).toBe(G);
    // The panel takes store changes at most every 100 ms.
    await screen.findByText(G);
    open[how]();
    fireEvent.keyDown(screen.getByRole("textbox", { name: `Rename ${G}` }), { key: "Escape" });
    expect(screen.queryByRole("textbox")).toBeNull();
    expect(store.getSnapshot().sceneTree.folders[G].name).toBe(G);
  });

  it("stays as it is while read-only", () => {
    const store = new DocumentStore({ genesis: design() });
    render(<LayersPanel store={store} selection={["c", "d"]} setSelection={() => {}} isReadOnly />);
    fireEvent.doubleClick(screen.getByText(G));
    expect(screen.queryByRole("textbox")).toBeNull();
    expect((screen.getByRole("button", { name: "Rename group" }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("item row name", () => {
  const nameOf = (store: DocumentStore, id: string) => displayNames(store.getSnapshot(), store.getSnapshot().stitchOrder).find((d) => d.id === id)!.displayName;
  const open = {
    "double-clicking the name": (row: HTMLElement, name: string) => fireEvent.doubleClick(within(row).getByText(name)),
    "the Rename button": (row: HTMLElement) => fireEvent.click(within(row).getByRole("button", { name: "Rename" })),
  };

  it.each(Object.keys(open) as (keyof typeof open)[])("%s renames the object in one undo step; a blank name changes nothing", (how) => {
    const store = new DocumentStore({ genesis: design() });
    render(<LayersPanel store={store} selection={["c"]} setSelection={() => {}} />);
    const row = document.querySelector('[data-layer-id="c"]') as HTMLElement;
    const before = nameOf(store, "c");
    open[how](row, before);
    fireEvent.change(within(row).getByRole("textbox", { name: `Rename ${before}` }), { target: { value: "   " } });
    fireEvent.blur(within(row).getByRole("textbox"));
    expect(nameOf(store, "c")).toBe(before);
    open[how](row, before);
    const field = within(row).getByRole("textbox", { name: `Rename ${before}` });
    fireEvent.change(field, { target: { value: "  Leaf  " } });
    fireEvent.keyDown(field, { key: "Enter" });
    fireEvent.blur(field);
    expect(nameOf(store, "c")).toBe("Leaf");
    store.undo();
    expect(nameOf(store, "c")).toBe(before);
  });
});
