// @vitest-environment jsdom
import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ObjectShape } from "../../document";
import "../../i18n";
import { StitchTypePicker, SatinCornerPicker } from "./StitchTypePicker";
import { TieModePicker } from "./TieModePicker";
import { allowedStitchTypes, canFill } from "./stitchTypes";

const contour = (closed: boolean) => ({
  id: "c",
  closed,
  points: [
    { x: 0, y: 0 },
    { x: 1, y: 0 },
    { x: 1, y: 1 },
  ],
});
const shape = (kind: string | null, closed = [true]): ObjectShape => ({
  contours: closed.map(contour),
  ...(kind ? { parametric: { kind } as ObjectShape["parametric"] } : {}),
});

describe("allowed stitch types", () => {
  it.each([
    ["plain closed", shape(null), "tatami", ["running", "satin", "tatami"]],
    ["satin column", shape("satin_column"), "satin", ["satin"]],
    ["line art", shape("line_art"), "running", ["running"]],
    ["line art carrying satin keeps it", shape("line_art"), "satin", ["running", "satin"]],
    ["satin column carrying tatami keeps it", shape("satin_column"), "tatami", ["satin", "tatami"]],
  ] as const)("%s", (_n, s, current, expected) =>
    expect(allowedStitchTypes(s, current)).toEqual(expected),
  );

  it("restricts to `only` but keeps the current type", () =>
    expect(allowedStitchTypes(shape(null), "satin", ["running", "tatami"])).toEqual([
      "running",
      "satin",
      "tatami",
    ]));

  it.each([
    [shape(null, [true, true]), true],
    [shape(null, [true, false]), false],
    [shape(null, []), false],
    [shape("satin_column"), false],
  ])("canFill %#", (s, expected) => expect(canFill(s)).toBe(expected));
});

describe("pickers", () => {
  it("marks the active choice; pressing it does nothing, another calls onChange", () => {
    const onChange = vi.fn();
    render(<StitchTypePicker shape={shape(null)} value="tatami" onChange={onChange} />);
    const tatami = screen.getByRole("button", { name: "Tatami fill" });
    expect(tatami.getAttribute("aria-pressed")).toBe("true");
    expect(tatami.className).toContain("is-active");
    fireEvent.click(tatami);
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Running stitch" }));
    expect(onChange).toHaveBeenCalledWith("running");
  });

  it("a read-only picker reports the attempt and changes nothing", () => {
    const onChange = vi.fn();
    const attempt = vi.fn();
    render(
      <SatinCornerPicker value="miter" onChange={onChange} disabled onReadOnlyAttempt={attempt} />,
    );
    fireEvent.click(screen.getByRole("button", { name: "Round" }));
    expect(attempt).toHaveBeenCalledTimes(1);
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.getByText("Corner")).toBeTruthy();
  });

  it("a mixed tie rule marks no mode", () => {
    render(<TieModePicker value={null} onChange={() => {}} />);
    for (const name of ["Never", "At a cut", "After a long travel", "Always"])
      expect(screen.getByRole("button", { name }).getAttribute("aria-pressed")).toBe("false");
  });
});
