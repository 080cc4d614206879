export interface Oklab {
  L: number;
  a: number;
  b: number;
}

export type MatchGrade = "exact" | "veryClose" | "close" | "similar" | "far";

export const MATCH_GRADE_KEYS: Readonly<Record<MatchGrade, string>> = {
  exact: "dialogs.colorPickerExact",
  veryClose: "dialogs.colorPickerVeryClose",
  close: "dialogs.colorPickerClose",
  similar: "dialogs.colorPickerSimilar",
  far: "dialogs.colorPickerFar",
};

function decode(c: number): number {
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

function encode(c: number): number {
  const v = c <= 0.0031308 ? 12.92 * c : 1.055 * c ** (1 / 2.4) - 0.055;
  return Math.round(Math.min(1, Math.max(0, v)) * 255);
}

function channel(hex: string, at: number): number {
  const v = parseInt(hex.slice(at, at + 2), 16);
  return Number.isNaN(v) ? 0 : v / 255;
}

function computeOklab(hex: string): Oklab {
  const h = hex.startsWith("#") ? hex.slice(1) : hex;
  return linearRgbToOklab(decode(channel(h, 0)), decode(channel(h, 2)), decode(channel(h, 4)));
}

// sRGB byte → linear light, shared by every per-pixel conversion.
const LINEAR = Float64Array.from({ length: 256 }, (_, i) => decode(i / 255));

/** OKLab of an sRGB colour given as three bytes. */
export function rgbBytesToOklab(r: number, g: number, b: number): Oklab {
  return linearRgbToOklab(LINEAR[r & 255], LINEAR[g & 255], LINEAR[b & 255]);
}

function linearRgbToOklab(r: number, g: number, bl: number): Oklab {
  const l = Math.cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * bl);
  const m = Math.cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * bl);
  const s = Math.cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * bl);
  return {
    L: 0.2104542553 * l + 0.793617785 * m - 0.0040720468 * s,
    a: 1.9779984951 * l - 2.428592205 * m + 0.4505937099 * s,
    b: 0.0259040371 * l + 0.7827717662 * m - 0.808675766 * s,
  };
}

// Thread charts are matched on every picker keystroke; their conversions are
// kept, bounded so that arbitrary inputs cannot grow the table without end.
const CACHE_LIMIT = 1 << 16;
const cache = new Map<string, Oklab>();

export function hexToOklab(hex: string): Oklab {
  const key = hex.toLowerCase();
  let lab = cache.get(key);
  if (!lab) {
    if (cache.size >= CACHE_LIMIT) cache.clear();
    lab = computeOklab(key);
    cache.set(key, lab);
  }
  return lab;
}

export function oklabToHex({ L, a, b }: Oklab): string {
  const l = (L + 0.3963377774 * a + 0.2158037573 * b) ** 3;
  const m = (L - 0.1055613458 * a - 0.0638541728 * b) ** 3;
  const s = (L - 0.0894841775 * a - 1.291485548 * b) ** 3;
  const r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
  const g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
  const bl = -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s;
  return "#" + [r, g, bl].map((c) => encode(c).toString(16).padStart(2, "0")).join("");
}

export function labDistance(p: Oklab, q: Oklab): number {
  return Math.hypot(p.L - q.L, p.a - q.a, p.b - q.b);
}

export function colorDistance(a: string, b: string): number {
  return labDistance(hexToOklab(a), hexToOklab(b));
}

export function matchGrade(distance: number): MatchGrade {
  if (distance < 0.004) return "exact";
  if (distance < 0.02) return "veryClose";
  if (distance < 0.045) return "close";
  if (distance < 0.08) return "similar";
  return "far";
}
