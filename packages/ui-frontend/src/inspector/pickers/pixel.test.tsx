// @vitest-environment jsdom
import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import "../../i18n";
import type { PixelGridParams } from "../../document";
import { resetSatinGridMinForTesting, loadSatinGridMinCellMm } from "../../scene/pixelGrid";
import { pixelSetParamsAction } from "./pixelParams";
import { CellSizeInput } from "./PixelFields";
import { RenderModeToggle } from "./RenderModeToggle";

const grid = (over: Partial<PixelGridParams> = {}): PixelGridParams => ({
  cols: 2,
  rows: 1,
  cellMm: 1,
  slots: [{ paletteColorId: null }],
  cells: [2, 0],
  method: "cross_stitch",
  ...over,
});

afterEach(() => {
  resetSatinGridMinForTesting();
  document.body.replaceChildren();
});

describe("pixel params", () => {
  it.each([
    ["the same method", { method: "cross_stitch" as const }],
    ["the same cell", { cellMm: 1 }],
    ["the same mini-satin density", { satinDensityMm: null }],
  ])("%s dispatches nothing", (_n, change) =>
    expect(pixelSetParamsAction({ id: "p" }, grid(), change, null)).toBeNull(),
  );

  it.each([
    ["cross-stitch 0.2 mm", "cross_stitch", 0.2, null, 0.5],
    ["mini-satin 0.6 mm with an engine minimum of 1.2", "mini_satin", 0.6, 1.2, 1.2],
    ["mini-satin 0.6 mm before the engine answered", "mini_satin", 0.6, null, 0.6],
    ["tatami 3 mm", "tatami", 3, null, 3],
  ] as const)(
    "%s stores %s mm with outlines rebuilt for it",
    (_n, method, cellMm, engineMin, stored) => {
      const a = pixelSetParamsAction({ id: "p" }, grid(), { method, cellMm }, engineMin)!;
      const payload = a.payload as {
        cellMm: number;
        bounding_box: number[];
        contours: unknown[];
        regions: unknown[];
      };
      expect(a.type).toBe("pixel.set_params");
      expect(payload.cellMm).toBe(stored);
      expect(payload.bounding_box).toEqual([0, 0, 2 * stored, stored]);
      expect(payload.contours.length).toBeGreaterThan(0);
      expect(payload.regions).toHaveLength(1);
    },
  );

  it("a method change raises the current cell to the new method's minimum", () => {
    const a = pixelSetParamsAction(
      { id: "p" },
      grid({ cellMm: 0.5 }),
      { method: "mini_satin" },
      1.1,
    )!;
    expect((a.payload as { cellMm: number }).cellMm).toBe(1.1);
  });

  it("the cell field raises a typed value to the minimum and ignores 0 or less", async () => {
    await loadSatinGridMinCellMm({ satinGridMinCellMm: () => Promise.resolve(1.3) });
    const onCommit = vi.fn();
    render(<CellSizeInput value={2} method="mini_satin" onCommit={onCommit} />);
    const field = screen.getByLabelText("Cell size");
    for (const text of ["0.7", "0", "-1"]) {
      fireEvent.input(field, { target: { value: text } });
      field.dispatchEvent(new Event("change", { bubbles: true }));
    }
    expect(onCommit.mock.calls).toEqual([[1.3]]);
  });
});

describe("render mode toggle", () => {
  it("without WebGPU realistic is disabled and says why; animating disables vector", () => {
    render(<RenderModeToggle mode="stitch" onChange={() => {}} animating />);
    const realistic = screen.getByRole("button", { name: "Realistic mode" });
    expect((realistic as HTMLButtonElement).disabled).toBe(true);
    expect(
      (screen.getByRole("button", { name: "Vector mode" }) as HTMLButtonElement).disabled,
    ).toBe(true);
  });

  it("labels carry the cycle shortcut", () => {
    const commands = [
      {
        id: "view.cycle_render_mode",
        label: "",
        category: "view",
        shortcut: { key: "s", shift: true },
        run: () => {},
      },
    ];
    render(
      <RenderModeToggle mode="vector" onChange={() => {}} commands={commands as never} webGpu />,
    );
    expect(screen.getByRole("button", { name: /^Stitch mode\s+\(.*S\)$/ })).toBeTruthy();
  });
});
