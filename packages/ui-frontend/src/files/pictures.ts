// Reference pictures: decoding, downsizing and re-encoding for the registry, SVG rasterising
// through an off-page image element, and placing a picture into the design.
import { createAction } from "../document/actions";
import { newUuid } from "../document/model";
import type { DocumentStore } from "../document/store";
import { setDefaultPictureRegistration } from "./project";
import { extensionForMime, registerPictureBitmap, type PictureBitmap } from "./registry";
import { isSvgFile } from "./sniff";

export const DEFAULT_REF_IMAGE_OPACITY = 0.7;
/** Cell size of a picture turned into a pixel grid without a given width or height. */
export const DEFAULT_MM_PER_PIXEL = 1.2;
const MAX_SIDE = 800;
const CSS_PX_PER_MM = 96 / 25.4;

export interface LoadedPicture {
  id: string;
  assetPath: string;
  name: string;
  bitmap: PictureBitmap;
  bytes: Uint8Array;
  mime: string;
  naturalWidthMm: number;
  naturalHeightMm: number;
  sourceWidthPx: number;
  sourceHeightPx: number;
  isVector: boolean;
}

export function fitWithin(
  width: number,
  height: number,
  maxWidth: number,
  maxHeight: number,
): { width: number; height: number; scaled: boolean } {
  if (!(width > 0 && height > 0 && maxWidth > 0 && maxHeight > 0))
    return { width, height, scaled: false };
  if (width <= maxWidth && height <= maxHeight) return { width, height, scaled: false };
  const k = Math.min(maxWidth / width, maxHeight / height);
  return { width: width * k, height: height * k, scaled: true };
}

/** Sides no longer than the limit, keeping the ratio; each side rounded and at least 1. */
export function boundedSize(w: number, h: number, limit = MAX_SIDE): { w: number; h: number } {
  const k = Math.max(w, h) > limit ? limit / Math.max(w, h) : 1;
  return { w: Math.max(1, Math.round(w * k)), h: Math.max(1, Math.round(h * k)) };
}

// ---------------------------------------------------------------------------------------------
// SVG size

const UNIT_PX: Record<string, number> = {
  "": 1,
  px: 1,
  in: 96,
  cm: 96 / 2.54,
  mm: 96 / 25.4,
  q: 96 / 25.4 / 4,
  pt: 96 / 72,
  pc: 16,
};

function lengthPx(value: string | null): number | null {
  if (value === null) return null;
  const m = /^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?)\s*([a-z]*)\s*$/i.exec(value);
  if (!m) return null;
  const unit = UNIT_PX[m[2].toLowerCase()];
  if (unit === undefined) return null;
  const px = parseFloat(m[1]) * unit;
  return Number.isFinite(px) && px > 0 ? px : null;
}

function attribute(tag: string, name: string): string | null {
  const m = new RegExp(`\\s${name}\\s*=\\s*("([^"]*)"|'([^']*)')`, "i").exec(tag);
  return m ? (m[2] ?? m[3]) : null;
}

/** The first <svg ...> tag of a document, or null. */
export function svgRootTag(text: string): { tag: string; start: number } | null {
  const start = text.search(/<svg[\s>/]/i);
  if (start < 0) return null;
  const end = text.indexOf(">", start);
  if (end < 0) return null;
  return { tag: text.slice(start, end + 1), start };
}

/** The CSS size of an SVG document in pixels, from width, height and viewBox. */
export function svgCssSize(text: string): { width: number; height: number } {
  const root = svgRootTag(text);
  if (!root) return { width: 512, height: 512 };
  const w = lengthPx(attribute(root.tag, "width"));
  const h = lengthPx(attribute(root.tag, "height"));
  if (w !== null && h !== null) return { width: w, height: h };
  const vb = (attribute(root.tag, "viewBox") ?? "")
    .trim()
    .split(/[\s,]+/)
    .map(Number);
  const box = vb.length === 4 && vb.every(Number.isFinite) && vb[2] > 0 && vb[3] > 0;
  if (box) {
    const [, , vw, vh] = vb;
    if (w !== null) return { width: w, height: (w * vh) / vw };
    if (h !== null) return { width: (h * vw) / vh, height: h };
    return { width: vw, height: vh };
  }
  if (w !== null) return { width: w, height: w };
  if (h !== null) return { width: h, height: h };
  return { width: 512, height: 512 };
}

