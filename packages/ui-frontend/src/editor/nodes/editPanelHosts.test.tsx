// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import "../../i18n";
import { DocumentStore, type ObjectShape } from "../../document";
import { vectorAdd } from "../../document/testFixtures";
import { NodePanelHost } from "./EditPanelHosts";
import { createEditSession } from "./session";
import type { PartRef } from "./shapeOps";

afterEach(() => document.body.replaceChildren());

const ring = (n: number, r = 20): ObjectShape => ({
  contours: [
    {
      id: "c",
      closed: true,
      points: Array.from({ length: n }, (_, i) => ({
        x: r * Math.cos((2 * Math.PI * i) / n),
        y: r * Math.sin((2 * Math.PI * i) / n),
      })),
    },
  ],
});

function mount(shape: ObjectShape, parts: PartRef[], readOnly = false) {
  const store = new DocumentStore();
  store.dispatch(vectorAdd("v", "#000000", shape));
  const session = createEditSession();
  session.setParts(parts);
  const onReadOnlyAttempt = vi.fn();
  render(
    <NodePanelHost
      store={store}
      objectId="v"
      session={session}
      isReadOnly={readOnly}
      onReadOnlyAttempt={onReadOnlyAttempt}
    />,
  );
  const points = () => store.getSnapshot().vectorObjects[0].shape.contours[0].points;
  return { store, session, points, onReadOnlyAttempt };
}
const anchor = (index: number): PartRef => ({ kind: "anchor", contour: 0, index });

describe("node panel on the document", () => {
  it("sets every picked anchor's type in one undo step and keeps the picked parts", () => {
    const { store, session, points } = mount(ring(6), [anchor(1), anchor(3)]);
    fireEvent.click(screen.getByRole("radio", { name: "Symmetric" }));
    expect(points().map((p) => p.nodeType ?? "smooth")).toEqual([
      "smooth",
      "symmetric",
      "smooth",
      "symmetric",
      "smooth",
      "smooth",
    ]);
    expect(session.parts()).toHaveLength(2);
    act(() => store.undo());
    expect(points().every((p) => !p.nodeType)).toBe(true);
  });

  it("deletes the picked nodes all at once, then clears the picked parts", () => {
    const { store, session, points } = mount(ring(6), [anchor(0), anchor(2)]);
    fireEvent.click(screen.getByRole("button", { name: "Delete selection" }));
    expect(points()).toHaveLength(4);
    expect(session.parts()).toEqual([]);
    act(() => store.undo());
    expect(points()).toHaveLength(6);
  });

  it("simplifies the whole outline with the typed tolerance", () => {
    const { store, points } = mount(ring(200), []);
    const field = screen.getByRole("spinbutton", { name: "Tolerance" });
    fireEvent.change(field, { target: { value: "20" } });
    fireEvent.blur(field);
    expect(Number((field as HTMLInputElement).value)).toBe(10);
    fireEvent.click(screen.getByRole("button", { name: "Simplify" }));
    expect(points().length).toBeLessThan(20);
    act(() => store.undo());
    expect(points()).toHaveLength(200);
  });

  it("on a read-only design reports the attempt and changes nothing", () => {
    const { points, onReadOnlyAttempt } = mount(ring(6), [anchor(1)], true);
    fireEvent.click(screen.getByRole("button", { name: "Delete node" }));
    expect(onReadOnlyAttempt).toHaveBeenCalledTimes(1);
    expect(points()).toHaveLength(6);
  });
});
