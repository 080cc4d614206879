// `GpuView`: one renderer behind the document's string ids. It transforms vertices to world
// millimetres only when an item's geometry changed, sends nothing for unchanged items and
// draws a frame only when something is dirty or the frame parameters changed.
import type { StitchVertices, Transform2D } from "../document/model";
import { hasWebGpu, loadGpuModule } from "./module";
import { GpuRenderer } from "./renderer";

export type Rgba = [number, number, number, number];

/** The renderer operations the view uses; `GpuRenderer` has them all. */
export type GpuRendererLike = Pick<
  GpuRenderer,
  | "resize"
  | "render_frame"
  | "upload_block"
  | "set_block_patch"
  | "remove_block"
  | "set_draw_order"
  | "set_stitch_limit"
  | "set_preview_transform"
  | "clear_preview_transform"
  | "upload_image"
  | "set_image_quad"
  | "set_image_layers"
  | "remove_image"
  | "free"
>;

export interface UploadItem {
  id: string;
  visible: boolean;
  vertices: StitchVertices;
  transform: Transform2D;
  bbox: number[];
  color: string;
  threadWidthMm?: number;
  patch?: { triangles: Float32Array | number[]; color: string };
}

export interface ImageItem {
  id: string;
  sourceKey: string;
  pixels(): { width: number; height: number; rgba: Uint8Array } | null;
  corners: number[];
  opacity: number;
  visible: boolean;
  slot: number;
}

export interface GpuFrameParams {
  centerX: number;
  centerY: number;
  zoom: number;
  background: [number, number, number];
  gridColor: Rgba;
  axisXColor: Rgba;
  axisYColor: Rgba;
  showJumps: boolean;
  showTrims: boolean;
  realisticMode: boolean;
  stitchWidthPx: number;
  showPoints?: boolean;
  pointRadiusPx?: number;
  pointInnerRatio?: number;
  pointGround?: Rgba;
  pointInk?: Rgba;
}

export interface GpuView {
  resize(w: number, h: number): void;
  invalidate(): void;
  renderFrame(params: GpuFrameParams): boolean;
  uploadStitchBlocks(items: readonly UploadItem[], options?: { realistic?: boolean }): void;
  setPreviewTransform(id: string, matrix: Transform2D): void;
  clearPreviewTransform(id: string): void;
  setStitchLimits(limits: Map<string, number> | null): void;
  setImages(images: readonly ImageItem[]): void;
  destroy(): void;
}

const HEX = /^#([0-9a-f]{3}|[0-9a-f]{4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;

/** "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa" to RGBA in 0..1; anything else is opaque black. */
export function hexToRgba(hex: string): Rgba {
  const m = HEX.exec(typeof hex === "string" ? hex.trim() : "");
  if (!m) return [0, 0, 0, 1];
  let digits = m[1]!;
  if (digits.length <= 4) digits = [...digits].map((c) => c + c).join("");
  const v = (i: number) => parseInt(digits.slice(2 * i, 2 * i + 2), 16) / 255;
  return [v(0), v(1), v(2), digits.length === 8 ? v(3) : 1];
}

/** Text of the 16 frame parameters in order, optional ones as written; equal keys draw equal frames. */
export function gpuFrameKey(p: GpuFrameParams): string {
  return [
    p.centerX,
    p.centerY,
    p.zoom,
    p.background,
    p.gridColor,
    p.axisXColor,
    p.axisYColor,
    p.showJumps,
    p.showTrims,
    p.realisticMode,
    p.stitchWidthPx,
    p.showPoints,
    p.pointRadiusPx,
    p.pointInnerRatio,
    p.pointGround,
    p.pointInk,
  ]
    .map((v) => (Array.isArray(v) ? v.join(",") : String(v)))
    .join("|");
}

const NO_LIMIT = 4294967295;

interface CacheEntry {
  vertices: StitchVertices;
  transform: number[];
  bbox: number[];
  color: string;
  halfWidth: number;
  realistic: boolean;
  patch: UploadItem["patch"] | undefined;
  worldVerts: Float32Array;
  worldBbox: [number, number, number, number];
}

function sameNumbers(
  a: ArrayLike<number> | undefined,
  b: ArrayLike<number> | undefined,
  n: number,
): boolean {
  if (!a || !b) return false;
  for (let i = 0; i < n; i++) if (!Object.is(a[i], b[i])) return false;
  return true;
}

