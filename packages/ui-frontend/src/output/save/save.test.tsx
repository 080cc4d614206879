// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { PERSONAL_DESTINATION, type SaveDestination } from "./destinations";
import { NameDesignDialog } from "./NameDesignDialog";
import { SaveDestinationDialog } from "./SaveDestinationDialog";

afterEach(cleanup);

const team: SaveDestination = { kind: "team", orgId: "o1" };

function openNameDialog(over: Partial<Parameters<typeof NameDesignDialog>[0]> = {}) {
  const onConfirm = vi.fn();
  const onCancel = vi.fn();
  const view = render(
    <NameDesignDialog
      isOpen
      defaultTitle="Untitled Design"
      onConfirm={onConfirm}
      onCancel={onCancel}
      {...over}
    />,
  );
  const field = screen.getByPlaceholderText("Untitled Design") as HTMLInputElement;
  const save = screen.getByRole("button", { name: "Save to Cloud" }) as HTMLButtonElement;
  return { ...view, onConfirm, onCancel, field, save };
}

describe("NameDesignDialog", () => {
  it("without team libraries offers no Save to choice; blanks keep saving disabled; the name is trimmed", () => {
    const d = openNameDialog();
    expect(screen.queryByRole("radiogroup")).toBeNull();
    fireEvent.change(d.field, { target: { value: "   " } });
    expect(d.save.disabled).toBe(true);
    fireEvent.keyDown(d.field, { key: "Enter" });
    expect(d.onConfirm).not.toHaveBeenCalled();
    fireEvent.change(d.field, { target: { value: "  Roses  " } });
    fireEvent.keyDown(d.field, { key: "Enter" });
    expect(d.onConfirm).toHaveBeenCalledWith("Roses", PERSONAL_DESTINATION);
    expect(d.field.maxLength).toBe(120);
  });

  it("lists destinations by library name, sends the chosen one, and resets on reopening", () => {
    const props = {
      destinations: [PERSONAL_DESTINATION, team, { kind: "team", orgId: "gone" } as const],
      libraries: [{ orgId: "o1", name: "Studio" }],
    };
    const d = openNameDialog(props);
    const options = screen.getAllByRole("radio");
    expect(options.map((o) => o.textContent)).toEqual(["Personal", "Studio", ""]);
    expect(options[0]!.getAttribute("aria-checked")).toBe("true");
    fireEvent.click(options[1]!);
    fireEvent.change(d.field, { target: { value: "Logo" } });
    fireEvent.click(d.save);
    expect(d.onConfirm).toHaveBeenCalledWith("Logo", team);

    d.rerender(
      <NameDesignDialog
        isOpen={false}
        defaultTitle="x"
        onConfirm={d.onConfirm}
        onCancel={d.onCancel}
        {...props}
      />,
    );
    d.rerender(
      <NameDesignDialog
        isOpen
        defaultTitle="x"
        onConfirm={d.onConfirm}
        onCancel={d.onCancel}
        {...props}
      />,
    );
    expect((screen.getByPlaceholderText("x") as HTMLInputElement).value).toBe("");
    expect(screen.getAllByRole("radio")[0]!.getAttribute("aria-checked")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(d.onCancel).toHaveBeenCalled();
  });
});

describe("SaveDestinationDialog", () => {
  it("offers cloud and this computer, each calling its answer", () => {
    const calls = { cloud: vi.fn(), local: vi.fn(), cancel: vi.fn() };
    render(
      <SaveDestinationDialog
        isOpen
        onChooseCloud={calls.cloud}
        onChooseLocal={calls.local}
        onCancel={calls.cancel}
      />,
    );
    expect(screen.getByText("Where should this design live?")).toBeTruthy();
    fireEvent.click(screen.getByText("Save to this computer"));
    fireEvent.click(screen.getByText("Synced automatically. Open it on any device."));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect([calls.cloud, calls.local, calls.cancel].map((f) => f.mock.calls.length)).toEqual([
      1, 1, 1,
    ]);
  });
});
