import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  type FetchLike,
  loadThreadCatalogIndex,
  loadThreadChart,
  loadThreadChartById,
  resetThreadCatalogCache,
} from "./catalog";
import { publicFetch } from "./publicData.testUtil";
import {
  threadWeightOf,
  threadWeightOrDefault,
  threadWidthLookup,
  threadWidthMm,
  weightOptions,
  withThreadWeights,
} from "./weights";

beforeEach(() => resetThreadCatalogCache());

const json = (body: unknown, status = 200) => ({
  ok: status >= 200 && status < 300,
  status,
  json: async () => body,
});

describe("shipped thread charts", () => {
  it("every index entry agrees with its chart file", async () => {
    const index = await loadThreadCatalogIndex(publicFetch);
    expect(index.length).toBeGreaterThan(0);
    for (const entry of index) {
      expect(entry.file).toMatch(/^[\w.-]+\.json$/);
      const chart = await loadThreadChart(entry.file, publicFetch);
      expect({ brand: chart.brand, chart: chart.chart, weight: chart.weight }).toEqual({
        brand: entry.brand,
        chart: entry.chart,
        weight: entry.weight,
      });
      expect(chart.colors).toHaveLength(entry.color_count);
      for (const c of chart.colors) expect(c.hex).toMatch(/^#[0-9a-f]{6}$/);
    }
  });

  it("keeps the chart ids that are not derived from brand and chart", async () => {
    const files = (await loadThreadCatalogIndex(publicFetch)).map((e) => e.file);
    expect(files).toEqual(
      expect.arrayContaining([
        "madeira_rayon.json",
        "madeira_matt.json",
        "robison-anton_rayon.json",
      ]),
    );
  });
});

describe("thread catalog loading", () => {
  it("shares one pending load between callers", async () => {
    const fetcher = vi.fn<FetchLike>(async () => json([]));
    await Promise.all([loadThreadCatalogIndex(fetcher), loadThreadCatalogIndex(fetcher)]);
    await loadThreadCatalogIndex(fetcher);
    expect(fetcher).toHaveBeenCalledTimes(1);
    expect(fetcher).toHaveBeenCalledWith("/threads/_index.json");
  });

  it("fetches again after a failure and keeps the success", async () => {
    const answers = [json(null, 503), json({ brand: "B", chart: "C", color_count: 0, colors: [] })];
    const fetcher = vi.fn<FetchLike>(async () => answers.shift() ?? json(null, 500));
    await expect(loadThreadChart("x.json", fetcher)).rejects.toThrow(
      "Thread catalog x.json unavailable (503)",
    );
    await expect(loadThreadChart("x.json", fetcher)).resolves.toMatchObject({ brand: "B" });
    await expect(loadThreadChart("x.json", fetcher)).resolves.toMatchObject({ brand: "B" });
    expect(fetcher).toHaveBeenCalledTimes(2);
  });

  it("names the index in its failure", async () => {
    await expect(loadThreadCatalogIndex(async () => json(null, 404))).rejects.toThrow(
      "Thread catalog index unavailable (404)",
    );
  });

  it.each([
    ["../secret.json", '"../secret.json" is not a thread chart id; see list_options threadCharts'],
    ["a/b.json", '"a/b.json" is not a thread chart id; see list_options threadCharts'],
    ["_index.json", '"_index.json" is not a thread chart id; see list_options threadCharts'],
    ["chart.txt", '"chart.txt" is not a thread chart id; see list_options threadCharts'],
    ["missing.json", 'no thread chart "missing.json"; see list_options threadCharts'],
  ])("refuses chart id %s", async (id, text) => {
    const context = { assets: { fetchPublic: publicFetch } };
    await expect(loadThreadChartById(context, id)).rejects.toThrow(text);
  });
});

describe("thread weights", () => {
  it("a colour's own weight overrides its chart's", () => {
    const chart = { weight: 40 };
    expect(threadWeightOrDefault({ weight: 60 }, chart)).toBe(60);
    expect(threadWeightOrDefault({}, chart)).toBe(40);
    expect(threadWeightOrDefault({}, {})).toBeUndefined();
  });

  it.each([
    [40, 0.4],
    [10, 0.8],
    [160, 0.4],
    [200, 0.4],
    [4, 0.4],
    [Number.NaN, 0.4],
  ])("weight %s renders %s mm wide", (w, mm) => {
    expect(threadWidthMm(w)).toBeCloseTo(mm, 12);
  });

  it.each([
    [undefined, [12, 20, 30, 40, 50, 60, 80]],
    [35, [12, 20, 30, 35, 40, 50, 60, 80]],
    [100, [12, 20, 30, 40, 50, 60, 80, 100]],
    [60, [12, 20, 30, 40, 50, 60, 80]],
  ])("weight options around %s", (current, list) => {
    expect(weightOptions(current)).toEqual(list);
  });

  it("width lookup takes the first palette colour of a hex, case-insensitively", () => {
    const lookup = threadWidthLookup([
      { id: "a", hex: "#FF0000", name: "", weight: 10 },
      { id: "b", hex: "#ff0000", name: "", weight: 60 },
      { id: "c", hex: "#00ff00", name: "", weight: 999 },
    ]);
    expect(lookup("#ff0000ff")).toBeCloseTo(0.8, 12);
    expect(lookup("#00FF00")).toBeCloseTo(0.4, 12);
    expect(lookup("#123456")).toBe(0.4);
    expect(threadWeightOf({ weight: 999 })).toBe(40);
  });

  it("blocks gain a weight only where their colour is not 40", () => {
    const palette = [
      { id: "a", hex: "#ff0000", name: "", weight: 60 },
      { id: "b", hex: "#00ff00", name: "" },
    ];
    const blocks = [{ color: "#FF0000" }, { color: "#00ff00" }, { color: "#0000ff" }];
    const out = withThreadWeights(blocks, palette);
    expect(out).toEqual([
      { color: "#FF0000", threadWeight: 60 },
      { color: "#00ff00" },
      { color: "#0000ff" },
    ]);
    expect(out[1]).toBe(blocks[1]);
  });
});
