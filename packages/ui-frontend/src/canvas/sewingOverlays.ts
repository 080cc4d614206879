// Sewing overlays: connectors between consecutive objects and entry/exit markers.
import type { Point, Transform2D, VectorObject } from "../document";
import { VertexType } from "../document";
import { transformPoint } from "../geometry/transforms";
import type { Connection } from "../sewing/plan";
import type { Ctx2D } from "./paintScene";

const JUMP = "#ea7a00";
const TRIM = "#dd2233";
const HOVER = "rgba(80, 150, 255, 0.45)";
export const ENTRY_COLOR = "#22cc44";
export const EXIT_COLOR = "#cc2244";

export function jumpLabel(lengthMm: number): string {
  return `${lengthMm < 10 ? lengthMm.toFixed(1) : Math.round(lengthMm).toFixed(0)} mm`;
}

/** Draws connectors in world units under a world transform of the given zoom. */
export function paintConnectors(ctx: Ctx2D, connectors: readonly Connection[], zoom: number, hoveredKey: string | null): void {
  const px = 1 / zoom;
  ctx.save();
  ctx.lineCap = "round";
  for (const c of connectors) {
    const hovered = c.key === hoveredKey;
    if (hovered) {
      ctx.setLineDash([]);
      ctx.strokeStyle = HOVER;
      ctx.lineWidth = 6 * px;
      ctx.beginPath();
      ctx.moveTo(c.fromWorldX, c.fromWorldY);
      ctx.lineTo(c.toWorldX, c.toWorldY);
      ctx.stroke();
    }
    const k = hovered ? 2 : 1;
    if (c.type === "connected") {
      ctx.setLineDash([]);
      ctx.strokeStyle = c.fromColor;
      ctx.lineWidth = 1.4 * k * px;
    } else if (c.type === "jump") {
      ctx.setLineDash([2 * px, 2 * px]);
      ctx.strokeStyle = JUMP;
      ctx.lineWidth = k * px;
    } else {
      ctx.setLineDash([4 * px, 3 * px]);
      ctx.strokeStyle = TRIM;
      ctx.lineWidth = k * px;
    }
    ctx.beginPath();
    ctx.moveTo(c.fromWorldX, c.fromWorldY);
    ctx.lineTo(c.toWorldX, c.toWorldY);
    ctx.stroke();
  }
  ctx.setLineDash([]);
  // Labels stay upright on screen: draw them in a flipped, unscaled frame at the midpoint.
  for (const c of connectors) {
    if (c.type === "connected") continue;
    const mx = (c.fromWorldX + c.toWorldX) / 2,
      my = (c.fromWorldY + c.toWorldY) / 2;
    const text = c.type === "jump" ? jumpLabel(Math.hypot(c.toWorldX - c.fromWorldX, c.toWorldY - c.fromWorldY)) : "✂";
    ctx.save();
    ctx.translate(mx, my);
    ctx.scale(px, -px);
    ctx.font = c.type === "jump" ? "10px sans-serif" : "12px sans-serif";
    const w = ctx.measureText(text).width + 6;
    const h = (c.type === "jump" ? 10 : 12) + 4;
    ctx.globalAlpha = 0.85;
    ctx.fillStyle = "#ffffff";
    ctx.beginPath();
    ctx.roundRect?.(-w / 2, -h / 2, w, h, 3);
    ctx.fill();
    ctx.globalAlpha = 1;
    if (c.key === hoveredKey) {
      ctx.strokeStyle = c.type === "jump" ? JUMP : TRIM;
      ctx.lineWidth = 1.5;
      ctx.stroke();
    }
    ctx.fillStyle = c.type === "jump" ? JUMP : TRIM;
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    ctx.fillText(text, 0, 0);
    ctx.restore();
  }
  ctx.restore();
}

function stitchEnds(v: ArrayLike<number>): { first: Point; last: Point } | null {
  let first: Point | null = null,
    last: Point | null = null;
  for (let i = 0; i + 2 < v.length; i += 3) {
    if (v[i + 2] !== VertexType.Stitch || !Number.isFinite(v[i]) || !Number.isFinite(v[i + 1])) continue;
    const p = { x: v[i], y: v[i + 1] };
    if (!first) first = p;
    last = p;
  }
  return first && last ? { first, last } : null;
}

function asPoint(v: unknown): Point | null {
  const p = v as Point | null | undefined;
  return p && Number.isFinite(p.x) && Number.isFinite(p.y) ? { x: p.x, y: p.y } : null;
}

/** Entry and exit of an object in world coordinates: its custom points, else its stitch ends. */
export function entryExitPoints(o: VectorObject, m: Transform2D): { entry: Point | null; exit: Point | null; customEntry: boolean; customExit: boolean } {
  const fp = o.fillParams as Record<string, unknown>;
  const lineArt = o.shape.parametric?.kind === "line_art";
  const ends = o.stitchVertices ? stitchEnds(o.stitchVertices) : null;
  const ce = asPoint(fp.entryPoint);
  const cx = lineArt ? null : asPoint(fp.exitPoint);
  const entryLocal = ce ?? ends?.first ?? null;
  const exitLocal = cx ?? ends?.last ?? null;
  const entry = entryLocal ? transformPoint(m, entryLocal.x, entryLocal.y) : null;
  let exit = exitLocal ? transformPoint(m, exitLocal.x, exitLocal.y) : null;
  if (lineArt && entry && exit && Math.hypot(entry.x - exit.x, entry.y - exit.y) < 0.5) exit = null;
  return { entry, exit, customEntry: !!ce, customExit: !!cx };
}

export function paintEntryExitMarkers(ctx: Ctx2D, o: VectorObject, m: Transform2D, zoom: number): void {
  if (String(o.fillParams.fillType ?? "") === "running" && o.shape.parametric?.kind !== "line_art") return;
  const px = 1 / zoom;
  const { entry, exit, customEntry, customExit } = entryExitPoints(o, m);
  const diamond = (p: Point, fill: string, custom: boolean) => {
    const r = 5 * px;
    ctx.beginPath();
    ctx.moveTo(p.x, p.y + r);
    ctx.lineTo(p.x + r, p.y);
    ctx.lineTo(p.x, p.y - r);
    ctx.lineTo(p.x - r, p.y);
    ctx.closePath();
    ctx.fillStyle = fill;
    ctx.fill();
    ctx.strokeStyle = custom ? "#000000" : fill;
    ctx.lineWidth = px;
    ctx.stroke();
  };
  ctx.save();
  if (entry) diamond(entry, ENTRY_COLOR, customEntry);
  if (exit) diamond(exit, EXIT_COLOR, customExit);
  ctx.restore();
}
