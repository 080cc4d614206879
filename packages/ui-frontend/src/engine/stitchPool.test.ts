import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import {
  configureStitchPool,
  enqueueStitchRequest,
  requestRunningStitch,
  requestSatinGridMinCellMm,
  requestStitchTypes,
  shutdownStitchPool,
  stitchAffinityKey,
  stitchPoolSize,
  stitchPoolWorkerCount,
  StitchWorkerInitTimeout,
  StitchWorkerTimeout,
  StitchWorkerUnavailable,
  transferList,
  type StitchPoolClock,
} from "./stitchPool";

class FakeClock implements StitchPoolClock {
  now = 0;
  private timers = new Map<number, { at: number; fn: () => void }>();
  private next = 1;
  setTimeout(fn: () => void, ms: number) {
    const id = this.next++;
    this.timers.set(id, { at: this.now + ms, fn });
    return id;
  }
  clearTimeout(h: unknown) {
    this.timers.delete(h as number);
  }
  advance(ms: number) {
    this.now += ms;
    for (const [id, t] of [...this.timers].sort((a, b) => a[1].at - b[1].at))
      if (t.at <= this.now && this.timers.delete(id)) t.fn();
  }
}

class FakeWorker {
  static all: FakeWorker[] = [];
  onmessage: ((e: { data: unknown }) => void) | null = null;
  onerror: ((e: { message?: string }) => void) | null = null;
  posted: { message: Record<string, unknown>; transfer: Transferable[] }[] = [];
  terminated = false;
  constructor(readonly url: string) {
    FakeWorker.all.push(this);
  }
  postMessage(message: unknown, transfer: Transferable[] = []) {
    this.posted.push({ message: message as Record<string, unknown>, transfer });
  }
  terminate() {
    this.terminated = true;
  }
  send(data: unknown) {
    this.onmessage?.({ data });
  }
  ready() {
    this.send({ type: "ready" });
  }
  lastId(): number {
    return this.posted[this.posted.length - 1].message.id as number;
  }
}

const flush = () => new Promise<void>((r) => setTimeout(r, 0));
let clock: FakeClock;

function setup(processorCount = 4, Worker: unknown = FakeWorker) {
  clock = new FakeClock();
  FakeWorker.all = [];
  configureStitchPool({
    Worker: Worker as never,
    processorCount,
    clock,
    workerUrl: "http://127.0.0.1/assets/stitchWorker.js",
  });
}

beforeEach(() => setup());
afterEach(() => shutdownStitchPool());

test("pool size is max(1, min(4, processors - 1)), unknown counting as 4", () => {
  const cases: [number | undefined, number][] = [
    [1, 1],
    [2, 1],
    [3, 2],
    [16, 4],
    [undefined, 3],
    [0, 3],
    [-2, 3],
    [NaN, 3],
  ];
  for (const [n, size] of cases) expect(stitchPoolSize(n), String(n)).toBe(size);
});

test("workers start lazily, only as many as requests need, up to the pool size", async () => {
  setup(16);
  expect(FakeWorker.all).toHaveLength(0);
  const asks = Array.from({ length: 6 }, () =>
    enqueueStitchRequest({ type: "satinGridMinCellMm" }),
  );
  expect(FakeWorker.all).toHaveLength(4);
  FakeWorker.all.forEach((w) => w.ready());
  await flush();
  for (const w of FakeWorker.all) w.send({ type: "satinGridMinCellMm", id: w.lastId(), mm: 1 });
  await flush();
  for (const w of FakeWorker.all.slice(0, 2))
    w.send({ type: "satinGridMinCellMm", id: w.lastId(), mm: 1 });
  const results = await Promise.all(asks);
  expect(results.every((r) => r.kind === "satinGridMinCellMm" && r.mm === 1)).toBe(true);
  expect(stitchPoolWorkerCount()).toBe(4);
});

