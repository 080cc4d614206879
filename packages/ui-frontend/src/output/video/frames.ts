// Frames of the stitch look: the hoop fitted into the frame, items sewn so far as round-capped
// polylines. Finished items are kept on a canvas so that a frame costs only its current item.
import type { DesignState, Transform2D } from "../../document/model";
import { applyGroupTransforms, buildParentMap } from "../../scene/resolve";
import { type ConnectionThresholds, objectIdOfPart } from "../../sewing/plan";
import { buildSewOutTimeline } from "../../sewing/timeline";

export interface VideoItem {
  color: string;
  vertices: ArrayLike<number>;
  /** World transform (group transforms included). */
  transform: Transform2D;
  stitchCount: number;
}

export interface VideoHoop {
  name?: string;
  shape: "rect" | "oval" | string;
  width: number;
  height: number;
}

/** The items of the sew-out in order, each with its world transform. */
export function buildVideoItems(
  state: DesignState,
  thresholds: ConnectionThresholds,
  connectorRunMm: number,
): VideoItem[] {
  const timeline = buildSewOutTimeline(state, state.stitchOrder, {
    thresholds,
    runLengthMm: connectorRunMm,
  });
  const parents = buildParentMap(state.sceneTree);
  const blocks = new Map(state.blocks.map((b) => [b.id, b]));
  const vectors = new Map(state.vectorObjects.map((v) => [v.id, v]));
  return timeline.items.map((item) => {
    const id = item.kind === "vector" ? objectIdOfPart(item.id) : item.id;
    const own = blocks.get(id)?.transform ?? vectors.get(id)?.transform ?? [1, 0, 0, 1, 0, 0];
    return {
      color: item.color,
      vertices: item.vertices,
      transform: applyGroupTransforms(state.sceneTree, id, own, parents),
      stitchCount: item.stitchCount,
    };
  });
}

export function totalStitchesOf(items: readonly VideoItem[]): number {
  return items.reduce((n, i) => n + i.stitchCount, 0);
}

export interface StitchLookOptions {
  width: number;
  height: number;
  hoop: VideoHoop;
  /** Null clears the frame (transparent video). */
  background: string | null;
  showHoop: boolean;
  hoopColor: string;
  thicknessMm: number;
}

type Ctx = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
type Canvas = HTMLCanvasElement | OffscreenCanvas;

interface Fit {
  scale: number;
  cx: number;
  cy: number;
}

function fitHoop(o: StitchLookOptions): Fit {
  const hw = Math.max(o.hoop.width, 1e-6);
  const hh = Math.max(o.hoop.height, 1e-6);
  return { scale: Math.min(o.width / hw, o.height / hh), cx: o.width / 2, cy: o.height / 2 };
}

function hoopPath(ctx: Ctx, o: StitchLookOptions, f: Fit): void {
  const w = o.hoop.width * f.scale;
  const h = o.hoop.height * f.scale;
  ctx.beginPath();
  if (o.hoop.shape === "oval") ctx.ellipse(f.cx, f.cy, w / 2, h / 2, 0, 0, Math.PI * 2);
  else ctx.rect(f.cx - w / 2, f.cy - h / 2, w, h);
}

/** Background, hoop outline and the clip to the hoop. */
function prepare(ctx: Ctx, o: StitchLookOptions, f: Fit): void {
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.globalCompositeOperation = "source-over";
  if (o.background === null) ctx.clearRect(0, 0, o.width, o.height);
  else {
    ctx.fillStyle = o.background;
    ctx.fillRect(0, 0, o.width, o.height);
  }
  if (o.showHoop) {
    hoopPath(ctx, o, f);
    ctx.strokeStyle = o.hoopColor;
    ctx.lineWidth = Math.max(1, 0.5 * f.scale);
    ctx.stroke();
  }
}

function clipToHoop(ctx: Ctx, o: StitchLookOptions, f: Fit): void {
  hoopPath(ctx, o, f);
  ctx.clip();
}

/** Strokes the first `count` stitches of an item (count ≥ its stitches draws all). */
function strokeItem(ctx: Ctx, item: VideoItem, count: number, o: StitchLookOptions, f: Fit) {
  if (count <= 0) return;
  const [a, b, c, d, e, g] = item.transform;
  const v = item.vertices;
  ctx.strokeStyle = item.color;
  ctx.lineWidth = Math.max(1, o.thicknessMm * f.scale);
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  ctx.beginPath();
  let sewn = 0;
  let open = false;
  for (let i = 0; i + 2 < v.length && sewn < count; i += 3) {
    if (v[i + 2] !== 1) {
      open = false;
      continue;
    }
    const x = v[i]!;
    const y = v[i + 1]!;
    const px = f.cx + (a! * x + c! * y + e!) * f.scale;
    const py = f.cy - (b! * x + d! * y + g!) * f.scale;
    if (open) ctx.lineTo(px, py);
    else {
      ctx.moveTo(px, py);
      // A lone stitch still shows as a dot.
      ctx.lineTo(px, py);
    }
    open = true;
    sewn++;
  }
  ctx.stroke();
}

