// Pictures read for digitizing, photo stitch and redwork results placed in the design, and the
// engine's stitch-type decision applied to traced outlines.
import { createAction } from "../../document/actions";
import type { Contour, VectorObject } from "../../document/model";
import { newUuid } from "../../document/model";
import type { DocumentStore } from "../../document/store";
import { uniqueObjectName } from "../../editing/names";
import { importDecodedPattern, type DecodedBlock } from "../../files/importPattern";
import { rasterizeSvg } from "../../files/pictures";
import { flattenContour } from "../../geometry/paths";
import { newLineArtParametric, LINE_ART_LIMITS, clampTo } from "../../lineArt/route";
import type { Platform } from "../../platform/types";
import { runningParams } from "../../stitch-settings/conversions";
import type { FillParams } from "../../stitch-settings/fillParams";
import { shapeBounds } from "../tools/draft";
import { defaultParamsForFillType } from "../tools/newObject";
import {
  compositeOverWhite,
  decomposePhotoBlocks,
  fitSize,
  photoPlanParamsJson,
  resampleRgba,
  type PhotoBlock,
  type PhotoDigitizeSettings,
  type RgbaImage,
} from "./pictures";
import { placeStrokes, readStrokesJson } from "./redworkStrokes";

// ---------------------------------------------------------------- pictures

export const CANVAS_UNAVAILABLE = "2D canvas context unavailable";
export const REENCODE_FAILED = "could not re-encode the picture as PNG";

const PNG_SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];

export function isPngBytes(b: Uint8Array): boolean {
  return b.length >= 8 && PNG_SIGNATURE.every((v, i) => b[i] === v);
}

export function isJpegBytes(b: Uint8Array): boolean {
  return b.length >= 3 && b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff;
}

export interface PictureFile {
  name: string;
  type: string;
  arrayBuffer(): Promise<ArrayBuffer>;
  text(): Promise<string>;
}

export interface PictureConverters {
  /** An SVG drawing as PNG bytes. */
  rasterizeSvg(text: string): Promise<Uint8Array>;
  /** Any picture the browser can draw, drawn into a 2D canvas and encoded as PNG. */
  redrawAsPng(bytes: Uint8Array, type: string): Promise<Uint8Array>;
}

const isSvgName = (f: PictureFile) => f.type === "image/svg+xml" || /\.svg$/i.test(f.name);

/**
 * A picture file as RGBA pixels: SVG is rasterised first, formats other than PNG and JPEG are
 * redrawn as PNG, then the engine decodes (its message is passed on for corrupt pictures).
 */
export async function pictureFileBytes(
  platform: Pick<Platform, "decodePicture">,
  file: PictureFile,
  convert: PictureConverters = browserConverters,
): Promise<RgbaImage> {
  let bytes: Uint8Array;
  if (isSvgName(file)) bytes = await convert.rasterizeSvg(await file.text());
  else {
    bytes = new Uint8Array(await file.arrayBuffer());
    if (!isPngBytes(bytes) && !isJpegBytes(bytes))
      bytes = await convert.redrawAsPng(bytes, file.type);
  }
  const p = await platform.decodePicture(bytes);
  return { rgba: p.rgba, width: p.width, height: p.height };
}

/** A picture file's pixels as the engine decodes them, without any conversion. */
export async function decodePictureRgba(
  ctx: { platform: Pick<Platform, "decodePicture"> },
  file: Pick<PictureFile, "arrayBuffer">,
): Promise<RgbaImage> {
  const p = await ctx.platform.decodePicture(new Uint8Array(await file.arrayBuffer()));
  return { rgba: p.rgba, width: p.width, height: p.height };
}

async function canvasPng(draw: (g: CanvasRenderingContext2D) => void, w: number, h: number) {
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(1, w);
  canvas.height = Math.max(1, h);
  const g = canvas.getContext("2d");
  if (!g) throw new Error(CANVAS_UNAVAILABLE);
  draw(g);
  const blob = await new Promise<Blob | null>((r) => canvas.toBlob(r, "image/png"));
  if (!blob) throw new Error(REENCODE_FAILED);
  return new Uint8Array(await blob.arrayBuffer());
}

async function loadImage(url: string): Promise<HTMLImageElement> {
  const img = new Image();
  await new Promise<void>((resolve, reject) => {
    img.onload = () => resolve();
    img.onerror = () => reject(new Error(REENCODE_FAILED));
    img.src = url;
  });
  return img;
}