describe("worker script address", () => {
  afterEach(() => {
    delete (globalThis as { location?: unknown }).location;
  });
  const started = async (pageHref: string, workerUrl: string) => {
    (globalThis as { location?: unknown }).location = { href: pageHref };
    clock = new FakeClock();
    FakeWorker.all = [];
    configureStitchPool({ Worker: FakeWorker as never, processorCount: 4, clock, workerUrl });
    enqueueStitchRequest({ type: "satinGridMinCellMm" }).catch(() => {});
    return FakeWorker.all[0].url;
  };

  test("a same-origin script carries the engine's address, resolved against the page", async () => {
    // A build with a relative base (served from a folder) finds the engine beside the page.
    vi.stubEnv("BASE_URL", "./");
    const url = new URL(
      await started("http://127.0.0.1:8080/app/index.html", "assets/stitchWorker-1.js"),
    );
    expect(url.pathname).toBe("/app/assets/stitchWorker-1.js");
    expect(url.searchParams.get("engine")).toBe(
      "http://127.0.0.1:8080/app/engine/fennorbeck-engine.mjs",
    );
    vi.unstubAllEnvs();
  });

  test("with the root base, a page on a route such as /design/new still finds the engine at the root", async () => {
    vi.stubEnv("BASE_URL", "/");
    const url = new URL(
      await started("http://127.0.0.1:8080/design/new", "/assets/stitchWorker-1.js"),
    );
    expect(url.searchParams.get("engine")).toBe(
      "http://127.0.0.1:8080/engine/fennorbeck-engine.mjs",
    );
    vi.unstubAllEnvs();
  });

  test("a script of another origin is started through an in-memory module importing it", async () => {
    const url = await started("http://127.0.0.1:8080/index.html", "http://cdn.example:9000/w.js");
    expect(url.startsWith("blob:")).toBe(true);
    const source = await (await fetch(url)).text();
    expect(source).toBe(
      `import "http://cdn.example:9000/w.js?engine=http%3A%2F%2F127.0.0.1%3A8080%2Fengine%2Ffennorbeck-engine.mjs";`,
    );
  });
});

test("a request over the time limit is rejected, its worker terminated, and the next start has 30 s", async () => {
  const slow = requestRunningStitch(new Float64Array([0, 0, 1, 0]), { stitchLengthMm: 1 });
  const w = FakeWorker.all[0];
  w.ready();
  await flush();
  clock.advance(29_999);
  expect(w.terminated).toBe(false);
  clock.advance(1);
  await expect(slow).rejects.toThrow(new StitchWorkerTimeout());
  await expect(slow).rejects.toThrow("stitch generation timed out — the design may be too large");
  expect(w.terminated).toBe(true);

  const next = enqueueStitchRequest({ type: "satinGridMinCellMm" });
  const fresh = FakeWorker.all[1];
  expect(fresh).toBeDefined();
  clock.advance(30_000);
  await expect(next).rejects.toBeInstanceOf(StitchWorkerInitTimeout);
  await expect(next).rejects.toThrow("stitch worker initialization timed out");
  expect(fresh.terminated).toBe(true);
});

test("the first worker of a page gets 120 s to start", async () => {
  const ask = enqueueStitchRequest({ type: "satinGridMinCellMm" });
  clock.advance(119_000);
  FakeWorker.all[0].ready();
  await flush();
  FakeWorker.all[0].send({ type: "satinGridMinCellMm", id: FakeWorker.all[0].lastId(), mm: 2 });
  await expect(ask).resolves.toMatchObject({ mm: 2 });
});

test("without a Worker constructor every queued request is rejected as unavailable", async () => {
  setup(4, null);
  const asks = [1, 2, 3].map(() => enqueueStitchRequest({ type: "satinGridMinCellMm" }));
  for (const a of asks) {
    await expect(a).rejects.toBeInstanceOf(StitchWorkerUnavailable);
    await expect(a).rejects.toThrow(
      "stitch worker unavailable: Worker constructor is not available",
    );
  }
});

