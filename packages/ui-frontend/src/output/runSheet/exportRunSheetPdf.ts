// The printable run sheet: key numbers, preview, the colour table in sewing order, appliqué
// stops and one card per colour step, written with jsPDF in millimetres.
import { zlibSync } from "fflate";
import { jsPDF } from "jspdf";
import type { DesignState } from "../../document/model";
import type { SewBlockInput } from "../../pictures/painter";
import { colourStepThumbnailPixels, designThumbnailPixels } from "../../pictures/pictures2d";
import {
  type RunSheetHoop,
  type RunSheetStep,
  type RunSheetSummary,
  summarizeRunSheet,
} from "../../pictures/runSheet";
import { sanitizeFileName } from "../../sewing/plan";
import {
  binaryString,
  type CjkScript,
  fetchBundledFont,
  type FontBytesLoader,
  scriptForLanguage,
} from "./fonts";
import {
  formatArea,
  formatCount,
  formatLength,
  formatLongDate,
  formatRunTime,
  formatSingleLength,
  formatSize,
  formatThread,
  isWinAnsi,
} from "./texts";

export type Translate = (key: string, params?: Record<string, unknown>) => string;
export type PaperSize = "a4" | "letter";

export const DEFAULT_WEB_ADDRESS = "fennorbeck.app";

/** Pictures the sheet places; computed on a 2D canvas unless given (tests pass their own). */
/** A picture for the sheet: a PNG data URL, or pixels placed without a PNG round trip. */
export type SheetPicture = string | ImageData;

export interface RunSheetPictures {
  preview: { picture: SheetPicture; aspectRatio: number } | null;
  steps: { thumbnails: (SheetPicture | null)[]; aspectRatio: number } | null;
  logo: string | null;
}

export interface RunSheetInput {
  blocks: readonly SewBlockInput[];
  state: DesignState;
  translate: Translate;
  /** The UI language (number and date formats, the embedded face). */
  language?: string;
  paper?: PaperSize;
  baseFilename: string;
  hoop?: RunSheetHoop | null;
  /** Exported format names, upper case. */
  formats?: string[];
  date?: Date;
  webAddress?: string;
  pictures?: Partial<RunSheetPictures>;
  loadFont?: FontBytesLoader;
}

type Rgb = readonly [number, number, number];
const INK: Rgb = [26, 26, 26];
const MUTED: Rgb = [110, 110, 110];
const RULE: Rgb = [210, 210, 210];
const SWATCH_BORDER: Rgb = [150, 150, 150];
const ZEBRA: Rgb = [246, 246, 244];
const MARGIN = 15;
const FOOTER_BAND = 16;
const ROW = 7.5;
const TOP = 19;
const CARD_GAP = 8;

export const STOP_KEYS: Record<string, string> = {
  layFabric: "applique.stopLayFabric",
  layPatch: "applique.stopLayPatch",
  trim: "applique.stopTrim",
  generic: "applique.stopGeneric",
};

let logoPromise: Promise<string | null> | null = null;

/** The product logo drawn once to a 160 px PNG; null where it cannot be drawn. */
export function loadLogoPng(url = "/favicon.svg"): Promise<string | null> {
  if (typeof document === "undefined" || typeof Image === "undefined") return Promise.resolve(null);
  logoPromise ??= new Promise<string | null>((resolve) => {
    const img = new Image();
    img.onload = () => {
      try {
        const c = document.createElement("canvas");
        c.width = c.height = 160;
        const ctx = c.getContext("2d");
        if (!ctx) return resolve(null);
        ctx.drawImage(img, 0, 0, 160, 160);
        resolve(c.toDataURL("image/png"));
      } catch {
        resolve(null);
      }
    };
    img.onerror = () => resolve(null);
    img.src = url;
  }).then((v) => {
    if (v === null) logoPromise = null;
    return v;
  });
  return logoPromise;
}

// Opaque pictures reach the writer as deflated RGB rows, the form it turns PNGs into anyway:
// this skips encoding a PNG here and decoding it again there, which dominates a sheet of many
// steps. The writer finds an image format's reader as API["process" + name].
const DEFLATED_RGB = "FBDEFLATEDRGB";
const MAGIC = [0x46, 0x42, 0x44, 0x52]; // no image header the writer knows starts like this

