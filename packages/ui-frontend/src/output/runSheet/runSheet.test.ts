import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { describe, expect, it } from "vitest";
import { designOf, stitchBlock } from "../../document/testFixtures";
import { configureTranslations } from "../../i18n/i18n";
import i18next from "i18next";
import { exportRunSheetPdf, type RunSheetInput } from "./exportRunSheetPdf";
import type { FontBytesLoader } from "./fonts";
import {
  formatArea,
  formatCount,
  formatLength,
  formatRunTime,
  formatSize,
  formatThread,
  isWinAnsi,
} from "./texts";

describe("run sheet number texts", () => {
  it.each([
    [0, "—"],
    [120, "< 1 min @ 800 spm"],
    [8000, "10 min @ 800 spm"],
    [48_000, "1 h @ 800 spm"],
    [50_000, "1 h 3 min @ 800 spm"],
  ])("run time of %i stitches is %s", (stitches, text) => {
    expect(formatRunTime(stitches, "en")).toBe(text);
  });

  it.each([
    [() => formatThread(1000, "en"), "1.00 m  ·  1.09 yd"],
    [() => formatSize(100, 50, "en"), "100.00 × 50.00 mm  ·  3.94 × 1.97 in"],
    [() => formatLength(999.6, "en"), "1,000 mm"],
    [() => formatLength(1234, "en"), "1.23 m"],
    [() => formatArea(12.34, "en"), "12.3 mm²"],
    [() => formatCount(1234567, "en"), "1,234,567"],
    // French groups with a narrow no-break space, which the PDF fonts lack.
    [() => formatCount(1234567, "fr"), "1 234 567"],
  ])("%#: %s", (make, text) => {
    expect(make()).toBe(text);
  });

  it.each([
    ["Run sheet · 3 × 4 mm² – “ok” … €", true],
    ["作業シート", false],
    ["Łódź", false],
  ])("%s prints with WinAnsi: %s", (text, ok) => {
    expect(isWinAnsi(text)).toBe(ok);
  });
});

// A 1 × 1 PNG standing for the pictures a browser would draw.
const PIXEL =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";

const require = createRequire(import.meta.url);
const loadNoto: FontBytesLoader = async (script, weight) => {
  const dir = script.toUpperCase();
  const file =
    weight === "bold"
      ? `700Bold/NotoSans${dir}_700Bold.ttf`
      : `400Regular/NotoSans${dir}_400Regular.ttf`;
  return new Uint8Array(
    readFileSync(require.resolve(`@expo-google-fonts/noto-sans-${script}/${file}`)),
  );
};

function design(steps: number) {
  const colours = ["#ae1725", "#303231"];
  const blocks = Array.from({ length: steps }, (_, i) =>
    stitchBlock(`b${i}`, [0, 0, 1, i, 0, 1, i, 5, 1, 0, 5, 1], { color: colours[i % 2]! }),
  );
  return {
    blocks,
    state: designOf({
      blocks,
      palette: [
        { id: "p1", hex: "#ae1725", name: "Cherry" },
        { id: "p2", hex: "#303231", name: "Charcoal" },
      ],
    }),
  };
}

const standardFontDataUrl = require
  .resolve("pdfjs-dist/package.json")
  .replace(/package\.json$/, "standard_fonts/");

/** The text of each page, and the base names of the fonts its text is drawn with. */
async function readPdf(bytes: Uint8Array) {
  const pdfjs = await import("pdfjs-dist/legacy/build/pdf.mjs");
  const doc = await pdfjs.getDocument({
    data: bytes.slice(),
    useSystemFonts: false,
    standardFontDataUrl,
  }).promise;
  const pages: string[] = [];
  const fonts = new Set<string>();
  for (let n = 1; n <= doc.numPages; n++) {
    const page = await doc.getPage(n);
    const content = await page.getTextContent();
    const items = content.items.filter((it) => "str" in it);
    pages.push(items.map((it) => it.str).join(" "));
    await page.getOperatorList();
    for (const it of items) {
      if (it.str.trim() === "") continue;
      const font = page.commonObjs.get(it.fontName) as { name: string };
      fonts.add(font.name.replace(/^[A-Z]{6}\+/, ""));
    }
  }
  await doc.destroy();
  return { pages, fonts };
}

/** Letter-spaced headings come back with a blank between letters. */
const squash = (text: string) => text.replace(/\s+/g, "");

async function sheet(language: string, steps: number, over: Partial<RunSheetInput> = {}) {
  const i18n = configureTranslations(i18next.createInstance());
  await i18n.changeLanguage(language);
  const { blocks, state } = design(steps);
  return exportRunSheetPdf({
    blocks,
    state,
    translate: (k, p) => i18n.t(k, p),
    language,
    baseFilename: "My Design",
    formats: ["DST"],
    date: new Date(2026, 0, 15),
    pictures: {
      preview: { picture: PIXEL, aspectRatio: 2 },
      steps: { thumbnails: blocks.map(() => PIXEL), aspectRatio: 1 },
      logo: PIXEL,
    },
    loadFont: loadNoto,
    ...over,
  });
}

