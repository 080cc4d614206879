// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CanvasNotice, CANVAS_NOTICE_MS } from "./CanvasNotice";
import { FabricCalibrationDialog, calibrationFormats } from "./FabricCalibrationDialog";
import { FabricChangeDialog } from "./FabricChangeDialog";
import { AddToGroupDialog } from "./AddToGroupDialog";
import { designOf, vectorObject } from "../../document/testFixtures";
import { groupSewRanges } from "../../editor/organize/settings";
import { fabricListPlacement } from "./FabricPicker";

afterEach(() => vi.useRealTimers());

describe("CanvasNotice", () => {
  it("dismisses itself 4500 ms after it appears, a new notice restarting the timer", () => {
    vi.useFakeTimers();
    const onDismiss = vi.fn();
    const { rerender } = render(
      <CanvasNotice notice={{ id: 1, title: "One", detail: "More" }} onDismiss={onDismiss} />,
    );
    expect(screen.getByRole("alert").textContent).toContain("More");
    act(() => vi.advanceTimersByTime(CANVAS_NOTICE_MS - 100));
    rerender(<CanvasNotice notice={{ id: 2, title: "Two" }} onDismiss={onDismiss} />);
    act(() => vi.advanceTimersByTime(CANVAS_NOTICE_MS - 1));
    expect(onDismiss).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });

  it("dismisses on a click anywhere on it and renders nothing without a notice", () => {
    const onDismiss = vi.fn();
    const { container, rerender } = render(
      <CanvasNotice notice={{ id: 1, title: "One" }} onDismiss={onDismiss} />,
    );
    fireEvent.click(screen.getByText("One"));
    expect(onDismiss).toHaveBeenCalledTimes(1);
    rerender(<CanvasNotice notice={null} onDismiss={onDismiss} />);
    expect(container.innerHTML).toBe("");
  });
});

describe("fabric picker placement", () => {
  it.each([
    [
      "right-aligned under the button",
      { left: 500, right: 600, bottom: 40 },
      { width: 1200, height: 900 },
      { left: 300, top: 44, maxHeight: 520 },
    ],
    [
      "kept 8 px inside the right edge",
      { left: 990, right: 1030, bottom: 40 },
      { width: 1024, height: 500 },
      { left: 716, top: 44, maxHeight: 420 },
    ],
    [
      "kept 8 px inside the left edge",
      { left: 0, right: 100, bottom: 20 },
      { width: 1024, height: 900 },
      { left: 8, top: 24, maxHeight: 520 },
    ],
  ])("%s", (_n, button, viewport, expected) => {
    expect(fabricListPlacement(button, viewport)).toMatchObject({ ...expected, width: 300 });
  });
});

describe("FabricChangeDialog", () => {
  it("focuses Keep first; closing keeps", () => {
    vi.useFakeTimers();
    const onKeep = vi.fn();
    const onOverride = vi.fn();
    render(
      <FabricChangeDialog
        isOpen
        presetName="Denim"
        overriddenCount={3}
        onKeep={onKeep}
        onOverride={onOverride}
      />,
    );
    act(() => vi.runAllTimers());
    expect(document.activeElement?.textContent).toBe("Keep my settings");
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(onKeep).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Apply Denim" }));
    expect(onOverride).toHaveBeenCalledTimes(1);
  });
});

describe("FabricCalibrationDialog", () => {
  it("lists the machine's formats first without repeats", () => {
    expect(calibrationFormats(["DST", "jef"]).map((f) => f.format)).toEqual([
      "dst",
      "jef",
      "pes",
      "exp",
      "vp3",
      "xxx",
      "pec",
      "u01",
    ]);
  });

  it("saves the measured record once all fields hold valid text, commas accepted", async () => {
    const onSave = vi.fn();
    const onDownload = vi
      .fn()
      .mockRejectedValueOnce(new Error("disk full"))
      .mockResolvedValue(undefined);
    render(
      <FabricCalibrationDialog
        isOpen
        presetId="cotton"
        machineFormats={["dst"]}
        onDownload={onDownload}
        onSave={onSave}
        onUsePreset={() => {}}
        onClose={() => {}}
      />,
    );
    const save = screen.getByRole("button", { name: /^Save for/ }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Download swatch" })));
    expect(screen.getByRole("alert").textContent).toContain("disk full");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Download swatch" })));
    expect(onDownload).toHaveBeenLastCalledWith("dst");
    expect(screen.getByRole("button", { name: "Downloaded" })).toBeTruthy();
    const values: Record<string, [string, string]> = {
      A: ["23,4", "24,4"],
      B: ["23.4", "24.4"],
      C: ["3.8", "30"],
      D: ["3.8", "30"],
    };
    for (const [letter, [along, across]] of Object.entries(values)) {
      fireEvent.change(screen.getByLabelText(`Piece ${letter} along the stitches`), {
        target: { value: along },
      });
      if (letter !== "D")
        fireEvent.change(screen.getByLabelText(`Piece ${letter} across the stitches`), {
          target: { value: across },
        });
    }
    expect(screen.getByText("Enter all eight measurements to see the result.")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Piece D across the stitches"), {
      target: { value: "31.5" },
    });
    expect(screen.getByText(/Piece D: more than 1 mm/)).toBeTruthy();
    expect(save.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("Piece D across the stitches"), {
      target: { value: "30" },
    });
    expect(screen.getByText(/^Tatami: pull compensation 0.30 mm, push 0.20 mm/)).toBeTruthy();
    fireEvent.click(save);
    expect(onSave).toHaveBeenCalledWith({
      tatamiPullCompensation: 0.3,
      satinPullCompensation: 0.1,
      tatamiPush: 0.2,
      satinPush: 0,
      measuredOn: expect.stringMatching(/^\d{4}-\d{2}-\d{2}$/),
    });
  });
});

describe("AddToGroupDialog", () => {
  // Outer holds a, d and the folder Inner (b, c); Inner's parts are sewn earlier than d.
  const state = designOf({
    vectors: ["a", "b", "c", "d"].map((id) => vectorObject(id)),
    folders: [
      { id: "scene-outer", parentId: null, name: "Outer", children: ["a", "d", "scene-inner"] },
      { id: "scene-inner", parentId: "scene-outer", name: "Inner", children: ["b", "c"] },
    ],
    order: ["b", "c", "a", "d"],
  });

  it("lists the groups latest sewn first with their paths, and offers only those that can take the items", () => {
    vi.useFakeTimers();
    const onChoose = vi.fn();
    render(
      <AddToGroupDialog isOpen groups={groupSewRanges(state, ["c"])} count={1} onChoose={onChoose} onClose={() => {}} />,
    );
    act(() => vi.runAllTimers());
    const buttons = [...document.querySelectorAll<HTMLButtonElement>("button[data-group-id]")];
    expect(buttons.map((b) => [b.dataset.groupId, b.textContent, b.disabled])).toEqual([
      ["scene-outer", "OuterTop level · 4 items", false],
      ["scene-inner", "InnerOuter · Already in this group", true],
    ]);
    expect(document.activeElement).toBe(buttons[0]);
    fireEvent.click(buttons[1]);
    expect(onChoose).not.toHaveBeenCalled();
    fireEvent.click(buttons[0]);
    expect(onChoose).toHaveBeenCalledWith("scene-outer");
  });

  it("says so when the design has no groups, and Cancel closes", () => {
    const onClose = vi.fn();
    render(<AddToGroupDialog isOpen groups={[]} count={2} onChoose={() => {}} onClose={onClose} />);
    expect(screen.getByRole("status").textContent).toBe("The design has no groups yet.");
    fireEvent.click(screen.getByText("Cancel"));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
