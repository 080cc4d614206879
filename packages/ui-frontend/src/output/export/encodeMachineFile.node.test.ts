// Machine files through the real engine module: every format read back where it was put.
import { beforeAll, describe, expect, it } from "vitest";
import { engineWrapperUrl } from "../../engine/testing/engineLocation";
import { toEncodableBlock } from "../../platform/blocks";
import type { EncodableBlock } from "../../platform/types";
import { EXPORT_FORMATS } from "./formats";
import { encodeMachineFile } from "./run";

type Engine = Record<string, (...args: unknown[]) => unknown>;
let engine: Engine;

beforeAll(async () => {
  const { createEngine } = await import(/* @vite-ignore */ engineWrapperUrl());
  engine = await createEngine();
});

const platform = {
  encodePattern: async (
    blocks: readonly unknown[],
    format: string,
    options?: Record<string, unknown>,
  ) => engine.encode_pattern(blocks, format, options ?? null) as Uint8Array,
};

// A zig-zag run from (20, 10) to (40, 30): its centre is (30, 20).
function zigzag(): number[] {
  const v: number[] = [];
  for (let i = 0; i <= 20; i++) v.push(20 + i, i % 2 === 0 ? 10 : 30, 1);
  return v;
}
const blocks: EncodableBlock[] = [
  { id: "a", color: "#cc2200", vertices: zigzag(), transform: [1, 0, 0, 1, 0, 0] },
  {
    id: "b",
    color: "#0044aa",
    vertices: zigzag().map((n, i) => (i % 3 === 1 ? n + 5 : n)),
    transform: [1, 0, 0, 1, 0, 0],
  },
].map(toEncodableBlock);

function stitchPoints(decoded: unknown): [number, number][] {
  const out: [number, number][] = [];
  for (const b of decoded as { vertices: ArrayLike<number> }[]) {
    for (let i = 0; i + 2 < b.vertices.length; i += 3)
      if (b.vertices[i + 2] === 1) out.push([b.vertices[i], b.vertices[i + 1]]);
  }
  return out;
}

const centred = new Set(["dst", "exp", "jef", "u01", "xxx"]);

describe("machine files on the real engine", () => {
  const cases = ["dst", "pes", "exp", "jef", "pec", "vp3", "u01", "xxx"].flatMap((f) => [
    [f, false],
    [f, true],
  ]) as [string, boolean][];

  it.each(cases)("%s (centre box %s) reads back within 0.1 mm", async (format, centre) => {
    const bytes = await encodeMachineFile(
      platform,
      blocks,
      format,
      format === "pes" ? { version: "v6" } : undefined,
      centre,
    );
    expect(bytes).toBeInstanceOf(Uint8Array);
    const back = stitchPoints(engine.read_embroidery_file(bytes, format));
    // A block's first stitch sits where the move to it ends, so readers fold it into the move.
    const want = blocks.flatMap((b) => stitchPoints([b]).slice(1));
    expect(back.length).toBe(want.length);
    const dx = back[0][0] - want[0][0];
    const dy = back[0][1] - want[0][1];
    // PES and PEC keep no absolute origin: their readers start at the first stitch.
    const origin =
      format === "pes" || format === "pec"
        ? [-20, -10]
        : centred.has(format) || centre
          ? [-30, -22.5]
          : [0, 0];
    expect(dx).toBeCloseTo(origin[0], 1);
    expect(dy).toBeCloseTo(origin[1], 1);
    back.forEach(([x, y], i) => {
      expect(Math.abs(x - dx - want[i][0]), `x ${i}`).toBeLessThanOrEqual(0.1);
      expect(Math.abs(y - dy - want[i][1]), `y ${i}`).toBeLessThanOrEqual(0.1);
    });
  });
});

describe("typed vertices on the real engine", () => {
  // Plain vertex lists, as the engine was sent them before, with a transform and the
  // optional fields set so that every field of the record takes part.
  const plainBlocks = [
    { id: "a", color: "#cc2200", vertices: zigzag(), transform: [1, 0, 0, 1, 0, 0] },
    {
      id: "b",
      color: "#0044aa",
      vertices: zigzag().map((n, i) => (i % 3 === 1 ? n + 5 : n)),
      transform: [0.5, 0.5, -0.5, 0.5, 3, -4],
      leadConnection: "jump" as const,
      mergedIds: ["c"],
      threadWeight: 60,
    },
  ];
  const typedBlocks = plainBlocks.map(toEncodableBlock);
  const plainPlatform = {
    encodePattern: (_b: readonly unknown[], format: string, options?: Record<string, unknown>) =>
      platform.encodePattern(plainBlocks, format, options),
  };

  it.each([...EXPORT_FORMATS])("%s: the same output as plain vertex lists", async (format) => {
    expect(typedBlocks[1]!.vertices).toBeInstanceOf(Float64Array);
    const typed = await encodeMachineFile(platform, typedBlocks, format);
    const plain = await encodeMachineFile(plainPlatform, typedBlocks, format);
    expect(typed).toEqual(plain);
    expect(typeof typed === "string" ? typed.length : typed.byteLength).toBeGreaterThan(0);
  });

  it("gives the same density analysis as plain vertex lists", () => {
    const options = { fabric: "standard", encoded: true, maps: true, scale: 3, format: "dst" };
    expect(engine.analyze_density(typedBlocks, options)).toEqual(
      engine.analyze_density(plainBlocks, options),
    );
  });
});
