// The sewn-so-far picture of a sew-out on the 2D canvas: the background and the items already
// sewn, each stroked whole in stitch order. Moving on strokes only the items finished since onto
// the kept picture; moving back starts again from the nearest kept checkpoint at or before the
// new place (or the bare background). Strokes composite one after another, so the result is the
// same bitmap as stroking those items from scratch.

export type LayerSurface = OffscreenCanvas | HTMLCanvasElement;
type Ctx = CanvasRenderingContext2D;

/** What the picture holds at one place of the sew-out. */
export interface SewnPicture {
  /** Everything the picture depends on except how far the sew-out has come; compared entry by entry. */
  key: readonly unknown[];
  /** How many entries of the order are sewn whole. */
  count: number;
  /** Entries of the order (the stitch order's length). */
  length: number;
  /** A drawing cost of entry i (its vertex count), for spacing the checkpoints. */
  weight(i: number): number;
  /** Paints the bare background onto a cleared surface. */
  background(ctx: Ctx): void;
  /** Strokes entries from..to−1 of the order whole over what is there. */
  items(ctx: Ctx, from: number, to: number): void;
}

/** Memory the checkpoints of one canvas may hold, and the fewest vertices between two. */
const CHECKPOINT_BYTES = 64 * 1024 * 1024;
const MIN_CHECKPOINT_WEIGHT = 20_000;

export function createSurface(w: number, h: number): LayerSurface | null {
  if (typeof OffscreenCanvas !== "undefined") return new OffscreenCanvas(w, h);
  if (typeof document === "undefined") return null;
  const c = document.createElement("canvas");
  c.width = w;
  c.height = h;
  return c;
}

export class SewnLayer {
  private picture: LayerSurface | null = null;
  private key: readonly unknown[] | null = null;
  /** Entries sewn whole on the picture; −1 when it holds nothing usable. */
  private count = -1;
  /** Entry counts with a copy of the picture at that count, ascending. */
  private checkpoints: { count: number; image: LayerSurface }[] = [];
  /** Cumulative weights: prefix[i] is the weight of entries 0..i−1. */
  private prefix: Float64Array = new Float64Array(1);
  private spacing = MIN_CHECKPOINT_WEIGHT;
  /** Entries stroked onto the picture, and pictures started again (tests and benches read these). */
  stroked = 0;
  restarts = 0;

  constructor(private readonly newSurface: typeof createSurface = createSurface) {}

  /** The picture at `p.count`, brought there with as little stroking as it can; null without a surface. */
  update(w: number, h: number, p: SewnPicture): LayerSurface | null {
    if (!this.picture || this.picture.width !== w || this.picture.height !== h) {
      this.picture = this.newSurface(w, h);
      this.invalidate();
    }
    const picture = this.picture;
    const ctx = picture?.getContext("2d") as Ctx | null | undefined;
    if (!picture || !ctx) return null;
    if (!this.key || this.key.length !== p.key.length || this.key.some((k, i) => k !== p.key[i])) {
      this.invalidate();
      this.key = p.key;
      this.measure(p, w * h * 4);
    }
    const target = Math.max(0, Math.min(p.count, p.length));
    if (this.count < 0 || this.count > target) this.restart(ctx, p, target);
    while (this.count < target) {
      // Stroke up to the next checkpoint place (or the target) and keep a copy there.
      const next = this.nextCheckpoint(this.count, target);
      p.items(ctx, this.count, next);
      this.stroked += next - this.count;
      this.count = next;
      this.keep(picture, next);
    }
    return picture;
  }

  /** Drops the picture and its checkpoints (a view or design change). */
  invalidate(): void {
    this.key = null;
    this.count = -1;
    this.checkpoints = [];
  }

  private measure(p: SewnPicture, bytes: number): void {
    const prefix = new Float64Array(p.length + 1);
    for (let i = 0; i < p.length; i++) prefix[i + 1] = prefix[i] + Math.max(0, p.weight(i) || 0);
    this.prefix = prefix;
    const most = Math.max(1, Math.floor(CHECKPOINT_BYTES / Math.max(1, bytes)));
    this.spacing = Math.max(MIN_CHECKPOINT_WEIGHT, prefix[p.length] / most);
  }

  /** Checkpoints stand at the first entry boundary past each multiple of the spacing. */
  private isCheckpoint(n: number): boolean {
    if (n <= 0 || n >= this.prefix.length) return false;
    return (
      Math.floor(this.prefix[n] / this.spacing) > Math.floor(this.prefix[n - 1] / this.spacing)
    );
  }

  private nextCheckpoint(from: number, to: number): number {
    for (let n = from + 1; n < to; n++) if (this.isCheckpoint(n)) return n;
    return to;
  }

  private keep(picture: LayerSurface, count: number): void {
    if (!this.isCheckpoint(count) || this.checkpoints.some((c) => c.count === count)) return;
    const image = this.newSurface(picture.width, picture.height);
    const ctx = image?.getContext("2d") as Ctx | null | undefined;
    if (!image || !ctx) return;
    ctx.drawImage(picture, 0, 0);
    this.checkpoints.push({ count, image });
    this.checkpoints.sort((a, b) => a.count - b.count);
  }

  private restart(ctx: Ctx, p: SewnPicture, target: number): void {
    this.restarts++;
    let from: { count: number; image: LayerSurface } | null = null;
    for (const c of this.checkpoints) if (c.count <= target) from = c;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, this.picture!.width, this.picture!.height);
    if (from) ctx.drawImage(from.image, 0, 0);
    ctx.restore();
    if (!from) p.background(ctx);
    this.count = from ? from.count : 0;
  }
}