function toWorld(v: StitchVertices, t: Transform2D): Float32Array {
  const [a = 1, b = 0, c = 0, d = 1, e = 0, f = 0] = t;
  const out = new Float32Array(v.length - (v.length % 3));
  for (let i = 0; i + 2 < v.length; i += 3) {
    const x = v[i]!;
    const y = v[i + 1]!;
    out[i] = a * x + c * y + e;
    out[i + 1] = b * x + d * y + f;
    out[i + 2] = v[i + 2]!;
  }
  return out;
}

function worldBox(bbox: number[], t: Transform2D): [number, number, number, number] {
  const [a = 1, b = 0, c = 0, d = 1, e = 0, f = 0] = t;
  const [x0 = 0, y0 = 0, x1 = 0, y1 = 0] = bbox;
  const xs: number[] = [];
  const ys: number[] = [];
  for (const [x, y] of [
    [x0, y0],
    [x1, y0],
    [x1, y1],
    [x0, y1],
  ] as const) {
    xs.push(a * x + c * y + e);
    ys.push(b * x + d * y + f);
  }
  return [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)];
}

function patchTriangles(tri: Float32Array | number[], t: Transform2D): Float32Array {
  const [a = 1, b = 0, c = 0, d = 1, e = 0, f = 0] = t;
  const out = new Float32Array(tri.length - (tri.length % 2));
  for (let i = 0; i + 1 < tri.length; i += 2) {
    out[i] = a * tri[i]! + c * tri[i + 1]! + e;
    out[i + 1] = b * tri[i]! + d * tri[i + 1]! + f;
  }
  return out;
}