/** Magic, width and height (big-endian), then the zlib stream of the RGB bytes. */
export function deflatedRgb(pixels: ImageData): Uint8Array {
  const { width, height, data } = pixels;
  const rgb = new Uint8Array(width * height * 3);
  for (let i = 0, o = 0; i < data.length; i += 4, o += 3) {
    rgb[o] = data[i]!;
    rgb[o + 1] = data[i + 1]!;
    rgb[o + 2] = data[i + 2]!;
  }
  const z = zlibSync(rgb, { level: 4 });
  const out = new Uint8Array(12 + z.length);
  out.set(MAGIC, 0);
  const view = new DataView(out.buffer);
  view.setUint32(4, width);
  view.setUint32(8, height);
  out.set(z, 12);
  return out;
}

(jsPDF.API as unknown as Record<string, unknown>)[`process${DEFLATED_RGB}`] = function (
  this: jsPDF,
  bytes: Uint8Array,
  index: number,
  alias: string,
) {
  if (bytes.length < 12 || MAGIC.some((b, i) => bytes[i] !== b)) return undefined;
  const view = new DataView(bytes.buffer, bytes.byteOffset, 12);
  return {
    alias,
    index,
    data: binaryString(bytes.subarray(12)),
    filter: "FlateDecode",
    colorSpace: "DeviceRGB",
    bitsPerComponent: 8,
    width: view.getUint32(4),
    height: view.getUint32(8),
  };
};

type Face = "normal" | "bold" | "italic";

/** Draws with a face per style: the standard three, or an embedded face for other scripts. */
class Sheet {
  readonly doc: jsPDF;
  private pictures = 0;
  readonly w: number;
  readonly h: number;
  constructor(
    paper: PaperSize,
    private readonly faces: Record<Face, [string, string]>,
  ) {
    this.doc = new jsPDF({ unit: "mm", format: paper, compress: true });
    this.w = this.doc.internal.pageSize.getWidth();
    this.h = this.doc.internal.pageSize.getHeight();
  }
  font(face: Face, pt: number, color: Rgb = INK): void {
    const [family, style] = this.faces[face];
    this.doc.setFont(family, style);
    this.doc.setFontSize(pt);
    this.doc.setTextColor(color[0], color[1], color[2]);
    this.doc.setCharSpace(0);
  }
  width(text: string): number {
    return this.doc.getTextWidth(text);
  }
  /** The text cut with "…" to fit the width. */
  fit(text: string, max: number): string {
    if (this.width(text) <= max) return text;
    const chars = Array.from(text);
    let lo = 0;
    let hi = chars.length;
    while (lo < hi) {
      const mid = Math.ceil((lo + hi) / 2);
      if (this.width(chars.slice(0, mid).join("") + "…") <= max) lo = mid;
      else hi = mid - 1;
    }
    return chars.slice(0, lo).join("") + "…";
  }
  text(text: string, x: number, y: number, align: "left" | "right" = "left"): void {
    this.doc.text(text, x, y, { align });
  }
  rule(x1: number, y: number, x2: number, width = 0.3, color: Rgb = RULE): void {
    this.doc.setDrawColor(color[0], color[1], color[2]);
    this.doc.setLineWidth(width);
    this.doc.line(x1, y, x2, y);
  }
  box(x: number, y: number, w: number, h: number, fill: Rgb | null, border: Rgb | null, lw = 0.2) {
    if (fill) this.doc.setFillColor(fill[0], fill[1], fill[2]);
    if (border) {
      this.doc.setDrawColor(border[0], border[1], border[2]);
      this.doc.setLineWidth(lw);
    }
    this.doc.rect(x, y, w, h, fill && border ? "FD" : fill ? "F" : "S");
  }
  image(picture: SheetPicture, x: number, y: number, w: number, h: number): void {
    try {
      if (typeof picture === "string") {
        // The pictures are already deflated PNGs: a light recompression keeps large sheets quick.
        this.doc.addImage(picture, "PNG", x, y, w, h, undefined, "FAST");
      } else {
        // Each picture is its own: a fresh alias spares the writer hashing it.
        this.doc.addImage(deflatedRgb(picture), DEFLATED_RGB, x, y, w, h, `picture-${++this.pictures}`);
      }
    } catch {
      // A picture that cannot be placed is left out.
    }
  }
}

