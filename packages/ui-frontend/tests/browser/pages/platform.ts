// Test page: the web platform's downloads and the clipboard picture's PNG encoding in a real
// browser; reachable as `window.platformTest`.
import { rgbaToPng } from "../../../src/platform/desktop";
import { createPoolEngine } from "../../../src/platform/poolEngine";
import { createWebPlatform } from "../../../src/platform/web";

const web = createWebPlatform(createPoolEngine());

const api = {
  save(name: string, text: string, mime: string) {
    return web.saveFile(name, text, mime);
  },
  /** Encodes RGBA as PNG and decodes it again: the pixels read back, or null when encoding refused. */
  async pngRoundTrip(width: number, height: number, rgba: number[]) {
    const blob = await rgbaToPng(width, height, Uint8Array.from(rgba));
    if (!blob) return null;
    const bitmap = await createImageBitmap(blob);
    const canvas = document.createElement("canvas");
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const ctx = canvas.getContext("2d")!;
    ctx.drawImage(bitmap, 0, 0);
    return {
      type: blob.type,
      pixels: Array.from(ctx.getImageData(0, 0, bitmap.width, bitmap.height).data),
    };
  },
};

(window as unknown as { platformTest: typeof api }).platformTest = api;
