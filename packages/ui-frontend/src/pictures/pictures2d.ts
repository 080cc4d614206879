// 2D pictures of a design (stitch polylines on a canvas) for when WebGPU is missing, and the
// thumbnails of run sheets and lists.
import { colourSteps } from "./runSheet";
import {
  blocksToStitchPolylines,
  clampCanvasSize,
  fitScale,
  frameRect,
  type Hoop,
  type PngExportOptions,
  type StitchPolylines,
} from "./framing";
import type { SewBlockInput } from "./painter";

type AnyCanvas = HTMLCanvasElement | OffscreenCanvas;
type Ctx2d = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

function newCanvas(width: number, height: number): AnyCanvas | null {
  if (typeof document !== "undefined") {
    const c = document.createElement("canvas");
    c.width = width;
    c.height = height;
    return c;
  }
  return typeof OffscreenCanvas !== "undefined" ? new OffscreenCanvas(width, height) : null;
}

function strokeRuns(
  ctx: Ctx2d,
  poly: StitchPolylines,
  map: (x: number, y: number) => [number, number],
  width: number,
) {
  ctx.lineWidth = width;
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  for (const run of poly.runs) {
    ctx.strokeStyle = run.hex;
    // Stroked in pieces that share their end points: one long path that crosses itself again
    // and again (a fill's rows) costs the stroker far more than the same lines in short pieces,
    // and the round caps where pieces meet cover the joins they replace.
    const pts = run.points;
    for (let start = 0; start + 3 < pts.length; start += 2 * STROKE_PIECE) {
      const end = Math.min(pts.length, start + 2 * STROKE_PIECE + 2);
      ctx.beginPath();
      for (let i = start; i + 1 < end; i += 2) {
        const [x, y] = map(pts[i]!, pts[i + 1]!);
        if (i === start) ctx.moveTo(x, y);
        else ctx.lineTo(x, y);
      }
      ctx.stroke();
    }
  }
}

/** Segments per stroked piece of a run. */
const STROKE_PIECE = 64;

/** The stitch polylines framed as the PNG options say; a null background stays transparent. */
export function renderDesignCanvas2d(
  blocks: readonly SewBlockInput[],
  hoop: Hoop,
  options: PngExportOptions,
): AnyCanvas | null {
  try {
    const poly = blocksToStitchPolylines(blocks);
    const box = options.frameRect ?? frameRect(options.fit, hoop, poly);
    const width = clampCanvasSize(options.width);
    const height = clampCanvasSize(options.height);
    const canvas = newCanvas(width, height);
    const ctx = canvas?.getContext("2d") as Ctx2d | null | undefined;
    if (!canvas || !ctx) return null;
    if (options.background !== null) {
      ctx.fillStyle = options.background;
      ctx.fillRect(0, 0, width, height);
    } else {
      ctx.clearRect(0, 0, width, height);
    }
    const fit = fitScale(box, width, height);
    ctx.save();
    ctx.beginPath();
    ctx.rect(fit.offX, fit.offY, fit.drawW, fit.drawH);
    ctx.clip();
    // World y is up; the picture's y runs down.
    strokeRuns(
      ctx,
      poly,
      (x, y) => [fit.offX + (x - box.minX) * fit.scale, fit.offY + (box.maxY - y) * fit.scale],
      Math.max(1, 0.35 * fit.scale),
    );
    ctx.restore();
    return canvas;
  } catch {
    return null;
  }
}

async function canvasPng(canvas: AnyCanvas): Promise<Blob | null> {
  if (typeof HTMLCanvasElement !== "undefined" && canvas instanceof HTMLCanvasElement) {
    return new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
  }
  return (canvas as OffscreenCanvas).convertToBlob({ type: "image/png" });
}

export async function renderDesignDataUrl2d(
  blocks: readonly SewBlockInput[],
  hoop: Hoop,
  options: PngExportOptions,
): Promise<string | null> {
  try {
    const canvas = renderDesignCanvas2d(blocks, hoop, options);
    if (!canvas) return null;
    if (typeof HTMLCanvasElement !== "undefined" && canvas instanceof HTMLCanvasElement) {
      return canvas.toDataURL("image/png");
    }
    const blob = await canvasPng(canvas);
    if (!blob) return null;
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return `data:image/png;base64,${btoa(text)}`;
  } catch {
    return null;
  }
}

export async function renderDesignPngBytes2d(
  blocks: readonly SewBlockInput[],
  hoop: Hoop,
  options: PngExportOptions,
): Promise<Uint8Array | null> {
  try {
    const canvas = renderDesignCanvas2d(blocks, hoop, options);
    const blob = canvas ? await canvasPng(canvas) : null;
    return blob ? new Uint8Array(await blob.arrayBuffer()) : null;
  } catch {
    return null;
  }
}

export interface ThumbnailLayoutOptions {
  padPx: number;
  maxWidthPx: number;
  maxHeightPx: number;
  background: string;
  scaleFactor?: number;
  minLineWidthPx?: number;
}

interface Layout {
  width: number;
  height: number;
  map: (x: number, y: number) => [number, number];
  lineWidth: number;
}

