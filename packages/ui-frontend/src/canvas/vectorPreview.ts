// Vector mode: objects drawn as the shapes they will sew — fills, satin bands and columns, line
// art by layer, appliqué fabric and cover, blends — in the object's own frame (the caller has
// applied its matrix and the fill opacity).
import type { Contour, PaletteEntry, Point, VectorObject } from "../document";
import { groupContoursByLayer, layerColor } from "../lineArt/layers";
import {
  getAppliqueCornerMethod,
  getAppliqueCover,
  getAppliqueFabricColor,
  getAppliqueGeometry,
  isApplique,
} from "../stitch-settings/accessors";
import { hasGradientBlend } from "../stitch-settings/gradient";
import { parseHex } from "./rules";
import {
  bandOf,
  bandPolyline,
  signedArea,
  type Band,
  type BandCap,
  type BandJoin,
} from "./satinBand";

type Ctx2D = CanvasRenderingContext2D;

export interface PreviewInputs {
  /** Flattened contours of the object (x, y pairs), one per contour. */
  paths: readonly number[][];
  palette: readonly PaletteEntry[];
  color: string;
  /** World units per CSS pixel under the object's matrix. */
  px: number;
  selected: boolean;
  /** Contours the line-pick tool dropped: drawn faint. */
  dropped?: ReadonlySet<string>;
}

export const DROPPED_ALPHA = 0.28;
const DEFAULT_SATIN_MM = 3;

function trace(
  ctx: Ctx2D,
  paths: readonly (readonly number[])[],
  closed?: readonly boolean[],
): void {
  ctx.beginPath();
  paths.forEach((p, i) => {
    if (p.length < 2) return;
    ctx.moveTo(p[0], p[1]);
    for (let k = 2; k + 1 < p.length; k += 2) ctx.lineTo(p[k], p[k + 1]);
    if (closed?.[i]) ctx.closePath();
  });
}

function tracePoints(ctx: Ctx2D, rings: readonly (readonly Point[])[], close: boolean): void {
  ctx.beginPath();
  for (const r of rings) {
    if (r.length < 2) continue;
    ctx.moveTo(r[0].x, r[0].y);
    for (let i = 1; i < r.length; i++) ctx.lineTo(r[i].x, r[i].y);
    if (close) ctx.closePath();
  }
}

/** The colour 65 % of the way to black (light colours) or white (dark ones), for rungs and outlines. */
export function contrastMix(color: string): string {
  const rgb = parseHex(color);
  if (!rgb) return color;
  const light = (0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]) / 255 > 0.5;
  const target = light ? 0 : 255;
  const mix = rgb.map((v) => Math.round(v + (target - v) * 0.65));
  return `#${mix.map((v) => v.toString(16).padStart(2, "0")).join("")}`;
}

function positiveWidth(v: unknown, fallback: number): number {
  const n = Number(v);
  return Number.isFinite(n) && n > 0 ? n : fallback;
}

/** A band filled in the colour, its two edges stroked 1.2 px. */
function paintBand(ctx: Ctx2D, band: Band, color: string, px: number, closed: boolean): void {
  if (!band.rings.length) return;
  ctx.fillStyle = color;
  tracePoints(ctx, band.rings, true);
  ctx.fill("evenodd");
  ctx.strokeStyle = color;
  ctx.lineWidth = 1.2 * px;
  tracePoints(ctx, band.edges, closed);
  ctx.stroke();
}

function satinBand(c: Contour, width: number, join: BandJoin, cap: BandCap): Band {
  const hw = width / 2;
  return bandOf(bandPolyline(c, hw), hw, -hw, c.closed, join, cap);
}

function withAlpha(ctx: Ctx2D, factor: number, draw: () => void): void {
  if (factor === 1) return draw();
  const before = ctx.globalAlpha;
  ctx.globalAlpha = before * factor;
  draw();
  ctx.globalAlpha = before;
}

