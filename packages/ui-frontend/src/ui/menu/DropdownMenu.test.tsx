// @vitest-environment jsdom
import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { DropdownMenu, type DropdownMenuItem } from "./DropdownMenu";

function setup() {
  const picked: string[] = [];
  const onClose = vi.fn();
  const item = (id: string, extra: Partial<DropdownMenuItem> = {}): DropdownMenuItem => ({
    kind: "item",
    id,
    label: id,
    onSelect: () => picked.push(id),
    ...extra,
  });
  const items: DropdownMenuItem[] = [
    item("Cut", { shortcut: "Ctrl+X", icon: "scissors" }),
    item("Copy", { disabled: true }),
    { kind: "separator", id: "s1" },
    item("Snap", { checked: true }),
    { kind: "submenu", id: "more", label: "More", children: [item("Deep"), item("Deeper")] },
    item("Last"),
  ];
  render(
    <>
      <button>outside</button>
      <DropdownMenu
        isOpen
        anchorX={10}
        anchorY={10}
        items={items}
        ariaLabel="Edit"
        onClose={onClose}
      />
    </>,
  );
  return { picked, onClose, menu: screen.getByRole("menu", { name: "Edit" }) };
}

const focused = () => document.activeElement?.textContent;

describe("DropdownMenu", () => {
  it("moves over actionable items with arrows, Home and End, skipping disabled and separators", () => {
    const { menu } = setup();
    expect(focused()).toMatch(/^Cut/);
    const keys: [string, RegExp][] = [
      ["ArrowDown", /^Snap/],
      ["ArrowDown", /^More/],
      ["ArrowDown", /^Last/],
      ["ArrowDown", /^Cut/],
      ["ArrowUp", /^Last/],
      ["Home", /^Cut/],
      ["End", /^Last/],
    ];
    for (const [key, expected] of keys) {
      fireEvent.keyDown(menu, { key });
      expect(focused(), key).toMatch(expected);
    }
  });

  it("chooses by Enter, through submenus, and closes", () => {
    const { menu, picked, onClose } = setup();
    fireEvent.keyDown(menu, { key: "End" });
    fireEvent.keyDown(menu, { key: "ArrowUp" });
    fireEvent.keyDown(menu, { key: "ArrowRight" });
    const sub = screen.getByRole("menu", { name: "More" });
    expect(focused()).toBe("Deep");
    fireEvent.keyDown(sub, { key: "ArrowDown" });
    fireEvent.keyDown(sub, { key: "Enter" });
    expect(picked).toEqual(["Deeper"]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("shows roles, check marks and shortcut text; disabled items do nothing", () => {
    const { picked, onClose } = setup();
    const snap = screen.getByRole("menuitemcheckbox", { name: "Snap" });
    expect(snap.getAttribute("aria-checked")).toBe("true");
    expect(screen.getByText("Ctrl+X")).toBeTruthy();
    fireEvent.click(screen.getByRole("menuitem", { name: "Copy" }));
    expect(picked).toEqual([]);
    expect(onClose).not.toHaveBeenCalled();
  });

  it.each([
    ["Escape", (menu: HTMLElement) => fireEvent.keyDown(menu, { key: "Escape" })],
    ["an outside press", () => fireEvent.mouseDown(screen.getByText("outside"))],
  ])("closes on %s without choosing", (_name, act) => {
    const { menu, picked, onClose } = setup();
    act(menu);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(picked).toEqual([]);
  });
});
