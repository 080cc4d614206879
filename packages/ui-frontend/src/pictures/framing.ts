// Framing of design pictures: which box of the design a picture shows, how it fits the pixels,
// and the stitch runs a 2D picture strokes.
import type { StitchVertices, Transform2D } from "../document/model";

export interface Hoop {
  name: string;
  width: number;
  height: number;
  shape?: string;
}

export interface Box {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

export interface StitchPolylines extends Box {
  hasContent: boolean;
  runs: { hex: string; points: number[] }[];
}

export interface PngExportOptions {
  fit: "hoop" | "design";
  width: number;
  height: number;
  lockAspect: boolean;
  background: string | null;
  look: "stitch" | "realistic";
  frameRect?: Box;
}

export const MAX_PICTURE_PX = 8192;

/** Hoops are centred on the origin. */
export function hoopBounds(hoop: Hoop): Box {
  return {
    minX: -hoop.width / 2,
    minY: -hoop.height / 2,
    maxX: hoop.width / 2,
    maxY: hoop.height / 2,
  };
}

/** Runs of consecutive stitch vertices in world millimetres; other vertices end a run. */
export function blocksToStitchPolylines(
  blocks: readonly { vertices: StitchVertices; transform: Transform2D; color: string }[],
): StitchPolylines {
  const out: StitchPolylines = {
    minX: Infinity,
    minY: Infinity,
    maxX: -Infinity,
    maxY: -Infinity,
    hasContent: false,
    runs: [],
  };
  for (const block of blocks) {
    const [a = 1, b = 0, c = 0, d = 1, e = 0, f = 0] = block.transform;
    const v = block.vertices;
    let run: number[] = [];
    const end = () => {
      if (run.length >= 4) out.runs.push({ hex: block.color, points: run });
      run = [];
    };
    for (let i = 0; i + 2 < v.length; i += 3) {
      if (v[i + 2] !== 1) {
        end();
        continue;
      }
      const x = a * v[i]! + c * v[i + 1]! + e;
      const y = b * v[i]! + d * v[i + 1]! + f;
      run.push(x, y);
      out.minX = Math.min(out.minX, x);
      out.minY = Math.min(out.minY, y);
      out.maxX = Math.max(out.maxX, x);
      out.maxY = Math.max(out.maxY, y);
      out.hasContent = true;
    }
    end();
  }
  return out;
}

/** The hoop box for "hoop" or an empty design; else the content grown by 8 % on every side. */
export function frameRect(fit: "hoop" | "design", hoop: Hoop, polylines: StitchPolylines): Box {
  if (fit === "hoop" || !polylines.hasContent) return hoopBounds(hoop);
  const padX = (polylines.maxX - polylines.minX) * 0.08;
  const padY = (polylines.maxY - polylines.minY) * 0.08;
  return {
    minX: polylines.minX - padX,
    minY: polylines.minY - padY,
    maxX: polylines.maxX + padX,
    maxY: polylines.maxY + padY,
  };
}

export function fitScale(box: Box, width: number, height: number) {
  const w = Math.max(box.maxX - box.minX, 1e-6);
  const h = Math.max(box.maxY - box.minY, 1e-6);
  const scale = Math.min(width / w, height / h);
  const drawW = w * scale;
  const drawH = h * scale;
  return { scale, drawW, drawH, offX: (width - drawW) / 2, offY: (height - drawH) / 2 };
}

export function clampCanvasSize(v: number): number {
  if (!Number.isFinite(v)) return 1;
  return Math.min(MAX_PICTURE_PX, Math.max(1, Math.round(v)));
}

export function defaultPictureSize(box: Box, base = 512): { width: number; height: number } {
  const w = box.maxX - box.minX;
  const h = box.maxY - box.minY;
  if (!(w > 0) || !(h > 0)) return { width: clampCanvasSize(base), height: clampCanvasSize(base) };
  if (w > h) return { width: clampCanvasSize(base), height: clampCanvasSize((base * h) / w) };
  return { width: clampCanvasSize((base * w) / h), height: clampCanvasSize(base) };
}

/** Sets one side (clamped); with a locked aspect the other side follows the box. */
export function resizePictureOptions(
  options: PngExportOptions,
  field: "width" | "height",
  value: number,
  box: Box,
): PngExportOptions {
  const next = { ...options, [field]: clampCanvasSize(value) };
  const w = box.maxX - box.minX;
  const h = box.maxY - box.minY;
  if (options.lockAspect && w > 0 && h > 0) {
    if (field === "width") next.height = clampCanvasSize((next.width * h) / w);
    else next.width = clampCanvasSize((next.height * w) / h);
  }
  return next;
}

export function defaultPngOptions(hoop: Hoop): PngExportOptions {
  return {
    fit: "hoop",
    ...defaultPictureSize(hoopBounds(hoop)),
    lockAspect: true,
    background: "#ffffff",
    look: "stitch",
  };
}