describe("run sheet PDF", () => {
  it("13 steps: the table, three colour-sequence pages, footers on every page, standard fonts in English", async () => {
    const { filename, bytes } = await sheet("en", 13);
    expect(filename).toBe("My_Design.pdf");
    const { pages, fonts } = await readPdf(bytes);
    const sequence = pages.filter((p) => squash(p).includes("COLORSEQUENCE"));
    expect(sequence).toHaveLength(3);
    pages.forEach((p, i) => {
      expect(p).toContain(`Page ${i + 1} / ${pages.length}`);
      expect(p).toContain("Made with Fennorbeck");
    });
    expect(squash(pages[0]!)).toContain("RUNSHEET");
    expect(pages[0]).toContain("My Design");
    expect(pages[0]).toContain("Generated January 15, 2026");
    expect(pages[0]).toContain("Cherry");
    expect([...fonts].sort()).toEqual(["Helvetica", "Helvetica-Bold"]);
  });

  it("a long table breaks onto a new page with the column titles repeated", async () => {
    const { bytes } = await sheet("en", 40);
    const { pages } = await readPdf(bytes);
    const tablePages = pages.filter((p) => p.includes("STITCHES") && p.includes("LENGTH"));
    expect(tablePages.length).toBeGreaterThanOrEqual(2);
    expect(pages.filter((p) => squash(p).includes("COLORSEQUENCE"))).toHaveLength(7);
  });

  it.each([
    ["ja", "NotoSansJP", "作業シート"],
    ["zh-Hant", "NotoSansTC", "運行單"],
  ])("%s embeds a Noto face and prints its labels", async (language, face, heading) => {
    const { bytes } = await sheet(language, 2);
    const { pages, fonts } = await readPdf(bytes);
    expect([...fonts].every((f) => f.startsWith(face))).toBe(true);
    expect(squash(pages[0]!)).toContain(heading);
    expect(pages.join(" ")).not.toContain("?");
  });

  it("an English sheet with a title outside WinAnsi embeds a face instead of printing garbage", async () => {
    const { bytes } = await sheet("en", 1, { baseFilename: "刺繍テスト" });
    const { pages, fonts } = await readPdf(bytes);
    expect(pages[0]).toContain("刺繍テスト");
    expect([...fonts].every((f) => f.startsWith("NotoSansJP"))).toBe(true);
  });

  it("pictures given as pixels are placed as deflated RGB images that read back pixel for pixel", async () => {
    // 3 × 2: red, green, blue / white, black, grey; the alpha byte is dropped.
    const rgba = [255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 9];
    const picture = { width: 3, height: 2, data: new Uint8ClampedArray(rgba) } as ImageData;
    const { bytes } = await sheet("en", 1, {
      pictures: { preview: { picture, aspectRatio: 1.5 }, steps: null, logo: null },
    });
    const pdfjs = await import("pdfjs-dist/legacy/build/pdf.mjs");
    const doc = await pdfjs.getDocument({ data: bytes.slice(), standardFontDataUrl }).promise;
    const page = await doc.getPage(1);
    const ops = await page.getOperatorList();
    const names = ops.fnArray
      .map((fn, i) => (fn === pdfjs.OPS.paintImageXObject ? (ops.argsArray[i] as string[])[0] : null))
      .filter((n): n is string => n !== null);
    expect(names).toHaveLength(1);
    const image = await new Promise<{ width: number; height: number; data: Uint8ClampedArray }>((resolve) =>
      page.objs.get(names[0]!, resolve),
    );
    expect([image.width, image.height]).toEqual([3, 2]);
    const channels = image.data.length / 6;
    const rgb = Array.from({ length: 6 }, (_, i) => Array.from(image.data.slice(i * channels, i * channels + 3)));
    expect(rgb).toEqual([[255, 0, 0], [0, 255, 0], [0, 0, 255], [255, 255, 255], [0, 0, 0], [128, 128, 128]]);
    await doc.destroy();
  });

  it("a colour outside the palette prints its hex and no thread; a design without stitches gives an empty table", async () => {
    const { bytes } = await sheet("en", 1, {
      blocks: [stitchBlock("x", [0, 0, 1, 3, 0, 1], { color: "#123456" })],
    });
    const first = (await readPdf(bytes)).pages[0]!;
    expect(first).toContain("#123456");
    expect(first).toContain("–");
    const empty = await sheet("en", 0, { blocks: [] });
    const pages = (await readPdf(empty.bytes)).pages;
    expect(pages).toHaveLength(1);
    expect(pages[0]).toContain("TOTAL");
  });
});
