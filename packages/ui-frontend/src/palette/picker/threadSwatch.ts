// The small design that previews a colour as thread at a weight: a hatched running-stitch
// ground, a three-part tatami body and two contour satins, sewn by the real engine.
import { createAction } from "../../document/actions";
import type { Contour, Point, Transform2D } from "../../document/model";
import type { FillParams } from "../../stitch-settings/fillParams";
import { DocumentStore } from "../../document/store";
import { RegenScheduler } from "../../engine/regenScheduler";
import type { Platform } from "../../platform/types";
import { hexToOklab } from "../matching/oklab";
import { DEFAULT_THREAD_WEIGHT, isValidThreadWeight, threadWidthMm } from "../threads/weights";
import { hexToRgbBytes } from "./colorMath";

export const SWATCH_HALF = 15;
export const SWATCH_VIEW_HALF = 16.7;
const HATCH_HALF = 14.6;
const HATCH_SPACING = 1.6;

export const BODY_OUTLINE: readonly Point[] = [
  { x: -8, y: -10.5 },
  { x: 8, y: -10.5 },
  { x: 5.8, y: -6.5 },
  { x: 5.8, y: 6.5 },
  { x: 8, y: 10.5 },
  { x: -8, y: 10.5 },
  { x: -5.8, y: 6.5 },
  { x: -5.8, y: -6.5 },
];

const contour = (id: string, points: readonly Point[], closed = true): Contour => ({
  id,
  closed,
  points: points.map((p) => ({ x: p.x, y: p.y })),
});

/** The 45° hatch lines across the square, walked back and forth, corners inserted between sides. */
export function hatchPath(): Point[] {
  const h = HATCH_HALF;
  const step = HATCH_SPACING * Math.SQRT2;
  const lines = Math.floor((4 * h) / step);
  const out: Point[] = [];
  let lastSide = "";
  for (let i = 0; i < lines; i++) {
    // The line x − y = c; its upper-right end lies on the right or top side, its lower-left
    // end on the bottom or left side.
    const c = (i - (lines - 1) / 2) * step;
    const upper = c >= 0 ? { x: h, y: h - c, side: "right" } : { x: h + c, y: h, side: "top" };
    const lower = c >= 0 ? { x: c - h, y: -h, side: "bottom" } : { x: -h, y: -h - c, side: "left" };
    const [from, to] = i % 2 === 0 ? [lower, upper] : [upper, lower];
    if (lastSide !== "" && lastSide !== from.side)
      out.push(i % 2 === 0 ? { x: -h, y: -h } : { x: h, y: h });
    out.push({ x: from.x, y: from.y }, { x: to.x, y: to.y });
    lastSide = to.side;
  }
  return out;
}

export function threadSwatchObjects(
  weight: number,
): { id: string; contours: Contour[]; fillParams: FillParams }[] {
  const f = threadWidthMm(weight) / threadWidthMm(DEFAULT_THREAD_WEIGHT);
  const tatami = (angle: number, extra: Partial<FillParams> = {}): FillParams =>
    ({
      fillType: "tatami",
      angle,
      rowSpacing: 0.4 * f,
      stitchLength: 4,
      staggers: 4,
      fillUnderlay: false,
      fillUnderlayEdgeRun: false,
      pullCompensation: 0,
      ...extra,
    }) as FillParams;
  const satin = (width: number): FillParams =>
    ({
      fillType: "satin",
      satinWidth: width,
      satinSpacingMode: "fixed",
      satinSpacing: 0.4 * f,
      satinUnderlayMode: "manual",
      centerUnderlay: false,
      contourUnderlay: false,
      zigzagUnderlay: false,
      satinCornerStyle: "miter",
      pullCompensation: 0,
      satinPullCompensationPct: 0,
    }) as FillParams;
  const s = SWATCH_HALF;
  return [
    {
      id: "hatch",
      contours: [contour("hatch-c", hatchPath(), false)],
      fillParams: { fillType: "running", stitchLength: 2 } as FillParams,
    },
    {
      id: "top",
      contours: [
        contour("top-c", [
          { x: -5.8, y: 6.5 },
          { x: 5.8, y: 6.5 },
          { x: 8, y: 10.5 },
          { x: -8, y: 10.5 },
        ]),
      ],
      fillParams: tatami(45),
    },
    {
      id: "core",
      contours: [
        contour("core-c", [
          { x: -5.8, y: -6.5 },
          { x: 5.8, y: -6.5 },
          { x: 5.8, y: 6.5 },
          { x: -5.8, y: 6.5 },
        ]),
      ],
      fillParams: tatami(0, {
        tatamiPattern: "wave",
        tatamiPatternSizeMm: 3.2,
        tatamiPatternGapXMm: 1.4,
      }),
    },
    {
      id: "bottom",
      contours: [
        contour("bottom-c", [
          { x: -8, y: -10.5 },
          { x: 8, y: -10.5 },
          { x: 5.8, y: -6.5 },
          { x: -5.8, y: -6.5 },
        ]),
      ],
      fillParams: tatami(-45),
    },
    { id: "body", contours: [contour("body-c", BODY_OUTLINE)], fillParams: satin(1.6) },
    {
      id: "frame",
      contours: [
        contour("frame-c", [
          { x: -s, y: -s },
          { x: s, y: -s },
          { x: s, y: s },
          { x: -s, y: s },
        ]),
      ],
      fillParams: satin(2.2),
    },
  ];
}

