// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HintBadge } from "./HintBadge";
import { isShortcutOnly, placeTooltip, Tooltip, tooltipReducer, type TooltipEvent, type TooltipState } from "./Tooltip";
import { setFormFactor } from "./touch";

describe("tooltip state machine", () => {
  it.each<[TooltipState, TooltipEvent, TooltipState]>([
    ["hidden", "show-request", "pending"],
    ["pending", "show-request", "pending"],
    ["visible", "show-request", "visible"],
    ["hidden", "timer-fire", "hidden"],
    ["pending", "timer-fire", "visible"],
    ["hidden", "force-show", "visible"],
    ["pending", "force-show", "visible"],
    ["pending", "show-cancel", "hidden"],
    ["visible", "show-cancel", "hidden"],
  ])("%s + %s -> %s", (from, ev, to) => expect(tooltipReducer(from, ev)).toBe(to));
});

describe("tooltip placement", () => {
  const vp = { width: 800, height: 600 };
  const tip = { width: 100, height: 40 };
  it.each([
    ["fits above", { left: 350, top: 300, width: 100, height: 20 }, "top", { side: "top", top: 254, left: 350 }],
    ["near top edge opens below", { left: 350, top: 20, width: 100, height: 20 }, "top", { side: "bottom", top: 46 }],
    ["near bottom edge opens above", { left: 350, top: 570, width: 100, height: 20 }, "bottom", { side: "top", top: 524 }],
    ["clamped at the left edge", { left: 0, top: 300, width: 20, height: 20 }, "top", { left: 4 }],
    ["clamped at the right edge", { left: 790, top: 300, width: 10, height: 20 }, "bottom", { left: 696 }],
    ["right falls back to left", { left: 760, top: 300, width: 20, height: 20 }, "right", { side: "left", left: 654, top: 290 }],
  ] as const)("%s", (_n, anchor, placement, expected) =>
    expect(placeTooltip(anchor, tip, vp, placement)).toMatchObject(expected));

  it("takes the roomier side when neither fits", () => {
    const tall = { width: 100, height: 500 };
    expect(placeTooltip({ left: 0, top: 200, width: 10, height: 10 }, tall, vp, "top").side).toBe("bottom");
    expect(placeTooltip({ left: 0, top: 400, width: 10, height: 10 }, tall, vp, "bottom").side).toBe("top");
  });
});

describe("shortcut-only descriptions", () => {
  it.each([
    ["⌘⇧Z", true],
    ["(Ctrl+Shift+Z)", true],
    ["Ctrl+Z / Cmd+Z", true],
    ["Delete or Backspace", true],
    ["F12", true],
    ["Shift + ←", true],
    ["esc, tab", true],
    ["Undo the last change", false],
    ["Ctrl+Z to undo", false],
    ["F100", false],
    ["", false],
  ])("%j -> %s", (text, only) => expect(isShortcutOnly(text)).toBe(only));
});

