// The picture under a wand click: the topmost visible reference picture at the point, the
// clicked pixel, and the picture's own pixels (from its decoded data, never from the canvas)
// with OKLab per pixel, kept per picture.
import type { DesignState, Point, RefImage } from "../../document/model";
import { getPictureBitmap } from "../../files/registry";
import { invertTransform, transformPoint } from "../../geometry/transforms";
import { oklabPixels, type WandPixels } from "./region";

/**
 * The topmost visible picture under a world point, with the point as fractions of the picture
 * from its top-left corner: a picture spans baseWidth × baseHeight mm in its own frame with its
 * top row at y = baseHeight (y up), placed by its transform.
 */
export function pictureAt(
  pictures: readonly RefImage[],
  world: Point,
): { picture: RefImage; u: number; v: number } | null {
  for (let i = pictures.length - 1; i >= 0; i--) {
    const r = pictures[i];
    if (r.visible === false || !(r.baseWidth > 0) || !(r.baseHeight > 0)) continue;
    const local = transformPoint(invertTransform(r.transform), world.x, world.y);
    if (local.x < 0 || local.y < 0 || local.x >= r.baseWidth || local.y >= r.baseHeight) continue;
    return { picture: r, u: local.x / r.baseWidth, v: (r.baseHeight - local.y) / r.baseHeight };
  }
  return null;
}

/** The pixel at fractions (u, v) of a picture of the given size. */
export function pixelAt(size: { width: number; height: number }, u: number, v: number) {
  return {
    x: Math.min(size.width - 1, Math.max(0, Math.floor(u * size.width))),
    y: Math.min(size.height - 1, Math.max(0, Math.floor(v * size.height))),
  };
}

const cache = new Map<string, { source: unknown; pixels: WandPixels }>();

type Drawable = CanvasImageSource & { width: number; height: number };

function readPixels(image: Drawable): WandPixels | null {
  const w = image.width,
    h = image.height;
  if (!(w > 0) || !(h > 0)) return null;
  const canvas =
    typeof OffscreenCanvas !== "undefined"
      ? new OffscreenCanvas(w, h)
      : Object.assign(document.createElement("canvas"), { width: w, height: h });
  const g = canvas.getContext("2d") as CanvasRenderingContext2D | null;
  if (!g) return null;
  g.drawImage(image, 0, 0);
  const rgba = g.getImageData(0, 0, w, h).data;
  return { width: w, height: h, rgba, lab: oklabPixels(rgba, w, h) };
}

/** The pixels of a registered picture, decoded once per picture data; null while unknown. */
export async function picturePixels(assetPath: string): Promise<WandPixels | null> {
  const entry = getPictureBitmap(assetPath);
  if (!entry) return null;
  const known = cache.get(assetPath);
  if (known && known.source === entry) return known.pixels;
  let image: Drawable | null = entry.bitmap;
  if (!image && entry.bytes.length > 0 && typeof createImageBitmap === "function") {
    const blob = new Blob([entry.bytes as Uint8Array<ArrayBuffer>], { type: entry.mime });
    image = await createImageBitmap(blob);
  }
  if (!image) return null;
  const pixels = readPixels(image);
  if (pixels) cache.set(assetPath, { source: entry, pixels });
  return pixels;
}

export function visiblePictures(state: Pick<DesignState, "refImages">): RefImage[] {
  return state.refImages.filter((r) => r.visible !== false);
}
