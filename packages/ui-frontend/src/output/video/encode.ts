// Encodes drawn frames with WebCodecs and muxes them into MP4 (index at the start) or WebM.
import {
  BufferTarget,
  EncodedPacket,
  EncodedVideoPacketSource,
  Mp4OutputFormat,
  Output,
  WebMOutputFormat,
} from "mediabunny";
import { candidatesFor, type EncoderCandidate, videoBitrate } from "./plan";

export type VideoExportErrorCode = "unsupported" | "encode-failed" | "cancelled";

export class VideoExportError extends Error {
  constructor(
    readonly code: VideoExportErrorCode,
    message: string,
  ) {
    super(message);
    this.name = "VideoExportError";
  }
}

export interface VideoEncodeOptions {
  width: number;
  height: number;
  fps: number;
  frameCount: number;
  transparent: boolean;
}

export type FrameDrawer = (
  ctx: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D,
  frame: number,
) => void | Promise<void>;

type Canvas2D = HTMLCanvasElement | OffscreenCanvas;

/** The browser pieces encoding uses; tests hand in fakes. */
export interface VideoEnvironment {
  VideoEncoder: {
    new (init: VideoEncoderInit): VideoEncoder;
    isConfigSupported(config: VideoEncoderConfig): Promise<VideoEncoderSupport>;
  };
  VideoFrame: new (source: Canvas2D, init: VideoFrameInit) => VideoFrame;
  createCanvas(width: number, height: number): Canvas2D | null;
}

export function browserVideoEnvironment(): VideoEnvironment | null {
  const g = globalThis as unknown as Partial<VideoEnvironment> & { document?: Document };
  if (typeof g.VideoEncoder !== "function" || typeof g.VideoFrame !== "function") return null;
  return {
    VideoEncoder: g.VideoEncoder,
    VideoFrame: g.VideoFrame,
    createCanvas: (w, h) => {
      if (typeof OffscreenCanvas === "function") return new OffscreenCanvas(w, h);
      if (!g.document) return null;
      const c = g.document.createElement("canvas");
      c.width = w;
      c.height = h;
      return c;
    },
  };
}

function encoderConfig(c: EncoderCandidate, o: VideoEncodeOptions): VideoEncoderConfig {
  const config: VideoEncoderConfig = {
    codec: c.codec,
    width: o.width,
    height: o.height,
    bitrate: videoBitrate(o.width, o.height, o.fps),
    framerate: o.fps,
  };
  if (o.transparent) config.alpha = "keep";
  if (c.container === "mp4") config.avc = { format: "avc" };
  return config;
}

/** The first candidate the encoder takes for these options, or null. */
export async function pickEncoder(
  env: VideoEnvironment,
  options: VideoEncodeOptions,
): Promise<EncoderCandidate | null> {
  for (const c of candidatesFor(options.transparent)) {
    try {
      const support = await env.VideoEncoder.isConfigSupported(encoderConfig(c, options));
      if (support.supported) return c;
    } catch {
      // A codec string the browser does not know counts as unsupported.
    }
  }
  return null;
}

const yieldToEventLoop = () => new Promise<void>((r) => setTimeout(r, 0));

export async function encodeVideo(
  options: VideoEncodeOptions,
  drawFrame: FrameDrawer,
  onProgress: (done: number, total: number) => void,
  signal: AbortSignal,
  env: VideoEnvironment | null = browserVideoEnvironment(),
): Promise<{ bytes: Uint8Array; mimeType: string; extension: "mp4" | "webm" }> {
  const unsupported = () =>
    new VideoExportError("unsupported", "Video encoding is not supported in this browser.");
  if (!env) throw unsupported();
  const candidate = await pickEncoder(env, options);
  if (!candidate) throw unsupported();
  const canvas = env.createCanvas(options.width, options.height);
  const ctx = canvas?.getContext("2d", { alpha: options.transparent }) as
    CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null;
  if (!canvas || !ctx) throw new VideoExportError("encode-failed", "Could not create a 2D canvas.");

  const target = new BufferTarget();
  const output = new Output({
    format:
      candidate.container === "mp4"
        ? new Mp4OutputFormat({ fastStart: "in-memory" })
        : new WebMOutputFormat(),
    target,
  });
  const source = new EncodedVideoPacketSource(candidate.muxerCodec);
  output.addVideoTrack(source, { frameRate: options.fps });
  await output.start();

  let failure: unknown = null;
  // Packets go to the muxer in the order the encoder hands them out.
  let muxing: Promise<void> = Promise.resolve();
  const encoder = new env.VideoEncoder({
    output: (chunk, meta) => {
      const alpha = (meta as { alphaSideData?: BufferSource } | undefined)?.alphaSideData;
      const side = alpha
        ? {
            alpha:
              alpha instanceof ArrayBuffer
                ? new Uint8Array(alpha)
                : new Uint8Array(alpha.buffer, alpha.byteOffset, alpha.byteLength),
          }
        : undefined;
      const data = new Uint8Array(chunk.byteLength);
      chunk.copyTo(data);
      const packet = new EncodedPacket(
        data,
        chunk.type,
        chunk.timestamp / 1e6,
        (chunk.duration ?? 0) / 1e6,
        undefined,
        undefined,
        side,
      );
      muxing = muxing
        .then(() => source.add(packet, meta))
        .catch((e) => {
          failure ??= e;
        });
    },
    error: (e) => {
      failure ??= e;
    },
  });
  const fail = (e: unknown) =>
    new VideoExportError(
      "encode-failed",
      `Encoding failed: ${e instanceof Error ? e.message : String(e)}`,
    );
  const cancelled = () => new VideoExportError("cancelled", "Export cancelled.");
  try {
    encoder.configure(encoderConfig(candidate, options));
    const F = options.fps;
    const keyEvery = Math.max(1, Math.round(2 * F));
    for (let i = 0; i < options.frameCount; i++) {
      if (signal.aborted) throw cancelled();
      if (failure) break;
      await drawFrame(ctx, i);
      const frame = new env.VideoFrame(canvas, {
        timestamp: Math.round((i * 1_000_000) / F),
        duration: Math.round(1_000_000 / F),
      });
      try {
        encoder.encode(frame, { keyFrame: i % keyEvery === 0 });
      } finally {
        frame.close();
      }
      onProgress(i + 1, options.frameCount);
      while (encoder.encodeQueueSize > 8) {
        await yieldToEventLoop();
        if (signal.aborted) throw cancelled();
      }
      if (i % 4 === 3) await yieldToEventLoop();
    }
    if (!failure) await encoder.flush();
    await muxing;
    if (failure) throw fail(failure);
    await output.finalize();
    if (!target.buffer) throw fail("no output");
    return {
      bytes: new Uint8Array(target.buffer),
      mimeType: candidate.container === "mp4" ? "video/mp4" : "video/webm",
      extension: candidate.container,
    };
  } catch (e) {
    if (output.state !== "finalized" && output.state !== "canceled")
      await output.cancel().catch(() => {});
    if (e instanceof VideoExportError) throw e;
    throw fail(e);
  } finally {
    if (encoder.state !== "closed") encoder.close();
  }
}