test("start failures: a throwing constructor, initFailed and an error event", async () => {
  setup(
    4,
    class {
      constructor() {
        throw new Error("blocked by policy");
      }
    },
  );
  await expect(enqueueStitchRequest({ type: "satinGridMinCellMm" })).rejects.toThrow(
    "stitch worker unavailable: blocked by policy",
  );

  setup(2);
  const a = enqueueStitchRequest({ type: "satinGridMinCellMm" });
  FakeWorker.all[0].send({ type: "initFailed", message: "no WebAssembly" });
  await expect(a).rejects.toThrow("stitch worker unavailable: no WebAssembly");

  const b = enqueueStitchRequest({ type: "satinGridMinCellMm" });
  FakeWorker.all[1].onerror?.({});
  await expect(b).rejects.toThrow("stitch worker unavailable: worker error");
  expect(FakeWorker.all[1].terminated).toBe(true);
});

test("a trapped reply retires the worker; the next request gets a fresh one", async () => {
  const a = enqueueStitchRequest({ type: "satinGridMinCellMm" });
  const w = FakeWorker.all[0];
  w.ready();
  await flush();
  w.send({ type: "error", id: w.lastId(), message: "memory access out of bounds", trapped: true });
  await expect(a).rejects.toThrow("memory access out of bounds");
  expect(w.terminated).toBe(true);
  expect(stitchPoolWorkerCount()).toBe(0);

  const b = enqueueStitchRequest({ type: "satinGridMinCellMm" });
  expect(FakeWorker.all).toHaveLength(2);
  const fresh = FakeWorker.all[1];
  fresh.ready();
  await flush();
  fresh.send({ type: "error", id: fresh.lastId(), message: "polygon needs at least 3 points" });
  await expect(b).rejects.toThrow("polygon needs at least 3 points");
  expect(fresh.terminated).toBe(false);
});

describe("replies", () => {
  test("a reply of another kind is refused", async () => {
    const ask = requestRunningStitch(new Float64Array([0, 0, 1, 0]), { stitchLengthMm: 1 });
    const w = FakeWorker.all[0];
    w.ready();
    await flush();
    w.send({ type: "pixelBlocks", id: w.lastId(), blocks: [] });
    await expect(ask).rejects.toThrow("unexpected response kind: pixelBlocks");
  });

  test("an unknown reply type rejects with its message", async () => {
    const ask = enqueueStitchRequest({ type: "satinGridMinCellMm" });
    const w = FakeWorker.all[0];
    w.ready();
    await flush();
    w.send({ type: "mystery", id: w.lastId(), message: "odd" });
    await expect(ask).rejects.toThrow("odd");
  });

  test("point arrays are handed over, records copied", async () => {
    const points = new Float64Array([0, 0, 5, 0]);
    requestRunningStitch(points, { stitchLengthMm: 1 }).catch(() => {});
    const w = FakeWorker.all[0];
    w.ready();
    await flush();
    const { message, transfer } = w.posted[0];
    expect(message).toMatchObject({ type: "runningStitch", config: { stitchLengthMm: 1 } });
    expect(transfer).toEqual([points.buffer]);
  });
});

describe("block vertex buffers", () => {
  const own = () => new Float64Array([0, 0, 1, 1, 1, 1]);
  const block = (vertices: unknown) => ({ id: "a", color: "#000", vertices, transform: [] });

  test.each([
    "syncAllVertices",
    "encodePattern",
    "encodeColorSidecar",
    "analyzeDensity",
    "encodeSnapshot",
  ])("%s hands over each block's own buffer once", (type) => {
    const a = own();
    const b = own();
    const list = transferList({
      type: type as never,
      blocks: [block(a), block(b), block(a), block([0, 0, 1]), null, 7],
    });
    expect(list).toEqual([a.buffer, b.buffer]);
  });

  test("views into a larger buffer, empty and shared buffers stay with the caller", () => {
    const big = new Float64Array(12);
    const list = transferList({
      type: "analyzeDensity",
      blocks: [
        block(big.subarray(3, 6)),
        block(new Float64Array(0)),
        block(new Float64Array(new SharedArrayBuffer(24))),
      ],
    });
    expect(list).toEqual([]);
    // Requests that carry no blocks of their own never look inside a `blocks` field.
    expect(transferList({ type: "satinGridMinCellMm", blocks: [block(own())] })).toEqual([]);
  });
});