export interface SwatchBlock {
  vertices: ArrayLike<number>;
  transform: Transform2D;
}

type SwatchPlatform = Pick<
  Platform,
  "generateStitches" | "crossStitchFromGrid" | "satinGridFromGrid"
>;

/** Sews the swatch at a weight through a fresh store and scheduler. */
export async function threadSwatchDesign(
  platform: SwatchPlatform,
  weight: number,
): Promise<SwatchBlock[]> {
  const store = new DocumentStore();
  const color = store.getSnapshot().palette[0]!;
  for (const o of threadSwatchObjects(weight)) {
    store.dispatch(
      createAction("vector.add", {
        id: o.id,
        shape: { contours: o.contours },
        fillParams: o.fillParams,
        color: color.hex,
        color_name: color.name,
        transform: [1, 0, 0, 1, 0, 0],
        bounding_box: [0, 0, 0, 0],
        visible: true,
        locked: false,
      }),
    );
  }
  const errors: string[] = [];
  const scheduler = new RegenScheduler(store, platform, {
    onError: (key, params) => errors.push(params ? `${key} ${JSON.stringify(params)}` : key),
  });
  scheduler.start();
  try {
    await scheduler.waitUntilIdle();
  } finally {
    scheduler.stop();
  }
  if (errors.length > 0) throw new Error(errors.join("; "));
  const blocks = store
    .getSnapshot()
    .vectorObjects.filter((o) => o.stitchVertices && o.stitchCount > 0)
    .map((o) => ({ vertices: o.stitchVertices!, transform: o.transform }));
  if (blocks.length === 0) throw new Error("the thread swatch sewed no stitches");
  return blocks;
}

const swatchCache = new Map<number, Promise<SwatchBlock[]>>();

/** The swatch per weight (an invalid weight counts as 40); a failure leaves the cache. */
export function cachedThreadSwatch(
  platform: SwatchPlatform,
  weight: number,
): Promise<SwatchBlock[]> {
  const w = isValidThreadWeight(weight) ? weight : DEFAULT_THREAD_WEIGHT;
  let hit = swatchCache.get(w);
  if (!hit) {
    hit = threadSwatchDesign(platform, w);
    swatchCache.set(w, hit);
    hit.catch(() => swatchCache.delete(w));
  }
  return hit;
}

export function swatchBackground(hex: string): string {
  return hexToOklab(hex).L > 0.84 ? "#3a3b3d" : "#ece8e0";
}

function mix(hex: string, toward: number, amount: number): string {
  const [r, g, b] = hexToRgbBytes(hex);
  const m = (c: number) => Math.round(c + (toward - c) * amount);
  return `rgb(${m(r)}, ${m(g)}, ${m(b)})`;
}

type Ctx = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

/** The vector picture shown until the sewn swatch is drawn. */
export function drawSwatchPlaceholder(ctx: Ctx, pixels: number, hex: string): void {
  const zoom = pixels / (2 * SWATCH_VIEW_HALF);
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.fillStyle = swatchBackground(hex);
  ctx.fillRect(0, 0, pixels, pixels);
  ctx.setTransform(zoom, 0, 0, -zoom, pixels / 2, pixels / 2);
  ctx.strokeStyle = hex;
  ctx.lineWidth = 2.2;
  ctx.strokeRect(-SWATCH_HALF, -SWATCH_HALF, 2 * SWATCH_HALF, 2 * SWATCH_HALF);
  ctx.beginPath();
  BODY_OUTLINE.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
  ctx.closePath();
  ctx.fillStyle = hex;
  ctx.fill();
  ctx.lineWidth = 1.6;
  ctx.lineJoin = "round";
  ctx.stroke();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
}

/** The sewn swatch as three strokes per run: shadow, thread, highlight. */
export function drawSwatch2d(
  ctx: Ctx,
  pixels: number,
  hex: string,
  weight: number,
  blocks: readonly SwatchBlock[],
) {
  const zoom = pixels / (2 * SWATCH_VIEW_HALF);
  const width = threadWidthMm(weight) * zoom;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.fillStyle = swatchBackground(hex);
  ctx.fillRect(0, 0, pixels, pixels);
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  const passes: [string, number][] = [
    [mix(hex, 0, 0.38), width],
    [hex, 0.62 * width],
    [mix(hex, 255, 0.35), 0.22 * width],
  ];
  for (const block of blocks) {
    const [a, b, c, d, e, f] = block.transform;
    const v = block.vertices;
    const path = new Path2D();
    let open = false;
    for (let i = 0; i + 2 < v.length; i += 3) {
      if (v[i + 2] !== 1) {
        open = false;
        continue;
      }
      const x = pixels / 2 + (a! * v[i]! + c! * v[i + 1]! + e!) * zoom;
      const y = pixels / 2 - (b! * v[i]! + d! * v[i + 1]! + f!) * zoom;
      if (open) path.lineTo(x, y);
      else path.moveTo(x, y);
      open = true;
    }
    for (const [color, w] of passes) {
      ctx.strokeStyle = color;
      ctx.lineWidth = Math.max(0.5, w);
      ctx.stroke(path);
    }
  }
}
