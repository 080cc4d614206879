// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { MagicWandBar } from "./MagicWandBar";
import {
  loadMagicWandSettings,
  MAGIC_WAND_STORAGE_KEY,
  resetMagicWandSettingsCache,
} from "./settings";

describe("MagicWandBar", () => {
  beforeEach(() => {
    localStorage.clear();
    resetMagicWandSettingsCache();
  });

  it("without a picture shows only the hint", () => {
    render(<MagicWandBar busy={false} noImage />);
    const bar = screen.getByRole("toolbar");
    expect(bar.textContent).toBe("Add a reference picture, then click a colour area in it.");
    expect(screen.queryByRole("slider")).toBeNull();
  });

  it("sets tolerance and stitch mode, stores them, and keeps presses from the canvas", () => {
    const canvasDown = vi.fn();
    render(
      <div onPointerDown={canvasDown}>
        <MagicWandBar busy noImage={false} />
      </div>,
    );
    act(() => {
      fireEvent.change(screen.getByRole("slider"), { target: { value: "63" } });
    });
    fireEvent.click(screen.getByRole("button", { name: "Satin" }));
    expect(screen.getByRole("button", { name: "Satin" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByText("Digitizing…")).toBeTruthy();
    expect(JSON.parse(localStorage.getItem(MAGIC_WAND_STORAGE_KEY)!)).toEqual({
      tolerance: 63,
      stitchMode: "satin",
    });
    resetMagicWandSettingsCache();
    expect(loadMagicWandSettings().tolerance).toBe(63);
    fireEvent.pointerDown(screen.getByRole("toolbar"));
    expect(canvasDown).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Auto" }).title).toBe(
      "Choose fill or satin from the region's shape",
    );
  });
});
