// The stitch worker on the real engine module, in a Node worker thread.
import { readFileSync } from "node:fs";
import { MessageChannel } from "node:worker_threads";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { clampBeanRepeats, handleStitchRequest, postStitchResponse } from "./stitchWorker";
import { NodeStitchWorker } from "./testing/nodeWorkerAdapter";

type Reply = Record<string, unknown>;

class Conversation {
  private readonly worker: NodeStitchWorker;
  private readonly inbox: Reply[] = [];
  private waiters: (() => void)[] = [];

  constructor(extra: { faultHook?: boolean; wrapperUrl?: string } = {}) {
    this.worker = new NodeStitchWorker(undefined, undefined, extra);
    this.worker.onmessage = ({ data }) => {
      this.inbox.push(data as Reply);
      this.waiters.splice(0).forEach((w) => w());
    };
  }

  async next(): Promise<Reply> {
    while (this.inbox.length === 0) await new Promise<void>((r) => this.waiters.push(r));
    return this.inbox.shift()!;
  }

  async ask(request: unknown, transfer: ArrayBuffer[] = []): Promise<Reply> {
    this.worker.postMessage(request, transfer);
    return this.next();
  }

  close(): void {
    this.worker.terminate();
  }
}

const square = (side: number) => new Float64Array([0, 0, side, 0, side, side, 0, side]);