const browserConverters: PictureConverters = {
  rasterizeSvg: async (text) => (await rasterizeSvg(text)).png,
  async redrawAsPng(bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type }));
    try {
      const img = await loadImage(url);
      return await canvasPng((g) => g.drawImage(img, 0, 0), img.naturalWidth, img.naturalHeight);
    } finally {
      URL.revokeObjectURL(url);
    }
  },
};

// ---------------------------------------------------------------- photo stitch

/**
 * The planner's picture: over white, scaled so the longer side is at most
 * min(renderPx, that side) (or to the given aspect), area-averaged, without alpha.
 */
export function preparePhotoPicture(
  image: RgbaImage,
  renderPx: number,
  aspect?: number,
): { rgb: Uint8Array; width: number; height: number } {
  let w = image.width,
    h = image.height;
  if (aspect !== undefined && Number.isFinite(aspect) && aspect > 0) {
    if (w / h > aspect) w = Math.max(1, Math.round(h * aspect));
    else h = Math.max(1, Math.round(w / aspect));
  }
  const size = fitSize(w, h, Math.min(renderPx, Math.max(w, h)));
  const scaled = resampleRgba(compositeOverWhite(image), size.width, size.height);
  const rgb = new Uint8Array(size.width * size.height * 3);
  for (let i = 0, j = 0; j < rgb.length; i += 4, j += 3) {
    rgb[j] = scaled.rgba[i];
    rgb[j + 1] = scaled.rgba[i + 1];
    rgb[j + 2] = scaled.rgba[i + 2];
  }
  return { rgb, width: size.width, height: size.height };
}

const finiteList = (v: unknown): number[] | null => {
  if (!v || typeof v !== "object" || typeof (v as ArrayLike<number>).length !== "number")
    return null;
  const out = Array.from(v as ArrayLike<unknown>, Number);
  return out.every(Number.isFinite) ? out : null;
};

/** The planner's blocks as {color, vertices, bbox, stitch_count}; unusable entries dropped. */
export function normalisePhotoBlocks(raw: readonly unknown[]): PhotoBlock[] {
  const out: PhotoBlock[] = [];
  for (const b of raw) {
    const r = b as Record<string, unknown> | null;
    if (!r) continue;
    const vertices = finiteList(r.vertices);
    const bbox = finiteList(r.bbox ?? r.bounding_box);
    if (!vertices || vertices.length % 3 !== 0 || !bbox || bbox.length !== 4) continue;
    const color = typeof r.color === "string" ? r.color : "#000000";
    const count = Number(r.stitch_count ?? r.stitchCount);
    out.push({
      color,
      vertices,
      bbox: bbox as [number, number, number, number],
      stitch_count: Number.isFinite(count) ? count : vertices.length / 3,
    });
  }
  return out;
}

/** Photo stitch of a picture: the planner's plan text and its blocks. */
export async function photostitchPicture(
  platform: Pick<Platform, "autodigitizePhotostitchPlan">,
  image: RgbaImage,
  settings: PhotoDigitizeSettings,
): Promise<{ planJson: string; blocks: PhotoBlock[] }> {
  const pic = preparePhotoPicture(image, settings.renderPx);
  const r = await platform.autodigitizePhotostitchPlan(
    pic.rgb,
    pic.width,
    pic.height,
    photoPlanParamsJson(settings),
  );
  return { planJson: r.planJson, blocks: normalisePhotoBlocks(r.blocks) };
}

/**
 * Photo-stitch blocks inserted centred in the hoop as one group and one undo step. The planner
 * already answers in the design's frame (y up), so nothing is flipped here.
 */
export function addPhotostitchBlocks(
  ctx: { store: DocumentStore },
  o: { blocks: readonly PhotoBlock[]; decomposeLayers: boolean; groupName: string },
): { added: string[] } {
  const blocks = o.decomposeLayers ? decomposePhotoBlocks(o.blocks) : o.blocks;
  const decoded: DecodedBlock[] = blocks.map((b) => ({
    color: b.color,
    vertices: Float64Array.from(b.vertices),
    bbox: [...b.bbox],
    stitch_count: b.stitch_count,
  }));
  const r = importDecodedPattern(ctx.store, decoded, {
    centerInHoop: true,
    groupFolderName: o.groupName,
  });
  return { added: r.blockIds };
}

// ---------------------------------------------------------------- redwork

export interface RedworkSource {
  redworkText?: string;
  params?: { widthMm?: number; passes?: unknown; bridgeMm?: unknown; minDetailMm?: unknown };
}

