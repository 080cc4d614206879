// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { GeneratedStitches, GenerateStitchesInput } from "../../engine/generateStitches";
import "../../i18n";
import { ShapePickerDialog, type ShapePickerDialogProps } from "./ShapePickerDialog";
import { rectangleShape, buildPickerShape, SHAPE_PICKER_DEFAULTS } from "./geometry";
import { beanRepeatsStored, hasSharpCorner, pickerParams, readNumberField, satinWidthRange } from "./pickerState";

describe("picker rules", () => {
  it.each<[string, string, number | null]>([
    ["in range", "7", 7],
    ["comma decimal", "3,5", 3.5],
    ["clamped high", "99", 32],
    ["clamped low", "-4", 3],
    ["not a number", "lots", null],
    ["empty", "  ", null],
    ["infinite", "Infinity", null],
  ])("typed text %s", (_n, text, want) => {
    expect(readNumberField(text, { min: 3, max: 32 })).toBe(want);
  });

  it.each<[string, Parameters<typeof satinWidthRange>[0], { min: number; max: number }]>([
    ["a 4 mm square allows up to 1 mm", rectangleShape({ x: 0, y: 0, width: 4, height: 4 }), { min: 0.2, max: 1 }],
    ["a 1 × 0.1 mm strip allows only its limit", rectangleShape({ x: 0, y: 0, width: 1, height: 0.1 }), { min: 0.025, max: 0.025 }],
    ["a shape without a limit offers 10 mm", { contours: [] }, { min: 0.2, max: 10 }],
  ])("satin width field: %s", (_n, shape, want) => {
    const r = satinWidthRange(shape);
    expect(r.min).toBeCloseTo(want.min, 9);
    expect(r.max).toBeCloseTo(want.max, 9);
  });

  it.each([[1, 1], [2, 2], [3, 2], [4, 3], [9, 5]])("bean passes %d are stored as %d repeats", (n, want) => {
    expect(beanRepeatsStored(n)).toBe(want);
  });

  it("caps an overridden satin width to the shape and drops the placement key when asked", () => {
    const shape = rectangleShape({ x: 0, y: 0, width: 4, height: 4 });
    const p = pickerParams({ fillType: "satin", fabricPresetId: "x", shape, kind: "rectangle", overrides: { satinWidth: 5, satinFill: "inner" }, satinPlacement: false });
    expect(p.satinWidth).toBe(1);
    expect("satinFill" in p).toBe(false);
  });

  it.each([
    ["rectangle", true],
    ["ellipse", false],
    ["star", true],
    ["flower", false],
  ] as const)("%s has a sharp corner: %s", (kind, want) => {
    expect(hasSharpCorner(buildPickerShape(kind, SHAPE_PICKER_DEFAULTS))).toBe(want);
  });
});

describe("ShapePickerDialog", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const stitches = (n: number): GeneratedStitches => ({ vertices: [0, 0, 1, 1, 1, 1], stitchCount: n, boundingBox: [0, 0, 1, 1] });
  function open(extra: Partial<ShapePickerDialogProps> = {}) {
    const calls: { input: GenerateStitchesInput; resolve: (r: GeneratedStitches) => void; reject: (e: Error) => void }[] = [];
    const generate = vi.fn(
      (input: GenerateStitchesInput) =>
        new Promise<GeneratedStitches>((resolve, reject) => calls.push({ input, resolve, reject })),
    );
    const onCreate = vi.fn();
    const props: ShapePickerDialogProps = {
      isOpen: true,
      onClose: vi.fn(),
      onCreateShape: onCreate,
      generateStitches: generate,
      fabricPresetId: "x",
      ...extra,
    };
    const view = render(<ShapePickerDialog {...props} />);
    return { calls, generate, onCreate, props, view };
  }
  const count = () => Number(screen.getByTestId("shape-picker-preview").getAttribute("data-stitches"));
  const settle = async (ms = 100) => {
    await act(async () => {
      vi.advanceTimersByTime(ms);
    });
  };

  it("opens on the polygon in tatami and asks for a preview 80 ms after the last change only", async () => {
    const { calls } = open();
    expect(screen.getByRole("option", { selected: true }).getAttribute("data-kind")).toBe("polygon");
    await settle(50);
    fireEvent.click(screen.getByRole("option", { name: "Star" }));
    await settle(79);
    expect(calls).toHaveLength(0);
    await settle(2);
    expect(calls).toHaveLength(1);
    expect(calls[0]!.input.fillParams.fillType).toBe("tatami");
    expect(calls[0]!.input.shape.parametric?.kind).toBe("star");
  });

  it("an older answer never replaces a newer one, and a failure shows no preview", async () => {
    const { calls } = open();
    await settle();
    const size = screen.getByRole("textbox", { name: "Size (mm)" });
    fireEvent.change(size, { target: { value: "30" } });
    fireEvent.blur(size);
    await settle();
    expect(calls).toHaveLength(2);
    await act(async () => calls[1]!.resolve(stitches(200)));
    await act(async () => calls[0]!.resolve(stitches(100)));
    expect(count()).toBe(200);
    fireEvent.change(size, { target: { value: "40" } });
    fireEvent.blur(size);
    await settle();
    await act(async () => calls[2]!.reject(new Error("engine down")));
    expect(count()).toBe(0);
  });

  it("a stitch type change discards the overrides made for the previous type", async () => {
    const { onCreate } = open();
    const angle = screen.getByRole("textbox", { name: "Angle (°)" });
    fireEvent.change(angle, { target: { value: "200" } });
    fireEvent.blur(angle);
    expect((angle as HTMLInputElement).value).toBe("180");
    fireEvent.click(screen.getByRole("button", { name: /running/i }));
    fireEvent.click(screen.getByRole("button", { name: /tatami/i }));
    fireEvent.click(screen.getByRole("button", { name: "Create" }));
    expect(onCreate.mock.calls[0]![5].angle).toBe(15);
  });

  it("Enter in a number field creates the shape with the typed value", async () => {
    const { onCreate, props } = open({ initialKind: "star" });
    const points = screen.getByRole("textbox", { name: "Points" });
    fireEvent.change(points, { target: { value: "7" } });
    fireEvent.keyDown(points, { key: "Enter" });
    await settle(1);
    expect(onCreate).toHaveBeenCalledTimes(1);
    const [shape, kind, fillType] = onCreate.mock.calls[0]!;
    expect([kind, fillType, shape.contours[0].points.length]).toEqual(["star", "tatami", 14]);
    expect(props.onClose).toHaveBeenCalled();
  });
});