// Real workers on a shared machine: generous limits, never timing assertions.
describe("stitch worker on the real engine", { timeout: 30_000 }, () => {
  let w: Conversation;
  beforeAll(async () => {
    w = new Conversation();
    expect(await w.next()).toEqual({ type: "ready" });
  }, 30_000);
  afterAll(() => w.close());

  const running = async (beanRepeats: unknown) => {
    const config: Reply = { stitchLengthMm: 2 };
    if (beanRepeats !== "missing") config.beanRepeats = beanRepeats;
    const reply = await w.ask({ type: "runningStitch", id: 1, points: [0, 0, 20, 0], config });
    expect(reply.type).toBe("result");
    return Array.from(reply.vertices as Float64Array);
  };

  test("bean repeats reach the engine as 0 or 2..255", async () => {
    const plain = await running(0);
    const triple = await running(2);
    expect(triple.length).toBeGreaterThan(plain.length);
    for (const [given, same] of [
      [1, plain],
      [1.9, plain],
      [2.7, triple],
      [NaN, plain],
      ["missing", plain],
    ] as const)
      expect(await running(given), `beanRepeats ${given}`).toEqual(same);
    // 300 is clamped rather than refused by the engine's own bound.
    expect((await running(300)).length).toBe((await running(255)).length);
  });

  test("blocks go in with their vertex buffers handed over and come back typed", async () => {
    const zig = (dy: number) => {
      const v: number[] = [];
      for (let i = 0; i <= 10; i++) v.push(i, (i % 2) * 3 + dy, 1);
      return v;
    };
    const plain = [
      { id: "a", color: "#ff0000", vertices: zig(0), transform: [1, 0, 0, 1, 0, 0] },
      { id: "b", color: "#ff0000", vertices: zig(1), transform: [1, 0, 0, 1, 2, 0] },
    ];
    const typed = () => plain.map((b) => ({ ...b, vertices: Float64Array.from(b.vertices) }));
    const ask = async (blocks: { vertices: ArrayLike<number> }[]) => {
      const views = blocks.flatMap((b) => (b.vertices instanceof Float64Array ? [b.vertices] : []));
      const args = { thresholdMm: 3, spacingMm: 2, connectionOverrides: {} };
      const reply = await w.ask(
        { type: "syncAllVertices", id: 4, blocks, ...args },
        views.map((v) => v.buffer as ArrayBuffer),
      );
      expect(reply.type).toBe("syncedBlocks");
      return reply.blocks as { vertices: unknown }[];
    };
    const sent = typed();
    const fromTyped = await ask(sent);
    expect(sent[0]!.vertices.length).toBe(0);
    const fromPlain = await ask(plain);
    expect(fromTyped.length).toBeGreaterThan(0);
    for (const b of fromTyped) expect(b.vertices).toBeInstanceOf(Float64Array);
    expect(fromTyped).toEqual(fromPlain);
  });

  test("malformed and failing requests get an error reply and the worker goes on", async () => {
    const cases: [unknown, Reply][] = [
      [{ type: "bogus" }, { type: "error", id: -1, message: "unknown request type" }],
      [null, { type: "error", id: -1, message: "unknown request type" }],
      [
        { type: "constructor", id: 3 },
        { type: "error", id: 3, message: "unknown request type" },
      ],
      [
        {
          type: "tatamiFill",
          id: 4,
          exterior: new Float64Array([0, 0, 1, 1]),
          holesFlat: [],
          holeLengths: [],
          config: { angleDeg: 0, rowSpacingMm: 0.4 },
        },
        { type: "error", id: 4, message: "polygon needs at least 3 points" },
      ],
    ];
    for (const [request, expected] of cases) expect(await w.ask(request)).toEqual(expected);
    const missingConfig = await w.ask({ type: "runningStitch", id: 6, points: [0, 0, 5, 0] });
    expect(missingConfig).toMatchObject({ type: "error", id: 6 });
    expect(missingConfig.trapped).toBeUndefined();
    expect(await w.ask({ type: "satinGridMinCellMm", id: 7 })).toEqual({
      type: "satinGridMinCellMm",
      id: 7,
      mm: 1,
    });
  });

  test("a tatami fill answers vertices; offset rails come back as fresh arrays", async () => {
    const fill = await w.ask({
      type: "tatamiFill",
      id: 8,
      exterior: square(10),
      holesFlat: new Float64Array(0),
      holeLengths: new Uint32Array(0),
      config: { angleDeg: -15, rowSpacingMm: 0.25 },
    });
    expect(fill.type).toBe("result");
    expect((fill.vertices as Float64Array).length).toBeGreaterThan(300);
    const rails = await w.ask({
      type: "offsetPolylineWithCorners",
      id: 9,
      polyline: [0, 0, 10, 0],
      halfWidthMm: 1,
      closed: false,
      cornerStyle: "miter",
    });
    expect(rails.type).toBe("offsetRails");
    expect(rails.a).toBeInstanceOf(Float64Array);
    expect((rails.a as Float64Array).buffer).not.toBe((rails.b as Float64Array).buffer);
  });
  test("picture tracing and photo stitch answer real results", async () => {
    // A 12 x 8 picture: a dark square on white.
    const w8 = 12,
      h8 = 8;
    const rgba = new Uint8Array(w8 * h8 * 4);
    const rgb = new Uint8Array(w8 * h8 * 3);
    for (let i = 0; i < w8 * h8; i++) {
      const x = i % w8,
        y = Math.floor(i / w8);
      const v = x >= 3 && x < 9 && y >= 2 && y < 6 ? 20 : 250;
      rgba.set([v, v, v, 255], i * 4);
      rgb.set([v, v, v], i * 3);
    }
    const svg = await w.ask({
      type: "autodigitizeTraceImageToSvg",
      id: 21,
      rgba,
      width: w8,
      height: h8,
      paramsJson: '{"target_size_mm": 12}',
    });
    expect(svg.type).toBe("traceImageSvg");
    expect((svg.svg as string).match(/<path /g)).toHaveLength(1);

    const mask = await w.ask({
      type: "autodigitizeTraceMask",
      id: 22,
      mask: new Uint8Array(w8 * h8).fill(1),
      width: w8,
      height: h8,
      paramsJson: '{"min_px_per_mm": 0}',
    });
    expect(mask.type).toBe("traceMask");
    expect(mask.regions).toHaveLength(1);

    const plan = await w.ask({
      type: "autodigitizePhotostitchPlan",
      id: 23,
      rgb,
      width: w8,
      height: h8,
      paramsJson: '{"colors": 1, "size_mm": 12}',
    });
    expect(plan.type).toBe("photostitchPlan");
    expect(JSON.parse(plan.planJson as string).tours).toHaveLength(1);
    const blocks = plan.blocks as { vertices: ArrayLike<number> }[];
    expect(blocks).toHaveLength(1);

    const again = await w.ask({
      type: "autodigitizePhotostitchReconnect",
      id: 24,
      planJson: plan.planJson,
      reconnectJson: "{}",
    });
    expect(again.type).toBe("photostitchBlocks");
    expect(Array.from((again.blocks as typeof blocks)[0].vertices)).toEqual(
      Array.from(blocks[0].vertices),
    );
    expect(
      await w.ask({
        type: "autodigitizeTraceMask",
        id: 25,
        mask: [],
        width: 0,
        height: 3,
        paramsJson: "{}",
      }),
    ).toEqual({ type: "error", id: 25, message: "auto-trace input error: zero-sized mask" });
  });

  test("font import requests answer with the face index and glyph records", async () => {
    const fontBytes = new Uint8Array(
      readFileSync("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
    );
    const index = await w.ask({ type: "letteringFaceIndex", id: 30, fontBytes, faceIndex: 0 });
    expect(index.type).toBe("letteringFaceIndexResult");
    const face = JSON.parse(index.json as string);
    expect(face.family).toBe("DejaVu Sans");
    const o = face.glyphs.find((g: { chars?: string }) => g.chars === "O");
    const glyph = await w.ask({
      type: "letteringDigitizeGlyph",
      id: 31,
      fontBytes,
      faceIndex: 0,
      gid: o.gid,
      method: "tatami",
      minCoverage: 0.75,
    });
    expect(glyph.type).toBe("letteringDigitizeGlyphResult");
    const result = JSON.parse(glyph.json as string);
    expect(result.method).toBe("tatami");
    const record = JSON.parse(result.glyphJson);
    expect(record.chars).toBe("O");
    expect(record.objects[0].shape.contours.map((c: { id: string }) => c.id)).toEqual(["o", "h0"]);
    expect(
      await w.ask({
        type: "letteringDigitizeGlyph",
        id: 32,
        fontBytes,
        faceIndex: 0,
        gid: 70000,
        method: "tatami",
        minCoverage: 0.75,
      }),
    ).toEqual({ type: "error", id: 32, message: "gid out of range" });
    const satin = await w.ask({
      type: "letteringDigitizeGlyph",
      id: 33,
      fontBytes,
      faceIndex: 0,
      gid: o.gid,
      method: "satin",
      minCoverage: 0.75,
    });
    const satinResult = JSON.parse(satin.json as string);
    expect(satinResult.method).toBe("satin");
    expect(satinResult.columns).toBe(1);
    expect(satinResult.coverage).toBeGreaterThanOrEqual(0.75);
  });

  test("shape satin requests answer with columns in sewing order", async () => {
    // A 40 x 10 mm rectangle read across its length.
    const anchors = new Float64Array([0, 0, 40, 0, 40, 10, 0, 10]);
    const reply = await w.ask({
      type: "shapeSatinColumns",
      id: 40,
      anchors,
      handlesOut: anchors,
      handlesIn: anchors,
      contourLengths: new Uint32Array([4]),
      entry: new Float64Array(0),
      exit: new Float64Array(0),
      overlap: 0,
    });
    expect(reply.type).toBe("shapeSatinColumnsResult");
    const result = reply.result as {
      columns: { left: number[]; right: number[] }[];
      symmetry: string;
    };
    expect(result.symmetry).toBe("D2");
    expect(result.columns).toHaveLength(1);
    expect(result.columns[0].left.length).toBe(result.columns[0].right.length);
    expect(
      await w.ask({
        type: "shapeSatinColumns",
        id: 41,
        anchors,
        handlesOut: anchors,
        handlesIn: anchors,
        contourLengths: new Uint32Array([3, 1]),
        entry: new Float64Array(0),
        exit: new Float64Array(0),
        overlap: 0,
      }),
    ).toEqual({
      type: "error",
      id: 41,
      message: "contour lengths must be at least 2 each and add up to the anchors",
    });
  });
});

test("an engine trap is answered with trapped", async () => {
  const w = new Conversation({ faultHook: true });
  try {
    expect(await w.next()).toEqual({ type: "ready" });
    const reply = await w.ask({ type: "satinGridMinCellMm", id: 11 });
    expect(reply).toMatchObject({ type: "error", id: 11, trapped: true });
  } finally {
    w.close();
  }
}, 30_000);

test("an engine that fails to load: initFailed once, then an error for every request", async () => {
  const w = new Conversation({ wrapperUrl: "file:///nonexistent/fennorbeck-engine.mjs" });
  try {
    const first = await w.next();
    expect(first.type).toBe("initFailed");
    expect(first.message).toMatch(/nonexistent/);
    for (const id of [1, 2]) {
      const reply = await w.ask({ type: "satinGridMinCellMm", id });
      expect(reply).toEqual({ type: "error", id, message: first.message });
    }
  } finally {
    w.close();
  }
}, 30_000);

test("each request type calls its export; one the module lacks is answered plainly", () => {
  const cases: [Record<string, unknown>, string][] = [
    [{ type: "tatamiFill" }, "generate_tatami_fill"],
    [{ type: "tatamiFill", blend: true }, "generate_tatami_blend"],
    [{ type: "satinFromCenterline" }, "satin_from_centerline_with_method"],
    [{ type: "simplifyEvenOdd" }, "simplify_shape_even_odd"],
    [{ type: "sliceShape" }, "slice_shape_even_odd"],
    [{ type: "sliceShapeByPaths" }, "slice_shape_by_paths_even_odd"],
    [{ type: "growInto" }, "grow_shape_into"],
    [{ type: "parsePdfBytes" }, "parse_pdf_bytes"],
    [{ type: "letteringLayout" }, "lettering_layout"],
    [{ type: "syncAllVertices" }, "sync_all_vertices"],
    [{ type: "autodigitizeRedworkPaths" }, "autodigitize_redwork_paths"],
  ];
  for (const [request, exportName] of cases) {
    const replies: unknown[] = [];
    handleStitchRequest({}, { ...request, id: 9 }, (r) => replies.push(r));
    expect(replies).toEqual([
      { type: "error", id: 9, message: `not available yet: ${exportName}` },
    ]);
  }
  // The worker's defaults for the column request.
  const seen: unknown[][] = [];
  handleStitchRequest(
    { shape_satin_columns: (...args: unknown[]) => (seen.push(args), { columns: [] }) },
    { type: "shapeSatinColumns", id: 2 },
    () => {},
  );
  expect(seen[0][7]).toEqual(new Float64Array(0));
  expect(seen[0][8]).toBeNaN();
});

test("clampBeanRepeats", () => {
  const cases: [unknown, number][] = [
    [undefined, 0],
    [NaN, 0],
    [Infinity, 0],
    ["3", 0],
    [1, 0],
    [1.9, 0],
    [2, 2],
    [2.7, 2],
    [255.9, 255],
    [300, 255],
    [-4, 0],
  ];
  for (const [value, expected] of cases)
    expect(clampBeanRepeats(value), String(value)).toBe(expected);
});

function densityArrays(r: {
  report: { coverage: { values: unknown }; per_penetration: Record<string, unknown> };
  maps: { coverage: unknown };
}): unknown[] {
  const per = r.report.per_penetration;
  return [per.stitch, per.density, per.holes, r.report.coverage.values, r.maps.coverage];
}

test("replies hand over their large buffers", async () => {
  const { port1, port2 } = new MessageChannel();
  const port = port1 as unknown as { postMessage: (m: unknown, t?: Transferable[]) => void };
  const vertices = new Float64Array([1, 2, 1]);
  const synced = [new Float64Array([3, 4, 1]), new Float64Array([5, 6, 1])];
  const columns = [new Uint32Array([0, 1]), new Float32Array([2, 3]), new Uint32Array([1, 1])];
  const field = new Float32Array([0.5, 1]);
  const png = new Uint8Array([137, 80]);
  const density = {
    report: {
      coverage: { values: field },
      per_penetration: { stitch: columns[0], density: columns[1], holes: columns[2] },
    },
    maps: { coverage: png },
  };
  const replies: [Reply, ArrayBufferView[], number[][]][] = [
    [
      { type: "densityAnalysis", id: 3, result: density },
      [...columns, field, png],
      [
        [0, 1],
        [2, 3],
        [1, 1],
        [0.5, 1],
        [137, 80],
      ],
    ],
    [{ type: "result", id: 1, vertices }, [vertices], [[1, 2, 1]]],
    [
      {
        type: "syncedBlocks",
        id: 2,
        blocks: synced.map((v, i) => ({ id: `b${i}`, color: "#000", vertices: v, transform: [] })),
      },
      synced,
      [
        [3, 4, 1],
        [5, 6, 1],
      ],
    ],
  ];
  for (const [reply, views, values] of replies) {
    const received = new Promise<Reply>((resolve) => port2.once("message", resolve));
    postStitchResponse(port, reply as never);
    for (const v of views) expect(v.byteLength).toBe(0);
    const got = await received;
    const arrays =
      got.type === "result"
        ? [got.vertices]
        : got.type === "syncedBlocks"
          ? (got.blocks as Reply[]).map((b) => b.vertices)
          : densityArrays(got.result as typeof density);
    expect(arrays.map((a) => Array.from(a as Float64Array))).toEqual(values);
  }
  port1.close();
  port2.close();
});