/** Paints the object's vector preview. */
export function paintVectorPreview(ctx: Ctx2D, o: VectorObject, inp: PreviewInputs): void {
  const p = o.shape.parametric;
  if (p?.kind === "line_art") return paintLineArt(ctx, o, inp);
  if (p?.kind === "satin_column") return paintSatinColumn(ctx, o, inp);
  const fp = o.fillParams;
  const fillType = String(fp.fillType ?? "tatami");
  const contours = o.shape.contours;
  const closed = contours.map((c) => c.closed);
  const fade = (c: Contour) => (inp.dropped?.has(c.id) ? DROPPED_ALPHA : 1);
  if (fillType === "satin") {
    const inner =
      fp.satinFill === "inner" && contours.length > 0 && contours.every((c) => c.closed);
    if (!inner) {
      // Satin bodies are their bands; no outline on top.
      const width = positiveWidth(fp.satinWidth, DEFAULT_SATIN_MM);
      const cap = (["flat", "round", "square"] as const).find((k) => k === fp.satinEnds) ?? "flat";
      for (const c of contours)
        withAlpha(ctx, fade(c), () =>
          paintBand(ctx, satinBand(c, width, "miter", cap), inp.color, inp.px, c.closed),
        );
      return;
    }
    ctx.fillStyle = inp.color;
    trace(ctx, inp.paths, closed);
    ctx.fill("evenodd");
  } else if (closed.some(Boolean) && fillType !== "running") {
    ctx.fillStyle = isApplique(fp)
      ? getAppliqueFabricColor(fp)
      : hasGradientBlend(fp)
        ? blendGradient(ctx, o, inp.color)
        : inp.color;
    trace(ctx, inp.paths, closed);
    ctx.fill("evenodd");
    if (isApplique(fp) && getAppliqueCover(fp) !== "none") paintAppliqueCover(ctx, o, inp);
  }
  ctx.strokeStyle = inp.color;
  ctx.lineWidth = (inp.selected ? 2 : 0.8) * inp.px;
  contours.forEach((c, i) =>
    withAlpha(ctx, fade(c), () => {
      trace(ctx, [inp.paths[i] ?? []], [c.closed]);
      ctx.stroke();
    }),
  );
}

/** The object's colour blending into its blend colour along the fill angle, across its box. */
function blendGradient(ctx: Ctx2D, o: VectorObject, color: string): CanvasGradient | string {
  const [x0, y0, x1, y1] = o.bounding_box;
  if (![x0, y0, x1, y1].every(Number.isFinite)) return color;
  const a = (positiveOrZero(o.fillParams.angle, 15) * Math.PI) / 180;
  const dx = Math.cos(a),
    dy = Math.sin(a);
  const cx = (x0 + x1) / 2,
    cy = (y0 + y1) / 2;
  const reach = (Math.abs(dx) * (x1 - x0) + Math.abs(dy) * (y1 - y0)) / 2 || 1;
  const g = ctx.createLinearGradient(
    cx - dx * reach,
    cy - dy * reach,
    cx + dx * reach,
    cy + dy * reach,
  );
  if (!g) return color;
  g.addColorStop(0, color);
  g.addColorStop(1, String(o.fillParams.tatamiBlendColor));
  return g;
}

function positiveOrZero(v: unknown, fallback: number): number {
  const n = Number(v);
  return Number.isFinite(n) ? n : fallback;
}

/** The cover stitch as a band of the cover width on the outline (moved out by the cover offset). */
function paintAppliqueCover(ctx: Ctx2D, o: VectorObject, inp: PreviewInputs): void {
  const g = getAppliqueGeometry(o.fillParams);
  const join: BandJoin = getAppliqueCornerMethod(o.fillParams) === "round" ? "round" : "miter";
  const hw = Math.max(0, g.coverWidthMm) / 2;
  if (!(hw > 0)) return;
  for (const c of o.shape.contours) {
    if (!c.closed) continue;
    const pts = bandPolyline(c, hw);
    if (pts.length < 3) continue;
    // Left of travel is inside for a counter-clockwise ring: outward is to the right.
    const out = signedArea(pts) > 0 ? -1 : 1;
    const band = bandOf(
      pts,
      out * (g.coverOffsetMm + hw),
      out * (g.coverOffsetMm - hw),
      true,
      join,
    );
    paintBand(ctx, band, inp.color, inp.px, true);
  }
}

