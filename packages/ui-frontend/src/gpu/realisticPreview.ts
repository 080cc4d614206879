// Realistic pictures of small designs that live outside the open document (the shape picker's
// preview, the colour picker's thread swatch): a throw-away state holding the sewn objects,
// painted by the off-screen GPU painter.
import { createAction } from "../document/actions";
import type { DesignState, ObjectShape, StitchVertices, Transform2D } from "../document/model";
import { DocumentStore } from "../document/store";
import {
  blocksToStitchPolylines,
  defaultPictureSize,
  fitScale,
  frameRect,
  type Box,
  type Hoop,
} from "../pictures/framing";
import { renderDesignPng, type SewBlockInput } from "../pictures/painter";
import { parseCssColor } from "./GpuViewport";
import type { GpuRenderer } from "./renderer";
import { gpuUploadsForDesign } from "./uploads";
import { createGpuRenderer, type GpuView } from "./view";
import type { FillParams } from "../stitch-settings/fillParams";

export interface SewnPreviewObject {
  id: string;
  vertices: StitchVertices;
  color: string;
  transform?: Transform2D;
  /** Only appliqué patches read it; a plain run of stitches needs none. */
  shape?: ObjectShape;
  fillParams?: FillParams;
}

const IDENTITY: Transform2D = [1, 0, 0, 1, 0, 0] as unknown as Transform2D;

/**
 * A fresh design state holding the objects with their stitches, in order; its palette holds
 * their colours (at `threadWeight` when given, which sets the drawn thread's width).
 */
export function sewnPreviewState(
  objects: readonly SewnPreviewObject[],
  threadWeight?: number,
): DesignState {
  const store = new DocumentStore();
  for (const o of objects) {
    store.dispatch(
      createAction("vector.add", {
        id: o.id,
        shape: o.shape ?? { contours: [] },
        fillParams: o.fillParams ?? ({ fillType: "running" } as FillParams),
        color: o.color,
        color_name: "",
        transform: o.transform ?? IDENTITY,
        bounding_box: [0, 0, 0, 0],
        visible: true,
        locked: false,
      }),
    );
    let minX = Infinity,
      minY = Infinity,
      maxX = -Infinity,
      maxY = -Infinity,
      count = 0;
    const v = o.vertices;
    for (let i = 0; i + 2 < v.length; i += 3) {
      if (v[i + 2] !== 1) continue;
      count++;
      minX = Math.min(minX, v[i]!);
      maxX = Math.max(maxX, v[i]!);
      minY = Math.min(minY, v[i + 1]!);
      maxY = Math.max(maxY, v[i + 1]!);
    }
    const bbox = count > 0 ? [minX, minY, maxX, maxY] : [0, 0, 0, 0];
    store.setDerivedStitchCache(o.id, o.vertices, count, bbox as never);
  }
  const state = store.getSnapshot();
  const hexes = [...new Set(objects.map((o) => o.color.toLowerCase()))];
  const palette = hexes.map((hex, i) => ({
    id: `preview-${i}`,
    hex,
    name: hex,
    ...(threadWeight !== undefined ? { weight: threadWeight } : {}),
  }));
  return { ...state, palette };
}

function stateBlocks(state: DesignState): SewBlockInput[] {
  return state.vectorObjects
    .filter((o) => o.stitchVertices && o.stitchVertices.length >= 6)
    .map((o) => ({ vertices: o.stitchVertices!, transform: o.transform, color: o.color }));
}

/** The box a realistic picture of the state frames: its stitches with a margin, else the hoop. */
export function realisticPreviewBox(state: DesignState, hoop: Hoop): Box {
  return frameRect("design", hoop, blocksToStitchPolylines(stateBlocks(state)));
}

/**
 * A realistic PNG of the state, its longer side `longestEdge` pixels, framed to the stitches.
 * Null where no GPU adapter draws or anything fails: callers show their own fallback.
 */
export async function renderRealisticPreview(args: {
  state: DesignState | null;
  hoop: Hoop;
  longestEdge: number;
}): Promise<Blob | null> {
  if (!args.state) return null;
  const box = realisticPreviewBox(args.state, args.hoop);
  const size = defaultPictureSize(box, args.longestEdge);
  const bytes = await renderDesignPng(stateBlocks(args.state), args.state, args.hoop, {
    fit: "design",
    width: size.width,
    height: size.height,
    lockAspect: true,
    background: "#ffffff",
    look: "realistic",
    frameRect: box,
  });
  return bytes ? new Blob([bytes as BlobPart], { type: "image/png" }) : null;
}

/** A design box filling a `width` × `height` picture at `scale` pixels per mm around a centre. */
export function boxAround(cx: number, cy: number, width: number, height: number, scale: number): Box {
  const hw = width / 2 / scale,
    hh = height / 2 / scale;
  return { minX: cx - hw, minY: cy - hh, maxX: cx + hw, maxY: cy + hh };
}

export interface RealisticPreviewPainter {
  /** Paints the state over the whole context, framed to `box`; false when the GPU failed. */
  paint(
    ctx: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D,
    state: DesignState,
    box: Box,
    options: { width: number; height: number; background: string },
  ): Promise<boolean>;
  destroy(): void;
}

/**
 * One GPU view kept for a preview's lifetime (created on first use, with the graphics settings'
 * anti-aliasing): each paint uploads the state and copies the frame into the caller's context.
 */
export function createRealisticPreviewPainter(
  graphics: { msaaSamples: number; ssaaScale: number } = { msaaSamples: 4, ssaaScale: 1 },
): RealisticPreviewPainter {
  let view: Promise<(GpuView & { renderer: GpuRenderer }) | null> | null = null;
  let canvas: HTMLCanvasElement | OffscreenCanvas | null = null;
  let dead = false;
  const open = () => {
    if (!view) {
      canvas =
        typeof document !== "undefined" ? document.createElement("canvas") : new OffscreenCanvas(1, 1);
      view = createGpuRenderer(canvas, graphics.msaaSamples, graphics.ssaaScale).then(
        (v) => {
          v.renderer.trackErrors = true;
          if (dead) {
            v.destroy();
            return null;
          }
          return v;
        },
        () => null,
      );
    }
    return view;
  };
  return {
    async paint(ctx, state, box, { width, height, background }) {
      const v = await open();
      if (!v || dead || !canvas) return false;
      try {
        v.renderer.trackTextureErrors(() => v.resize(width, height));
        v.uploadStitchBlocks(gpuUploadsForDesign(state, { includeBridges: true }), { realistic: true });
        v.invalidate();
        const fit = fitScale(box, width, height);
        const clear: [number, number, number, number] = [0, 0, 0, 0];
        const bg = parseCssColor(background);
        v.renderFrame({
          centerX: (box.minX + box.maxX) / 2,
          centerY: (box.minY + box.maxY) / 2,
          zoom: fit.scale,
          background: [bg[0], bg[1], bg[2]],
          gridColor: clear,
          axisXColor: clear,
          axisYColor: clear,
          showJumps: false,
          showTrims: false,
          realisticMode: true,
          stitchWidthPx: Math.max(1, 0.4 * fit.scale),
        });
        ctx.drawImage(canvas, 0, 0, width, height);
        return (await v.renderer.takeErrors()) === null;
      } catch {
        return false;
      }
    },
    destroy() {
      if (dead) return;
      dead = true;
      void view?.then((v) => v?.destroy());
    },
  };
}
