// Draws small scenes with the GPU renderer and reads their pixels back in the task that drew
// them (a WebGPU canvas loses its picture once that task ends).
import { designOf, stitchBlock } from "../../../src/document/testFixtures";
import { createGpuRenderer, type GpuFrameParams, type UploadItem } from "../../../src/gpu/view";
import { createOffscreenStitchPainter, renderDesignPng } from "../../../src/pictures/painter";
import {
  colourStepThumbnails,
  designThumbnail,
  renderDesignCanvas2d,
} from "../../../src/pictures/pictures2d";

const S = 1;
const STOP = 3;

const frame = (over: Partial<GpuFrameParams> = {}): GpuFrameParams => ({
  centerX: 0,
  centerY: 0,
  zoom: 1,
  background: [1, 1, 1],
  gridColor: [0, 0, 0, 0],
  axisXColor: [0, 0, 0, 0],
  axisYColor: [0, 0, 0, 0],
  showJumps: false,
  showTrims: false,
  realisticMode: false,
  stitchWidthPx: 2,
  ...over,
});

const item = (id: string, vertices: number[], color: string): UploadItem => {
  const xs = vertices.filter((_, i) => i % 3 === 0);
  const ys = vertices.filter((_, i) => i % 3 === 1);
  return {
    id,
    visible: true,
    vertices,
    transform: [1, 0, 0, 1, 0, 0],
    bbox: [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)],
    color,
  };
};

type Pixel = [number, number, number, number];

async function scene(
  size: number | [number, number],
  items: UploadItem[],
  params: Partial<GpuFrameParams>,
  options: { realistic?: boolean; limits?: Map<string, number>; msaa?: number; ssaa?: number } = {},
) {
  const canvas = document.createElement("canvas");
  const [w, h] = typeof size === "number" ? [size, size] : size;
  document.body.append(canvas);
  const view = await createGpuRenderer(canvas, options.msaa ?? 4, options.ssaa ?? 1);
  view.resize(w, h);
  view.uploadStitchBlocks(items, { realistic: options.realistic });
  if (options.limits) view.setStitchLimits(options.limits);
  view.renderFrame(frame(params));
  // Same task as the frame: copy before anything is awaited.
  const copy = document.createElement("canvas");
  copy.width = canvas.width;
  copy.height = canvas.height;
  const ctx = copy.getContext("2d")!;
  ctx.drawImage(canvas, 0, 0);
  const data = ctx.getImageData(0, 0, copy.width, copy.height).data;
  view.destroy();
  canvas.remove();
  const at = (x: number, y: number): Pixel => {
    const i = 4 * (y * copy.width + x);
    return [data[i]!, data[i + 1]!, data[i + 2]!, data[i + 3]!];
  };
  const distinct = new Set<string>();
  for (let i = 0; i < data.length; i += 4)
    distinct.add(`${data[i]},${data[i + 1]},${data[i + 2]},${data[i + 3]}`);
  return { at, distinct: [...distinct], width: copy.width };
}

async function run<T>(f: () => Promise<T>): Promise<T | { error: string }> {
  try {
    return await f();
  } catch (e) {
    return { error: e instanceof Error ? e.message : String(e) };
  }
}

