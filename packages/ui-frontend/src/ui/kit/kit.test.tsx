// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useState } from "react";
import { Icon, ICON_NAMES } from "./Icon";
import { formatNumber, splitLabelUnit } from "./numberText";
import { InlineNumber, InspectorNumberRow, NumberInput, TextRow } from "./rows";

afterEach(() => vi.useRealTimers());

describe("number text", () => {
  it.each([
    [2.5, 2, "2.5"],
    [3, 2, "3"],
    [0.125, 2, "0.13"],
    [-0.001, 2, "0"],
    [1.23456, undefined, "1.23456"],
    [NaN, 2, ""],
    [Infinity, undefined, ""],
  ])("%s with %s decimals shows %j", (v, d, shown) => expect(formatNumber(v, d)).toBe(shown));

  it.each([
    ["Width (mm)", undefined, { label: "Width", unit: "mm" }],
    ["Angle(°)", undefined, { label: "Angle", unit: "°" }],
    ["Density (st)", "mm", { label: "Density", unit: "mm" }],
    ["Scale (x)", undefined, { label: "Scale (x)", unit: undefined }],
    ["Plain", "%", { label: "Plain", unit: "%" }],
  ])("%j splits", (label, unit, expected) => expect(splitLabelUnit(label, unit)).toEqual(expected));
});

// Typing then the browser's change event (what blur or Enter fire).
// Typing fires input events; jsdom's fireEvent.change would be a commit.
function typeAndCommit(input: HTMLElement, text: string) {
  fireEvent.input(input, { target: { value: text } });
  input.dispatchEvent(new Event("change", { bubbles: true }));
}

describe("number fields", () => {
  it.each([
    ["abc", null, "2.5"],
    ["", null, "2.5"],
    ["1e999", null, "2.5"],
    ["2.5", null, "2.5"],
    ["2.50", null, "2.5"],
    ["7", 7, "7"],
    ["99", 10, "10"],
    ["-4", 0, "0"],
    ["1".repeat(50), 10, "10"],
  ])("typing %j commits %j and shows %j", (text, committed, shown) => {
    const onCommit = vi.fn();
    render(
      <InspectorNumberRow
        label="Width (mm)"
        value={2.5}
        decimals={2}
        min={0}
        max={10}
        onCommit={onCommit}
      />,
    );
    const input = screen.getByLabelText("Width") as HTMLInputElement;
    typeAndCommit(input, text);
    expect(onCommit.mock.calls).toEqual(committed === null ? [] : [[committed]]);
    expect(input.value).toBe(shown);
    expect(screen.getByText("mm").className).toBe("ins-unit");
  });

  it("calls onChange while typing but commits only on the change event; Escape restores", () => {
    const onChange = vi.fn();
    const onCommit = vi.fn();
    render(<NumberInput value={1} onCommit={onCommit} ariaLabel="n" />);
    const input = screen.getByLabelText("n") as HTMLInputElement;
    fireEvent.input(input, { target: { value: "4" } });
    expect(onCommit).not.toHaveBeenCalled();
    fireEvent.keyDown(input, { key: "Escape" });
    expect(input.value).toBe("1");
    input.dispatchEvent(new Event("change"));
    expect(onCommit).not.toHaveBeenCalled();
    render(<InspectorNumberRow label="Row" value={1} onChange={onChange} onCommit={onCommit} />);
    fireEvent.input(screen.getByLabelText("Row"), { target: { value: "3" } });
    expect(onChange).toHaveBeenCalledWith(3);
    expect(onCommit).not.toHaveBeenCalled();
  });

  it("reports a press on a disabled row of a read-only design and stays inert without the guard", () => {
    const attempt = vi.fn();
    const onCommit = vi.fn();
    render(
      <InspectorNumberRow
        label="Guarded"
        value={1}
        disabled
        onReadOnlyAttempt={attempt}
        onCommit={onCommit}
      />,
    );
    render(<InspectorNumberRow label="Inert" value={1} disabled onCommit={onCommit} />);
    fireEvent.mouseDown(screen.getByLabelText("Guarded"));
    expect(attempt).toHaveBeenCalledTimes(1);
    expect((screen.getByLabelText("Inert") as HTMLInputElement).disabled).toBe(true);
  });

  it("holding a stepper one second steps once, then about eight times", () => {
    vi.useFakeTimers();
    function Held() {
      const [v, setV] = useState(0);
      return <InlineNumber value={v} onCommit={setV} ariaLabel="count" max={100} />;
    }
    render(<Held />);
    const plus = screen.getAllByRole("button", { name: "+" })[0];
    act(() => {
      fireEvent.pointerDown(plus, { button: 0 });
    });
    act(() => vi.advanceTimersByTime(1000));
    act(() => {
      fireEvent.pointerUp(plus);
      fireEvent.click(plus, { detail: 1 });
    });
    act(() => vi.advanceTimersByTime(1000));
    const steps = Number((screen.getByLabelText("count") as HTMLInputElement).value);
    expect(steps).toBeGreaterThanOrEqual(1 + 7);
    expect(steps).toBeLessThanOrEqual(1 + 9);
  });

  it("stops stepping at the maximum and refuses more digits than allowed", () => {
    const onCommit = vi.fn();
    render(
      <InlineNumber value={9} onCommit={onCommit} ariaLabel="n" max={9.5} step={1} maxDigits={3} />,
    );
    fireEvent.pointerDown(screen.getByRole("button", { name: "+" }), { button: 0 });
    fireEvent.pointerUp(screen.getByRole("button", { name: "+" }));
    expect(onCommit).toHaveBeenCalledWith(9.5);
    const input = screen.getByLabelText("n") as HTMLInputElement;
    fireEvent.input(input, { target: { value: "1234" } });
    expect(input.value).not.toBe("1234");
  });
});