describe("Tooltip", () => {
  let reduced = false;
  beforeEach(() => {
    vi.useFakeTimers();
    reduced = false;
    window.matchMedia = ((q: string) => ({ matches: reduced && q.includes("reduce"), media: q })) as unknown as typeof window.matchMedia;
  });
  afterEach(() => {
    vi.useRealTimers();
    act(() => setFormFactor("desktop"));
  });

  const tipText = () => document.querySelector('[role="tooltip"]')?.textContent ?? null;

  it("shows after the delay on hover, describes the anchor, hides on leave", () => {
    render(<Tooltip label="Undo" description="Revert the last change"><button>u</button></Tooltip>);
    const b = screen.getByRole("button");
    fireEvent.pointerEnter(b, { pointerType: "mouse" });
    act(() => vi.advanceTimersByTime(149));
    expect(tipText()).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(tipText()).toBe("UndoRevert the last change");
    const tip = document.querySelector('[role="tooltip"]')!;
    expect(b.getAttribute("aria-describedby")).toBe(tip.id);
    expect(tip.parentElement).toBe(document.body);
    fireEvent.pointerLeave(b, { pointerType: "mouse" });
    expect(tipText()).toBeNull();
    expect(b.hasAttribute("aria-describedby")).toBe(false);
  });

  it.each([
    ["pointer down", (b: HTMLElement) => fireEvent.pointerDown(b, { pointerType: "mouse" })],
    ["Escape", () => fireEvent.keyDown(document, { key: "Escape" })],
    ["blur", (b: HTMLElement) => fireEvent.blur(b)],
  ])("a pending tip is cancelled by %s", (_n, cancel) => {
    render(<Tooltip label="Undo"><button>u</button></Tooltip>);
    const b = screen.getByRole("button");
    fireEvent.pointerEnter(b, { pointerType: "mouse" });
    cancel(b);
    act(() => vi.advanceTimersByTime(500));
    expect(tipText()).toBeNull();
  });

  it("shows at once under reduced motion and hides when disabled", () => {
    reduced = true;
    const { rerender } = render(<Tooltip label="Undo"><button>u</button></Tooltip>);
    fireEvent.pointerEnter(screen.getByRole("button"), { pointerType: "mouse" });
    expect(tipText()).toBe("Undo");
    rerender(<Tooltip label="Undo" disabled><button>u</button></Tooltip>);
    expect(tipText()).toBeNull();
  });

  it("long-press on touch shows, swallows the click, lingers then hides", () => {
    const onClick = vi.fn();
    render(<Tooltip label="Lock"><button onClick={onClick}>l</button></Tooltip>);
    const b = screen.getByRole("button");
    fireEvent.pointerDown(b, { pointerType: "touch" });
    act(() => vi.advanceTimersByTime(449));
    expect(tipText()).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(tipText()).toBe("Lock");
    fireEvent.pointerUp(b, { pointerType: "touch" });
    fireEvent.click(b);
    expect(onClick).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(2199));
    expect(tipText()).toBe("Lock");
    act(() => vi.advanceTimersByTime(1));
    expect(tipText()).toBeNull();
    // A short tap is an ordinary click.
    fireEvent.pointerDown(b, { pointerType: "touch" });
    act(() => vi.advanceTimersByTime(100));
    fireEvent.pointerUp(b, { pointerType: "touch" });
    fireEvent.click(b);
    expect(onClick).toHaveBeenCalledTimes(1);
    expect(tipText()).toBeNull();
  });

  it("a cancelled touch hides the tip", () => {
    render(<Tooltip label="Lock"><button>l</button></Tooltip>);
    const b = screen.getByRole("button");
    fireEvent.pointerDown(b, { pointerType: "touch" });
    act(() => vi.advanceTimersByTime(450));
    fireEvent.pointerCancel(b, { pointerType: "touch" });
    expect(tipText()).toBeNull();
  });

  it("drops a shortcut-only description on the touch layout", () => {
    act(() => setFormFactor("touch"));
    reduced = true;
    render(<Tooltip label="Redo" description="⌘⇧Z"><button>r</button></Tooltip>);
    fireEvent.pointerEnter(screen.getByRole("button"), { pointerType: "mouse" });
    expect(tipText()).toBe("Redo");
  });

  it("keeps the child's own handlers and HintBadge uses it", () => {
    const enter = vi.fn();
    render(<Tooltip label="x"><button onPointerEnter={enter}>x</button></Tooltip>);
    fireEvent.pointerEnter(screen.getByRole("button"), { pointerType: "mouse" });
    expect(enter).toHaveBeenCalled();
    reduced = true;
    render(<HintBadge label="Density" description="Rows per millimetre" testId="hb" />);
    const badge = screen.getByTestId("hb");
    expect(badge.title).toBe("");
    fireEvent.pointerEnter(badge, { pointerType: "mouse" });
    expect(document.getElementById(badge.getAttribute("aria-describedby")!)?.textContent).toBe("DensityRows per millimetre");
  });
});