/** The document with the root tag's width and height set to the given CSS pixels. */
function withRootSize(text: string, width: number, height: number): string {
  const root = svgRootTag(text);
  if (!root) return text;
  let tag = root.tag.replace(/\s(width|height)\s*=\s*("[^"]*"|'[^']*')/gi, "");
  tag = tag.replace(/^<svg/i, `<svg width="${width}px" height="${height}px"`);
  return text.slice(0, root.start) + tag + text.slice(root.start + root.tag.length);
}

// ---------------------------------------------------------------------------------------------
// Canvas helpers (browser only)

type AnyCanvas = OffscreenCanvas | HTMLCanvasElement;

function makeCanvas(w: number, h: number): AnyCanvas | null {
  if (typeof OffscreenCanvas !== "undefined") return new OffscreenCanvas(w, h);
  if (typeof document !== "undefined") {
    const c = document.createElement("canvas");
    c.width = w;
    c.height = h;
    return c;
  }
  return null;
}

async function canvasBytes(
  canvas: AnyCanvas,
  type: string,
  quality?: number,
): Promise<Uint8Array | null> {
  try {
    let blob: Blob | null;
    if ("convertToBlob" in canvas) blob = await canvas.convertToBlob({ type, quality });
    else blob = await new Promise<Blob | null>((r) => canvas.toBlob(r, type, quality));
    if (!blob || blob.type !== type) return null;
    return new Uint8Array(await blob.arrayBuffer());
  } catch {
    return null;
  }
}

let webpProbe: Promise<boolean> | null = null;

/** Whether this platform encodes WebP (WebKitGTK may not); tested once per page. */
export function canEncodeWebp(): Promise<boolean> {
  if (!webpProbe) {
    webpProbe = (async () => {
      const c = makeCanvas(1, 1);
      return c ? (await canvasBytes(c, "image/webp", 0.82)) !== null : false;
    })();
  }
  return webpProbe;
}

function allOpaque(
  ctx: OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D,
  w: number,
  h: number,
): boolean {
  const data = ctx.getImageData(0, 0, w, h).data;
  for (let i = 3; i < data.length; i += 4) if (data[i] !== 255) return false;
  return true;
}

interface Prepared {
  bitmap: ImageBitmap;
  bytes: Uint8Array;
  mime: string;
  sourceWidthPx: number;
  sourceHeightPx: number;
}

/** Decodes, downsizes to 800 px and re-encodes when that makes the bytes smaller. */
async function preparePicture(
  bytes: Uint8Array,
  mime: string,
  lossless: boolean,
): Promise<Prepared> {
  const blob = new Blob([bytes as BlobPart], { type: mime });
  const source = await createImageBitmap(blob);
  const { width: sw, height: sh } = source;
  const size = boundedSize(sw, sh);
  const resized = size.w !== sw || size.h !== sh;
  const bitmap = resized
    ? await createImageBitmap(blob, {
        resizeWidth: size.w,
        resizeHeight: size.h,
        resizeQuality: "high",
      })
    : source;
  if (resized) source.close();
  let outBytes = bytes;
  let outMime = mime;
  if (resized || mime !== "image/webp") {
    const canvas = makeCanvas(size.w, size.h);
    const ctx = canvas?.getContext("2d") as
      OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D | null;
    if (canvas && ctx) {
      ctx.drawImage(bitmap, 0, 0);
      const tries: [string, number | undefined][] = [];
      if (!lossless) {
        if (await canEncodeWebp()) tries.push(["image/webp", 0.82]);
        if (allOpaque(ctx, size.w, size.h)) tries.push(["image/jpeg", 0.85]);
      }
      tries.push(["image/png", undefined]);
      for (const [type, q] of tries) {
        const encoded = await canvasBytes(canvas, type, q);
        if (!encoded) continue;
        // A downsized picture must be stored downsized; otherwise only a smaller encoding wins.
        if (resized || encoded.length < bytes.length) {
          outBytes = encoded;
          outMime = type;
        }
        break;
      }
    }
  }
  return { bitmap, bytes: outBytes, mime: outMime, sourceWidthPx: sw, sourceHeightPx: sh };
}

/** Registers picture bytes read from a project; where nothing can decode, the bytes alone. */
export async function registerPictureBytes(
  path: string,
  bytes: Uint8Array,
  mime: string,
): Promise<void> {
  registerPictureBitmap(path, { bitmap: null, bytes, mime });
  if (typeof createImageBitmap !== "function") return;
  try {
    const p = await preparePicture(bytes, mime, false);
    registerPictureBitmap(path, { bitmap: p.bitmap, bytes: p.bytes, mime: p.mime });
  } catch {
    // Undecodable bytes stay registered as they are, so a later save keeps them.
  }
}

setDefaultPictureRegistration((path, { bytes, mime }) => {
  void registerPictureBytes(path, bytes, mime);
});

/** Draws an SVG through an image element that is never put into the page, as PNG bytes. */
export async function rasterizeSvg(
  text: string,
): Promise<{ png: Uint8Array; cssW: number; cssH: number }> {
  const css = svgCssSize(text);
  // Vector art is drawn sharp at the full stored size, enlarging small drawings too.
  const scale = MAX_SIDE / Math.max(css.width, css.height);
  const size = {
    w: Math.max(1, Math.round(css.width * scale)),
    h: Math.max(1, Math.round(css.height * scale)),
  };
  const sized = withRootSize(text, css.width * scale, css.height * scale);
  const url = URL.createObjectURL(new Blob([sized], { type: "image/svg+xml" }));
  try {
    const img = new Image();
    img.decoding = "async";
    await new Promise<void>((resolve, reject) => {
      img.onload = () => resolve();
      img.onerror = () => reject(new Error("SVG decode failed"));
      img.src = url;
    });
    const canvas = makeCanvas(size.w, size.h);
    const ctx = canvas?.getContext("2d") as CanvasRenderingContext2D | null;
    if (!canvas || !ctx) throw new Error("2D canvas unavailable for SVG rasterization");
    ctx.drawImage(img, 0, 0, size.w, size.h);
    const png = await canvasBytes(canvas, "image/png");
    if (!png) throw new Error("PNG encode failed");
    return { png, cssW: css.width, cssH: css.height };
  } finally {
    URL.revokeObjectURL(url);
  }
}

export async function loadReferencePicture(file: File): Promise<LoadedPicture> {
  const id = newUuid();
  const vector = isSvgFile(file);
  let bytes: Uint8Array;
  let mime: string;
  let css: { w: number; h: number } | null = null;
  if (vector) {
    const r = await rasterizeSvg(await file.text());
    bytes = r.png;
    mime = "image/png";
    css = { w: r.cssW, h: r.cssH };
  } else {
    bytes = new Uint8Array(await file.arrayBuffer());
    mime = file.type || "image/png";
  }
  const p = await preparePicture(bytes, mime, vector);
  const wPx = css ? css.w : p.sourceWidthPx;
  const hPx = css ? css.h : p.sourceHeightPx;
  return {
    id,
    assetPath: `assets/ref_${id}.${extensionForMime(p.mime)}`,
    name: file.name || "image",
    bitmap: p.bitmap,
    bytes: p.bytes,
    mime: p.mime,
    naturalWidthMm: wPx / CSS_PX_PER_MM,
    naturalHeightMm: hPx / CSS_PX_PER_MM,
    sourceWidthPx: p.sourceWidthPx,
    sourceHeightPx: p.sourceHeightPx,
    isVector: vector,
  };
}

export function addReferenceImage(
  store: DocumentStore,
  picture: Pick<LoadedPicture, "id" | "assetPath" | "name" | "bitmap" | "bytes" | "mime">,
  o: {
    widthMm: number;
    heightMm: number;
    worldX?: number;
    worldY?: number;
    opacity?: number;
    locked?: boolean;
  },
): { id: string; assetPath: string; widthMm: number; heightMm: number } {
  registerPictureBitmap(picture.assetPath, {
    bitmap: picture.bitmap,
    bytes: picture.bytes,
    mime: picture.mime,
  });
  const x = (o.worldX ?? 0) - o.widthMm / 2;
  const y = (o.worldY ?? 0) - o.heightMm / 2;
  store.pushUndo();
  store.dispatch(
    createAction("ref_image.add", {
      id: picture.id,
      name: picture.name,
      assetPath: picture.assetPath,
      baseWidth: o.widthMm,
      baseHeight: o.heightMm,
      opacity: o.opacity ?? DEFAULT_REF_IMAGE_OPACITY,
      visible: true,
      locked: o.locked ?? false,
      transform: [1, 0, 0, 1, x, y],
    }),
  );
  return { id: picture.id, assetPath: picture.assetPath, widthMm: o.widthMm, heightMm: o.heightMm };
}
