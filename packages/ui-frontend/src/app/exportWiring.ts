// The picture painters behind the export run's PNG files and the wizard's PNG preview: the
// realistic look on the GPU (when an adapter exists), the stitch look on a 2D canvas.
import type { DesignState } from "../document";
import type {
  AppliqueCutFn,
  PngExportOptions,
  PngPainters,
  PngPreviewRenderer,
} from "../output/export";
import { loadEngineModule } from "../files/importPattern";
import type { Hoop, PngExportOptions as PictureOptions } from "../pictures/framing";
import { renderDesignPng, type SewBlockInput } from "../pictures/painter";
import { renderDesignPngBytes2d } from "../pictures/pictures2d";

type AnyBlock = { vertices: ArrayLike<number>; transform?: ArrayLike<number>; color: string };

const IDENTITY = [1, 0, 0, 1, 0, 0];

// Preview blocks may leave the transform out; the painters always take one.
function sewBlocks(blocks: readonly AnyBlock[]): SewBlockInput[] {
  return blocks.map((b) => ({
    vertices: b.vertices as SewBlockInput["vertices"],
    transform: (b.transform ?? IDENTITY) as SewBlockInput["transform"],
    color: b.color,
  }));
}

// The wizard frames by corner and size, the painters by bounds; both in the blocks' frame.
function pictureOptions(o: PngExportOptions): PictureOptions {
  const { frameRect: r, ...rest } = o;
  return r
    ? { ...rest, frameRect: { minX: r.x, minY: r.y, maxX: r.x + r.width, maxY: r.y + r.height } }
    : rest;
}

async function realistic(
  blocks: readonly AnyBlock[],
  state: DesignState,
  hoop: Hoop,
  o: PngExportOptions,
): Promise<Uint8Array | null> {
  return renderDesignPng(sewBlocks(blocks), state, hoop, {
    ...pictureOptions(o),
    look: "realistic",
  });
}

const asBlob = (bytes: Uint8Array | null) =>
  bytes ? new Blob([bytes as BlobPart], { type: "image/png" }) : null;

/** The painters of the export run, framed by the design's current hoop. */
export function exportPngPainters(hoop: () => Hoop): PngPainters {
  return {
    renderRealistic: (blocks, state, o) => realistic(blocks, state, hoop(), o),
    renderStitch: (blocks, _state, o) =>
      renderDesignPngBytes2d(sewBlocks(blocks), hoop(), pictureOptions(o)),
  };
}

/** The same painters for the wizard's preview, answering with picture blobs. */
export function pngPreviewRenderer(hoop: () => Hoop): PngPreviewRenderer {
  return {
    renderStitch: async (blocks, _state, o) =>
      asBlob(await renderDesignPngBytes2d(sewBlocks(blocks), hoop(), pictureOptions(o))),
    renderRealistic: async (blocks, state, o) => asBlob(await realistic(blocks, state, hoop(), o)),
  };
}

/** The fabric cut outline from the main-thread engine; its thrown texts become errors. */
export const engineAppliqueCut: AppliqueCutFn = async (outline, holes, counts, settings) => {
  const engine = await loadEngineModule();
  const cut = engine.applique_cut_shape as (...args: unknown[]) => ArrayLike<number>;
  try {
    return cut(outline, holes, counts, settings);
  } catch (e) {
    throw e instanceof Error ? e : new Error(String(e));
  }
};
