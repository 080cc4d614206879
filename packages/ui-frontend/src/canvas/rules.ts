// Small pure rules of the 2D painter: grid step, ruler labels, marker colours, ink colour,
// stitch sub-paths, satin band sampling, cursors and the satin hint texts.
import { VertexType } from "../document";

/** The next "nice" value (1, 2, 5 × 10^n) at or above 50 px in world mm. */
export function niceGridStep(zoom: number, targetPx = 50): number {
  const t = targetPx / zoom;
  if (!Number.isFinite(t) || t <= 0) return 10;
  const n = Math.pow(10, Math.floor(Math.log10(t)));
  const m = t / n;
  // Guard float noise so that exactly 20 stays 20 rather than becoming 50.
  const eps = 1e-9;
  return n * (m <= 1 + eps ? 1 : m <= 2 + eps ? 2 : m <= 5 + eps ? 5 : 10);
}

export type RulerUnit = "metric" | "imperial";

export function rulerLabel(valueMm: number, step: number, unit: RulerUnit): string {
  if (unit === "imperial") return `${(valueMm / 25.4).toFixed(1)} in`;
  if (step >= 10) return `${(valueMm / 10).toFixed(step >= 100 ? 0 : 1)} cm`;
  return `${valueMm.toFixed(0)} mm`;
}

export function lengthLabel(mm: number, unit: RulerUnit): string {
  return unit === "imperial" ? `${(mm / 25.4).toFixed(2)} in` : `${mm.toFixed(1)} mm`;
}

export function sizeLabel(w: number, h: number, unit: RulerUnit): string {
  const full = lengthLabel(h, unit);
  const bare = unit === "imperial" ? (w / 25.4).toFixed(2) : w.toFixed(1);
  return `${bare} × ${full}`;
}

// ---------------------------------------------------------------------------------------------
// Colours

const HEX = /^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/;

export function parseHex(c: unknown): [number, number, number] | null {
  if (typeof c !== "string" || !HEX.test(c)) return null;
  let h = c.slice(1);
  if (h.length === 3) h = h[0] + h[0] + h[1] + h[1] + h[2] + h[2];
  return [parseInt(h.slice(0, 2), 16), parseInt(h.slice(2, 4), 16), parseInt(h.slice(4, 6), 16)];
}

function luma(rgb: [number, number, number]): number {
  return (0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]) / 255;
}

/** Ring and core of a needle point: the core picks whichever of ink and ground stands out more. */
export function penetrationMarkerColors(
  thread: string,
  ground: string,
  ink: string,
): { ring: string; core: string } {
  const t = parseHex(thread);
  const g = parseHex(ground);
  const i = parseHex(ink);
  if (!t || !g || !i) return { ring: ink, core: ink };
  const lt = luma(t);
  return { ring: ink, core: Math.abs(luma(i) - lt) >= Math.abs(luma(g) - lt) ? ink : ground };
}

function toHsl([r, g, b]: [number, number, number]): [number, number, number] {
  const R = r / 255,
    G = g / 255,
    B = b / 255;
  const max = Math.max(R, G, B),
    min = Math.min(R, G, B);
  const l = (max + min) / 2;
  if (max === min) return [0, 0, l * 100];
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  let h = max === R ? (G - B) / d + (G < B ? 6 : 0) : max === G ? (B - R) / d + 2 : (R - G) / d + 4;
  h *= 60;
  return [h, s * 100, l * 100];
}

function hslToHex(h: number, s: number, l: number): string {
  const S = s / 100,
    L = l / 100;
  const k = (n: number) => (n + h / 30) % 12;
  const a = S * Math.min(L, 1 - L);
  const f = (n: number) => L - a * Math.max(-1, Math.min(k(n) - 3, Math.min(9 - k(n), 1)));
  const hex = (x: number) =>
    Math.round(x * 255)
      .toString(16)
      .padStart(2, "0");
  return `#${hex(f(0))}${hex(f(8))}${hex(f(4))}`;
}

