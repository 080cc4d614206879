// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ToolRail } from "./ToolRail";
import { useSlotMemory } from "./toolRailRoot";

afterEach(() => vi.useRealTimers());

/** The rail as the root holds it: the active tool and the slot memory live above it. */
function setup(readOnly = false) {
  const actions: string[] = [];
  let active = "select";
  function Root() {
    const [tool, setTool] = useState("select");
    active = tool;
    const memory = useSlotMemory(tool);
    return (
      <ToolRail
        active={tool}
        onChange={setTool}
        onAction={(id) => actions.push(id)}
        readOnly={readOnly}
        slotMemory={memory}
        commands={[]}
      />
    );
  }
  render(<Root />);
  const slot = (tool: string) => document.querySelector<HTMLElement>(`[data-tool="${tool}"]`)!;
  return { actions, slot, active: () => active };
}

describe("ToolRail", () => {
  it("a variant chosen from the menu stays in its slot and comes back on the next click", () => {
    const { slot, active } = setup();
    fireEvent.contextMenu(slot("select"));
    screen.getByRole("menu", { name: "Select variants" });
    expect(slot("select").getAttribute("aria-expanded")).toBe("true");
    fireEvent.click(screen.getByRole("menuitem", { name: /Lasso/ }));
    expect(screen.queryByRole("menu")).toBeNull();
    expect(active()).toBe("lasso_select");
    expect(slot("select").getAttribute("aria-label")).toBe("Lasso");
    fireEvent.click(slot("pen"));
    expect(active()).toBe("pen");
    expect(slot("select").getAttribute("aria-label")).toBe("Lasso");
    fireEvent.click(slot("select"));
    expect(active()).toBe("lasso_select");
  });

  it("a long press opens the menu and its click does not also switch tools", () => {
    vi.useFakeTimers();
    const { slot, active } = setup();
    fireEvent.click(slot("pen"));
    fireEvent.pointerDown(slot("shape_rect"), { pointerType: "touch", clientX: 5, clientY: 5 });
    act(() => void vi.advanceTimersByTime(250));
    fireEvent.pointerUp(slot("shape_rect"), { pointerType: "touch" });
    fireEvent.click(slot("shape_rect"));
    expect(screen.getByRole("menu", { name: "Rectangle variants" })).toBeTruthy();
    expect(active()).toBe("pen");
    fireEvent.click(slot("shape_rect"));
    expect(active()).toBe("shape_rect");
    // A slot without variants has no long press: a slow click still arms it.
    fireEvent.pointerDown(slot("pen"), { pointerType: "mouse", button: 0 });
    act(() => void vi.advanceTimersByTime(400));
    fireEvent.pointerUp(slot("pen"), { pointerType: "mouse" });
    fireEvent.click(slot("pen"));
    expect(active()).toBe("pen");
  });

  it("read-only: only select and pan are usable, actions do nothing", () => {
    const { slot, actions, active } = setup(true);
    fireEvent.click(slot("pen"));
    fireEvent.click(document.querySelector("[data-action=add_shape]")!);
    expect([active(), actions]).toEqual(["select", []]);
    expect(slot("pen").getAttribute("aria-disabled")).toBe("true");
    fireEvent.click(slot("pan"));
    expect(active()).toBe("pan");
    fireEvent.contextMenu(slot("select"));
    const items = screen.getAllByRole("menuitem");
    expect(items.map((i) => i.getAttribute("aria-disabled"))).toEqual([null, "true", "true"]);
  });
});
