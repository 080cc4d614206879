// @vitest-environment jsdom
import { fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import "../../i18n";
import type { FillParams } from "../../stitch-settings/fillParams";
import { splitLabelUnit } from "../../ui/kit/numberText";
import { satinStitchPatch, spacingFinding } from "./rules";
import { SatinSettings, SatinUnderlaySettings, type SatinFlags } from "./SatinSettings";

const satin = (extra: Partial<FillParams> = {}) => ({ fillType: "satin", ...extra }) as FillParams;

function show(extra: Partial<FillParams>, flags: SatinFlags = {}) {
  const update = vi.fn();
  render(
    <SatinSettings
      s={{ params: satin(extra), update, isReadOnly: false, onReadOnlyAttempt: () => {} }}
      flags={flags}
    />,
  );
  return update;
}

/** A number row by its label as written, unit suffix included. */
const numberRow = (label: string) =>
  screen.getByRole("spinbutton", {
    // The name also holds a warning's title, when the row has one.
    name: new RegExp(`^${splitLabelUnit(label).label.replace(/[()]/g, "\\$&")}(?![a-z])`),
  }) as HTMLInputElement;

function commit(label: string, text: string) {
  fireEvent.change(numberRow(label), { target: { value: text } });
}

const select = (label: string) =>
  screen.getByLabelText(label, { exact: true }) as HTMLSelectElement;

afterEach(() => document.body.replaceChildren());

describe("satin spacing warning", () => {
  it.each([
    ["satin border, fixed 0.35", { satinSpacing: 0.35 }, null],
    ["satin border, fixed 0.25", { satinSpacing: 0.25 }, ["tightWarn", 0.125]],
    ["zigzag, fixed 0.18", { satinBorder: "zigzag", satinSpacing: 0.18 }, ["tightWarn", 0.18]],
    ["zigzag, fixed 0.14", { satinBorder: "zigzag", satinSpacing: 0.14 }, ["tightCritical", 0.14]],
    ["automatic at 60 %", { satinAutoSpacingPct: 60 }, ["tightWarn", 0.12]],
  ] as const)("%s", (_n, extra, expected) => {
    const f = spacingFinding(
      satin({ satinSpacingMode: "satinSpacing" in extra ? "fixed" : undefined, ...extra }),
    );
    if (expected === null) return expect(f).toBeNull();
    expect(f!.level).toBe(expected[0]);
    expect(f!.pitch).toBeCloseTo(expected[1], 9);
  });

  it("sits on the spacing row with the pitch in its text", () => {
    show({ satinSpacingMode: "fixed", satinSpacing: 0.25 });
    const row = numberRow("Spacing (mm)").closest(".ins-row")!;
    expect(row.innerHTML).toContain("0.125 mm apart");
  });
});

describe("satin border and kind", () => {
  it.each([
    // from, choice, patch
    [
      "automatic satin",
      {},
      "estitch",
      {
        satinColumnStitch: null,
        satinBorder: "estitch",
        satinSpacingMode: "fixed",
        satinSpacing: 1.5,
      },
    ],
    [
      "fixed 0.4 satin",
      { satinSpacingMode: "fixed", satinSpacing: 0.4 },
      "square",
      {
        satinColumnStitch: null,
        satinBorder: "square",
        satinSpacingMode: "fixed",
        satinSpacing: 1.5,
      },
    ],
    [
      "fixed 1.2 satin keeps its spacing",
      { satinSpacingMode: "fixed", satinSpacing: 1.2 },
      "estitch",
      { satinColumnStitch: null, satinBorder: "estitch" },
    ],
    [
      "E stitch at 1.5 back to satin",
      { satinBorder: "estitch", satinSpacingMode: "fixed", satinSpacing: 1.5 },
      "satin",
      {
        satinColumnStitch: null,
        satinBorder: "satin",
        satinSpacingMode: "auto",
        satinSpacing: 0.4,
      },
    ],
    [
      "E stitch to square: both open",
      { satinBorder: "estitch", satinSpacingMode: "fixed", satinSpacing: 1.5 },
      "square",
      { satinColumnStitch: null, satinBorder: "square" },
    ],
    [
      "legacy zigzag flag to contour",
      { satinZigzag: true },
      "contour",
      { satinColumnStitch: "contour" },
    ],
  ] as const)("%s → %s", (_n, from, choice, patch) => {
    expect(satinStitchPatch(satin(from as Partial<FillParams>), choice)).toEqual(patch);
  });

  it.each([
    [{ satinBorder: "bogus", satinZigzag: true }, "zigzag"],
    [{ satinBorder: "bogus" }, "satin"],
    [{ satinColumnStitch: "bogus", satinBorder: "square" }, "square"],
  ] as const)("stored %o shows %s", (extra, shown) => {
    show(extra as Partial<FillParams>);
    expect(select("Stitch").value).toBe(shown);
  });
});

describe("satin rows", () => {
  it.each([
    [
      "2 spine runs store 3",
      { satinBorder: "estitch" },
      "Spine runs",
      "2",
      { satinEStitchRuns: 3 },
    ],
    [
      "4 spine runs store 5",
      { satinBorder: "estitch" },
      "Spine runs",
      "4",
      { satinEStitchRuns: 5 },
    ],
    ["width floors at 0.2", {}, "Width (mm)", "0.05", { satinWidth: 0.2 }],
    ["pull comp is a percentage", {}, "Pull comp (%)", "10", { satinPullCompensationPct: 10 }],
    [
      "fixed spacing keeps its mode",
      { satinSpacingMode: "fixed" },
      "Spacing (mm)",
      "0.02",
      { satinSpacing: 0.1, satinSpacingMode: "fixed" },
    ],
    // A jagged side opens the advanced group with the jagged rows.
    [
      "roughness clamps up to 1",
      { satinJaggedSide: "left" },
      "Roughness",
      "0",
      { satinJaggedRoughness: 1 },
    ],
    [
      "roughness clamps down to 10",
      { satinJaggedSide: "both" },
      "Roughness",
      "14",
      { satinJaggedRoughness: 10 },
    ],
    [
      "roughness is whole",
      { satinJaggedSide: "right" },
      "Roughness",
      "3.6",
      { satinJaggedRoughness: 4 },
    ],
    [
      "depth floors at 0.1",
      { satinJaggedSide: "left" },
      "Depth",
      "0.02",
      { satinJaggedRangeMm: 0.1 },
    ],
    [
      "negative depth floors at 0.1",
      { satinJaggedSide: "left" },
      "Depth",
      "-2",
      { satinJaggedRangeMm: 0.1 },
    ],
    [
      "depth keeps no ceiling",
      { satinJaggedSide: "left" },
      "Depth",
      "25",
      { satinJaggedRangeMm: 25 },
    ],
    [
      "seed floors at 0",
      { satinJaggedSide: "left", satinJaggedSeed: 5 },
      "Seed",
      "-4",
      { satinJaggedSeed: 0 },
    ],
    ["seed is whole", { satinJaggedSide: "left" }, "Seed", "7.4", { satinJaggedSeed: 7 }],
  ] as const)("%s", (_n, extra, label, typed, patch) => {
    const update = show(extra as Partial<FillParams>);
    if (label === "Pull comp (%)")
      fireEvent.click(screen.getByRole("button", { name: "Advanced" }));
    commit(label, typed);
    expect(update.mock.calls.at(-1)![0]).toEqual(patch);
  });

  it("inner placement: wide parts as tatami stores null when checked and false when not; 7 mm stitches", () => {
    const flags = { satinFillAvailable: true };
    const update = show({ satinFill: "inner" }, flags);
    const wide = screen.getByLabelText("Wide parts as tatami") as HTMLInputElement;
    expect(wide.checked).toBe(true);
    fireEvent.click(wide);
    expect(update).toHaveBeenLastCalledWith({ satinWideTatami: false });
    expect(numberRow("Max stitch length (mm)").value).toBe("7");
    expect(screen.queryByRole("spinbutton", { name: "Width" })).toBeNull();
    document.body.replaceChildren();
    const again = show({ satinFill: "inner", satinWideTatami: false }, flags);
    fireEvent.click(screen.getByLabelText("Wide parts as tatami"));
    expect(again).toHaveBeenLastCalledWith({ satinWideTatami: null });
    expect(screen.queryByRole("spinbutton", { name: "Tatami past" })).toBeNull();
    document.body.replaceChildren();
    show({}, flags);
    expect(numberRow("Max stitch length (mm)").value).toBe("10");
  });

  it("two-rail shapes take their width from the rails and have no corner or ends", () => {
    show({}, { widthFromRails: true, openColumn: false });
    expect(screen.queryByRole("spinbutton", { name: "Width" })).toBeNull();
    expect(screen.getByText("The width follows the two drawn rails.")).toBeTruthy();
    expect(screen.queryByRole("radiogroup", { name: "Corner" })).toBeNull();
    expect(screen.queryByLabelText("Ends")).toBeNull();
  });

  it("underlay: automatic describes its bands; manual shows each walk's rows when on", () => {
    const update = vi.fn();
    const s = (extra: Partial<FillParams>) => ({
      params: satin(extra),
      update,
      isReadOnly: false,
      onReadOnlyAttempt: () => {},
    });
    const { rerender } = render(<SatinUnderlaySettings s={s({})} bare />);
    expect(select("Fabric").value).toBe("standard");
    rerender(
      <SatinUnderlaySettings s={s({ satinUnderlayMode: "manual", zigzagUnderlay: true })} bare />,
    );
    expect(screen.queryByRole("spinbutton", { name: "Center spacing" })).toBeNull();
    expect(numberRow("Zigzag spacing (mm)")).toBeTruthy();
    commit("Zigzag inset (mm)", "-1");
    expect(update).toHaveBeenLastCalledWith({ zigzagUnderlayInset: 0 });
  });
});

describe("flexi split", () => {
  const flexi = (extra: Partial<FillParams>) => show(extra, { flexiSplit: true });

  // Below a pattern's minimum a size or spacing would shrink the repeat under what the engine
  // lays: interlocking tiles need their height in rows, a line pattern a positive spacing.
  it.each([
    // case, record, row, typed, stored
    ["heart size X floors at 0.5", { flexiSplitPattern: "heart" }, "Size X", "0.1", 0.5],
    ["negative size X", { flexiSplitPattern: "heart" }, "Size X", "-3", 0.5],
    ["size X ceiling", { flexiSplitPattern: "heart" }, "Size X", "250", 100],
    [
      "heart may overlap down to a 0.2 mm repeat",
      { flexiSplitPattern: "heart" },
      "Column spacing",
      "-10",
      -6.8,
    ],
    ["spacing ceiling", { flexiSplitPattern: "heart" }, "Column spacing", "80", 50],
    [
      "a smaller heart allows less overlap",
      { flexiSplitPattern: "heart", flexiSplitSizeXMm: 2 },
      "Column spacing",
      "-5",
      -1.8,
    ],
    [
      "wider spacing lowers the size floor no further than 0.5",
      { flexiSplitPattern: "heart", flexiSplitColumnSpacingMm: 3 },
      "Size X",
      "0",
      0.5,
    ],
    [
      "overlapping hearts need a wider tile",
      { flexiSplitPattern: "heart", flexiSplitColumnSpacingMm: -4 },
      "Size X",
      "1",
      4.2,
    ],
    [
      "columns have no width: spacing at least 0.2",
      { flexiSplitPattern: "columns" },
      "Column spacing",
      "0",
      0.2,
    ],
    [
      "ogee in rows: tiles interlock 6.4 mm",
      { flexiSplitPattern: "ogee", flexiSplitLayout: "rows" },
      "Size Y",
      "1",
      6.6,
    ],
    [
      "chain in scaled rows",
      { flexiSplitPattern: "chain", flexiSplitLayout: "rowsScaled" },
      "Size Y",
      "-1",
      3.2,
    ],
    ["ogee on a single line", { flexiSplitPattern: "ogee" }, "Size Y", "0.2", 0.5],
    [
      "heart rows may overlap down to a 0.2 mm repeat",
      { flexiSplitPattern: "heart", flexiSplitLayout: "rows" },
      "Row spacing",
      "-20",
      -6.1,
    ],
  ] as const)("%s", (_n, extra, label, typed, stored) => {
    const update = flexi(extra as Partial<FillParams>);
    const row = numberRow(label);
    commit(label, typed);
    expect(Object.values(update.mock.calls.at(-1)![0])[0]).toBeCloseTo(stored, 9);
    expect(row.value).toBe(String(stored));
  });

  it.each(["abc", "NaN", ""])("typed %j stores nothing and shows the value again", (typed) => {
    const update = flexi({ flexiSplitPattern: "ogee", flexiSplitLayout: "rows" });
    commit("Size Y", typed);
    expect(update).not.toHaveBeenCalled();
    expect(numberRow("Size Y").value).toBe("12.8");
  });

  it.each([
    // stored pattern, checked tile, note shown
    [{ flexiSplitPattern: "heart" }, "Heart", false],
    [{ flexiSplitPattern: "bogus" }, "Off", true],
    [{ flexiSplitPattern: "" }, "Off", false],
    [{}, "Off", false],
  ] as const)("stored %o shows %s", (extra, checked, note) => {
    flexi(extra as Partial<FillParams>);
    const toggle = screen.getByRole("button", { name: /^Flexi Split/ });
    if (toggle.getAttribute("aria-expanded") === "false") fireEvent.click(toggle);
    const grid = screen.getByRole("radiogroup", { name: "Pattern" });
    expect(within(grid).getByRole("radio", { checked: true }).getAttribute("aria-label")).toBe(
      checked,
    );
    expect(!!screen.queryByText(/not in the catalog/)).toBe(note);
    // Only a known pattern has a layout and distances.
    expect(!!screen.queryByLabelText("Layout", { exact: true })).toBe(checked !== "Off");
  });

  it("Off clears an unknown pattern and all its distances", () => {
    const update = flexi({ flexiSplitPattern: "bogus", flexiSplitSizeXMm: 4 });
    fireEvent.click(screen.getByRole("radio", { name: "Off" }));
    expect(update).toHaveBeenCalledTimes(1);
    const patch = update.mock.calls[0]![0];
    expect(Object.keys(patch)).toHaveLength(9);
    expect(Object.values(patch).every((v) => v === null)).toBe(true);
  });

  it("warns when stored distances cannot be laid", () => {
    flexi({ flexiSplitPattern: "ogee", flexiSplitLayout: "rows", flexiSplitSizeYMm: 3 });
    expect(screen.getByText("This pattern can't be laid on this column.")).toBeTruthy();
    document.body.replaceChildren();
    flexi({ flexiSplitPattern: "ogee", flexiSplitLayout: "rows" });
    expect(screen.queryByText("This pattern can't be laid on this column.")).toBeNull();
  });
});

describe("contour and motif columns", () => {
  it("contour rows clamp; a closed column has no even density", () => {
    const update = show({ satinColumnStitch: "contour" }, { closedColumn: true });
    expect(screen.queryByLabelText("Even density")).toBeNull();
    commit("Row offset", "103");
    expect(update).toHaveBeenLastCalledWith({ contourOffsetPct: 100 });
    // No satin rows for a contour column.
    expect(screen.queryByRole("spinbutton", { name: "Spacing" })).toBeNull();
  });

  it("a motif column switches sizing between percentages and millimetres", () => {
    const update = show(
      { satinColumnStitch: "motif", motifColumnSizing: "fixed" },
      { motifColumn: true },
    );
    const grid = screen.getByTestId("motif-column-settings");
    expect(
      within(grid).getByRole("spinbutton", { name: "Length" }).closest(".ins-row")!.textContent,
    ).toContain("mm");
    fireEvent.change(select("Sizing"), { target: { value: "proportional" } });
    expect(update).toHaveBeenLastCalledWith({ motifColumnSizing: null });
  });
});