function rmsDistance(a: [number, number, number], b: [number, number, number]): number {
  let s = 0;
  for (let k = 0; k < 3; k++) s += ((a[k] - b[k]) / 255) ** 2;
  return Math.sqrt(s / 3);
}

export interface InkTheme {
  canvasBg: string;
  snapIndicator: string;
  accentBg: string;
  selectionBox: string;
}

const inkCache = new Map<string, string>();

/** A colour for highlights and markers that stands apart from the vector colour and the ground. */
export function inkColor(vectorColor: string, theme: InkTheme): string {
  const key = `${vectorColor}|${theme.canvasBg}|${theme.snapIndicator}|${theme.accentBg}|${theme.selectionBox}`;
  const hit = inkCache.get(key);
  if (hit) return hit;
  const out = computeInk(vectorColor, theme);
  if (inkCache.size > 256) inkCache.clear();
  inkCache.set(key, out);
  return out;
}

function computeInk(vectorColor: string, theme: InkTheme): string {
  const v = parseHex(vectorColor);
  if (!v) return theme.snapIndicator;
  const bg = parseHex(theme.canvasBg) ?? [255, 255, 255];
  const [h, s] = toHsl(v);
  if (s >= 22) {
    const comp = hslToHex((h + 180) % 360, 88, 46);
    const c = parseHex(comp)!;
    if (rmsDistance(c, v) >= 0.25 && rmsDistance(c, bg) >= 0.25) return comp;
  }
  let best = theme.snapIndicator;
  let bestD = -1;
  for (const cand of [theme.snapIndicator, theme.accentBg, theme.selectionBox]) {
    const c = parseHex(cand);
    if (!c) continue;
    const d = Math.min(rmsDistance(c, v), rmsDistance(c, bg));
    if (d > bestD) {
      bestD = d;
      best = cand;
    }
  }
  return best;
}

// ---------------------------------------------------------------------------------------------
// Stitch paths

/**
 * Sub-paths of a stitch vertex array (x, y, type triples) as flat coordinate lists. Runs of
 * stitch vertices make lines; only the block's first stitch is joined to its leading jump
 * point; a turn sharper than 120° starts a new sub-path so zigzags get no mitre spikes.
 * Non-finite points are skipped. `maxStitches` limits how many stitch vertices are walked.
 */
export function stitchSubpaths(v: ArrayLike<number>, maxStitches = Infinity): number[][] {
  const out: number[][] = [];
  let cur: number[] | null = null;
  let prevX = NaN,
    prevY = NaN,
    prevType = -1;
  let seenStitch = false;
  let count = 0;
  const n = Math.floor(v.length / 3);
  for (let i = 0; i < n && count < maxStitches; i++) {
    const x = v[i * 3],
      y = v[i * 3 + 1],
      type = v[i * 3 + 2];
    if (!Number.isFinite(x) || !Number.isFinite(y)) {
      cur = null;
      prevType = -1;
      continue;
    }
    if (type !== VertexType.Stitch) {
      cur = null;
      prevX = x;
      prevY = y;
      prevType = type;
      continue;
    }
    count++;
    if (!cur) {
      cur = [];
      out.push(cur);
      if (!seenStitch && prevType >= 0) cur.push(prevX, prevY);
      cur.push(x, y);
    } else {
      const len = cur.length;
      if (len >= 4) {
        const ax = cur[len - 2] - cur[len - 4],
          ay = cur[len - 1] - cur[len - 3];
        const bx = x - cur[len - 2],
          by = y - cur[len - 1];
        const la = Math.hypot(ax, ay),
          lb = Math.hypot(bx, by);
        if (la > 0 && lb > 0 && (ax * bx + ay * by) / (la * lb) < -0.5) {
          const px: number = cur[len - 2],
            py: number = cur[len - 1];
          cur = [px, py];
          out.push(cur);
        }
      }
      cur.push(x, y);
    }
    seenStitch = true;
    prevX = x;
    prevY = y;
    prevType = type;
  }
  return out.filter((p) => p.length >= 4 || p.length === 2);
}

