import { useEffect, useRef } from "react";
import {
  createRealisticPreviewPainter,
  sewnPreviewState,
  type RealisticPreviewPainter,
} from "../../gpu/realisticPreview";
import { webGpuAvailable } from "../../gpu/availability";
import { getPlatform } from "../../platform/platform";
import type { Platform } from "../../platform/types";
import {
  cachedThreadSwatch,
  drawSwatch2d,
  drawSwatchPlaceholder,
  type SwatchBlock,
  swatchBackground,
  SWATCH_VIEW_HALF,
} from "./threadSwatch";

// One GPU view serves every swatch of the page; a failure falls back to the 2D path for good.
let gpuPainter: RealisticPreviewPainter | null = null;
let gpuBroken = false;

/** Paints the sewn swatch as thread on the GPU; false where no adapter or the GPU fails. */
async function paintSwatchGpu(
  ctx: CanvasRenderingContext2D,
  pixels: number,
  hex: string,
  weight: number,
  blocks: readonly SwatchBlock[],
  gpuAvailable: () => Promise<boolean>,
): Promise<boolean> {
  if (gpuBroken || !(await gpuAvailable())) return false;
  gpuPainter ??= createRealisticPreviewPainter();
  const state = sewnPreviewState(
    blocks.map((b, i) => ({ id: `swatch-${i}`, vertices: b.vertices as number[], transform: b.transform, color: hex })),
    weight,
  );
  const h = SWATCH_VIEW_HALF;
  const ok = await gpuPainter.paint(ctx, state, { minX: -h, minY: -h, maxX: h, maxY: h }, {
    width: pixels,
    height: pixels,
    background: swatchBackground(hex),
  });
  if (!ok) gpuBroken = true;
  return ok;
}

export interface ThreadSwatchPreviewProps {
  hex: string;
  weight: number;
  /** CSS pixels of the square. */
  size: number;
  label: string;
  platform?: Pick<Platform, "generateStitches" | "crossStitchFromGrid" | "satinGridFromGrid">;
  /** Whether a GPU adapter draws; by default asks WebGPU for one. */
  gpuAvailable?: () => Promise<boolean>;
}

/** The colour sewn as a small swatch at a thread weight; a vector picture until it is drawn. */
export function ThreadSwatchPreview(p: ThreadSwatchPreviewProps) {
  const ref = useRef<HTMLCanvasElement>(null);
  const dpr = typeof window !== "undefined" ? Math.min(2, window.devicePixelRatio || 1) : 1;
  const pixels = Math.max(1, Math.round(p.size * dpr));
  useEffect(() => {
    const canvas = ref.current;
    const ctx = canvas?.getContext("2d");
    if (!canvas || !ctx) return;
    let live = true;
    drawSwatchPlaceholder(ctx, pixels, p.hex);
    canvas.dataset.state = "placeholder";
    let platform: ThreadSwatchPreviewProps["platform"];
    try {
      platform = p.platform ?? getPlatform();
    } catch {
      return;
    }
    cachedThreadSwatch(platform, p.weight).then(
      async (blocks) => {
        if (!live) return;
        // Drawn on a scratch canvas so that a late GPU answer never overwrites a newer swatch.
        const scratch = document.createElement("canvas");
        scratch.width = scratch.height = pixels;
        const sctx = scratch.getContext("2d");
        const gpu =
          !!sctx &&
          (await paintSwatchGpu(sctx, pixels, p.hex, p.weight, blocks, p.gpuAvailable ?? webGpuAvailable));
        if (!live) return;
        if (gpu) ctx.drawImage(scratch, 0, 0);
        else drawSwatch2d(ctx, pixels, p.hex, p.weight, blocks);
        canvas.dataset.state = gpu ? "sewn-gpu" : "sewn";
      },
      () => {
        // A swatch that cannot be sewn keeps the vector picture.
      },
    );
    return () => {
      live = false;
    };
  }, [p.hex, p.weight, pixels, p.platform, p.gpuAvailable]);
  return (
    <canvas
      ref={ref}
      width={pixels}
      height={pixels}
      role="img"
      aria-label={p.label}
      data-testid="thread-swatch-preview"
      style={{ width: p.size, height: p.size, borderRadius: 8, display: "block" }}
    />
  );
}