/** Wraps a renderer in the view that speaks string ids and skips unchanged work. */
export function wrapGpuRenderer(renderer: GpuRendererLike): GpuView {
  let alive = true;
  const numbers = new Map<string, number>();
  let nextNumber = 1;
  let uploaded = new Set<string>();
  const cache = new Map<string, CacheEntry>();
  let slotStarts: number[] = [0];
  const imageCache = new Map<
    string,
    { numericId: number; sourceKey: string; corners: number[] | null; opacity: number }
  >();
  let nextImage = 1;
  let layerKey = "|"; // no layers yet
  let dirty = true;
  let lastKey = "";

  const numberFor = (id: string) => {
    let n = numbers.get(id);
    if (n === undefined) {
      n = nextNumber++;
      numbers.set(id, n);
    }
    return n;
  };

  return {
    resize(w, h) {
      if (!alive) return;
      dirty = true;
      renderer.resize(Math.max(1, Math.floor(w)), Math.max(1, Math.floor(h)));
    },
    invalidate() {
      dirty = true;
    },
    renderFrame(p) {
      if (!alive) return false;
      const key = gpuFrameKey(p);
      if (!dirty && key === lastKey) return false;
      const ground = p.pointGround ?? [0, 0, 0, 0];
      const ink = p.pointInk ?? [0, 0, 0, 0];
      renderer.render_frame(
        p.centerX,
        p.centerY,
        p.zoom,
        ...p.background,
        ...p.gridColor,
        ...p.axisXColor,
        ...p.axisYColor,
        p.showJumps,
        p.showTrims,
        p.realisticMode,
        p.stitchWidthPx,
        p.showPoints ?? false,
        p.pointRadiusPx ?? 0,
        p.pointInnerRatio ?? 0.5,
        ...ground,
        ...ink,
      );
      dirty = false;
      lastKey = key;
      return true;
    },
    uploadStitchBlocks(items, options = {}) {
      if (!alive) return;
      const realistic = options.realistic ?? false;
      dirty = true;
      const starts: number[] = [];
      const order: number[] = [];
      const now = new Set<string>();
      for (const item of items) {
        starts.push(order.length);
        if (!item.visible || item.vertices.length < 6) continue;
        const n = numberFor(item.id);
        order.push(n);
        now.add(item.id);
        const halfWidth = (item.threadWidthMm || 0.4) / 2;
        const old = cache.get(item.id);
        const sameGeometry =
          old !== undefined &&
          old.vertices === item.vertices &&
          sameNumbers(old.transform, item.transform, 6) &&
          sameNumbers(old.bbox, item.bbox, 4);
        const sameAll =
          sameGeometry &&
          old.color === item.color &&
          old.halfWidth === halfWidth &&
          old.realistic === realistic;
        const samePatch =
          old !== undefined &&
          old.patch?.triangles === item.patch?.triangles &&
          old.patch?.color === item.patch?.color;
        if (sameAll && samePatch) continue;
        const worldVerts = sameGeometry ? old.worldVerts : toWorld(item.vertices, item.transform);
        const worldBbox = sameGeometry ? old.worldBbox : worldBox(item.bbox, item.transform);
        if (!sameAll) {
          const [r, g, b, a] = hexToRgba(item.color);
          renderer.upload_block(n, worldVerts, r, g, b, a, ...worldBbox, 0, realistic, halfWidth);
        }
        if (!(samePatch && sameGeometry)) {
          if (item.patch) {
            const [r, g, b, a] = hexToRgba(item.patch.color);
            renderer.set_block_patch(
              n,
              patchTriangles(item.patch.triangles, item.transform),
              r,
              g,
              b,
              a,
            );
          } else if (old?.patch) {
            renderer.set_block_patch(n, new Float32Array(0), 0, 0, 0, 0);
          }
        }
        cache.set(item.id, {
          vertices: item.vertices,
          transform: [...item.transform],
          bbox: [...item.bbox],
          color: item.color,
          halfWidth,
          realistic,
          patch: item.patch,
          worldVerts,
          worldBbox,
        });
      }
      for (const id of uploaded) {
        if (now.has(id)) continue;
        renderer.remove_block(numbers.get(id)!);
        cache.delete(id);
        numbers.delete(id);
      }
      uploaded = now;
      renderer.set_draw_order(Uint32Array.from(order));
      starts.push(order.length);
      slotStarts = starts;
    },
    setPreviewTransform(id, m) {
      const n = numbers.get(id);
      if (!alive || n === undefined) return;
      dirty = true;
      renderer.set_preview_transform(
        n,
        m[0] ?? 1,
        m[1] ?? 0,
        m[2] ?? 0,
        m[3] ?? 1,
        m[4] ?? 0,
        m[5] ?? 0,
      );
    },
    clearPreviewTransform(id) {
      const n = numbers.get(id);
      if (!alive || n === undefined) return;
      dirty = true;
      renderer.clear_preview_transform(n);
    },
    setStitchLimits(limits) {
      if (!alive) return;
      dirty = true;
      for (const id of uploaded) {
        const limit = limits === null ? Infinity : (limits.get(id) ?? 0);
        renderer.set_stitch_limit(
          numbers.get(id)!,
          Number.isFinite(limit) ? Math.max(0, Math.floor(limit)) : NO_LIMIT,
        );
      }
    },
    setImages(images) {
      if (!alive) return;
      const seen = new Set<string>();
      const ids: number[] = [];
      const slots: number[] = [];
      for (const image of images) {
        let entry = imageCache.get(image.id);
        if (!entry || entry.sourceKey !== image.sourceKey) {
          const px = image.pixels();
          if (!px) continue; // not decoded yet: tried again on the next frame
          entry = {
            numericId: entry?.numericId ?? nextImage++,
            sourceKey: image.sourceKey,
            corners: null,
            opacity: NaN,
          };
          imageCache.set(image.id, entry);
          dirty = true;
          renderer.upload_image(entry.numericId, px.width, px.height, px.rgba);
        }
        seen.add(image.id);
        if (!image.visible) continue;
        if (
          !entry.corners ||
          !sameNumbers(entry.corners, image.corners, 8) ||
          !Object.is(entry.opacity, image.opacity)
        ) {
          dirty = true;
          renderer.set_image_quad(entry.numericId, Float32Array.from(image.corners), image.opacity);
          entry.corners = [...image.corners];
          entry.opacity = image.opacity;
        }
        ids.push(entry.numericId);
        const slot = Math.min(Math.max(Math.floor(image.slot) || 0, 0), slotStarts.length - 1);
        slots.push(slotStarts[slot]!);
      }
      for (const [id, entry] of imageCache) {
        if (seen.has(id)) continue;
        dirty = true;
        renderer.remove_image(entry.numericId);
        imageCache.delete(id);
      }
      const key = `${ids.join(",")}|${slots.join(",")}`;
      if (key !== layerKey) {
        layerKey = key;
        dirty = true;
        renderer.set_image_layers(Uint32Array.from(ids), Uint32Array.from(slots));
      }
    },
    destroy() {
      if (!alive) return;
      alive = false;
      renderer.free();
    },
  };
}

/** A view on a new renderer for the canvas; throws when the browser has no WebGPU. */
export async function createGpuRenderer(
  canvas: HTMLCanvasElement | OffscreenCanvas,
  msaaSamples: number,
  ssaaScale: number,
): Promise<GpuView & { renderer: GpuRenderer }> {
  if (!hasWebGpu()) throw new Error("WebGPU is not available in this browser.");
  const mod = await loadGpuModule();
  const renderer = await GpuRenderer.create(canvas, msaaSamples, ssaaScale, mod);
  return Object.assign(wrapGpuRenderer(renderer), { renderer });
}
