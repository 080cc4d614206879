import { describe, expect, it } from "vitest";
import { encodeVideo, pickEncoder, type VideoEnvironment, VideoExportError } from "./encode";
import { aspectRatioOf, framePlan, stitchIndexAt, videoBitrate, videoSize } from "./plan";

describe("video plan", () => {
  it("3,000 stitches at 200 st/s, 30 fps, hold 1 s", () => {
    const plan = framePlan(3000, 200, 30, 1);
    expect([plan.stitchFrames, plan.holdFrames, plan.frameCount, plan.durationSec]).toEqual([
      450, 30, 481, 16,
    ]);
    expect([0, 15, 449, 450, 480].map((f) => stitchIndexAt(plan, f))).toEqual([
      0, 100, 2993.3333333333335, 3000, 3000,
    ]);
  });

  it.each([
    ["no stitches still gives a frame", [0, 200, 30, 0], 1],
    ["speed and fps are clamped to 1", [10, 0, 0.2, -3], 11],
  ])("%s", (_l, [t, s, f, h], frames) => {
    expect(framePlan(t!, s!, f!, h!).frameCount).toBe(frames);
  });

  it.each([
    ["100 × 100 mm hoop", "hoop", { width: 100, height: 100 }, 1080, "1080x1080"],
    ["portrait", "portrait", { width: 100, height: 100 }, 1080, "608x1080"],
    ["widescreen", "widescreen", { width: 1, height: 1 }, 720, "720x404"],
    ["a hoop with a zero side counts it as 1", "hoop", { width: 0, height: 4 }, 1440, "360x1440"],
    ["sides are clamped to 2", "hoop", { width: 1, height: 5000 }, 720, "2x720"],
  ] as const)("size: %s", (_l, aspect, hoop, long, size) => {
    const { width, height } = videoSize(long, aspectRatioOf(aspect, hoop));
    expect(`${width}x${height}`).toBe(size);
  });

  it.each([
    [16, 16, 30, 1_000_000],
    [1080, 1080, 30, 2_449_440],
    [2160, 2160, 60, 19_595_520],
    [4000, 4000, 60, 24_000_000],
  ])("bitrate of %i × %i at %i fps is %i", (w, h, fps, bps) => {
    expect(videoBitrate(w, h, fps)).toBe(bps);
  });
});

/** A WebCodecs stand-in: supports the listed codecs, emits one byte per frame. */
function fakeEnvironment(supported: string[], failAt = -1) {
  const asked: VideoEncoderConfig[] = [];
  const encoded: { keyFrame: boolean; timestamp: number }[] = [];
  class FakeEncoder {
    state = "unconfigured";
    encodeQueueSize = 0;
    constructor(private readonly init: VideoEncoderInit) {}
    static async isConfigSupported(config: VideoEncoderConfig) {
      asked.push(config);
      return { supported: supported.includes(config.codec), config };
    }
    configure(c: VideoEncoderConfig) {
      this.state = "configured";
      this.config = c;
    }
    config: VideoEncoderConfig | null = null;
    encode(frame: { timestamp: number; duration: number }, opts: { keyFrame: boolean }) {
      if (encoded.length === failAt) {
        this.init.error(new DOMException("device lost"));
        return;
      }
      encoded.push({ keyFrame: opts.keyFrame, timestamp: frame.timestamp });
      const chunk = {
        type: opts.keyFrame ? "key" : "delta",
        timestamp: frame.timestamp,
        duration: frame.duration,
        byteLength: 1,
        copyTo: (d: Uint8Array) => void (d[0] = 1),
      };
      const meta =
        encoded.length === 1
          ? { decoderConfig: { codec: this.config!.codec, codedWidth: 16, codedHeight: 16 } }
          : undefined;
      this.init.output(chunk as unknown as EncodedVideoChunk, meta as EncodedVideoChunkMetadata);
    }
    async flush() {}
    close() {
      this.state = "closed";
    }
  }
  const frames: string[] = [];
  const env: VideoEnvironment = {
    VideoEncoder: FakeEncoder as unknown as VideoEnvironment["VideoEncoder"],
    VideoFrame: class {
      timestamp: number;
      duration: number;
      constructor(_c: unknown, init: VideoFrameInit) {
        this.timestamp = init.timestamp!;
        this.duration = init.duration!;
      }
      close() {}
    } as unknown as VideoEnvironment["VideoFrame"],
    createCanvas: () => ({ getContext: () => ({ fake: true }) }) as unknown as OffscreenCanvas,
  };
  return { env, asked, encoded, frames };
}

const options = (over: Partial<Parameters<typeof encodeVideo>[0]> = {}) => ({
  width: 16,
  height: 16,
  fps: 30,
  frameCount: 70,
  transparent: false,
  ...over,
});

describe("encodeVideo", () => {
  it("a transparent video tries only the WebM codecs, with alpha kept, and picks VP9", async () => {
    const f = fakeEnvironment(["avc1.640028", "vp09.00.10.08", "vp8"]);
    const chosen = await pickEncoder(f.env, options({ transparent: true }));
    expect(chosen?.codec).toBe("vp09.00.10.08");
    expect(f.asked.map((c) => c.codec)).toEqual(["vp09.00.10.08"]);
    expect(f.asked.every((c) => c.alpha === "keep")).toBe(true);
  });

  it("no supported codec, or no WebCodecs at all, is unsupported", async () => {
    const f = fakeEnvironment([]);
    const none = new AbortController().signal;
    for (const env of [f.env, null]) {
      const err = await encodeVideo(
        options(),
        () => {},
        () => {},
        none,
        env,
      ).catch((e) => e);
      expect(err).toBeInstanceOf(VideoExportError);
      expect([err.code, err.message]).toEqual([
        "unsupported",
        "Video encoding is not supported in this browser.",
      ]);
    }
  });

  it("encodes every frame with timestamps, a key frame every 2 s and progress, into WebM", async () => {
    const f = fakeEnvironment(["vp8"]);
    const progress: number[] = [];
    const drawn: number[] = [];
    const out = await encodeVideo(
      options(),
      (_ctx, i) => void drawn.push(i),
      (done) => void progress.push(done),
      new AbortController().signal,
      f.env,
    );
    expect(out.mimeType).toBe("video/webm");
    expect(out.extension).toBe("webm");
    expect(out.bytes.length).toBeGreaterThan(0);
    expect(drawn).toHaveLength(70);
    expect(progress.at(-1)).toBe(70);
    expect(f.encoded.filter((e) => e.keyFrame).map((e) => e.timestamp)).toEqual([0, 2_000_000]);
    expect(f.encoded[1]!.timestamp).toBe(33_333);
  });

  it("cancelling stops between frames; an encoder error ends the run", async () => {
    const f = fakeEnvironment(["vp8"]);
    const abort = new AbortController();
    const cancelled = await encodeVideo(
      options(),
      (_c, i) => void (i === 5 && abort.abort()),
      () => {},
      abort.signal,
      f.env,
    ).catch((e) => e);
    expect([cancelled.code, cancelled.message]).toEqual(["cancelled", "Export cancelled."]);
    expect(f.encoded).toHaveLength(6);

    const broken = fakeEnvironment(["vp8"], 3);
    const err = await encodeVideo(
      options(),
      () => {},
      () => {},
      new AbortController().signal,
      broken.env,
    ).catch((e) => e);
    expect([err.code, err.message]).toEqual(["encode-failed", "Encoding failed: device lost"]);
  });
});
