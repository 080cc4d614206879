import { describe, expect, it } from "vitest";
import { DocumentStore } from "../../document/store";
import { designOf, stitchBlock } from "../../document/testFixtures";
import { publicFetch } from "../threads/publicData.testUtil";
import { planColorReduction } from "./reduce";
import {
  distanceForMaxColors,
  type MatchingToolContext,
  reduceColorsTool,
  reorderSequenceTool,
} from "./tools";

function context(
  store: DocumentStore,
  moves: [readonly string[], string | null][] = [],
): MatchingToolContext {
  return {
    store,
    regen: { ensureGenerated: async () => {} },
    signal: new AbortController().signal,
    assets: { fetchPublic: publicFetch },
    reorderObjects: (ids, beforeId) => {
      moves.push([ids, beforeId]);
      return { updated: [...ids] };
    },
  };
}

const block = (id: string, color: string, n = 30) =>
  stitchBlock(id, new Array(n).fill(0), { color });

describe("reduce_colors parameters", () => {
  it.each([
    [{ maxColors: 3, distance: 0.1 }, "give maxColors or distance, not both"],
    [{}, "nothing to do"],
    [{ maxColors: 0 }, null],
    [{ maxColors: 65 }, null],
    [{ distance: 0.6 }, null],
    [{ mapToChart: "" }, null],
    [{ mapToChart: "x".repeat(81) }, null],
    [{ maxColors: 2, extra: true }, null],
  ])("refuses %j", (params, text) => {
    const r = reduceColorsTool.params.safeParse(params);
    expect(r.success).toBe(false);
    if (text && !r.success) expect(r.error.issues.map((i) => i.message)).toContain(text);
  });

  it.each([
    [{ maxColors: 10 }],
    [{ distance: 0 }],
    [{ mapToChart: "isacord_polyester.json", distance: 0.08 }],
  ])("accepts %j", (params) =>
    expect(reduceColorsTool.params.safeParse(params).success).toBe(true),
  );
});

describe("reduce_colors", () => {
  it("reports an unreachable colour count at the widest merge", async () => {
    const store = new DocumentStore({
      genesis: designOf({ blocks: [block("a", "#000000"), block("b", "#ffffff")] }),
    });
    const res = await reduceColorsTool.run(context(store), { maxColors: 1 });
    expect(res).toMatchObject({ distance: 0.5, colorsBefore: 2, colorsAfter: 2, mapped: 0 });
    expect(res.warnings).toEqual(["1 colors is out of reach: the widest merge leaves 2"]);
    expect(reduceColorsTool.result.safeParse(res).success).toBe(true);
  });

  it("takes the first distance that reaches the count", async () => {
    const store = new DocumentStore({
      genesis: designOf({
        blocks: [block("a", "#ff0000"), block("b", "#fe0000"), block("c", "#0000ff")],
      }),
    });
    const res = await reduceColorsTool.run(context(store), { maxColors: 2 });
    expect(res.distance).toBe(0.005);
    expect(res.colorsAfter).toBe(2);
    const [a, b, c] = store.getSnapshot().blocks.map((x) => x.color.toLowerCase());
    expect(a).toBe(b);
    expect(c).toBe("#0000ff");
  });

  it("maps the palette to a shipped chart and refuses unknown charts", async () => {
    const store = new DocumentStore({ genesis: designOf({ blocks: [block("a", "#ff0000")] }) });
    const res = await reduceColorsTool.run(context(store), { mapToChart: "madeira_rayon.json" });
    expect(res.mapped).toBe(store.getSnapshot().palette.length);
    expect([...store.getSnapshot().catalogMappings.values()][0]).toMatchObject({
      brand: "Madeira",
      chart: "Rayon",
    });
    await expect(reduceColorsTool.run(context(store), { mapToChart: "../x.json" })).rejects.toThrow(
      '"../x.json" is not a thread chart id; see list_options threadCharts',
    );
  });

  it("stops when cancelled before mapping", async () => {
    const store = new DocumentStore({ genesis: designOf({ blocks: [block("a", "#ff0000")] }) });
    const abort = new AbortController();
    abort.abort();
    await expect(
      reduceColorsTool.run(
        { ...context(store), signal: abort.signal },
        { mapToChart: "madeira_rayon.json" },
      ),
    ).rejects.toThrow("stopped");
    expect(store.getSnapshot().catalogMappings.size).toBe(0);
  });
});

