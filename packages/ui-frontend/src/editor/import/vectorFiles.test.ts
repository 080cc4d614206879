import fc from "fast-check";
import { describe, expect, it, vi } from "vitest";
import { DocumentStore } from "../../document/store";
import { designOf, vectorObject } from "../../document/testFixtures";
import {
  applyVectorImport,
  importGroupName,
  parseVectorFile,
  payloadFromSvgRecord,
  sniffVectorFormat,
  vectorImportRejectKey,
  type ImportObject,
} from "./vectorFiles";

const bytes = (s: string) => Uint8Array.from([...s].map((c) => c.charCodeAt(0) & 0xff));

describe("sniffVectorFormat", () => {
  it.each([
    ["logo.ai", "%PDF-1.7\n...", "pdf"],
    ["logo.ai", "%!PS-Adobe-3.0", "ai-legacy-eps"],
    ["logo.ai", "%!", "ai-legacy-eps"],
    ["logo.ai", "\x00binary", "ai-native-only"],
    ["x.bin", "\xef\xbb\xbf  <?xml version='1.0'?>", "svg"],
    ["x.bin", "<!-- c --><svg\nxmlns='…'>", "svg"],
    ["x.bin", "<!DOCTYPE   SVG PUBLIC>", "svg"],
    ["x.bin", "<svgfoo>", "unknown"],
    ["x.svg", "garbage", "svg"],
    ["X.PDF", "garbage", "pdf"],
    ["notes.txt", "hello", "unknown"],
    ["empty", "", "unknown"],
  ])("%s %j → %s", (name, text, want) => {
    expect(sniffVectorFormat(bytes(text), name)).toBe(want);
  });

  it("reads only the first 2048 bytes", () => {
    const late = bytes(" ".repeat(1) + "x".repeat(2100) + "%PDF-");
    expect(sniffVectorFormat(late, "a")).toBe("unknown");
  });

  it("never throws on arbitrary bytes and names", () => {
    fc.assert(
      fc.property(fc.uint8Array({ maxLength: 3000 }), fc.string(), (b, n) => {
        expect(typeof sniffVectorFormat(b, n)).toBe("string");
      }),
    );
  });

  it.each([
    ["ai-legacy-eps", "vectorImport.rejectLegacyAi"],
    ["ai-native-only", "vectorImport.rejectNativeAi"],
    ["unknown", "vectorImport.rejectUnsupported"],
    ["svg", "vectorImport.rejectUnsupported"],
  ])("refusal key of %s", (format, key) => expect(vectorImportRejectKey(format)).toBe(key));
});

describe("parseVectorFile", () => {
  const platform = () => ({
    parseSvgBytes: vi.fn(async () => "svg-result"),
    parsePdfBytes: vi.fn(async () => "pdf-result"),
  });

  it("routes by the bytes, not the name, and refuses PostScript without parsing", async () => {
    const p = platform();
    expect(await parseVectorFile(p, bytes("%PDF-1.4"), "logo.ai", {}, 2)).toEqual({
      ok: true,
      format: "pdf",
      result: "pdf-result",
    });
    expect(p.parsePdfBytes).toHaveBeenCalledWith(expect.any(Uint8Array), 2, false);
    expect(
      await parseVectorFile(p, bytes("<svg>"), "a.pdf", { resolveOverlaps: true }),
    ).toMatchObject({
      format: "svg",
      result: "svg-result",
    });
    expect(p.parseSvgBytes).toHaveBeenCalledWith(expect.any(Uint8Array), true);
    expect(await parseVectorFile(p, bytes("%!PS"), "logo.ai")).toEqual({
      ok: false,
      format: "ai-legacy-eps",
    });
    expect(p.parseSvgBytes).toHaveBeenCalledTimes(1);
    expect(p.parsePdfBytes).toHaveBeenCalledTimes(1);
  });
});

const obj = (id: string): ImportObject => ({
  id,
  shape: {
    contours: [
      {
        id: `${id}-c`,
        closed: true,
        points: [
          { x: 0, y: 0 },
          { x: 5, y: 0 },
          { x: 5, y: 5 },
        ],
      },
    ],
  },
  color: "#112233",
  color_name: "Ink",
  fillParams: { fillType: "tatami" },
  transform: [1, 0, 0, 1, 0, 0],
  bounding_box: [0, 0, 5, 5],
  visible: true,
  locked: false,
});

