// Regions of similar colour in a picture: grown from a clicked pixel by a scanline flood fill,
// combined for additive clicks, and turned into a thread colour.
import type { PaletteEntry } from "../../document/model";
import { newUuid } from "../../document/model";
import { hexToOklab, labDistance, oklabToHex, rgbBytesToOklab } from "../../palette/matching/oklab";

export interface WandPixels {
  width: number;
  height: number;
  rgba: Uint8Array | Uint8ClampedArray;
  /** OKLab per pixel, three numbers each. */
  lab: Float32Array;
}

export interface WandRegion {
  imageWidth: number;
  imageHeight: number;
  /** Bounding box in pixels, the ends exclusive. */
  x0: number;
  y0: number;
  x1: number;
  y1: number;
  /** One byte per pixel of the box, 1 inside. */
  mask: Uint8Array;
  count: number;
}

const OPAQUE = 128;
const MAX_RADIUS = 0.4;

/** OKLab of every pixel; repeated colours are converted once. */
export function oklabPixels(
  rgba: Uint8Array | Uint8ClampedArray,
  width: number,
  height: number,
): Float32Array {
  const n = width * height;
  const lab = new Float32Array(n * 3);
  const seen = new Map<number, number>();
  for (let i = 0; i < n; i++) {
    const r = rgba[i * 4],
      g = rgba[i * 4 + 1],
      b = rgba[i * 4 + 2];
    const key = (r << 16) | (g << 8) | b;
    const at = seen.get(key);
    if (at !== undefined) {
      lab[i * 3] = lab[at * 3];
      lab[i * 3 + 1] = lab[at * 3 + 1];
      lab[i * 3 + 2] = lab[at * 3 + 2];
      continue;
    }
    const c = rgbBytesToOklab(r, g, b);
    lab[i * 3] = c.L;
    lab[i * 3 + 1] = c.a;
    lab[i * 3 + 2] = c.b;
    if (seen.size < 1 << 20) seen.set(key, i);
  }
  return lab;
}

/**
 * The 4-connected region of pixels within the tolerance's OKLab radius of the clicked one.
 * Spans are filled left to right and the rows above and below queued on an explicit stack,
 * so a picture of one colour never deepens the call stack.
 */
export function growRegion(
  px: WandPixels,
  x: number,
  y: number,
  tolerance: number,
): WandRegion | null {
  const { width: w, height: h, rgba, lab } = px;
  x = Math.floor(x);
  y = Math.floor(y);
  if (!(x >= 0 && y >= 0 && x < w && y < h)) return null;
  if (rgba[(y * w + x) * 4 + 3] < OPAQUE) return null;
  const tol = Number.isFinite(tolerance) ? Math.min(100, Math.max(0, tolerance)) : 0;
  const r2 = ((tol / 100) * MAX_RADIUS) ** 2;
  const s = (y * w + x) * 3;
  const L0 = lab[s],
    A0 = lab[s + 1],
    B0 = lab[s + 2];
  const filled = new Uint8Array(w * h);
  // Pixels of exactly the clicked colour (most of a flat area) skip the distance test.
  const words =
    rgba.byteOffset % 4 === 0 ? new Uint32Array(rgba.buffer, rgba.byteOffset, w * h) : null;
  const seed = words ? words[y * w + x] : 0;
  const ok = (i: number) => {
    if (filled[i] !== 0) return false;
    if (words !== null && words[i] === seed) return true;
    if (rgba[i * 4 + 3] < OPAQUE) return false;
    const dl = lab[i * 3] - L0,
      da = lab[i * 3 + 1] - A0,
      db = lab[i * 3 + 2] - B0;
    return dl * dl + da * da + db * db <= r2;
  };
  let x0 = x,
    x1 = x + 1,
    y0 = y,
    y1 = y + 1,
    count = 0;
  let stack = new Int32Array(1024);
  let top = 0;
  const push = (sx: number, sy: number) => {
    if (top + 2 > stack.length) {
      const grown = new Int32Array(stack.length * 2);
      grown.set(stack);
      stack = grown;
    }
    stack[top++] = sx;
    stack[top++] = sy;
  };
  push(x, y);
  while (top > 0) {
    const sy = stack[--top];
    const sx = stack[--top];
    const row = sy * w;
    if (!ok(row + sx)) continue;
    let l = sx,
      r = sx;
    while (l > 0 && ok(row + l - 1)) l--;
    while (r + 1 < w && ok(row + r + 1)) r++;
    filled.fill(1, row + l, row + r + 1);
    count += r - l + 1;
    if (l < x0) x0 = l;
    if (r + 1 > x1) x1 = r + 1;
    if (sy < y0) y0 = sy;
    if (sy + 1 > y1) y1 = sy + 1;
    for (let ny = sy - 1; ny <= sy + 1; ny += 2) {
      if (ny < 0 || ny >= h) continue;
      const nrow = ny * w;
      // One seed per run of candidates on the neighbouring row.
      let inRun = false;
      for (let i = l; i <= r; i++) {
        const at = nrow + i;
        const c = filled[at] === 0 && ((words !== null && words[at] === seed) || ok(at));
        if (c && !inRun) push(i, ny);
        inRun = c;
      }
    }
  }
  const bw = x1 - x0;
  const mask = new Uint8Array(bw * (y1 - y0));
  for (let yy = y0; yy < y1; yy++)
    mask.set(filled.subarray(yy * w + x0, yy * w + x1), (yy - y0) * bw);
  return { imageWidth: w, imageHeight: h, x0, y0, x1, y1, mask, count };
}