describe("TextRow", () => {
  it.each([
    ["new", "new", ["new"]],
    ["same", "same", []],
    ["", "same", []],
  ])("typing %j shows %j and commits %j", (text, shown, commits) => {
    const onCommit = vi.fn();
    render(
      <TextRow
        label="Name"
        value="same"
        parse={(t) => (t.trim() === "" ? null : t.trim())}
        onCommit={onCommit}
      />,
    );
    const input = screen.getByLabelText("Name") as HTMLInputElement;
    fireEvent.change(input, { target: { value: text } });
    fireEvent.blur(input);
    expect(input.value).toBe(shown);
    expect(onCommit.mock.calls.map((c) => c[0])).toEqual(commits);
  });
});

describe("Icon", () => {
  it("has exactly the application's names, each drawing something on the line grid", () => {
    expect(ICON_NAMES.length).toBe(193);
    for (const name of ICON_NAMES) {
      const { container, unmount } = render(<Icon name={name} />);
      const svg = container.querySelector("svg")!;
      expect(svg.getAttribute("viewBox"), name).toBe("0 0 24 24");
      expect(svg.getAttribute("fill")).toBe("none");
      expect(svg.getAttribute("stroke-width")).toBe("1.5");
      expect(svg.getAttribute("stroke-linecap")).toBe("round");
      expect(svg.children.length, name).toBeGreaterThan(0);
      unmount();
    }
  });

  it("is labelled with a title, hidden without one, and empty for unknown names", () => {
    const { container } = render(
      <>
        <Icon name="trash" title="Delete" />
        <Icon name="eye" />
        <Icon name="no-such-icon" />
      </>,
    );
    expect(screen.getByRole("img", { name: "Delete" }).querySelector("title")!.textContent).toBe(
      "Delete",
    );
    const svgs = container.querySelectorAll("svg");
    expect(svgs).toHaveLength(2);
    expect(svgs[1].getAttribute("aria-hidden")).toBe("true");
  });
});
