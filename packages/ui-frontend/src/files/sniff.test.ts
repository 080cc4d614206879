import { describe, expect, it } from "vitest";
import { i18n } from "../i18n";
import { boundedSize, fitWithin, svgCssSize } from "./pictures";
import { classifyDroppedFile, isPictureFile, pictureFromClipboardEvent } from "./sniff";

const PNG = [137, 80, 78, 71, 13, 10, 26, 10, 0, 0];
const JPEG = [255, 216, 255, 224];
const WEBP = [..."RIFF"]
  .map((c) => c.charCodeAt(0))
  .concat(
    [0, 0, 0, 0],
    [..."WEBPVP8 "].map((c) => c.charCodeAt(0)),
  );
const text = (s: string) => Array.from(new TextEncoder().encode(s));
const file = (bytes: number[], name: string, type = "") =>
  new File([new Uint8Array(bytes)], name, { type });

describe("classifyDroppedFile", () => {
  it.each([
    ["PNG as .dst", file(PNG, "x.dst"), "reject", '"x.dst" appears to be a PNG renamed as .dst.'],
    [
      "JPEG as .vemb",
      file(JPEG, "a.VEMB"),
      "reject",
      '"a.VEMB" appears to be a JPEG renamed as .vemb.',
    ],
    [
      "WebP as .svg",
      file(WEBP, "w.svg"),
      "reject",
      '"w.svg" appears to be a WebP renamed as .svg.',
    ],
    ["PNG as .txt", file(PNG, "p.txt", "text/plain"), "refImage", undefined],
    [
      "#PEC as .pes",
      file(text("#PEC0001"), "d.pes"),
      "reject",
      '"d.pes" claims to be .pes but doesn\'t start with #PES.',
    ],
    ["#PES as .pes", file(text("#PES0001"), "d.pes"), "embroidery", undefined],
    ["jef unchecked", file([1, 2, 3], "d.JEF"), "embroidery", undefined],
    ["empty", file([], "e.png", "image/png"), "reject", '"e.png" is empty.'],
    ["no extension", file([1, 2], "README"), "reject", '"README" has no recognizable file type.'],
    ["trailing dot", file([1, 2], "odd."), "reject", '"odd." has no recognizable file type.'],
    [
      "unknown",
      file([1, 2], "a.doc"),
      "reject",
      '"a.doc" is not a recognized embroidery, project, vector, or image file.',
    ],
    ["SVG with BOM", file([0xef, 0xbb, 0xbf, ...text("\n <svg/>")], "s.svg"), "svg", undefined],
    [
      "SVG content, other name",
      file(text("<?xml version='1.0'?>"), "drawing.xml"),
      "svg",
      undefined,
    ],
    [
      "not SVG as .svg",
      file(text("hello"), "s.svg"),
      "reject",
      '"s.svg" claims to be SVG but doesn\'t start with <?xml or <svg.',
    ],
    ["PDF by content", file(text("%PDF-1.7"), "scan.bin"), "svg", undefined],
    ["AI by name", file([1], "logo.ai"), "svg", undefined],
    [
      ".vemb not ZIP",
      file(text("nope"), "p.vemb"),
      "reject",
      '"p.vemb" claims to be a .vemb project but is not a ZIP archive.',
    ],
    [".vemb ZIP", file([0x50, 0x4b, 3, 4, 0], "p.vemb"), "vemb", undefined],
    ["image MIME", file([1, 2], "pic", "image/gif"), "refImage", undefined],
  ])("%s", async (_n, f, kind, reason) => {
    const r = await classifyDroppedFile(f);
    expect(r.kind).toBe(kind);
    if (reason !== undefined) expect(r).toMatchObject({ reason });
    if (kind === "embroidery")
      expect(r).toMatchObject({ format: f.name.split(".").pop()!.toLowerCase() });
  });

  it("gives its reason in the interface language", async () => {
    await i18n.changeLanguage("de");
    try {
      expect(await classifyDroppedFile(file(PNG, "x.dst"))).toMatchObject({
        reason: "„x.dst“ scheint ein in .dst umbenanntes PNG zu sein.",
      });
    } finally {
      await i18n.changeLanguage("en");
    }
  });
});

describe("picture sizes", () => {
  it.each([
    [4000, 1000, 800, 200],
    [1000, 4000, 200, 800],
    [800, 10, 800, 10],
    [3000, 1, 800, 1],
  ])("%i × %i is stored at %i × %i", (w, h, ew, eh) => {
    expect(boundedSize(w, h)).toEqual({ w: ew, h: eh });
  });

  it.each([
    [[200, 100, 100, 100], { width: 100, height: 50, scaled: true }],
    [[50, 50, 100, 100], { width: 50, height: 50, scaled: false }],
    [[0, 50, 100, 100], { width: 0, height: 50, scaled: false }],
    [[100, 400, 100, 100], { width: 25, height: 100, scaled: true }],
  ])("fitWithin %j", (args, expected) => {
    expect(fitWithin(...(args as [number, number, number, number]))).toEqual(expected);
  });

  it.each([
    ['<svg width="10cm" viewBox="0 0 200 100">', 377.95, 188.98],
    ['<svg height="2in" viewBox="0 0 200 100">', 384, 192],
    ['<svg width="30mm" height="12pt">', 113.39, 16],
    ['<svg viewBox="0,0,40,20">', 40, 20],
    ['<svg width="100">', 100, 100],
    ['<svg width="-5" height="abc">', 512, 512],
    ["<html>", 512, 512],
  ])("%s", (svg, w, h) => {
    const size = svgCssSize(`<?xml version="1.0"?>\n${svg}</svg>`);
    expect(size.width).toBeCloseTo(w, 1);
    expect(size.height).toBeCloseTo(h, 1);
  });

  it("10 cm by a 2:1 viewBox is 100 × 50 mm", () => {
    const { width, height } = svgCssSize('<svg width="10cm" viewBox="0 0 200 100"/>');
    expect([(width * 25.4) / 96, (height * 25.4) / 96].map((v) => +v.toFixed(6))).toEqual([
      100, 50,
    ]);
  });
});

describe("pictures from the clipboard", () => {
  const png = new File([new Uint8Array(PNG)], "a.png", { type: "image/png" });
  const txt = new File(["x"], "a.txt", { type: "text/plain" });
  it.each([
    [
      "file item",
      {
        items: [
          { kind: "string", type: "image/png", getAsFile: () => txt },
          { kind: "file", type: "image/png", getAsFile: () => png },
        ],
      },
      png,
    ],
    ["files only", { items: [], files: [txt, png] }, png],
    [
      "nothing",
      { items: [{ kind: "file", type: "text/plain", getAsFile: () => txt }], files: [txt] },
      null,
    ],
    ["no data", null, null],
  ])("%s", (_n, data, expected) => {
    expect(pictureFromClipboardEvent(data)).toBe(expected);
  });

  it("knows picture files", () => {
    expect([png, txt, new File([""], "x.SVG")].map(isPictureFile)).toEqual([true, false, true]);
  });
});
