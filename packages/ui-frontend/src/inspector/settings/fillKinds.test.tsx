// @vitest-environment jsdom
import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import "../../i18n";
import type { FillParams } from "../../stitch-settings/fillParams";
import { TatamiSettings } from "./TatamiSettings";

function show(extra: Partial<FillParams>) {
  const update = vi.fn();
  const params = { fillType: "tatami", ...extra } as FillParams;
  const view = render(
    <TatamiSettings s={{ params, update, isReadOnly: false, onReadOnlyAttempt: () => {} }} />,
  );
  return { update, view };
}

function commit(label: string, text: string) {
  const input = screen.getByLabelText(label, { exact: true }) as HTMLInputElement;
  // The kit's fields commit on the native change event, which this fires.
  fireEvent.change(input, { target: { value: text } });
}

describe("fill kinds", () => {
  it.each([
    // kind, row label, typed, stored patch
    ["radial", "Spacing", "9", { radialSpacing: 5 }],
    ["radial", "Center hole", "-3", { radialHoleRadius: 0 }],
    ["radial", "Split length", "12.5", { radialSplitLength: 12.5 }],
    ["motif", "Column spacing", "0.01", { motifFillColumnSpacingMm: 0.1 }],
    ["motif", "Row offset", "-250", { motifFillRowOffsetMm: -100 }],
    ["motif", "Size", "0.2", { motifFillSizeMm: 0.5 }],
    ["motif", "Run length", "40", { runStitchLength: 10 }],
    ["applique", "Guide run offset", "7", { appliqueGuideOffsetMm: 5 }],
    ["applique", "Offset", "-9", { appliqueCoverOffsetMm: -5 }],
    ["stipple", "Bean passes", "6", { beanRepeats: 4 }], // 6 → 7 passes
    ["stipple", "Bean passes", "1", { beanRepeats: 2 }], // raised to 3 passes (shown 5)
  ] as const)("%s: %s typed %s stores %o", (kind, label, typed, patch) => {
    const extra: Partial<FillParams> = { fillStitch: kind };
    if (label === "Bean passes") extra.beanRepeats = 3;
    const { update } = show(extra);
    commit(label, typed);
    expect(update).toHaveBeenCalledTimes(1);
    expect(update.mock.calls[0][0]).toEqual(patch);
  });

  it.each([
    // kind, select label (within the kind's rows), choice, stored patch
    ["motif", "At the edge", "Clip to the shape", { motifFillAtEdge: null }, "whole"],
    ["applique", "Cutting", "Trim in place", { appliqueCutting: null }, "preCut"],
  ] as const)(
    "%s: choosing the default %s removes the key",
    (kind, label, choice, patch, stored) => {
      const key = label === "At the edge" ? "motifFillAtEdge" : "appliqueCutting";
      const { update } = show({ fillStitch: kind, [key]: stored });
      const select = screen.getByLabelText(label) as HTMLSelectElement;
      const option = within(select).getByText(choice) as HTMLOptionElement;
      fireEvent.change(select, { target: { value: option.value } });
      expect(update.mock.calls[0][0]).toEqual(patch);
    },
  );

  it("appliqué rows follow the tack-down and cover stitches", () => {
    show({ fillStitch: "applique", appliqueTack: "run", appliqueCover: "none" });
    const rows = screen.getByTestId("applique-settings");
    // A run tack has a stitch length and no width; no cover hides its rows.
    expect(within(rows).getByLabelText("Stitch length")).toBeTruthy();
    expect(within(rows).queryByLabelText("Width")).toBeNull();
    expect(within(rows).queryByLabelText("Offset")).toBeNull();
    expect(within(rows).queryByRole("radiogroup", { name: "Corner" })).toBeNull();
  });

  it("the fill centre shows where the fill turns and Reset removes a moved centre", () => {
    const { update, view } = show({ fillStitch: "spiral" });
    expect(screen.getByTestId("fill-centre").textContent).toContain("Middle of the shape");
    view.unmount();
    const moved = show({ fillStitch: "radial", fillCentre: [1, 2] as never });
    const row = screen.getByTestId("fill-centre");
    expect(row.textContent).toContain("Moved");
    fireEvent.click(within(row).getByRole("button", { name: "Reset" }));
    expect(moved.update).toHaveBeenCalledWith({ fillCentre: null });
    expect(update).not.toHaveBeenCalled();
  });

  it("picking a fill motif clears its size and spacings; the chosen one does nothing", () => {
    const { update } = show({ fillStitch: "motif", motifFillMotif: "heart", motifFillSizeMm: 9 });
    fireEvent.click(screen.getByRole("radio", { name: "Heart" }));
    expect(update).not.toHaveBeenCalled();
    const other = screen
      .getAllByRole("radio")
      .find((r) => r.getAttribute("aria-checked") === "false")!;
    fireEvent.click(other);
    expect(update.mock.calls[0][0]).toMatchObject({
      motifFillSizeMm: null,
      motifFillColumnSpacingMm: null,
      motifFillRowSpacingMm: null,
    });
  });
});