const api = {
  adapter: async () => (navigator.gpu ? (await navigator.gpu.requestAdapter()) !== null : false),

  /** A wide grey stitch across the centre of a 64 px canvas, MSAA 4. */
  grey: () =>
    run(async () => {
      const s = await scene(64, [item("g", [-20, 0, S, 20, 0, S], "#808080")], {
        stitchWidthPx: 30,
      });
      return s.at(32, 32);
    }),

  /** Lines of a realistic-uploaded block: a stitch, then a stop, with trims shown or hidden. */
  stop: (showTrims: boolean) =>
    run(async () => {
      // y = 0.5 mm lies on a pixel row's centre at zoom 1; the stop segment runs x 0..20.
      const v = [-20, 0.5, S, 0, 0.5, S, 20, 0.5, STOP];
      const s = await scene(
        64,
        [item("s", v, "#0000ff")],
        { showTrims },
        { realistic: true, msaa: 1 },
      );
      return { stitch: s.at(22, 31), stop: s.at(42, 31) };
    }),

  /** A needle marker's core and ring over a thread of the given colour (ground and ink as "#rrggbb"). */
  marker: (color: string, ground = "#ffffff", ink = "#000000") =>
    run(async () => {
      const rgba = (hex: string): [number, number, number, number] => {
        const h = hex.length === 4 ? hex.replace(/^#(.)(.)(.)$/, "#$1$1$2$2$3$3") : hex;
        return [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16) / 255).concat(1) as [
          number,
          number,
          number,
          number,
        ];
      };
      const s = await scene(
        64,
        [item("m", [0, 0, S, 20, 0, S], color)],
        {
          zoom: 1,
          showPoints: true,
          pointRadiusPx: 12,
          pointInnerRatio: 0.5,
          pointGround: rgba(ground),
          pointInk: rgba(ink),
          stitchWidthPx: 1,
          centerX: 0,
        },
        { msaa: 1 },
      );
      // The centre of the disc at (0, 0) and a point on its ring, 9 px out (between 6 and 12).
      return { core: s.at(32, 32), ring: s.at(32, 23) };
    }),

  /** Two identical realistic stitches from one point, along x and along y. */
  angles: () =>
    run(async () => {
      const s = await scene(
        96,
        [item("h", [0, 0, S, 8, 0, S], "#3070c0"), item("v", [0, 0, S, 0, 8, S], "#3070c0")],
        { zoom: 5, centerX: 4, centerY: 4 },
        { realistic: true },
      );
      // Stitch centres: (4, 0) and (0, 4) mm at 5 px per mm about the view centre (4, 4).
      return { horizontal: s.at(48, 68), vertical: s.at(28, 48) };
    }),

  /** A sew-out at stitch 0: nothing but the background. */
  sewOutAtZero: () =>
    run(async () => {
      const s = await scene(
        32,
        [item("z", [-10, 0, S, 10, 0, S, 10, 10, S], "#ff0000")],
        { stitchWidthPx: 6 },
        {
          limits: new Map([["z", 0]]),
        },
      );
      return s.distinct;
    }),

  /** The canvas at twice the CSS size, as a page with device pixel ratio 2 sizes it. */
  dpr: () =>
    run(async () => {
      const dpr = window.devicePixelRatio;
      const css = 32;
      const s = await scene(Math.floor(css * dpr), [item("d", [-20, 0, S, 20, 0, S], "#808080")], {
        zoom: dpr,
        stitchWidthPx: 10 * dpr,
      });
      return {
        dpr,
        width: s.width,
        centre: s.at(Math.floor(css * dpr) / 2, Math.floor(css * dpr) / 2),
        corner: s.at(0, 0),
      };
    }),

  /** Supersampling at a width whose doubled size passes the texture limit. */
  wide: () =>
    run(async () => {
      const s = await scene(
        [4300, 200],
        [item("w", [-30, 0, S, 30, 0, S], "#808080")],
        { stitchWidthPx: 20 },
        { ssaa: 2 },
      );
      return s.at(2150, 100);
    }),

  /**
   * PNG of a filled red square through the off-screen painter, decoded again: its centre pixel,
   * a corner pixel and the decoded size.
   */
  png: (size: number, look: "stitch" | "realistic") =>
    run(async () => {
      // Rows of stitches 0.2 mm apart filling a 20 mm square.
      const v: number[] = [];
      for (let y = -10; y <= 10; y += 0.2) v.push(-10, y, S, 10, y, S);
      const blocks = [{ vertices: v, transform: [1, 0, 0, 1, 0, 0], color: "#ff0000" }];
      const state = designOf({
        blocks: [stitchBlock("square", v, { color: "#ff0000", bounding_box: [-10, -10, 10, 10] })],
      });
      const bytes = await renderDesignPng(
        blocks,
        state,
        { name: "H", width: 40, height: 40 },
        { fit: "hoop", width: size, height: size, lockAspect: true, background: null, look },
      );
      if (!bytes) return null;
      const bitmap = await createImageBitmap(
        new Blob([bytes as Uint8Array<ArrayBuffer>], { type: "image/png" }),
      );
      const c = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = c.getContext("2d")!;
      ctx.drawImage(bitmap, 0, 0);
      const px = (x: number, y: number) => Array.from(ctx.getImageData(x, y, 1, 1).data);
      return { width: bitmap.width, centre: px(size / 2, size / 2), corner: px(1, 1) };
    }),

  /** The painter's sew-out: the square's centre at stitch 0, halfway and at the end. */
  painterSteps: () =>
    run(async () => {
      // Rows from the bottom up: halfway through, the bottom half is sewn.
      const v: number[] = [];
      for (let y = -10; y <= 10; y += 0.2) v.push(-10, y, S, 10, y, S);
      const state = designOf({
        blocks: [stitchBlock("square", v, { color: "#ff0000", bounding_box: [-10, -10, 10, 10] })],
      });
      const painter = await createOffscreenStitchPainter({
        state,
        hoop: { name: "H", width: 40, height: 40 },
        width: 64,
        height: 64,
        realistic: false,
      });
      const out = new OffscreenCanvas(64, 64);
      const ctx = out.getContext("2d")!;
      const at = (index: number) => {
        painter.draw(ctx, index, { realistic: false, stitchWidthMm: 0.4 });
        // Below and above the middle (y runs down in the picture).
        return [
          Array.from(ctx.getImageData(32, 40, 1, 1).data),
          Array.from(ctx.getImageData(32, 24, 1, 1).data),
        ];
      };
      const r = {
        total: painter.total,
        zero: at(0),
        half: at(painter.total / 2),
        all: at(painter.total),
      };
      await painter.check();
      painter.destroy();
      painter.destroy();
      return r;
    }),

  /** The 2D picture and thumbnails of a red and a blue run, one above the other. */
  pictures2d: () =>
    run(async () => {
      const blocks = [
        { vertices: [-10, 2, 1, 10, 2, 1], transform: [1, 0, 0, 1, 0, 0], color: "#ff0000" },
        { vertices: [-10, -2, 1, 10, -2, 1], transform: [1, 0, 0, 1, 0, 0], color: "#0000ff" },
      ];
      const options = {
        fit: "hoop" as const,
        width: 400,
        height: 400,
        lockAspect: true,
        look: "stitch" as const,
      };
      const hoop = { name: "H", width: 40, height: 40 };
      const pixel = (canvas: HTMLCanvasElement | OffscreenCanvas | null, x: number, y: number) =>
        Array.from(
          (canvas!.getContext("2d") as CanvasRenderingContext2D).getImageData(x, y, 1, 1).data,
        );
      const clear = renderDesignCanvas2d(blocks, hoop, { ...options, background: null });
      const white = renderDesignCanvas2d(blocks, hoop, { ...options, background: "#ffffff" });
      const thumb = designThumbnail(blocks, {
        padPx: 2,
        maxWidthPx: 100,
        maxHeightPx: 100,
        background: "#fff",
      });
      const steps = colourStepThumbnails(blocks, {
        padPx: 2,
        maxWidthPx: 100,
        maxHeightPx: 100,
        background: "#fff",
      });
      // World y = 2 mm is 20 px above the centre at 10 px per mm (y runs down in the picture);
      // the lines are 3.5 px wide.
      return {
        red: pixel(white, 200, 180),
        blue: pixel(white, 200, 220),
        clearCorner: pixel(clear, 1, 1),
        whiteCorner: pixel(white, 1, 1),
        thumbAspect: thumb && Math.round(thumb.aspectRatio * 100) / 100,
        steps: steps?.thumbnails.map((t) => t?.startsWith("data:image/png")),
        empty: designThumbnail([], {
          padPx: 2,
          maxWidthPx: 10,
          maxHeightPx: 10,
          background: "#fff",
        }),
      };
    }),

  /**
   * Main-thread cost of frames of 2,000 blocks (50 stitches each) on a 1280 × 800 canvas: an
   * unchanged frame (skipped before the module), and frames with a moved view (module plan,
   * uploads of nothing, 2,000 encoded draws, submit). Medians in milliseconds.
   */
  benchFrames: () =>
    run(async () => {
      const canvas = document.createElement("canvas");
      canvas.width = 1280;
      canvas.height = 800;
      document.body.append(canvas);
      const view = await createGpuRenderer(canvas, 4, 1);
      const items: UploadItem[] = [];
      for (let b = 0; b < 2000; b++) {
        const v: number[] = [];
        const x0 = (b % 50) * 4 - 100;
        const y0 = Math.floor(b / 50) * 2 - 40;
        for (let i = 0; i < 50; i++) v.push(x0 + (i % 10) * 0.35, y0 + (i % 2) * 1.5, S);
        items.push(
          item(`b${b}`, v, `#${((b * 2654435761) % 0xffffff).toString(16).padStart(6, "0")}`),
        );
      }
      view.uploadStitchBlocks(items);
      view.renderFrame(frame({ zoom: 6 }));
      const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;
      const moved: number[] = [];
      const unchanged: number[] = [];
      for (let i = 0; i < 40; i++) {
        await new Promise((r) => requestAnimationFrame(r));
        let t = performance.now();
        view.renderFrame(frame({ zoom: 6, centerX: (i % 2) * 0.5 }));
        moved.push(performance.now() - t);
        t = performance.now();
        view.renderFrame(frame({ zoom: 6, centerX: (i % 2) * 0.5 }));
        unchanged.push(performance.now() - t);
      }
      view.destroy();
      canvas.remove();
      return { moved: median(moved), unchanged: median(unchanged) };
    }),

  /** Creation's failure text, with or without `navigator.gpu`. */
  createFailure: (removeGpu: boolean) =>
    run(async () => {
      if (removeGpu)
        Object.defineProperty(navigator, "gpu", { value: undefined, configurable: true });
      const canvas = document.createElement("canvas");
      await createGpuRenderer(canvas, 4, 1);
      return "created";
    }),
};

(window as unknown as { gpuRenderTest: typeof api }).gpuRenderTest = api;
