// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { DocumentStore } from "../../document/store";
import { designOf } from "../../document/testFixtures";
import { importSvgFromPicker } from "./importSvgCommand";
import { askPdfPage, PdfPageChooserHost } from "./PdfPageDialog";

const PDF = new TextEncoder().encode("%PDF-1.4\n");
const record = {
  paths: [
    {
      id: "p",
      fill: "#c03030",
      contours: [
        {
          closed: true,
          points: [
            { x: 0, y: 0 },
            { x: 10, y: 0 },
            { x: 10, y: -10 },
          ],
        },
      ],
    },
  ],
  originalWidthMm: 10,
  originalHeightMm: 10,
  warnings: [],
};

function deps(pages: number, choice: number | null) {
  const store = new DocumentStore({ genesis: designOf({}) });
  const platform = {
    parseSvgBytes: vi.fn(async () => record),
    parsePdfBytes: vi.fn(async () => record),
    pdfPageCount: vi.fn(async () => pages),
  };
  const choosePdfPage = vi.fn(async () => choice);
  return {
    store,
    platform,
    choosePdfPage,
    run: () =>
      importSvgFromPicker({
        store,
        platform,
        choosePdfPage,
        isReadOnly: false,
        onReadOnlyAttempt: () => {},
        pick: async () => ({ name: "plan.pdf", arrayBuffer: async () => PDF.slice().buffer }),
        toast: () => {},
        t: (k) => k,
        setSelection: () => {},
        setTool: () => {},
      }),
  };
}

describe("importing one page of a PDF", () => {
  it.each([
    ["one page: not asked, page 0", 1, 5, false, 0],
    ["three pages: the chosen page", 3, 2, true, 2],
    ["a page past the end is the last", 3, 9, true, 2],
  ])("%s", async (_, pages, choice, asked, index) => {
    const d = deps(pages, choice);
    await d.run();
    expect(d.choosePdfPage).toHaveBeenCalledTimes(asked ? 1 : 0);
    expect(d.platform.parsePdfBytes.mock.calls[0]).toEqual([expect.any(Uint8Array), index, false]);
  });

  it("cancelling the question imports nothing and leaves no undo step", async () => {
    const d = deps(4, null);
    expect(await d.run()).toEqual([]);
    expect(d.platform.parsePdfBytes).not.toHaveBeenCalled();
    expect(d.store.canUndo()).toBe(false);
  });
});

describe("the page question", () => {
  it("offers every page and answers the chosen one 0-based; Cancel answers null", async () => {
    render(<PdfPageChooserHost />);
    let answer: Promise<number | null>;
    act(() => void (answer = askPdfPage(3)));
    expect(
      screen.getByText("This PDF has 3 pages. Which page do you want to import?"),
    ).toBeTruthy();
    const select = screen.getByRole("combobox", { name: "Page" }) as HTMLSelectElement;
    expect(Array.from(select.options).map((o) => o.textContent)).toEqual(["1", "2", "3"]);
    fireEvent.change(select, { target: { value: "2" } });
    act(() => fireEvent.click(screen.getByRole("button", { name: "Import page" })));
    expect(await answer!).toBe(2);
    expect(screen.queryByRole("dialog")).toBeNull();

    act(() => void (answer = askPdfPage(2)));
    act(() => fireEvent.click(screen.getByRole("button", { name: "Cancel" })));
    expect(await answer!).toBeNull();
  });
});