/** A satin column: the area between its rails, the rails 1.2 px, the rungs 0.8 px. */
function paintSatinColumn(ctx: Ctx2D, o: VectorObject, inp: PreviewInputs): void {
  const p = o.shape.parametric as Extract<
    NonNullable<VectorObject["shape"]["parametric"]>,
    { kind: "satin_column" }
  >;
  const byId = new Map(o.shape.contours.map((c, i) => [c.id, i]));
  const li = byId.get(p.leftRailContourId),
    ri = byId.get(p.rightRailContourId);
  if (li === undefined || ri === undefined) {
    // Without both rails the column is shown as its outlines.
    ctx.strokeStyle = inp.color;
    ctx.lineWidth = 1.2 * inp.px;
    trace(ctx, inp.paths);
    ctx.stroke();
    return;
  }
  const left = inp.paths[li] ?? [],
    right = inp.paths[ri] ?? [];
  ctx.fillStyle = inp.color;
  if (p.closed) {
    trace(ctx, [left, right], [true, true]);
    ctx.fill("evenodd");
  } else {
    const ring = [...left];
    for (let k = right.length - 2; k >= 0; k -= 2) ring.push(right[k], right[k + 1]);
    trace(ctx, [ring], [true]);
    ctx.fill("evenodd");
  }
  ctx.strokeStyle = inp.color;
  ctx.lineWidth = 1.2 * inp.px;
  trace(ctx, [left, right], [p.closed, p.closed]);
  ctx.stroke();
  const rungs: [Point, Point][] = p.rungs?.length
    ? p.rungs
    : pairwise(o.shape.contours[li].points, o.shape.contours[ri].points);
  paintRungs(ctx, rungs, inp.color, inp.px);
}

function pairwise(a: readonly Point[], b: readonly Point[]): [Point, Point][] {
  const n = Math.min(a.length, b.length);
  const out: [Point, Point][] = [];
  for (let i = 0; i < n; i++) out.push([a[i], b[i]]);
  return out;
}

function paintRungs(
  ctx: Ctx2D,
  rungs: readonly (readonly [Point, Point])[],
  color: string,
  px: number,
): void {
  const before = ctx.globalAlpha;
  ctx.globalAlpha = before * 0.9;
  ctx.strokeStyle = contrastMix(color);
  ctx.lineWidth = 0.8 * px;
  ctx.beginPath();
  for (const [a, b] of rungs) {
    if (![a.x, a.y, b.x, b.y].every(Number.isFinite)) continue;
    ctx.moveTo(a.x, a.y);
    ctx.lineTo(b.x, b.y);
  }
  ctx.stroke();
  ctx.globalAlpha = before;
}

/**
 * Line art by layer in the layer's colour: satin strokes as bands of their width, closed lines
 * given a fill as even-odd fills, the rest as 1.2 px running lines.
 */
function paintLineArt(ctx: Ctx2D, o: VectorObject, inp: PreviewInputs): void {
  const p = o.shape.parametric as Extract<
    NonNullable<VectorObject["shape"]["parametric"]>,
    { kind: "line_art" }
  >;
  const satinOf = new Map((p.satin ?? []).map((s) => [s.contourId, s]));
  const runOf = new Map((p.runs ?? []).map((r) => [r.contourId, r.fill]));
  const fallbackWidth = positiveWidth(o.fillParams.satinWidth, DEFAULT_SATIN_MM);
  const groups = groupContoursByLayer(o.shape.contours, p);
  for (const g of groups) {
    const color = layerColor(p.layers?.[g.slot], inp.palette, inp.color);
    g.contours.forEach((c, k) => {
      const path = inp.paths[g.indices[k]] ?? [];
      withAlpha(ctx, inp.dropped?.has(c.id) ? DROPPED_ALPHA : 1, () => {
        const satin = satinOf.get(c.id);
        if (satin) {
          paintBand(
            ctx,
            satinBand(c, positiveWidth(satin.widthMm, fallbackWidth), "miter", "flat"),
            color,
            inp.px,
            c.closed,
          );
          return;
        }
        const fill = runOf.get(c.id)?.fillType;
        if (c.closed && fill !== undefined && fill !== "running") {
          ctx.fillStyle = color;
          trace(ctx, [path], [true]);
          ctx.fill("evenodd");
          return;
        }
        ctx.strokeStyle = color;
        ctx.lineWidth = 1.2 * inp.px;
        trace(ctx, [path], [c.closed]);
        ctx.stroke();
      });
    });
  }
  if (inp.selected) {
    const before = ctx.globalAlpha;
    ctx.globalAlpha = before * 0.6;
    ctx.strokeStyle = contrastMix(inp.color);
    ctx.lineWidth = 1.5 * inp.px;
    ctx.setLineDash([4 * inp.px, 3 * inp.px]);
    trace(
      ctx,
      inp.paths,
      o.shape.contours.map((c) => c.closed),
    );
    ctx.stroke();
    ctx.setLineDash([]);
    ctx.globalAlpha = before;
  }
}
