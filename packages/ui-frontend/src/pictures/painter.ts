// Off-screen GPU pictures of a design: a painter that draws the sew blocks (up to a stitch of the
// sew-out) into any 2D context, PNG bytes for export, and the agents' time-limited render.
//
// A WebGPU canvas keeps its picture only for the task that drew it, so `draw` copies it out
// in the same task. Device errors (a texture too large for the device, out of memory) arrive
// later through error scopes: `check` reports them, and the PNG is dropped so that the export
// falls back to its 2D picture.
import type { DesignState, StitchVertices, Transform2D } from "../document/model";
import { hasWebGpu } from "../gpu/module";
import { gpuUploadsForDesign } from "../gpu/uploads";
import { createGpuRenderer, type GpuView } from "../gpu/view";
import {
  type ConnectionThresholds,
  DEFAULT_CONNECTION_THRESHOLDS,
  DEFAULT_CONNECTOR_RUN_MM,
} from "../sewing/plan";
import { buildSewOutTimeline, visibleStitchCounts } from "../sewing/timeline";
import type { GpuRenderer } from "../gpu/renderer";
import {
  type Box,
  blocksToStitchPolylines,
  clampCanvasSize,
  fitScale,
  frameRect,
  type Hoop,
  hoopBounds,
  type PngExportOptions,
} from "./framing";

export interface SewBlockInput {
  id?: string;
  vertices: StitchVertices;
  transform: Transform2D;
  color: string;
}

export interface DrawOptions {
  background?: string;
  realistic?: boolean;
  stitchWidthMm?: number;
  showHoop?: boolean;
  hoopColor?: string;
}

export interface OffscreenStitchPainter {
  /** Stitches of the whole sew-out. */
  total: number;
  draw(
    ctx: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D,
    stitchIndex: number,
    options?: DrawOptions,
  ): void;
  /** Rejects with the device's error when a texture or frame of this painter failed. */
  check(): Promise<void>;
  destroy(): void;
}

/** Multisampling off-screen only up to this many pixels: 8192² at 4 samples needs a 1 GiB texture. */
export const OFFSCREEN_MSAA_MAX_PIXELS = 16 * 1024 * 1024;

let lastBackground: { css: string; rgb: [number, number, number] } | null = null;

/** A CSS colour as RGB in 0..1: painted over black on a 1 × 1 canvas (cached for the last colour). */
function resolveBackground(css: string): [number, number, number] {
  if (lastBackground?.css === css) return lastBackground.rgb;
  let rgb: [number, number, number] = [1, 1, 1];
  const canvas = typeof OffscreenCanvas !== "undefined" ? new OffscreenCanvas(1, 1) : null;
  const ctx = canvas?.getContext("2d");
  if (ctx) {
    ctx.fillStyle = "#000";
    ctx.fillRect(0, 0, 1, 1);
    ctx.fillStyle = css;
    ctx.fillRect(0, 0, 1, 1);
    const d = ctx.getImageData(0, 0, 1, 1).data;
    rgb = [d[0]! / 255, d[1]! / 255, d[2]! / 255];
  }
  lastBackground = { css, rgb };
  return rgb;
}

function makeCanvas(width: number, height: number): HTMLCanvasElement | OffscreenCanvas {
  if (typeof document !== "undefined") {
    const c = document.createElement("canvas");
    c.width = width;
    c.height = height;
    return c;
  }
  return new OffscreenCanvas(width, height);
}

