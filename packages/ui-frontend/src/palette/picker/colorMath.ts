// Colour texts and conversions of the colour picker's code fields.

/** "#rrggbb" (lower case) from six or three hexadecimal digits, "#" and blanks optional. */
export function normalizeHex(text: string): string | null {
  const m = /^#?([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(text.trim());
  if (!m) return null;
  const d = m[1]!.toLowerCase();
  return d.length === 3 ? `#${d[0]}${d[0]}${d[1]}${d[1]}${d[2]}${d[2]}` : `#${d}`;
}

/** [r, g, b] bytes of a hex colour; black for an invalid one. */
export function hexToRgbBytes(hex: string): [number, number, number] {
  const n = normalizeHex(hex);
  if (!n) return [0, 0, 0];
  const v = parseInt(n.slice(1), 16);
  return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
}

export function rgbToHex(r: number, g: number, b: number): string {
  const c = (v: number) =>
    Math.min(255, Math.max(0, Math.round(v)))
      .toString(16)
      .padStart(2, "0");
  return `#${c(r)}${c(g)}${c(b)}`;
}

/** Whole degrees (0..359) and whole percent; grey has hue and saturation 0. */
export function rgbToHsl(r: number, g: number, b: number): [number, number, number] {
  const R = r / 255;
  const G = g / 255;
  const B = b / 255;
  const max = Math.max(R, G, B);
  const min = Math.min(R, G, B);
  const l = (max + min) / 2;
  const d = max - min;
  if (d === 0) return [0, 0, Math.round(l * 100)];
  const s = d / (1 - Math.abs(2 * l - 1));
  let h: number;
  if (max === R) h = ((G - B) / d) % 6;
  else if (max === G) h = (B - R) / d + 2;
  else h = (R - G) / d + 4;
  const deg = ((Math.round(h * 60) % 360) + 360) % 360;
  return [deg, Math.round(s * 100), Math.round(l * 100)];
}

/** Hue in degrees, saturation and lightness in percent, to RGB bytes (hue in sixths). */
export function hslToRgb(h: number, s: number, l: number): [number, number, number] {
  const S = s / 100;
  const L = l / 100;
  const c = (1 - Math.abs(2 * L - 1)) * S;
  const hp = (((h % 360) + 360) % 360) / 60;
  const x = c * (1 - Math.abs((hp % 2) - 1));
  const [r1, g1, b1] =
    hp < 1
      ? [c, x, 0]
      : hp < 2
        ? [x, c, 0]
        : hp < 3
          ? [0, c, x]
          : hp < 4
            ? [0, x, c]
            : hp < 5
              ? [x, 0, c]
              : [c, 0, x];
  const m = L - c / 2;
  const byte = (v: number) => Math.min(255, Math.max(0, Math.round((v + m) * 255)));
  return [byte(r1), byte(g1), byte(b1)];
}

/** Three field texts to a colour: every one a number, each clamped to its range. */
export function fieldsToHex(mode: "rgb" | "hsl", texts: readonly string[]): string | null {
  if (texts.length !== 3 || texts.some((t) => t.trim() === "")) return null;
  const v = texts.map(Number);
  if (v.some((n) => !Number.isFinite(n))) return null;
  const clamp = (n: number, hi: number) => Math.min(hi, Math.max(0, n));
  if (mode === "rgb") return rgbToHex(clamp(v[0]!, 255), clamp(v[1]!, 255), clamp(v[2]!, 255));
  const [r, g, b] = hslToRgb(clamp(v[0]!, 360), clamp(v[1]!, 100), clamp(v[2]!, 100));
  return rgbToHex(r, g, b);
}

/** The field texts shown for a colour. */
export function hexToFields(mode: "rgb" | "hsl", hex: string): [string, string, string] {
  const [r, g, b] = hexToRgbBytes(hex);
  const v = mode === "rgb" ? [r, g, b] : rgbToHsl(r, g, b);
  return [String(v[0]), String(v[1]), String(v[2])];
}
