// The second colour a gradient starts with: the palette colour that stands out most.
import type { PaletteEntry } from "../document";
import { hexToRgb } from "../scene/pixelGrid";

/** Redmean-weighted RGB distance (squared terms weighted by the mean red). */
export function redmeanDistance(a: string, b: string): number {
  const p = hexToRgb(a);
  const q = hexToRgb(b);
  if (!p || !q) return 0;
  const rMean = (p[0] + q[0]) / 2;
  const dr = p[0] - q[0];
  const dg = p[1] - q[1];
  const db = p[2] - q[2];
  return Math.sqrt((2 + rMean / 256) * dr * dr + 4 * dg * dg + (2 + (255 - rMean) / 256) * db * db);
}

/** The palette entry farthest from the colour; the first of equals; null for an empty palette. */
export function farthestPaletteColor(
  palette: readonly PaletteEntry[],
  hex: string,
): PaletteEntry | null {
  let best: PaletteEntry | null = null;
  let far = -1;
  for (const e of palette) {
    const d = redmeanDistance(e.hex, hex);
    if (d > far) {
      far = d;
      best = e;
    }
  }
  return best;
}