export async function createOffscreenStitchPainter(args: {
  state: DesignState;
  hoop: Hoop;
  width: number;
  height: number;
  realistic?: boolean;
  connectionThresholds?: ConnectionThresholds;
  connectionRunLengthMm?: number;
  rect?: Box;
}): Promise<OffscreenStitchPainter> {
  const { width, height, state } = args;
  const realistic = args.realistic ?? true;
  const thresholds = args.connectionThresholds ?? DEFAULT_CONNECTION_THRESHOLDS;
  const canvas = makeCanvas(width, height);
  const msaa = width * height <= OFFSCREEN_MSAA_MAX_PIXELS ? 4 : 1;
  let view: GpuView & { renderer: GpuRenderer };
  try {
    view = await createGpuRenderer(canvas, msaa, 1);
  } catch (e) {
    throw e instanceof Error ? e : new Error(String(e));
  }
  const renderer = view.renderer;
  renderer.trackErrors = true;
  renderer.trackTextureErrors(() => view.resize(width, height));
  view.uploadStitchBlocks(
    gpuUploadsForDesign(state, {
      includeBridges: realistic,
      connectionThresholds: thresholds,
      bridgeSpacingMm: args.connectionRunLengthMm,
    }),
    { realistic },
  );
  const timeline = buildSewOutTimeline(state, state.stitchOrder, {
    thresholds,
    runLengthMm: realistic ? (args.connectionRunLengthMm ?? DEFAULT_CONNECTOR_RUN_MM) : 0,
  });
  const total = timeline.totalStitches;
  const box = args.rect ?? hoopBounds(args.hoop);
  const fit = fitScale(box, width, height);
  let alive = true;

  return {
    total,
    draw(ctx, stitchIndex, options = {}) {
      if (!alive) return;
      view.setStitchLimits(visibleStitchCounts(timeline, stitchIndex));
      view.invalidate();
      const clear = [0, 0, 0, 0] as [number, number, number, number];
      view.renderFrame({
        centerX: (box.minX + box.maxX) / 2,
        centerY: (box.minY + box.maxY) / 2,
        zoom: fit.scale,
        background: resolveBackground(options.background ?? "#ffffff"),
        gridColor: clear,
        axisXColor: clear,
        axisYColor: clear,
        showJumps: false,
        showTrims: false,
        realisticMode: options.realistic ?? true,
        stitchWidthPx: Math.max(1, (options.stitchWidthMm ?? 0.4) * fit.scale),
      });
      ctx.drawImage(canvas, 0, 0, width, height);
      if (options.showHoop) {
        ctx.save();
        ctx.strokeStyle = options.hoopColor ?? "#888888";
        ctx.lineWidth = Math.max(1, 0.5 * fit.scale);
        ctx.beginPath();
        if (args.hoop.shape === "oval") {
          ctx.ellipse(
            fit.offX + fit.drawW / 2,
            fit.offY + fit.drawH / 2,
            fit.drawW / 2,
            fit.drawH / 2,
            0,
            0,
            2 * Math.PI,
          );
        } else {
          ctx.rect(fit.offX, fit.offY, fit.drawW, fit.drawH);
        }
        ctx.stroke();
        ctx.restore();
      }
    },
    async check() {
      const error = await renderer.takeErrors();
      if (error) throw new Error(error);
    },
    destroy() {
      if (!alive) return;
      alive = false;
      view.destroy();
    },
  };
}

async function encodePng(canvas: HTMLCanvasElement | OffscreenCanvas): Promise<Uint8Array | null> {
  try {
    const blob =
      canvas instanceof HTMLCanvasElement
        ? await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"))
        : await canvas.convertToBlob({ type: "image/png" });
    return blob ? new Uint8Array(await blob.arrayBuffer()) : null;
  } catch {
    return null;
  }
}

/**
 * PNG bytes of the design's full sew-out (the sew blocks frame it), or null (no document, no WebGPU, a render or device
 * error, an encoding failure): the caller's 2D picture takes over then.
 */
export async function renderDesignPng(
  blocks: readonly SewBlockInput[],
  state: DesignState | null,
  hoop: Hoop,
  options: PngExportOptions,
): Promise<Uint8Array | null> {
  if (!state || !hasWebGpu()) return null;
  const box = options.frameRect ?? frameRect(options.fit, hoop, blocksToStitchPolylines(blocks));
  const width = clampCanvasSize(options.width);
  const height = clampCanvasSize(options.height);
  const realistic = options.look === "realistic";
  let painter: OffscreenStitchPainter | null = null;
  try {
    painter = await createOffscreenStitchPainter({
      state,
      hoop,
      width,
      height,
      rect: box,
      realistic,
    });
    const out = makeCanvas(width, height);
    const ctx = out.getContext("2d") as
      CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null;
    if (!ctx) return null;
    painter.draw(ctx, painter.total, {
      background: options.background ?? "#ffffff",
      realistic,
      stitchWidthMm: realistic ? 0.4 : 0.2,
    });
    await painter.check();
    return await encodePng(out);
  } catch {
    return null;
  } finally {
    painter?.destroy();
  }
}

export interface AgentRenderRequest {
  blocks: SewBlockInput[];
  state: DesignState | null;
  hoop: Hoop;
  widthPx: number;
  heightPx: number;
  frame?: Box;
}

/** The agents' realistic render: null on error or after timeoutMs; a late result is dropped. */
export async function renderRealisticForAgent(
  request: AgentRenderRequest,
  render: typeof renderDesignPng = renderDesignPng,
  timeoutMs = 8000,
): Promise<Uint8Array | null> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<null>((resolve) => {
    timer = setTimeout(() => resolve(null), timeoutMs);
  });
  const work = render(request.blocks, request.state, request.hoop, {
    fit: "design",
    width: request.widthPx,
    height: request.heightPx,
    lockAspect: true,
    background: null,
    look: "realistic",
    frameRect: request.frame,
  }).catch(() => null);
  try {
    return await Promise.race([work, timeout]);
  } finally {
    clearTimeout(timer);
  }
}
