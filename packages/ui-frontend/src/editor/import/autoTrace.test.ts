import { describe, expect, it, vi } from "vitest";
import { DocumentStore } from "../../document/store";
import { designOf } from "../../document/testFixtures";
import { applyAutoTraceImport, parseTraceSvg, traceImageToSvg } from "./autoTrace";

describe("auto-trace import", () => {
  const record = {
    originalWidthMm: 10,
    originalHeightMm: 10,
    warnings: [],
    paths: [
      {
        points: [
          { x: 0, y: 0 },
          { x: 10, y: 0 },
          { x: 10, y: -10 },
        ],
        closed: true,
        fill: { color: "#336699" },
      },
    ],
  };
  const platform = {
    autodigitizeTraceImageToSvg: vi.fn(async () => "<svg xmlns='http://www.w3.org/2000/svg'/>"),
    parseSvgBytes: vi.fn(async () => record),
    parsePdfBytes: vi.fn(async () => null),
  };

  it("traces, reads the SVG as SVG whatever the name, and inserts one undoable group", async () => {
    const svg = await traceImageToSvg(platform, {
      image: { rgba: new Uint8ClampedArray(4), width: 1, height: 1 },
      params: "{}",
    });
    expect(platform.autodigitizeTraceImageToSvg).toHaveBeenCalledWith(
      expect.any(Uint8Array),
      1,
      1,
      "{}",
    );
    const { bytes, outcome } = await parseTraceSvg(platform, { svg, name: "photo.png" });
    expect(new TextDecoder().decode(bytes)).toBe(svg);
    expect(outcome).toMatchObject({ ok: true, format: "svg" });
    const store = new DocumentStore({ genesis: designOf({}) });
    const r = applyAutoTraceImport(store, { outcome, groupName: "photo", fabricPresetId: "none" });
    expect(r.added).toHaveLength(1);
    expect(r.groupId).not.toBeNull();
    store.undo();
    expect(store.getSnapshot().vectorObjects).toEqual([]);
  });

  it("an empty trace adds nothing and pushes no undo step", () => {
    const store = new DocumentStore({ genesis: designOf({}) });
    const r = applyAutoTraceImport(store, {
      outcome: { ok: true, format: "svg", result: { paths: [] } },
      groupName: "g",
      fabricPresetId: "none",
    });
    expect(r.added).toEqual([]);
    expect(store.canUndo()).toBe(false);
  });
});
