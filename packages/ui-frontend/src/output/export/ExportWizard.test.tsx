import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { designOf } from "../../document/testFixtures";
import { DEFAULT_CUSTOM_HOOP } from "../../machines/catalog";
import { ExportWizard, type ExportWizardProps } from "./ExportWizard";
import { type ExportFormat } from "./formats";
import { initialExportWizardState } from "./wizardState";

function review(
  formats: ExportFormat[],
  over: Partial<ReturnType<typeof initialExportWizardState>> = {},
  extra: Partial<ExportWizardProps> = {},
) {
  const blocks = [{ vertices: [0, 0, 1, 1, 1, 1, 2, 2, 1], color: "#000000" }];
  const initialState = {
    ...initialExportWizardState(blocks, "design", DEFAULT_CUSTOM_HOOP),
    step: "confirm" as const,
    selectedFormats: formats,
    ...over,
  };
  return renderToStaticMarkup(
    createElement(ExportWizard, {
      isOpen: true,
      onClose: () => {},
      onExport: () => {},
      blocks,
      baseFilename: "design",
      hoop: DEFAULT_CUSTOM_HOOP,
      designState: designOf({}),
      getExtraWarnings: () => [],
      initialState,
      loadMachineFormats: async () => [],
      ...extra,
    }),
  );
}

describe("export wizard review", () => {
  it.each<[string, ExportFormat[], Record<string, boolean>, string[], string[]]>([
    [
      "one format",
      ["dst"],
      {},
      [">.dst<", "Estimated size", ">Export<", "3 stitches", "Also save thread colors (.inf)"],
      ["Center design in the hoop", "zipped together"],
    ],
    ["side file checked", ["dst"], { includeColorSidecar: true }, [">.zip<"], []],
    [
      "two formats",
      ["pes", "vp3"],
      {},
      [
        ">.zip<",
        "Export 2 files",
        "Every selected format, zipped together.",
        "design.pes",
        "design.vp3",
        "Estimated total",
        "Center design in the hoop",
      ],
      ["Also save thread colors"],
    ],
    [
      "picture and data",
      ["svg", "png", "txt"],
      {},
      [
        ".svg, .png, .txt — Not a machine-stitchable file — for reference or preview only.",
        "Advanced (PNG)",
      ],
      [],
    ],
  ])("%s", (_n, formats, flags, present, absent) => {
    const html = review(formats, flags);
    for (const text of present) expect(html).toContain(text);
    for (const text of absent) expect(html).not.toContain(text);
  });

  it("shows the step line and nothing when closed", () => {
    expect(review(["dst"])).toContain("Step 2 of 2: Review");
    expect(
      renderToStaticMarkup(createElement(ExportWizard, { isOpen: false } as ExportWizardProps)),
    ).toBe("");
  });

  it("groups the caller's extra warnings with their formats", () => {
    const warn = "2 colors have no thread-catalog mapping";
    const html = review(
      ["jef", "pec"],
      {},
      { getExtraWarnings: (f) => (f === "jef" || f === "pec" ? [warn] : []) },
    );
    expect(html).toContain(`.jef, .pec — ${warn}`);
  });
});