describe("applyVectorImport", () => {
  const storeWith = () =>
    new DocumentStore({
      genesis: designOf({
        vectors: [vectorObject("old")],
        palette: [
          { id: "p1", hex: "#000000", name: "Black" },
          { id: "p2", hex: "#ffffff", name: "White" },
        ],
      }),
    });

  it("inserts objects, folder, trims and palette removals as one undo step", () => {
    const store = storeWith();
    const r = applyVectorImport(
      { store },
      {
        payload: {
          objects: [obj("a"), obj("b")],
          trims: [["a", "b"]],
          unusedPaletteColorIds: ["p2"],
        },
        extras: { groupName: "  Logo ", warnings: ["w1", "w2", "w1"] },
      },
    );
    const s = store.getSnapshot();
    expect(r.added).toEqual(["a", "b"]);
    expect(r.warnings).toEqual(["w1", "w2"]);
    expect(r.groupId).toMatch(/^scene-/);
    expect(s.sceneTree.folders[r.groupId!].name).toBe("Logo");
    expect(s.sceneTree.children[r.groupId!]).toEqual(["a", "b"]);
    expect(s.palette.map((e) => e.id)).toEqual(["p1"]);
    expect(store.getAppliedLog().some((a) => a.type === "connection.set_override")).toBe(true);
    store.undo();
    expect(store.getSnapshot().vectorObjects.map((v) => v.id)).toEqual(["old"]);
    expect(store.getSnapshot().palette).toHaveLength(2);
    expect(store.canUndo()).toBe(false);
  });

  it.each([[""], ["   "]])("a blank group name %j creates no folder", (name: string) => {
    const store = storeWith();
    const r = applyVectorImport(
      { store },
      { payload: { objects: [obj("a")] }, extras: { groupName: name, warnings: [] } },
    );
    expect(r.groupId).toBeNull();
    expect(Object.keys(store.getSnapshot().sceneTree.folders)).toEqual([]);
    expect(store.getSnapshot().vectorObjects.map((v) => v.id)).toEqual(["old", "a"]);
  });

  it("an empty payload changes nothing and pushes no undo step", () => {
    const store = storeWith();
    const before = store.getSnapshot();
    const r = applyVectorImport(
      { store },
      {
        payload: { objects: [], unusedPaletteColorIds: ["p2"] },
        extras: { groupName: "G", warnings: ["w"] },
      },
    );
    expect(r).toEqual({ added: [], warnings: ["w"], groupId: null });
    expect(store.getSnapshot()).toBe(before);
    expect(store.canUndo()).toBe(false);
  });
});

describe("payloadFromSvgRecord", () => {
  const record = {
    originalWidthMm: 20,
    originalHeightMm: 10,
    warnings: ["gradient"],
    paths: [
      {
        points: [
          { x: 0, y: 0 },
          { x: 20, y: 0 },
          { x: 20, y: -10 },
          { x: 0, y: -10 },
        ],
        closed: true,
        holes: [
          [
            { x: 5, y: -2 },
            { x: 6, y: -2 },
            { x: 6, y: -3 },
          ],
        ],
        fill: { color: "#FF0000", opacity: 1 },
      },
      {
        points: [
          { x: 0, y: 0 },
          { x: 3, y: -3 },
        ],
        closed: false,
        stroke: { color: "#000000", widthMm: 0.3 },
      },
      {
        points: [
          { x: 0, y: 0 },
          { x: 1, y: 1 },
        ],
        closed: false,
      },
      { points: "bad", fill: { color: "#00ff00" } },
      null,
    ],
  };

  it("centres the drawing, keeps holes, reuses palette colours and mints the rest", () => {
    const { payload, warnings } = payloadFromSvgRecord(
      record,
      { palette: [{ id: "k", hex: "#000000", name: "Black" }] },
      { fabricPresetId: "none" },
    );
    expect(warnings).toEqual(["gradient"]);
    expect(payload.objects).toHaveLength(2);
    const [fill, line] = payload.objects;
    expect(fill.fillParams.fillType).toBe("tatami");
    expect(fill.shape.contours.map((c) => c.points.length)).toEqual([4, 3]);
    expect(fill.bounding_box).toEqual([-10, -5, 10, 5]);
    expect(fill.color).toBe("#ff0000");
    expect(line.fillParams.fillType).toBe("running");
    expect(line.color_name).toBe("Black");
    expect(payload.newPaletteColors).toEqual([
      { id: expect.any(String), hex: "#ff0000", name: "#FF0000" },
    ]);
  });

  it.each([null, 5, "x", { paths: {} }, { paths: [{ points: [{ x: NaN, y: 0 }] }] }])(
    "an unusable record %j gives no objects",
    (r) =>
      expect(
        payloadFromSvgRecord(r, { palette: [] }, { fabricPresetId: "none" }).payload.objects,
      ).toEqual([]),
  );
});

describe("importGroupName", () => {
  it.each([
    ["/tmp/Logo.svg", "Logo"],
    ["C:\\a\\b.c.pdf", "b.c"],
    [".svg", ".svg"],
    ["name", "name"],
  ])("%s → %s", (f, n) => expect(importGroupName(f)).toBe(n));
});