export function maskHit(r: WandRegion, x: number, y: number): boolean {
  x = Math.floor(x);
  y = Math.floor(y);
  if (x < r.x0 || y < r.y0 || x >= r.x1 || y >= r.y1) return false;
  return r.mask[(y - r.y0) * (r.x1 - r.x0) + (x - r.x0)] !== 0;
}

export function unionRegions(a: WandRegion, b: WandRegion): WandRegion {
  const x0 = Math.min(a.x0, b.x0),
    y0 = Math.min(a.y0, b.y0),
    x1 = Math.max(a.x1, b.x1),
    y1 = Math.max(a.y1, b.y1);
  const bw = x1 - x0;
  const mask = new Uint8Array(bw * (y1 - y0));
  for (const r of [a, b]) {
    const rw = r.x1 - r.x0;
    for (let y = r.y0; y < r.y1; y++)
      for (let x = r.x0; x < r.x1; x++)
        if (r.mask[(y - r.y0) * rw + (x - r.x0)]) mask[(y - y0) * bw + (x - x0)] = 1;
  }
  let count = 0;
  for (let i = 0; i < mask.length; i++) count += mask[i];
  return { imageWidth: a.imageWidth, imageHeight: a.imageHeight, x0, y0, x1, y1, mask, count };
}

/** The mean OKLab colour of the region as "#rrggbb". */
export function regionAverageHex(px: WandPixels, r: WandRegion): string {
  let L = 0,
    A = 0,
    B = 0,
    n = 0;
  const bw = r.x1 - r.x0;
  for (let y = r.y0; y < r.y1; y++)
    for (let x = r.x0; x < r.x1; x++) {
      if (!r.mask[(y - r.y0) * bw + (x - r.x0)]) continue;
      const i = (y * px.width + x) * 3;
      L += px.lab[i];
      A += px.lab[i + 1];
      B += px.lab[i + 2];
      n++;
    }
  if (n === 0) return "#000000";
  return oklabToHex({ L: L / n, a: A / n, b: B / n });
}

const REUSE_DISTANCE = 0.03;

export type WandColor =
  | { kind: "reuse"; entry: PaletteEntry }
  | { kind: "mint"; entry: { id: string; hex: string; name: string } };

/** The nearest palette colour when it is close enough, else a new one named by its hex. */
export function chooseWandColor(hex: string, palette: readonly PaletteEntry[]): WandColor {
  const target = hexToOklab(hex);
  let best: PaletteEntry | null = null,
    bestD = Infinity;
  for (const e of palette) {
    const d = labDistance(target, hexToOklab(e.hex));
    if (d < bestD) {
      best = e;
      bestD = d;
    }
  }
  if (best && bestD <= REUSE_DISTANCE) return { kind: "reuse", entry: best };
  const lower = hex.toLowerCase();
  return { kind: "mint", entry: { id: newUuid(), hex: lower, name: lower.toUpperCase() } };
}