function thumbnailLayout(poly: StitchPolylines, o: ThumbnailLayoutOptions): Layout {
  const w = Math.max(poly.maxX - poly.minX, 1e-4);
  const h = Math.max(poly.maxY - poly.minY, 1e-4);
  const availW = Math.max(o.maxWidthPx - 2 * o.padPx, 1);
  const availH = Math.max(o.maxHeightPx - 2 * o.padPx, 1);
  const scale = Math.min(availW / w, availH / h);
  const width = Math.ceil(w * scale + 2 * o.padPx);
  const height = Math.ceil(h * scale + 2 * o.padPx);
  const offX = (width - w * scale) / 2;
  const offY = (height - h * scale) / 2;
  return {
    width,
    height,
    map: (x, y) => [offX + (x - poly.minX) * scale, offY + (poly.minY + h - y) * scale],
    lineWidth: Math.max(o.minLineWidthPx ?? 1, 0.35 * scale),
  };
}

function thumbnailCanvas(
  layout: Layout,
  poly: StitchPolylines,
  runs: StitchPolylines["runs"],
  o: ThumbnailLayoutOptions,
): HTMLCanvasElement | null {
  const k = o.scaleFactor ?? 2;
  const canvas = typeof document !== "undefined" ? document.createElement("canvas") : null;
  if (!canvas) return null;
  canvas.width = Math.ceil(layout.width * k);
  canvas.height = Math.ceil(layout.height * k);
  const ctx = canvas.getContext("2d");
  if (!ctx) return null;
  ctx.scale(k, k);
  ctx.fillStyle = o.background;
  ctx.fillRect(0, 0, layout.width, layout.height);
  strokeRuns(ctx, { ...poly, runs }, layout.map, layout.lineWidth);
  return canvas;
}

function drawThumbnail(
  layout: Layout,
  poly: StitchPolylines,
  runs: StitchPolylines["runs"],
  o: ThumbnailLayoutOptions,
): string | null {
  return thumbnailCanvas(layout, poly, runs, o)?.toDataURL("image/png") ?? null;
}

function thumbnailPixels(
  layout: Layout,
  poly: StitchPolylines,
  runs: StitchPolylines["runs"],
  o: ThumbnailLayoutOptions,
): ImageData | null {
  const canvas = thumbnailCanvas(layout, poly, runs, o);
  return canvas?.getContext("2d")?.getImageData(0, 0, canvas.width, canvas.height) ?? null;
}

/** A picture of the whole design, or null without content or a canvas. */
export function designThumbnail(
  blocks: readonly SewBlockInput[],
  options: ThumbnailLayoutOptions,
): { dataUrl: string; aspectRatio: number } | null {
  try {
    const poly = blocksToStitchPolylines(blocks);
    if (!poly.hasContent) return null;
    const layout = thumbnailLayout(poly, options);
    const dataUrl = drawThumbnail(layout, poly, poly.runs, options);
    return dataUrl ? { dataUrl, aspectRatio: layout.width / layout.height } : null;
  } catch {
    return null;
  }
}

/**
 * `designThumbnail` as pixels rather than an encoded PNG, for writers that take raw pictures
 * (encoding and decoding PNGs dominates a run sheet of many steps).
 */
export function designThumbnailPixels(
  blocks: readonly SewBlockInput[],
  options: ThumbnailLayoutOptions,
): { pixels: ImageData; aspectRatio: number } | null {
  try {
    const poly = blocksToStitchPolylines(blocks);
    if (!poly.hasContent) return null;
    const layout = thumbnailLayout(poly, options);
    const pixels = thumbnailPixels(layout, poly, poly.runs, options);
    return pixels ? { pixels, aspectRatio: layout.width / layout.height } : null;
  } catch {
    return null;
  }
}

/** `colourStepThumbnails` as pixels. */
export function colourStepThumbnailPixels(
  blocks: readonly SewBlockInput[],
  options: ThumbnailLayoutOptions,
): { thumbnails: (ImageData | null)[]; aspectRatio: number } | null {
  try {
    const poly = blocksToStitchPolylines(blocks);
    if (!poly.hasContent) return null;
    const layout = thumbnailLayout(poly, options);
    const thumbnails = colourSteps(blocks).map((step) =>
      thumbnailPixels(layout, poly, blocksToStitchPolylines(step).runs, options),
    );
    return { thumbnails, aspectRatio: layout.width / layout.height };
  } catch {
    return null;
  }
}

/** One picture per colour step, each in the whole design's layout so that they line up. */
export function colourStepThumbnails(
  blocks: readonly SewBlockInput[],
  options: ThumbnailLayoutOptions,
): { thumbnails: (string | null)[]; aspectRatio: number } | null {
  try {
    const poly = blocksToStitchPolylines(blocks);
    if (!poly.hasContent) return null;
    const layout = thumbnailLayout(poly, options);
    const thumbnails = colourSteps(blocks).map((step) => {
      const runs = blocksToStitchPolylines(step).runs;
      return drawThumbnail(layout, poly, runs, options);
    });
    return { thumbnails, aspectRatio: layout.width / layout.height };
  } catch {
    return null;
  }
}
