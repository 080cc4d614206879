// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { DocumentStore, createAction, type ActionRecord } from "../../document";
import { designOf, vectorObject } from "../../document/testFixtures";
import { Modal } from "../../ui/dialogs/Modal";
import { buildCommands } from "./commands";
import { EditModeBar } from "./bars";
import { EditorCommandLayer } from "./EditorCommandLayer";
import { MainMenu } from "./MainMenu";
import { testContext } from "./testContext";
import type { CommandPlatformFlags } from "./types";

const WEB: CommandPlatformFlags = { kind: "web", commandLine: false, agentPipe: false, ipadApp: false, nativeMenu: false };


describe("menu bar", () => {
  const commands = buildCommands(null, {}, { flags: WEB, translate: (_k, f) => f });

  it("opens by click, moves with the arrows, closes with Escape to its label", () => {
    const { ctx } = testContext(new DocumentStore());
    render(<MainMenu commands={commands} ctx={ctx} flags={WEB} platform="other" />);
    const labels = screen.getAllByRole("menuitem").map((b) => b.textContent);
    expect(labels).toEqual(["File", "Edit", "View", "Tools", "Window", "Settings", "Help"]);
    fireEvent.click(screen.getByText("File"));
    expect(screen.getByRole("menu", { name: "File menu" })).toBeTruthy();
    expect(screen.getByText("Download (.vemb)")).toBeTruthy();
    fireEvent.keyDown(document.activeElement!, { key: "ArrowLeft" });
    expect(screen.getByRole("menu", { name: "Help menu" })).toBeTruthy();
    fireEvent.keyDown(document.activeElement!, { key: "ArrowRight" });
    expect(screen.getByRole("menu", { name: "File menu" })).toBeTruthy();
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement?.textContent).toBe("File");
    // A second click on an open menu's label closes it.
    fireEvent.click(screen.getByText("Edit"));
    fireEvent.click(screen.getByText("Edit"));
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("the inline variant lists the menus behind one button", () => {
    const { ctx } = testContext(new DocumentStore());
    render(<MainMenu commands={commands} ctx={ctx} flags={WEB} platform="other" inline />);
    fireEvent.click(screen.getByRole("button", { name: /Menu/ }));
    fireEvent.click(screen.getByText("View"));
    expect(screen.getByRole("menu", { name: "View menu" })).toBeTruthy();
  });
});

describe("keys and dialogs", () => {
  it("Escape on a dialog's button closes the dialog and keeps the selection", () => {
    const store = new DocumentStore({ genesis: designOf({ vectors: [vectorObject("a")] }) });
    const escape = vi.fn();
    function Page() {
      const [open, setOpen] = useState(true);
      const { ctx } = testContext(store, { selection: new Set(["a"]), viewport: { escape } as never });
      return (
        <>
          <EditorCommandLayer ctx={ctx} currentTool="select" flags={WEB} />
          <Modal isOpen={open} onClose={() => setOpen(false)} ariaLabel="Calibrate display">
            <button>Done</button>
          </Modal>
        </>
      );
    }
    render(<Page />);
    const done = screen.getByText("Done");
    done.focus();
    fireEvent.keyDown(done, { key: "Escape", code: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(escape).not.toHaveBeenCalled();
    // Outside a dialog the same key reaches the canvas.
    fireEvent.keyDown(document.body, { key: "Escape", code: "Escape" });
    expect(escape).toHaveBeenCalledTimes(1);
  });

  it("a modal editor owning the keyboard stops the runner", () => {
    const { ctx, calls } = testContext(new DocumentStore());
    const { rerender } = render(<EditorCommandLayer ctx={ctx} currentTool="select" flags={WEB} keyboardOwned />);
    fireEvent.keyDown(document.body, { key: "p", code: "KeyP" });
    expect(calls).toEqual([]);
    rerender(<EditorCommandLayer ctx={ctx} currentTool="select" flags={WEB} />);
    fireEvent.keyDown(document.body, { key: "p", code: "KeyP" });
    expect(calls).toEqual([["setTool", "pen"]]);
  });

  it("holding Space pans and returns to the tool before", () => {
    const tools: string[] = [];
    const { ctx } = testContext(new DocumentStore(), { setTool: (t: string) => void tools.push(t) });
    render(<EditorCommandLayer ctx={ctx} currentTool="pen" flags={WEB} />);
    fireEvent.keyDown(window, { key: " ", code: "Space" });
    fireEvent.keyDown(window, { key: " ", code: "Space", repeat: true });
    fireEvent.blur(window);
    fireEvent.keyUp(window, { key: " ", code: "Space" });
    expect(tools).toEqual(["pan", "pen"]);
  });
});

describe("edit-mode bar", () => {
  it("Discard rolls a node edit back to where it began and leaves the mode", () => {
    const store = new DocumentStore({ genesis: designOf({ vectors: [vectorObject("a")] }) });
    const exit = vi.fn();
    const props = {
      activeDraftKind: null, toolSession: null, store, onExitEditMode: exit, viewport: null, isReadOnly: false,
    };
    const { rerender } = render(<EditModeBar {...props} editMode="node_edit" />);
    for (const x of [1, 2, 3]) {
      store.pushUndo();
      store.dispatch(createAction("vector.update_transform", { id: "a", transform: [1, 0, 0, 1, x, 0] }) as ActionRecord);
    }
    expect(screen.getByText("Finish Node editing")).toBeTruthy();
    act(() => screen.getByText("Discard Node editing").click());
    expect(store.getSnapshot().vectorObjects[0].transform[4]).toBe(0);
    expect(store.canRedo()).toBe(false);
    expect(exit).toHaveBeenCalledTimes(1);
    rerender(<EditModeBar {...props} editMode={null} activeDraftKind="pen" />);
    expect(screen.getByText("Delete last")).toBeTruthy();
    expect(screen.getByText("Finish")).toBeTruthy();
  });
});
