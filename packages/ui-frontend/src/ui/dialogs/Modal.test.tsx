// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useRef, useState } from "react";
import { Modal, type ModalProps } from "./Modal";
import { useToast, ToastProvider, TOAST_PROVIDER_MISSING } from "../toast";

afterEach(() => vi.useRealTimers());

function Harness(
  props: Partial<ModalProps> & { content?: React.ReactNode; removeField?: boolean },
) {
  const [open, setOpen] = useState(false);
  const { content, removeField, ...rest } = props;
  return (
    <>
      {!removeField && <input aria-label="field" />}
      <button onClick={() => setOpen(true)}>open</button>
      <Modal isOpen={open} onClose={() => setOpen(false)} ariaLabel="Dialog" {...rest}>
        {content ?? (
          <>
            <input aria-label="first" />
            <input type="hidden" />
            <button disabled>off</button>
            <div hidden>
              <button>invisible</button>
            </div>
            <a href="#x">link</a>
          </>
        )}
      </Modal>
    </>
  );
}

function openOver(field: HTMLElement) {
  vi.useFakeTimers();
  field.focus();
  // Opened programmatically (as a shortcut would) so the field keeps the focus until the modal takes it.
  act(() => screen.getByText("open").click());
  field.focus();
  act(() => vi.runAllTimers());
}

describe("Modal", () => {
  it("takes the focus, cycles Tab over its focusable list and returns the focus on Escape", () => {
    const { rerender } = render(<Harness />);
    const field = screen.getByLabelText("field");
    vi.useFakeTimers();
    field.focus();
    act(() => {
      fireEvent.click(screen.getByText("open"));
    });
    field.focus();
    act(() => vi.runAllTimers());
    const dialog = screen.getByRole("dialog", { name: "Dialog" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(dialog.getAttribute("data-stall-surface")).toBe("dialog");
    expect(dialog.parentElement!.parentElement).toBe(document.body);
    const first = screen.getByLabelText("first");
    const link = screen.getByText("link");
    const close = screen.getByRole("button", { name: "Close" });
    expect(document.activeElement).toBe(first);
    const steps: [boolean, HTMLElement][] = [
      [true, close], // Shift+Tab on the first goes to the last
      [false, first], // Tab on the last goes to the first
    ];
    for (const [shift, expected] of steps) {
      fireEvent.keyDown(document.activeElement!, { key: "Tab", shiftKey: shift });
      expect(document.activeElement).toBe(expected);
    }
    dialog.focus(); // outside the list
    fireEvent.keyDown(dialog, { key: "Tab" });
    expect(document.activeElement).toBe(first);
    link.focus();
    fireEvent.keyDown(link, { key: "Tab" });
    expect(document.activeElement).toBe(link); // middle: left to the browser
    fireEvent.keyDown(link, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(field);
    rerender(<Harness />);
  });

  it("moves the focus only after the opening event", () => {
    render(<Harness />);
    const field = screen.getByLabelText("field");
    vi.useFakeTimers();
    field.focus();
    act(() => {
      field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
      fireEvent.click(screen.getByText("open"));
    });
    // The opening key's own follow-up events must still reach the field.
    expect(document.activeElement).toBe(field);
    act(() => vi.runAllTimers());
    expect(document.activeElement).toBe(screen.getByLabelText("first"));
  });

  it("keeps the focus on the surface when nothing inside can take it", () => {
    render(<Harness showCloseButton={false} content={<p>nothing</p>} />);
    openOver(screen.getByLabelText("field"));
    const dialog = screen.getByRole("dialog");
    expect(document.activeElement).toBe(dialog);
    const event = fireEvent.keyDown(dialog, { key: "Tab" });
    expect(event).toBe(false); // default prevented
    expect(document.activeElement).toBe(dialog);
  });

  it("returns the focus only to an element still in the page", () => {
    function Vanishing() {
      const [open, setOpen] = useState(false);
      const [field, setField] = useState(true);
      return (
        <>
          {field && <input aria-label="field" />}
          <button onClick={() => setOpen(true)}>open</button>
          <Modal isOpen={open} onClose={() => setOpen(false)} ariaLabel="D">
            <button onClick={() => setField(false)}>drop</button>
          </Modal>
        </>
      );
    }
    render(<Vanishing />);
    openOver(screen.getByLabelText("field"));
    act(() => screen.getByText("drop").click());
    fireEvent.keyDown(screen.getByText("drop"), { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(document.body);
  });

  it.each([
    ["backdrop without closeOnBackdrop", {}, "backdrop", true],
    ["backdrop with closeOnBackdrop", { closeOnBackdrop: true }, "backdrop", false],
    ["inside the surface with closeOnBackdrop", { closeOnBackdrop: true }, "surface", true],
    ["Escape without closeOnEscape", { closeOnEscape: false }, "escape", true],
    ["the close button", {}, "close", false],
  ] as const)("%s", (_name, props, where, staysOpen) => {
    render(<Harness {...props} />);
    openOver(screen.getByLabelText("field"));
    const dialog = screen.getByRole("dialog");
    if (where === "backdrop") fireEvent.click(dialog.parentElement!);
    if (where === "surface") fireEvent.click(screen.getByLabelText("first"));
    if (where === "escape") fireEvent.keyDown(dialog, { key: "Escape" });
    if (where === "close") fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog") !== null).toBe(staysOpen);
  });

  it("focuses the initial element, labels by id and names the close button", () => {
    function WithInitial() {
      const ref = useRef<HTMLButtonElement>(null);
      return (
        <Modal
          isOpen
          onClose={() => {}}
          labelledBy="t"
          ariaLabel="ignored"
          initialFocus={ref}
          closeLabel="Dismiss"
          closeButtonHook="hook-x"
          position="top"
        >
          <h2 id="t">Title</h2>
          <input aria-label="a" />
          <button ref={ref}>second</button>
        </Modal>
      );
    }
    vi.useFakeTimers();
    render(<WithInitial />);
    act(() => vi.runAllTimers());
    expect(document.activeElement).toBe(screen.getByText("second"));
    expect(screen.getByRole("dialog", { name: "Title" })).toBeTruthy();
    const close = screen.getByRole("button", { name: "Dismiss" });
    expect(close.getAttribute("data-onboarding")).toBe("hook-x");
    expect(close.textContent).toBe("×");
  });
});

describe("useToast", () => {
  it("throws the exact text outside a provider and shows messages inside one", () => {
    function Caller() {
      const { toast } = useToast();
      return <button onClick={() => toast("Saved it", { level: "success" })}>go</button>;
    }
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Caller />)).toThrow(TOAST_PROVIDER_MISSING);
    spy.mockRestore();
    expect(TOAST_PROVIDER_MISSING).toBe(
      "useToast must be called inside a <ToastProvider>. Mount the provider near the App root.",
    );
    vi.useFakeTimers();
    render(
      <ToastProvider>
        <Caller />
      </ToastProvider>,
    );
    act(() => screen.getByText("go").click());
    expect(screen.getByText("Saved it")).toBeTruthy();
    act(() => vi.advanceTimersByTime(5000));
    expect(screen.queryByText("Saved it")).toBeNull();
  });
});