test("the minimum satin grid cell is asked once, and again after a failure", async () => {
  const first = requestSatinGridMinCellMm();
  expect(requestSatinGridMinCellMm()).toBe(first);
  const w = FakeWorker.all[0];
  w.ready();
  await flush();
  w.send({ type: "error", id: w.lastId(), message: "nope" });
  await expect(first).rejects.toThrow("nope");
  await flush();
  const second = requestSatinGridMinCellMm();
  expect(second).not.toBe(first);
  await flush();
  w.send({ type: "satinGridMinCellMm", id: w.lastId(), mm: 1 });
  await expect(second).resolves.toBe(1);
  expect(w.posted).toHaveLength(2);
});

describe("affinity", () => {
  const fnv = (text: string) => {
    let h = 2166136261;
    for (const ch of text) h = Math.imul(h ^ ch.charCodeAt(0), 16777619) >>> 0;
    return h.toString(16);
  };

  test("keys hash each array's element texts with commas, sorted and joined", () => {
    const expected = [fnv("1,2,"), fnv("1.5,")].sort().join("-");
    expect(stitchAffinityKey([[1, 2], [1.5]])).toBe(expected);
    expect(stitchAffinityKey([[1.5], new Float64Array([1, 2])])).toBe(expected);
  });

  test("two stitch-type requests for the same region go to the same worker", async () => {
    const answer = async (w: FakeWorker, data: Record<string, unknown>) => {
      w.send({ ...data, id: w.lastId() });
      await flush();
    };
    const plain = [1, 2, 3].map(() => enqueueStitchRequest({ type: "satinGridMinCellMm" }));
    const [w0, w1] = FakeWorker.all;
    for (const w of FakeWorker.all) w.ready();
    await flush();
    for (const w of FakeWorker.all) await answer(w, { type: "satinGridMinCellMm", mm: 1 });
    await Promise.all(plain);

    // w0 is busy, so the first question about the region goes to w1 and binds the region to it.
    const busy = enqueueStitchRequest({ type: "satinGridMinCellMm" });
    const first = requestStitchTypes([{ ring: [0, 0, 4, 0, 4, 4] }], "{}");
    await flush();
    expect(w1.posted.at(-1)!.message.type).toBe("autodigitizeStitchTypes");
    await answer(w0, { type: "satinGridMinCellMm", mm: 1 });
    await answer(w1, { type: "stitchTypes", decisions: ["satin"] });
    await busy;
    await expect(first).resolves.toEqual(["satin"]);

    // Every worker is idle now; the same region still goes to w1.
    const second = requestStitchTypes([{ ring: [0, 0, 4, 0, 4, 4] }], "{}");
    await flush();
    expect(w1.posted.at(-1)!.message.type).toBe("autodigitizeStitchTypes");
    expect(w1.posted).toHaveLength(3);
    const refused = expect(second).rejects.toThrow(
      "stitch types: asked about one region, got 2 answers",
    );
    await answer(w1, { type: "stitchTypes", decisions: ["a", "b"] });
    await refused;
  });

  test("a request waits for its busy preferred worker while later ones overtake it", async () => {
    setup(3);
    const key = stitchAffinityKey([[7]]);
    enqueueStitchRequest({ type: "satinGridMinCellMm" }, { keeps: [key] }).catch(() => {});
    const busy = FakeWorker.all[0];
    busy.ready();
    await flush();
    enqueueStitchRequest({ type: "satinGridMinCellMm" }, { prefer: key }).catch(() => {});
    enqueueStitchRequest({ type: "satinGridMinCellMm" }).catch(() => {});
    expect(busy.posted).toHaveLength(1);
    expect(FakeWorker.all).toHaveLength(2);
    busy.send({ type: "satinGridMinCellMm", id: busy.lastId(), mm: 1 });
    await flush();
    expect(busy.posted).toHaveLength(2);
  });
});