describe("distance search", () => {
  // The rule read literally: plan at every step distance until few enough colours are left.
  function literal(used: Parameters<typeof planColorReduction>[0], max: number) {
    let left = used.weighted.length;
    for (let step = 0; step <= 100; step++) {
      const d = Math.round(step * 0.005 * 1000) / 1000;
      const plan = planColorReduction(used, d);
      left = used.weighted.length - plan.groups.reduce((n, g) => n + g.sources.length - 1, 0);
      if (left <= max) return { distance: d, left, reached: true };
    }
    return { distance: 0.5, left, reached: false };
  }

  it("agrees with planning at every step on random designs", () => {
    let seed = 5;
    const r = () => (seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0) / 2 ** 32;
    for (let t = 0; t < 60; t++) {
      const n = 2 + Math.floor(r() * 30);
      const weighted = Array.from({ length: n }, () => ({
        hex: `#${Math.floor(r() * 0x1000000)
          .toString(16)
          .padStart(6, "0")}`,
        weight: 1 + Math.floor(r() * 40),
      })).filter((c, i, all) => all.findIndex((o) => o.hex === c.hex) === i);
      const used = {
        objects: [],
        weightByHex: new Map(weighted.map((c) => [c.hex, c.weight])),
        weighted,
      };
      const max = 1 + Math.floor(r() * n);
      expect(distanceForMaxColors(used, max)).toEqual(literal(used, max));
    }
  });
});

describe("reorder_sequence", () => {
  const store = () =>
    new DocumentStore({
      genesis: designOf({ blocks: ["a", "b", "c", "d"].map((id) => block(id, "#000000")) }),
    });

  it.each<[Record<string, unknown>, string | null]>([
    [{ ids: ["a"], to: "last" }, null],
    [{ ids: ["c"], to: "first" }, "a"],
    [{ ids: ["a"], to: "first" }, "b"],
    [{ ids: ["a", "b"], before: "d" }, "d"],
    [{ ids: ["a"], after: "b" }, "c"],
    [{ ids: ["a"], after: "d" }, null],
  ])("moves %j before %s", async (params, beforeId) => {
    const moves: [readonly string[], string | null][] = [];
    const parsed = reorderSequenceTool.params.parse(params);
    const res = await reorderSequenceTool.run(context(store(), moves), parsed);
    expect(moves).toEqual([[parsed.ids, beforeId]]);
    expect(res.changed.updated).toEqual(expect.arrayContaining(parsed.ids));
  });

  it.each([
    [{ ids: ["a"] }, "give exactly one of before, after, to"],
    [{ ids: ["a"], to: "last", before: "b" }, "give exactly one of before, after, to"],
  ])("refuses parameters %j", (params, text) => {
    const r = reorderSequenceTool.params.safeParse(params);
    expect(!r.success && r.error.issues[0].message).toBe(text);
  });

  it.each([
    [
      { ids: ["a", "x1", "x2", "x3", "x4", "x5", "x6"], to: "last" as const },
      "no stitched object with id x1, x2, x3, x4, x5",
    ],
    [{ ids: ["a"], before: "zz" }, "no stitched object with id zz"],
    [{ ids: ["a", "b"], after: "b" }, "the anchor cannot be one of the objects being moved"],
  ])("refuses %j", async (params, text) => {
    await expect(reorderSequenceTool.run(context(store()), params)).rejects.toThrow(text);
  });
});
