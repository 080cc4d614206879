// Pure planning of a sew-out video: encoder candidates, bitrate, frame count and size.

export type VideoContainer = "mp4" | "webm";
export type MuxerCodec = "avc" | "vp9" | "vp8";

export interface EncoderCandidate {
  container: VideoContainer;
  codec: string;
  muxerCodec: MuxerCodec;
}

/** Tried in order; transparent videos use only the WebM ones (MP4 carries no alpha). */
export const ENCODER_CANDIDATES: readonly EncoderCandidate[] = [
  { container: "mp4", codec: "avc1.640028", muxerCodec: "avc" },
  { container: "mp4", codec: "avc1.4d0028", muxerCodec: "avc" },
  { container: "mp4", codec: "avc1.42e028", muxerCodec: "avc" },
  { container: "mp4", codec: "avc1.42001f", muxerCodec: "avc" },
  { container: "webm", codec: "vp09.00.10.08", muxerCodec: "vp9" },
  { container: "webm", codec: "vp8", muxerCodec: "vp8" },
];

export function candidatesFor(transparent: boolean): readonly EncoderCandidate[] {
  return transparent
    ? ENCODER_CANDIDATES.filter((c) => c.container === "webm")
    : ENCODER_CANDIDATES;
}

export function videoBitrate(width: number, height: number, fps: number): number {
  return Math.min(24_000_000, Math.max(1_000_000, Math.round(width * height * fps * 0.07)));
}

export interface FramePlan {
  totalStitches: number;
  stitchesPerSecond: number;
  fps: number;
  stitchFrames: number;
  holdFrames: number;
  frameCount: number;
  durationSec: number;
}

export function framePlan(
  totalStitches: number,
  stitchesPerSecond: number,
  fps: number,
  holdSec: number,
): FramePlan {
  const T = Math.max(0, totalStitches);
  const S = Math.max(1, stitchesPerSecond);
  const F = Math.max(1, Math.round(fps));
  const H = Math.max(0, holdSec);
  const stitchFrames = Math.ceil((T / S) * F);
  const holdFrames = Math.round(H * F);
  return {
    totalStitches: T,
    stitchesPerSecond: S,
    fps: F,
    stitchFrames,
    holdFrames,
    frameCount: Math.max(1, stitchFrames + holdFrames + 1),
    durationSec: T / S + H,
  };
}

/** How many stitches are sewn at a frame. */
export function stitchIndexAt(plan: FramePlan, frame: number): number {
  if (frame >= plan.stitchFrames) return plan.totalStitches;
  return Math.min(plan.totalStitches, (frame / plan.fps) * plan.stitchesPerSecond);
}

export type AspectChoice = "hoop" | "square" | "portrait" | "widescreen";
export const LONG_SIDES = [720, 1080, 1440] as const;

export function aspectRatioOf(
  choice: AspectChoice,
  hoop: { width: number; height: number },
): number {
  switch (choice) {
    case "square":
      return 1;
    case "portrait":
      return 9 / 16;
    case "widescreen":
      return 16 / 9;
    default: {
      const w = hoop.width > 0 ? hoop.width : 1;
      const h = hoop.height > 0 ? hoop.height : 1;
      return w / h;
    }
  }
}

function side(v: number): number {
  const n = Math.min(2160, Math.max(2, Math.round(v)));
  return n % 2 === 1 ? n - 1 : n;
}

export function videoSize(longSide: number, ratio: number): { width: number; height: number } {
  return ratio >= 1
    ? { width: side(longSide), height: side(longSide / ratio) }
    : { width: side(longSide * ratio), height: side(longSide) };
}
