// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DocumentStore, createAction, type ActionRecord } from "../document";
import { setSaveState } from "../files";
import { Avatar, avatarInitials, safeAvatarUrl } from "./Avatar";
import { RenameField } from "./RenameField";
import { SAVED_QUIET_MS, SaveIndicator } from "./SaveIndicator";
import { commandTooltip } from "./commandTooltip";

afterEach(() => {
  vi.useRealTimers();
  setSaveState("local", null);
  setSaveState("cloud", null);
});

describe("RenameField", () => {
  it.each([
    ["a new name", "Garden", ["Garden"]],
    ["a padded name, trimmed", "  Garden  ", ["Garden"]],
    ["a blank text", "   ", []],
    ["the unchanged text", "Roses", []],
  ])("Enter with %s commits %j", (_, text, commits) => {
    const onCommit = vi.fn();
    render(<RenameField value="Roses" onCommit={onCommit} ariaLabel="Rename" />);
    fireEvent.click(screen.getByRole("button", { name: "Rename" }));
    const input = screen.getByRole("textbox", { name: "Rename" });
    fireEvent.change(input, { target: { value: text } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onCommit.mock.calls.map((c) => c[0])).toEqual(commits);
    expect(screen.getByRole("button", { name: "Rename" })).toBeTruthy();
  });

  it("Escape cancels, leaving the field commits, maxLength applies", () => {
    const onCommit = vi.fn();
    render(<RenameField value="Roses" onCommit={onCommit} maxLength={120} />);
    fireEvent.click(screen.getByRole("button"));
    let input = screen.getByRole("textbox") as HTMLInputElement;
    expect(input.maxLength).toBe(120);
    fireEvent.change(input, { target: { value: "Tulips" } });
    fireEvent.keyDown(input, { key: "Escape" });
    expect(onCommit).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button"));
    input = screen.getByRole("textbox") as HTMLInputElement;
    fireEvent.change(input, { target: { value: "Tulips" } });
    fireEvent.blur(input);
    expect(onCommit).toHaveBeenCalledWith("Tulips");
  });

  it("read-only: no editing, the click reports the unchanged value", () => {
    const onCommit = vi.fn();
    render(<RenameField value="Roses" onCommit={onCommit} readOnly readOnlyTitle="Shared" />);
    fireEvent.click(screen.getByRole("button"));
    expect(screen.queryByRole("textbox")).toBeNull();
    expect(onCommit).toHaveBeenCalledWith("Roses");
  });
});

describe("Avatar", () => {
  it.each([
    ["Ada Byron King", null, "AK"],
    [null, "jane_doe@x.org", "JD"],
    ["Cher", null, "CH"],
    ["  ", "grace.hopper@navy.mil", "GH"],
    [null, "x@y.z", "X"],
  ])("%j / %j gives %j", (name, email, initials) =>
    expect(avatarInitials(name, email)).toBe(initials),
  );

  it.each([
    ["https://cdn.example.org/a.png", true],
    ["http://cdn.example.org/a.png", false],
    ["javascript:alert(1)", false],
    ["data:image/png;base64,AAAA", false],
    ["not a url", false],
  ])("only https pictures load: %s", (url, loads) => {
    expect(safeAvatarUrl(url) !== null).toBe(loads);
    const { container } = render(<Avatar avatarUrl={url} displayName="Ada Lovelace" />);
    expect(container.querySelector("img") !== null).toBe(loads);
    if (!loads) expect(container.textContent).toBe("AL");
  });

  it("a picture that fails to load falls back to initials", () => {
    const { container } = render(
      <Avatar avatarUrl="https://cdn.example.org/a.png" email="jane_doe@x.org" />,
    );
    fireEvent.error(container.querySelector("img")!);
    expect(container.querySelector("img")).toBeNull();
    expect(container.textContent).toBe("JD");
  });
});

describe("SaveIndicator", () => {
  const state = (c: HTMLElement) => c.querySelector("[data-state]")!.getAttribute("data-state");

  it("local: unsaved while the cursor differs from the saved one; a backup error wins", () => {
    const store = new DocumentStore();
    const { container } = render(
      <SaveIndicator store={store} saveTarget="local" lastSavedCursor={0} />,
    );
    expect(state(container)).toBe("hidden");
    act(() => store.dispatch(createAction("design.set_title", { title: "G" }) as ActionRecord));
    expect(state(container)).toBe("unsaved");
    act(() => setSaveState("local", { lastSaveAt: 1, inFlight: false, error: "disk full" }));
    expect(state(container)).toBe("error");
    expect(container.querySelector("[title]")!.getAttribute("title")).toContain("disk full");
  });

  it("cloud: saving, saved, then quiet 2.2 s after the latest save", () => {
    vi.useFakeTimers();
    const store = new DocumentStore();
    const { container } = render(
      <SaveIndicator store={store} saveTarget="cloud" lastSavedCursor={0} />,
    );
    act(() => setSaveState("cloud", { lastSaveAt: null, inFlight: false, error: null }));
    expect(state(container)).toBe("hidden");
    act(() => setSaveState("cloud", { lastSaveAt: null, inFlight: true, error: null }));
    expect(state(container)).toBe("saving");
    act(() => setSaveState("cloud", { lastSaveAt: 100, inFlight: false, error: null }));
    expect(state(container)).toBe("saved");
    act(() => vi.advanceTimersByTime(1500));
    // A second save within 2.2 s restarts the quiet timer.
    act(() => setSaveState("cloud", { lastSaveAt: 200, inFlight: false, error: null }));
    act(() => vi.advanceTimersByTime(SAVED_QUIET_MS - 100));
    expect(state(container)).toBe("saved");
    act(() => vi.advanceTimersByTime(200));
    expect(state(container)).toBe("quiet");
    act(() => setSaveState("cloud", { lastSaveAt: 200, inFlight: false, error: "offline" }));
    expect(state(container)).toBe("error");
  });
});

describe("commandTooltip", () => {
  it.each([
    ["edit.undo", { label: "Undo", description: "Ctrl+Z" }],
    ["file.save", { label: "Save" }],
    ["nope", { label: "nope" }],
  ])("%s", (id, expected) => {
    const commands = [
      { id: "edit.undo", label: "Undo", shortcut: "Ctrl+Z" },
      { id: "file.save", label: "Save", shortcut: null },
    ];
    expect(commandTooltip(commands, id)).toEqual(expected);
  });
});
