// Reference-picture bytes by asset path, for the whole page: the project reader fills it,
// the canvas draws from it and the project writer saves from it.

/** A decoded picture ready to draw; null until decoding finished (or where it cannot run). */
export type PictureBitmap = ImageBitmap | null;

export interface PictureEntry {
  bitmap: PictureBitmap;
  bytes: Uint8Array;
  mime: string;
}

const pictures = new Map<string, PictureEntry>();
const listeners = new Set<() => void>();

/** Called whenever a picture is registered or removed (the canvas repaints: decoding is late). */
export function subscribePictures(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function changed(): void {
  for (const l of [...listeners]) l();
}

export function registerPictureBitmap(assetPath: string, entry: PictureEntry): void {
  pictures.set(assetPath, entry);
  changed();
}

export function getPictureBitmap(assetPath: string): PictureEntry | undefined {
  return pictures.get(assetPath);
}

export function unregisterPictureBitmap(assetPath: string): void {
  if (pictures.delete(assetPath)) changed();
}

/** The MIME type a stored picture's file name implies. */
export function mimeForPictureName(name: string): string {
  const ext = name.slice(name.lastIndexOf(".") + 1).toLowerCase();
  switch (ext) {
    case "jpg":
    case "jpeg":
      return "image/jpeg";
    case "webp":
      return "image/webp";
    case "gif":
      return "image/gif";
    case "bmp":
      return "image/bmp";
    default:
      return "image/png";
  }
}

/** The file extension a stored picture of this MIME type gets. */
export function extensionForMime(mime: string): string {
  switch (mime) {
    case "image/webp":
      return "webp";
    case "image/jpeg":
      return "jpg";
    case "image/gif":
      return "gif";
    case "image/bmp":
      return "bmp";
    default:
      return "png";
  }
}