function hexRgb(hex: string): Rgb {
  const m = /^#?([0-9a-f]{6})/i.exec(hex);
  const n = m ? parseInt(m[1]!, 16) : 0;
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

/** Every text the sheet may print, to decide whether the standard fonts suffice. */
function printedTexts(summary: RunSheetSummary, labels: string[], extra: string[]): string[] {
  const out = [...labels, ...extra, summary.hoopName ?? "", ...summary.formats];
  for (const s of summary.steps) {
    out.push(s.name);
    if (s.catalog) out.push(s.catalog.brand, s.catalog.chart, s.catalog.code);
  }
  return out;
}

const LABEL_KEYS = [
  "pdfRunSheet",
  "pdfMadeWith",
  "pdfUntitled",
  "pdfThreadColors",
  "pdfIndex",
  "pdfColor",
  "pdfThread",
  "pdfStitches",
  "pdfLength",
  "pdfSize",
  "pdfTotalStitches",
  "pdfColors",
  "pdfColorChanges",
  "pdfHoop",
  "pdfTrims",
  "pdfJumps",
  "pdfRunTime",
  "pdfTotalThread",
  "pdfFormat",
  "pdfStops",
  "pdfAppliqueStops",
  "pdfMaxStitch",
  "pdfMinStitch",
  "pdfMaxJump",
  "pdfBobbin",
  "pdfArea",
  "pdfTotal",
  "pdfNoThread",
  "pdfColorSequence",
  "pdfStop",
  "pdfCode",
  "pdfName",
  "pdfChart",
  "pdfWeight",
  "pdfThreadUsed",
] as const;
type LabelKey = (typeof LABEL_KEYS)[number];

async function chooseFaces(
  sheetTexts: string[],
  language: string,
  loadFont: FontBytesLoader,
  register: (doc: jsPDF) => void,
): Promise<{ faces: Record<Face, [string, string]>; setup: (doc: jsPDF) => void }> {
  if (sheetTexts.every(isWinAnsi)) {
    return {
      faces: {
        normal: ["helvetica", "normal"],
        bold: ["helvetica", "bold"],
        italic: ["helvetica", "oblique"],
      },
      setup: register,
    };
  }
  const script: CjkScript = scriptForLanguage(language);
  const [regular, bold] = await Promise.all([
    loadFont(script, "regular"),
    loadFont(script, "bold"),
  ]);
  const family = `NotoSans${script.toUpperCase()}`;
  return {
    // The embedded face has no italic; stop messages use the regular cut.
    faces: { normal: [family, "normal"], bold: [family, "bold"], italic: [family, "normal"] },
    setup: (doc) => {
      doc.addFileToVFS(`${family}-Regular.ttf`, binaryString(regular));
      doc.addFont(`${family}-Regular.ttf`, family, "normal", undefined, "Identity-H");
      doc.addFileToVFS(`${family}-Bold.ttf`, binaryString(bold));
      doc.addFont(`${family}-Bold.ttf`, family, "bold", undefined, "Identity-H");
      register(doc);
    },
  };
}

function defaultPictures(blocks: readonly SewBlockInput[]): Omit<RunSheetPictures, "logo"> {
  const preview = designThumbnailPixels(blocks, {
    padPx: 32,
    maxWidthPx: 1200,
    maxHeightPx: 720,
    background: "#f7f7f5",
    scaleFactor: 1,
  });
  return {
    preview: preview && { picture: preview.pixels, aspectRatio: preview.aspectRatio },
    steps: colourStepThumbnailPixels(blocks, {
      padPx: 10,
      maxWidthPx: 520,
      maxHeightPx: 520,
      background: "#ffffff",
      scaleFactor: 1,
    }),
  };
}

/** Writes the run sheet; returns the file name (the sanitised base + ".pdf") and the bytes. */
export async function exportRunSheetPdf(
  input: RunSheetInput,
): Promise<{ filename: string; bytes: Uint8Array }> {
  const locale = input.language ?? "en";
  const t = input.translate;
  const summary = summarizeRunSheet(input.blocks, input.state, input.hoop ?? null, input.formats);
  const label = (k: LabelKey | "pdfGenerated" | "pdfPage", params?: Record<string, unknown>) =>
    t(`dialogs.${k}`, params);
  const stopText = (kind: string) => t(STOP_KEYS[kind] ?? STOP_KEYS.generic!);
  const weightText = (w: number) => t("dialogs.pdfWeightText", { weight: w });
  const title = input.baseFilename.trim() || input.state.title.trim() || label("pdfUntitled");
  const dateText = label("pdfGenerated", {
    date: formatLongDate(input.date ?? new Date(), locale),
  });
  const web = input.webAddress ?? DEFAULT_WEB_ADDRESS;

  const labels = LABEL_KEYS.map((k) => label(k));
  const texts = printedTexts(summary, labels, [
    title,
    dateText,
    web,
    weightText(40),
    label("pdfPage", { n: 1, total: 1 }),
    ...summary.machineStops.map((s) => stopText(s.kind)),
  ]);
  const { faces, setup } = await chooseFaces(
    texts,
    locale,
    input.loadFont ?? fetchBundledFont,
    () => {},
  );
  const sheet = new Sheet(input.paper ?? "a4", faces);
  setup(sheet.doc);

  const given = input.pictures ?? {};
  const computed =
    given.preview === undefined || given.steps === undefined ? defaultPictures(input.blocks) : null;
  const preview = given.preview !== undefined ? given.preview : computed!.preview;
  const stepPictures = given.steps !== undefined ? given.steps : computed!.steps;
  const logo = given.logo !== undefined ? given.logo : await loadLogoPng();

  const W = sheet.w;
  const H = sheet.h;
  const contentW = W - 2 * MARGIN;
  const bottom = H - MARGIN - FOOTER_BAND;
  const upper = (s: string) => s.toLocaleUpperCase(locale);

  // 1. Heading.
  let y = TOP;
  sheet.font("bold", 8, MUTED);
  sheet.doc.setCharSpace(0.5);
  sheet.text(upper(label("pdfRunSheet")), MARGIN, y);
  sheet.doc.setCharSpace(0);
  if (logo) sheet.image(logo, W - MARGIN - 11, 15, 11, 11);
  y += 6;
  sheet.font("bold", 20);
  y += 2;
  sheet.text(sheet.fit(title, W - 48), MARGIN, y);
  y += 5.5;
  sheet.font("normal", 9, MUTED);
  sheet.text(dateText, MARGIN, y);
  y += 9;
  sheet.rule(MARGIN, y, W - MARGIN);
  y += 7;

  // 2. Statistics grid.
  const cells: [string, string][] = [
    [label("pdfTotalStitches"), formatCount(summary.totalStitches, locale)],
    [label("pdfRunTime"), formatRunTime(summary.totalStitches, locale)],
    [label("pdfColors"), formatCount(summary.colorCount, locale)],
    [label("pdfColorChanges"), formatCount(summary.colorChanges, locale)],
    [label("pdfStops"), formatCount(summary.steps.length, locale)],
    [label("pdfTrims"), formatCount(summary.trimCount, locale)],
    [label("pdfJumps"), formatCount(summary.jumpCount, locale)],
    [label("pdfTotalThread"), formatThread(summary.totalThreadLengthMm, locale)],
    [label("pdfBobbin"), formatLength(summary.bobbinLengthMm, locale)],
    [label("pdfMaxStitch"), formatSingleLength(summary.maxStitchMm, locale)],
    [label("pdfMinStitch"), formatSingleLength(summary.minStitchMm, locale)],
    [label("pdfMaxJump"), formatSingleLength(summary.maxJumpMm, locale)],
    [label("pdfArea"), formatArea(summary.areaMm2, locale)],
  ];
  if (summary.formats.length > 0) cells.push([label("pdfFormat"), summary.formats.join(", ")]);
  const colW = contentW / 4;
  const statCell = (name: string, value: string, x: number, cy: number, width: number) => {
    sheet.font("normal", 8, MUTED);
    sheet.text(upper(name), x, cy);
    sheet.font("bold", 11);
    sheet.text(sheet.fit(value, width), x, cy + 5);
  };
  cells.forEach(([name, value], i) => {
    statCell(name, value, MARGIN + (i % 4) * colW, y + Math.floor(i / 4) * 11, colW - 3);
  });
  y += Math.ceil(cells.length / 4) * 11;
  const hasSize = summary.widthMm > 0 || summary.heightMm > 0;
  statCell(
    label("pdfSize"),
    hasSize ? formatSize(summary.widthMm, summary.heightMm, locale) : "—",
    MARGIN,
    y,
    contentW,
  );
  if (summary.hoopName) {
    y += 11;
    const dims =
      summary.hoopWidthMm !== null && summary.hoopHeightMm !== null
        ? `  ·  ${formatCount(summary.hoopWidthMm, locale)} × ${formatCount(summary.hoopHeightMm, locale)} mm`
        : "";
    statCell(label("pdfHoop"), summary.hoopName + dims, MARGIN, y, contentW);
  }
  y += 5 + 8;

  // 3. Preview.
  if (preview && summary.steps.length > 0) {
    const tableH = 9 + (summary.steps.length + 1) * ROW;
    const stopsH = summary.machineStops.length > 0 ? 10 + 5 * summary.machineStops.length : 0;
    const left = H - 2 * MARGIN - FOOTER_BAND - 8 - tableH - stopsH - (y - MARGIN);
    const cap = left >= 60 && left < 82 ? left : 82;
    let pw = contentW;
    let ph = pw / preview.aspectRatio;
    if (ph > cap) {
      ph = cap;
      pw = ph * preview.aspectRatio;
    }
    const px = MARGIN + (contentW - pw) / 2;
    sheet.image(preview.picture, px, y, pw, ph);
    sheet.box(px, y, pw, ph, null, RULE, 0.3);
    y += ph + 8;
  }

  // 4-5. Colour table.
  const threadX = MARGIN + 0.46 * contentW;
  const columnTitles = (ty: number) => {
    sheet.font("bold", 8, MUTED);
    sheet.text("#", MARGIN + 7, ty, "right");
    sheet.text(upper(label("pdfColor")), MARGIN + 19, ty);
    sheet.text(upper(label("pdfThread")), threadX, ty);
    sheet.text(upper(label("pdfStitches")), MARGIN + 0.83 * contentW, ty, "right");
    sheet.text(upper(label("pdfLength")), MARGIN + contentW, ty, "right");
    sheet.rule(MARGIN, ty + 2, W - MARGIN);
    return ty + 2;
  };
  const newPage = () => {
    sheet.doc.addPage();
    return TOP;
  };
  if (y + 6 + 2 + ROW > bottom) y = newPage();
  sheet.font("bold", 13);
  sheet.text(label("pdfThreadColors"), MARGIN, y);
  y = columnTitles(y + 6);
  const threadText = (s: RunSheetStep) =>
    s.catalog ? [s.catalog.brand, s.catalog.chart, s.catalog.code].join(" ") : label("pdfNoThread");
  summary.steps.forEach((s, i) => {
    if (y + ROW > bottom) y = columnTitles(newPage());
    if (i % 2 === 0) sheet.box(MARGIN, y, contentW, ROW, ZEBRA, null);
    const mid = y + ROW / 2;
    sheet.font("bold", 10);
    sheet.text(String(s.index), MARGIN + 7, mid + 1.3, "right");
    sheet.box(MARGIN + 10, mid - 3, 6, 6, hexRgb(s.hex), SWATCH_BORDER, 0.2);
    sheet.font("normal", 10);
    sheet.text(sheet.fit(s.name, threadX - 2 - (MARGIN + 19)), MARGIN + 19, mid);
    sheet.font("normal", 7.5, MUTED);
    sheet.text(s.hex.toUpperCase(), MARGIN + 19, mid + 3);
    const thread = threadText(s) + (s.weight !== null ? ` · ${weightText(s.weight)}` : "");
    sheet.font("normal", 9, s.catalog ? INK : MUTED);
    const threadW = MARGIN + 0.83 * contentW - threadX;
    sheet.text(sheet.fit(thread, threadW - 14), threadX, mid + 1.2);
    sheet.font("normal", 10);
    sheet.text(formatCount(s.stitchCount, locale), MARGIN + 0.83 * contentW, mid + 1.3, "right");
    sheet.text(formatLength(s.threadLengthMm, locale), MARGIN + contentW, mid + 1.3, "right");
    y += ROW;
  });

  // 6. Total.
  if (y + ROW > bottom) y = newPage();
  sheet.rule(MARGIN, y, W - MARGIN, 0.4, MUTED);
  sheet.font("bold", 9.5);
  sheet.text(upper(label("pdfTotal")), MARGIN + 19, y + 5);
  sheet.text(formatCount(summary.totalStitches, locale), MARGIN + 0.83 * contentW, y + 5, "right");
  sheet.text(formatLength(summary.totalThreadLengthMm, locale), MARGIN + contentW, y + 5, "right");
  y += ROW + 4;

  // 7. Stops.
  if (summary.machineStops.length > 0) {
    if (y + 10 > bottom) y = newPage();
    sheet.font("bold", 10);
    sheet.text(label("pdfAppliqueStops"), MARGIN, y);
    y += 6;
    for (const stop of summary.machineStops) {
      if (y > bottom) y = newPage();
      sheet.font("normal", 9);
      sheet.text(
        sheet.fit(`${label("pdfStop")} ${stop.stepIndex}: ${stopText(stop.kind)}`, contentW),
        MARGIN,
        y,
      );
      y += 5;
    }
  }

  // 8. Colour sequence cards.
  const cardW = (W - 30 - 16) / 3;
  const cardH = cardW + 39;
  for (let g = 0; g < summary.steps.length; g += 6) {
    sheet.doc.addPage();
    let cy = TOP;
    sheet.font("bold", 8, MUTED);
    sheet.doc.setCharSpace(0.5);
    sheet.text(upper(label("pdfColorSequence")), MARGIN, cy);
    sheet.doc.setCharSpace(0);
    cy += 7;
    sheet.font("bold", 15);
    sheet.text(sheet.fit(title, contentW), MARGIN, cy);
    cy += 4;
    sheet.rule(MARGIN, cy, W - MARGIN);
    cy += 6;
    summary.steps.slice(g, g + 6).forEach((s, k) => {
      const x = MARGIN + (k % 3) * (cardW + CARD_GAP);
      const top = cy + Math.floor(k / 3) * (cardH + CARD_GAP);
      sheet.box(x, top, cardW, cardW, null, RULE, 0.3);
      const pic = stepPictures?.thumbnails[s.index - 1] ?? null;
      if (pic && stepPictures) {
        const inner = cardW - 3;
        const ar = stepPictures.aspectRatio;
        const iw = ar >= 1 ? inner : inner * ar;
        const ih = ar >= 1 ? inner / ar : inner;
        sheet.image(pic, x + (cardW - iw) / 2, top + (cardW - ih) / 2, iw, ih);
      }
      let ty = top + cardW + 5;
      sheet.box(x, ty - 2.8, 3.2, 3.2, hexRgb(s.hex), SWATCH_BORDER, 0.2);
      sheet.font("bold", 9);
      sheet.text(`${label("pdfStop")} ${s.index}`, x + 5, ty);
      ty += 4.5;
      if (s.stopBefore) {
        sheet.font("italic", 8, MUTED);
        const lines = sheet.doc.splitTextToSize(stopText(s.stopBefore), cardW) as string[];
        for (const line of lines.slice(0, 2)) {
          sheet.text(line, x, ty);
          ty += 3.6;
        }
      }
      const rows: [string, string][] = [];
      if (s.catalog) rows.push([label("pdfCode"), s.catalog.code]);
      rows.push([label("pdfName"), s.name]);
      if (s.catalog) rows.push([label("pdfChart"), `${s.catalog.brand} ${s.catalog.chart}`]);
      if (s.weight !== null) rows.push([label("pdfWeight"), weightText(s.weight)]);
      rows.push([label("pdfStitches"), formatCount(s.stitchCount, locale)]);
      rows.push([label("pdfThreadUsed"), formatLength(s.threadLengthMm, locale)]);
      for (const [name, value] of rows) {
        sheet.font("normal", 8, MUTED);
        const head = `${name}: `;
        sheet.text(head, x, ty);
        const hw = sheet.width(head);
        sheet.font("normal", 8);
        sheet.text(sheet.fit(value, cardW - hw), x + hw, ty);
        ty += 3.8;
      }
    });
  }

  // 9. Footers.
  const total = sheet.doc.getNumberOfPages();
  for (let n = 1; n <= total; n++) {
    sheet.doc.setPage(n);
    sheet.rule(MARGIN, H - 22, W - MARGIN);
    const fy = H - 22 + 7;
    let fx = MARGIN;
    if (logo) {
      sheet.image(logo, fx, fy - 3.7, 5, 5);
      fx += 6.5;
    }
    sheet.font("normal", 9, MUTED);
    sheet.text(`${label("pdfMadeWith")}${web ? ` · ${web}` : ""}`, fx, fy);
    sheet.text(label("pdfPage", { n, total }), W - MARGIN, fy, "right");
  }

  const bytes = new Uint8Array(sheet.doc.output("arraybuffer"));
  return { filename: `${sanitizeFileName(input.baseFilename)}.pdf`, bytes };
}
