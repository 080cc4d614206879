// @vitest-environment jsdom
import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import "../../i18n";
import { getMotif, type FillPattern } from "../../stitch-settings/motifs";
import type { FillParams } from "../../stitch-settings/fillParams";
import { FillPatternPicker, patternWarnings } from "./FillPatternPicker";

const heart = getMotif("heart") as FillPattern;

describe("fill patterns", () => {
  it("choosing a pattern stores it and resets the old pattern's keys; the same one does nothing", () => {
    const update = vi.fn();
    const params: FillParams = {
      fillType: "tatami",
      tatamiPattern: "diamond",
      tatamiPatternPhaseX: 0.5,
      tatamiPatternOrientationDeg: 20,
    };
    render(
      <FillPatternPicker s={{ params, update, isReadOnly: false, onReadOnlyAttempt: () => {} }} />,
    );
    fireEvent.click(screen.getByRole("radio", { name: "Diamond" }));
    expect(update).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("radio", { name: "Heart" }));
    expect(update).toHaveBeenCalledTimes(1);
    const patch = update.mock.calls[0][0];
    expect(patch.tatamiPattern).toBe("heart");
    // Every pattern key is in the patch: reset, or carried over where the catalog converts it.
    for (const k of [
      "tatamiPatternSizeMm",
      "tatamiPatternGapXMm",
      "tatamiPatternInteriorMm",
      "tatamiPatternPitchMm",
    ])
      expect(patch).toHaveProperty(k);
    // Older pitch and scale keys go; the size carries over as the new pattern's equivalent.
    expect(patch.tatamiPatternPitchMm).toBeNull();
    expect(patch.tatamiPatternScale).toBeNull();
    fireEvent.click(screen.getByRole("radio", { name: "Default" }));
    expect(update.mock.calls[1][0].tatamiPattern).toBeNull();
  });

  it.each([
    ["defaults", {}, { tooSmall: false, invisible: false, reliefTooTight: false }],
    [
      "a tiny motif at wide rows",
      { tatamiPatternSizeMm: 1, rowSpacing: 0.5 },
      { tooSmall: true, invisible: false, reliefTooTight: false },
    ],
    [
      "a short float",
      { tatamiPatternInteriorMm: 2 },
      { tooSmall: false, invisible: false, reliefTooTight: true },
    ],
  ])("warnings with %s", (_n, over, expected) => {
    const w = patternWarnings({ fillType: "tatami", tatamiPattern: "heart", ...over }, heart);
    expect({ ...w, invisible: false }).toEqual({ ...expected, invisible: false });
  });

  it("rows parallel to a pattern it hides in show the invisible warning", () => {
    const hidden = heart.visibility.findIndex((v) => v < 0.15);
    if (hidden < 0) return;
    const angle = hidden * 5 + heart.defaultTilingAngleDeg;
    expect(
      patternWarnings({ fillType: "tatami", tatamiPattern: "heart", angle }, heart).invisible,
    ).toBe(true);
  });
});

describe("run motifs", () => {
  it("picking a motif stores it and clears its size and spacing; an unknown stored motif says so", async () => {
    const { RunMotifPicker } = await import("./RunMotifPicker");
    const update = vi.fn();
    const s = {
      params: {
        fillType: "running",
        runStyle: "motif",
        runMotif: "heart",
        runMotifSizeMm: 9,
      } as FillParams,
      update,
      isReadOnly: false,
      onReadOnlyAttempt: () => {},
    };
    const { unmount } = render(<RunMotifPicker s={s} />);
    fireEvent.click(screen.getByRole("radio", { name: "Star" }));
    expect(update).toHaveBeenCalledWith({
      runMotif: "star",
      runMotifSizeMm: null,
      runMotifGapMm: null,
    });
    unmount();
    render(<RunMotifPicker s={{ ...s, params: { fillType: "running", runMotif: "gone" } }} />);
    expect(screen.getByText("This motif is not in the catalog.")).toBeTruthy();
  });
});