/** Which item is being sewn at a stitch index and how many of its stitches are done. */
function locate(items: readonly VideoItem[], index: number): { item: number; done: number } {
  let left = Math.floor(index);
  for (let k = 0; k < items.length; k++) {
    const n = items[k]!.stitchCount;
    if (left < n) return { item: k, done: left };
    left -= n;
  }
  return { item: items.length, done: 0 };
}

/** A whole frame drawn from nothing: the reference the cached renderer must match. */
export function drawStitchFrameFull(
  ctx: Ctx,
  items: readonly VideoItem[],
  stitchIndex: number,
  o: StitchLookOptions,
): void {
  const f = fitHoop(o);
  prepare(ctx, o, f);
  ctx.save();
  clipToHoop(ctx, o, f);
  const at = locate(items, stitchIndex);
  for (let k = 0; k < at.item; k++) strokeItem(ctx, items[k]!, Infinity, o, f);
  if (at.item < items.length) strokeItem(ctx, items[at.item]!, at.done, o, f);
  ctx.restore();
}

/** Frames in stitch order at the cost of the current item only; seeking back starts over. */
export class StitchFrameRenderer {
  private cache: Canvas | null = null;
  private cacheCtx: Ctx | null = null;
  private finished = 0;
  private readonly fit: Fit;

  constructor(
    private readonly items: readonly VideoItem[],
    private readonly o: StitchLookOptions,
    private readonly createCanvas: (w: number, h: number) => Canvas | null,
  ) {
    this.fit = fitHoop(o);
  }

  private reset(): boolean {
    this.cache ??= this.createCanvas(this.o.width, this.o.height);
    this.cacheCtx ??= (this.cache?.getContext("2d", { alpha: this.o.background === null }) ??
      null) as Ctx | null;
    if (!this.cacheCtx) return false;
    prepare(this.cacheCtx, this.o, this.fit);
    this.finished = 0;
    return true;
  }

  draw(ctx: Ctx, stitchIndex: number): void {
    const at = locate(this.items, stitchIndex);
    if ((this.cacheCtx === null || at.item < this.finished) && !this.reset()) {
      drawStitchFrameFull(ctx, this.items, stitchIndex, this.o);
      return;
    }
    const cc = this.cacheCtx!;
    if (at.item > this.finished) {
      cc.save();
      clipToHoop(cc, this.o, this.fit);
      for (let k = this.finished; k < at.item; k++)
        strokeItem(cc, this.items[k]!, Infinity, this.o, this.fit);
      cc.restore();
      this.finished = at.item;
    }
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = "copy";
    ctx.drawImage(this.cache!, 0, 0);
    ctx.globalCompositeOperation = "source-over";
    if (at.item < this.items.length) {
      ctx.save();
      clipToHoop(ctx, this.o, this.fit);
      strokeItem(ctx, this.items[at.item]!, at.done, this.o, this.fit);
      ctx.restore();
    }
  }
}

/** The "Made with" badge at the bottom-right corner. */
export function drawWatermark(
  ctx: Ctx,
  width: number,
  height: number,
  logo: CanvasImageSource | null,
  label: string,
): void {
  const a = Math.min(width, height);
  const margin = 0.025 * a;
  const logoSize = logo ? 0.09 * a : 0;
  const fontPx = 0.055 * a;
  const gap = logo ? 0.02 * a : 0;
  const pad = 0.022 * a;
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.font = `bold ${fontPx}px Helvetica, Arial, sans-serif`;
  const textW = ctx.measureText(label).width;
  const boxH = Math.max(logoSize, fontPx) + 2 * pad;
  const boxW = logoSize + gap + textW + 2 * pad;
  const x = width - margin - boxW;
  const y = height - margin - boxH;
  ctx.globalAlpha = 0.85;
  ctx.fillStyle = "rgba(255,255,255,0.66)";
  ctx.beginPath();
  const r = boxH / 4;
  if (typeof ctx.roundRect === "function") ctx.roundRect(x, y, boxW, boxH, r);
  else ctx.rect(x, y, boxW, boxH);
  ctx.fill();
  if (logo) ctx.drawImage(logo, x + pad, y + (boxH - logoSize) / 2, logoSize, logoSize);
  ctx.fillStyle = "#1a1a1a";
  ctx.textBaseline = "middle";
  ctx.fillText(label, x + pad + logoSize + gap, y + boxH / 2);
  ctx.restore();
}
