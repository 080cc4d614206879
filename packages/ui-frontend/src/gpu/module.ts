// Loading the GPU module (gpu.js + gpu.wasm, served beside the page under gpu/) once per page.

import { staticAssetUrl } from "../engine/assetBase";

/** The renderer core inside the module: it keeps blocks and images and plans each frame. */
export interface GpuCore {
  set_limits(maxTexture2d: number, maxBufferBytes: number): void;
  resize(width: number, height: number): void;
  upload_block(
    id: number,
    vertices: Float32Array,
    r: number,
    g: number,
    b: number,
    a: number,
    minX: number,
    minY: number,
    maxX: number,
    maxY: number,
    rotation: number,
    realistic: boolean,
    halfWidthMm: number,
  ): void;
  set_block_patch(
    id: number,
    triangles: Float32Array,
    r: number,
    g: number,
    b: number,
    a: number,
  ): void;
  remove_block(id: number): void;
  clear_blocks(): void;
  set_draw_order(ids: Uint32Array): void;
  set_stitch_limit(id: number, limit: number): void;
  set_preview_transform(
    id: number,
    a: number,
    b: number,
    c: number,
    d: number,
    e: number,
    f: number,
  ): void;
  clear_preview_transform(id: number): void;
  translate_block(id: number, dx: number, dy: number): void;
  set_block_rotation(id: number, radians: number): void;
  set_block_scale(id: number, sx: number, sy: number): void;
  upload_image(id: number, width: number, height: number, rgba: Uint8Array): void;
  set_image_quad(id: number, corners: Float32Array, opacity: number): void;
  set_image_layers(ids: Uint32Array, slots: Uint32Array): void;
  remove_image(id: number): void;
  /** The frame's plan; its arrays are views into module memory, valid until the next call. */
  plan_frame(params: Float32Array): FramePlan | null;
  width(): number;
  height(): number;
  delete(): void;
}

/** Bytes in module memory (never shared). */
type Bytes = Uint8Array<ArrayBuffer>;

export interface FramePlan {
  camera: Bytes;
  uniforms: Bytes;
  /** The uniforms again, one per 256 bytes (the dynamic-offset stride). */
  uniformsPadded: Bytes;
  draws: Uint32Array;
  clear: Float32Array;
  downsample: boolean;
  written: { handle: number; label: string; kind: number; data: Bytes }[];
  released: Uint32Array;
  textureUploads: { handle: number; width: number; height: number; rgba: Bytes }[];
  texturesReleased: Uint32Array;
}

export interface DecodedBitmap {
  width: number;
  height: number;
  rgba: Bytes;
}

export interface GpuModule {
  GpuCore: new (width: number, height: number, msaaSamples: number, ssaaScale: number) => GpuCore;
  thread_textures(): { albedo?: DecodedBitmap; normal?: DecodedBitmap; error?: string };
  shader_source(program: string): string;
  version(): string;
  init(): void;
}

/** True when the browser exposes WebGPU. */
export function hasWebGpu(): boolean {
  return typeof navigator !== "undefined" && "gpu" in navigator && navigator.gpu != null;
}

let loading: Promise<GpuModule> | null = null;

/** Imports and starts the module once; a failed load may be tried again. */
export function loadGpuModule(): Promise<GpuModule> {
  if (!loading) {
    loading = (async () => {
      const base = new URL(staticAssetUrl("gpu/", document.baseURI));
      const { default: create } = (await import(
        /* @vite-ignore */ new URL("gpu.js", base).href
      )) as {
        default: (options: { locateFile: (file: string) => string }) => Promise<GpuModule>;
      };
      const mod = await create({ locateFile: (file) => new URL(file, base).href });
      mod.init();
      return mod;
    })();
    loading.catch(() => {
      loading = null;
    });
  }
  return loading;
}