export interface StitchStats {
  segmentCount: number;
  avgSegmentMm: number;
}

export function stitchStats(v: ArrayLike<number>): StitchStats {
  let total = 0,
    count = 0;
  const n = Math.floor(v.length / 3);
  for (let i = 1; i < n; i++) {
    if (v[i * 3 + 2] !== VertexType.Stitch || v[i * 3 - 1] !== VertexType.Stitch) continue;
    const d = Math.hypot(v[i * 3] - v[i * 3 - 3], v[i * 3 + 1] - v[i * 3 - 2]);
    if (!Number.isFinite(d)) continue;
    total += d;
    count++;
  }
  return { segmentCount: count, avgSegmentMm: count ? total / count : 0 };
}

/** Samples of a Bezier segment when it is offset into a satin band. */
export function satinBandSamples(lengthMm: number, maxCurvature: number, halfWidth: number): number {
  const n = Math.max(Math.ceil(lengthMm / 2), Math.ceil(maxCurvature * halfWidth * 40));
  if (!Number.isFinite(n)) return 128;
  return Math.min(128, Math.max(8, n));
}

// ---------------------------------------------------------------------------------------------
// Cursors and the satin hint

export type HandleId = "n" | "s" | "e" | "w" | "nw" | "ne" | "sw" | "se" | "rotate";

function svgCursor(svg: string, fallback: string): string {
  return `url("data:image/svg+xml,${encodeURIComponent(svg)}") 12 12, ${fallback}`;
}

const ROTATE_ARROW =
  "M6 15a7 7 0 1 0 2-8 M8 3v4h4";
export const ROTATE_CURSOR = svgCursor(
  `<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none">` +
    `<path d="${ROTATE_ARROW}" stroke="#fff" stroke-width="4" stroke-linecap="round"/>` +
    `<path d="${ROTATE_ARROW}" stroke="#000" stroke-width="1.5" stroke-linecap="round"/></svg>`,
  "crosshair",
);

function diamondCursor(fill: string): string {
  return svgCursor(
    `<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">` +
      `<path d="M12 4l8 8-8 8-8-8z" fill="${fill}" stroke="#fff" stroke-width="2"/></svg>`,
    "pointer",
  );
}
export const ENTRY_CURSOR = diamondCursor("#22cc44");
export const EXIT_CURSOR = diamondCursor("#cc2244");

export function handleCursor(h: HandleId): string {
  switch (h) {
    case "n":
    case "s":
      return "ns-resize";
    case "e":
    case "w":
      return "ew-resize";
    case "nw":
    case "se":
      return "nwse-resize";
    case "ne":
    case "sw":
      return "nesw-resize";
    case "rotate":
      return ROTATE_CURSOR;
  }
}

const CROSSHAIR_TOOLS = new Set([
  "shape_rect",
  "shape_ellipse",
  "shape_polygon",
  "shape_star",
  "pen",
  "satin",
  "freehand",
  "stitch",
  "lasso_select",
  "ruler",
  "guide_rect",
  "guide_ellipse",
  "cutter",
  "fill_angle",
  "satin_guide",
  "magic_wand",
  "line_pick",
]);

export function toolCursor(tool: string, spaceHeld = false): string {
  if (tool === "pan" || spaceHeld) return "grab";
  if (CROSSHAIR_TOOLS.has(tool)) return "crosshair";
  if (tool === "color_select") return "pointer";
  return "default";
}

export function satinHintText(
  left: number,
  right: number,
  canClose: boolean,
  enterKey = "Enter",
): string {
  const pairs = Math.min(left, right);
  if (left === 0 && right === 0)
    return `Satin: click to alternate rails · ${enterKey} to commit · right-click for a curve point`;
  if (pairs >= 2)
    return (
      `Left ${left} · Right ${right} · ${enterKey} to commit (${pairs} pairs)` +
      (canClose ? " · or click the first anchor to close the loop" : "")
    );
  return `Left ${left} · Right ${right} · need ≥ 2 pairs (${pairs}/2)`;
}