const DEFAULT_REDWORK_WIDTH_MM = 100;

/**
 * A redwork result (strokes in picture pixels) placed at the hoop's centre as one object: line
 * art when the source carries the redwork text and its knobs, plain contours otherwise. One
 * undo step; null when nothing usable was found.
 */
export function placeRedworkResult(
  ctx: { store: DocumentStore; t: (key: string) => string; newId?: () => string },
  o: {
    result: unknown;
    thread: { hex: string; name: string };
    stopAction: "trim" | "jump";
    source?: RedworkSource;
  },
): string | null {
  const rec = readStrokesJson(o.result);
  if (!rec) return null;
  const newId = ctx.newId ?? newUuid;
  const width = o.source?.params?.widthMm;
  const w =
    typeof width === "number" && Number.isFinite(width) && width > 0
      ? width
      : DEFAULT_REDWORK_WIDTH_MM;
  const h = (w * rec.height) / rec.width;
  const contours: Contour[] = placeStrokes(rec, { w, h }, { x: 0, y: 0 }, newId);
  if (contours.length === 0) return null;
  const knobs = o.source?.redworkText ? o.source.params : undefined;
  const shape: VectorObject["shape"] = { contours };
  if (knobs) {
    shape.parametric = {
      ...newLineArtParametric(),
      passes: knobs.passes === "single" ? "single" : "double",
      bridgeMm: clampTo(knobs.bridgeMm ?? 2.5, LINE_ART_LIMITS.bridgeMm),
      minDetailMm: clampTo(knobs.minDetailMm ?? 3, LINE_ART_LIMITS.minDetailMm),
    };
  }
  const id = "vec-" + newId();
  const store = ctx.store;
  store.pushUndo();
  store.dispatch(
    createAction("vector.add", {
      id,
      shape,
      color: o.thread.hex,
      color_name: o.thread.name,
      fillParams: { ...runningParams(o.stopAction), runStitchLength: 2.5 },
      transform: [1, 0, 0, 1, 0, 0],
      bounding_box: shapeBounds(shape) ?? [0, 0, 0, 0],
      visible: true,
      locked: false,
      customName: uniqueObjectName(store.getSnapshot(), ctx.t("ai.redwork.title")),
    }),
  );
  return id;
}

// ---------------------------------------------------------------- stitch-type decision

export interface ClassifyThresholds {
  satinMaxMm: number;
  satinMinRatio: number;
}

/** The automatic stitch-type thresholds of the auto-digitize defaults. */
export const AUTO_STITCH_TYPE_THRESHOLDS: Readonly<ClassifyThresholds> = Object.freeze({
  satinMaxMm: 7,
  satinMinRatio: 4,
});

type Classify = (regions: unknown[], paramsJson: string) => Promise<unknown[]>;

function regionRings(v: Pick<VectorObject, "shape">): [number, number][][] {
  const rings: [number, number][][] = [];
  for (const c of v.shape.contours) {
    if (!c.closed) continue;
    const flat = flattenContour(c, 0.5);
    const ring: [number, number][] = [];
    for (let i = 0; i + 1 < flat.length; i += 2) ring.push([flat[i], flat[i + 1]]);
    if (ring.length >= 3) rings.push(ring);
  }
  return rings;
}

/**
 * Each object's stitch type as the engine decides it from its outline: satin and running take
 * the fabric preset's settings for that type, tatami keeps the object's own.
 */
export async function classifyObjects<T extends Pick<VectorObject, "shape" | "fillParams">>(
  objects: readonly T[],
  classify: Classify,
  thresholds: ClassifyThresholds,
  preset: string,
): Promise<{ objects: T[] }> {
  const params = JSON.stringify({
    satin_max_mm: thresholds.satinMaxMm,
    min_ratio: thresholds.satinMinRatio,
  });
  const out: T[] = [];
  for (const o of objects) {
    const rings = regionRings(o);
    if (rings.length === 0) {
      out.push(o);
      continue;
    }
    const [decision] = (await classify([rings], params)) as (
      { kind?: unknown; widthMm?: unknown } | undefined
    )[];
    const kind = decision?.kind;
    let fillParams: FillParams = o.fillParams;
    if (kind === "satin") fillParams = defaultParamsForFillType("satin", "wand", preset);
    else if (kind === "running")
      fillParams = { ...defaultParamsForFillType("running", "wand", preset) };
    out.push({ ...o, fillParams });
  }
  return { objects: out };
}
