import { describe, expect, it } from "vitest";
import type { VectorObject } from "../../document/model";
import { designOf, square, vectorObject } from "../../document/testFixtures";
import en from "../../locales/en.json";
import { boundsOf, checkObjects, findStacked, findStackedNaive, spacingFinding } from "./checks";
import {
  type DensityReport,
  type EngineAnalysis,
  type Hotspot,
  needsLaceNote,
  postProcessReport,
  regionExplanationKey,
  streamStatistics,
  triageHotspots,
} from "./report";

const thresholds = {
  coverage_warn: 4,
  coverage_crit: 6,
  coverage_floor: 0.5,
  penetration_warn: 12,
  penetration_crit: 18,
};

const hotspot = (over: Partial<Hotspot>): Hotspot => ({
  channel: "Coverage",
  severity: "Warn",
  bounds_mm: [0, 0, 1, 1],
  area_mm2: 5,
  peak: 5,
  mean: 4,
  score: 1,
  ...over,
});

function report(hotspots: Hotspot[], verdict: DensityReport["verdict"] = "Warn"): DensityReport {
  return { verdict, thresholds, hotspots } as DensityReport;
}

describe("hotspot triage", () => {
  it.each([
    ["3 mm² at 1.4× the critical line is dropped", { area_mm2: 3, peak: 1.4 * 6 }, false],
    ["4 mm² is kept", { area_mm2: 4, peak: 1 }, true],
    ["small but 1.5× the critical line is kept", { area_mm2: 1, peak: 9 }, true],
    [
      "penetration uses its own critical line",
      { channel: "Penetration", area_mm2: 1, peak: 26 },
      false,
    ],
    ["a gap of 1 mm² is kept", { severity: "UnderCovered", area_mm2: 1 }, true],
    ["a gap under 1 mm² is dropped", { severity: "UnderCovered", area_mm2: 0.9, peak: 99 }, false],
  ] as const)("%s", (_l, over, kept) => {
    const { rows, minor } = triageHotspots(report([hotspot(over)]), [["a"]]);
    expect(rows.length).toBe(kept ? 1 : 0);
    expect(minor).toBe(kept ? 0 : 1);
  });

  it("sorts by severity then score, names causes, and only counts stacking on a Pass", () => {
    const spots = [
      hotspot({ severity: "Warn", score: 9 }),
      hotspot({ severity: "Critical", score: 1 }),
      hotspot({ severity: "UnderCovered", score: 50 }),
      hotspot({ severity: "Critical", score: 5 }),
    ];
    const objects = [["a"], ["a", "b"], [], ["c"]];
    const warn = triageHotspots({ ...report(spots), hotspots_total: 7 }, objects);
    expect(warn.rows.map((r) => [r.index, r.cause])).toEqual([
      [3, "object"],
      [1, "stacking"],
      [0, "object"],
      [2, "gap"],
    ]);
    expect([warn.stacking, warn.minor]).toEqual([0, 3]);
    const pass = triageHotspots(report(spots, "Pass"), objects);
    expect(pass.rows.map((r) => r.index)).toEqual([3, 0, 2]);
    expect([pass.stacking, pass.minor]).toEqual([1, 0]);
  });

  it("keeps at most 15 rows", () => {
    const spots = Array.from({ length: 20 }, (_, i) => hotspot({ score: i }));
    const t = triageHotspots(
      report(spots),
      spots.map(() => ["a"]),
    );
    expect(t.rows).toHaveLength(15);
    expect(t.rows[0]!.hotspot.score).toBe(19);
    expect(t.minor).toBe(5);
  });
});

describe("region explanations", () => {
  it("explain each cause, by channel where objects are dense, with an English text for every key", () => {
    const spots = [
      hotspot({ severity: "UnderCovered" }),
      hotspot({ severity: "Critical", channel: "Penetration" }),
      hotspot({ severity: "Warn", channel: "Coverage" }),
      hotspot({ severity: "Warn", channel: "Penetration" }),
      hotspot({ severity: "Critical", channel: "Coverage" }),
    ];
    const { rows } = triageHotspots(report(spots), [[], ["a", "b"], ["a", "b"], ["a"], ["a"]]);
    const keys = rows.map((r) => [r.index, regionExplanationKey(r)]);
    expect(keys).toEqual([
      [1, "analysis.explain_stacking_Penetration"],
      [4, "analysis.explain_object_Coverage"],
      [2, "analysis.explain_stacking_Coverage"],
      [3, "analysis.explain_object_Penetration"],
      [0, "analysis.explain_gap"],
    ]);
    const table = en.analysis as Record<string, string>;
    for (const [, key] of keys) expect(table[(key as string).slice("analysis.".length)]).toBeTruthy();
    expect(needsLaceNote(rows)).toBe(true);
    expect(needsLaceNote(rows.filter((r) => r.cause !== "gap"))).toBe(false);
  });
});

describe("verdict post-processing", () => {
  const fill = vectorObject("fill", { fillParams: { fillType: "tatami" } });
  const border = vectorObject("border", { fillParams: { fillType: "satin" } });
  const run = vectorObject("run", { fillParams: { fillType: "running" } });
  const state = (order: string[]) => ({ vectorObjects: [fill, border, run], stitchOrder: order });
  const analysis = (ids: string[], verdict: DensityReport["verdict"]): EngineAnalysis => ({
    report: report([hotspot({ severity: "Critical" })], verdict),
    hotspotObjects: [ids],
    threads: [],
    format: "dst",
  });

  it.each([
    [
      "a fill and its later satin border end as Warn, not Fail",
      ["fill", "border", "run"],
      ["fill", "border", "run"],
      "Fail",
      "Warn",
      "Warn",
      false,
    ],
    [
      "a border sewn before the fill stays critical",
      ["border", "fill"],
      ["fill", "border"],
      "Fail",
      "Critical",
      "Fail",
      false,
    ],
    [
      "a fill with only a running line stays critical",
      ["fill", "run"],
      ["fill", "run"],
      "Fail",
      "Critical",
      "Fail",
      false,
    ],
    [
      "a Pass with a critical hotspot is raised to Warn",
      ["run", "fill"],
      ["run"],
      "Pass",
      "Critical",
      "Warn",
      true,
    ],
  ] as const)("%s", (_l, order, ids, verdict, severity, after, raised) => {
    const out = postProcessReport(analysis([...ids], verdict), state([...order]));
    expect(out.analysis.report.hotspots[0]!.severity).toBe(severity);
    expect(out.analysis.report.verdict).toBe(after);
    expect(out.verdictRaised).toBe(raised);
  });
});

describe("stream statistics", () => {
  it("marks shares worth a look", () => {
    const stats = streamStatistics({
      micro: 5,
      short: 0,
      normal: 80,
      long: 4,
      over_limit: 1,
      total: 100,
      p50_mm: 2,
      p95_mm: 4,
      max_mm: 14,
      thread_mm: 300,
      repeat_holes: 14,
    });
    expect(stats.map((s) => [s.key, s.watch])).toEqual([
      ["veryShort", true],
      ["long", false],
      ["repeatHoles", false],
      ["split", true],
    ]);
  });
});

const satinColumn = (id: string, widths: number[], transform = [1, 0, 0, 1, 0, 0]): VectorObject =>
  vectorObject(id, {
    fillParams: { fillType: "satin", satinSpacingMode: "fixed", satinSpacing: 0.4 },
    stitchCount: 10,
    transform: transform as VectorObject["transform"],
    shape: {
      contours: [],
      parametric: {
        kind: "satin_column",
        leftRailContourId: "l",
        rightRailContourId: "r",
        closed: false,
        rungs: widths.map((w, i) => [
          { x: i * 10, y: -w / 2 },
          { x: i * 10, y: w / 2 },
        ]),
      },
    },
  });

describe("object checks", () => {
  const only = (objects: VectorObject[], hoop = null as Parameters<typeof checkObjects>[2]) =>
    checkObjects(designOf({ vectors: objects }), new Set(), hoop).map(
      (f) => `${f.check}:${f.severity}`,
    );

  it.each([
    ["a column 0.8 mm wide in its middle warns", [3, 3, 0.8, 3, 3], ["narrow:warn"]],
    ["0.5 mm is critical", [3, 3, 0.5, 3, 3], ["narrow:critical"]],
    ["narrow ends do not count", [0.3, 3, 3, 3, 0.3], []],
    ["widest above 10 mm warns", [3, 3, 3, 12, 3], ["wide:warn"]],
  ])("%s", (_l, widths, findings) => {
    expect(only([satinColumn("s", widths)])).toEqual(findings);
  });

  it("measures rungs through the world transform, and plain satins by width × scale", () => {
    expect(only([satinColumn("s", [3, 3, 1, 3, 3], [0.5, 0, 0, 0.5, 0, 0])])).toEqual([
      "narrow:critical",
    ]);
    const plain = vectorObject("p", {
      fillParams: {
        fillType: "satin",
        satinWidth: 2,
        satinSpacingMode: "fixed",
        satinSpacing: 0.4,
      },
      stitchCount: 5,
      transform: [0.4, 0, 0, 0.4, 0, 0],
    });
    expect(only([plain])).toEqual(["narrow:warn"]);
    const inner = vectorObject("i", {
      fillParams: { fillType: "satin", satinFill: "inner", satinWidth: 0.1 },
      stitchCount: 5,
    });
    expect(only([inner])).toEqual([]);
  });

  it.each([
    [{ fillType: "tatami", rowSpacing: 0.14 }, "critical tight"],
    [{ fillType: "tatami", rowSpacing: 0.18 }, "warn tight"],
    [{ fillType: "tatami", rowSpacing: 0.7 }, "warn loose"],
    [{ fillType: "tatami" }, null],
    [{ fillType: "satin" }, null],
    [{ fillType: "satin", satinSpacingMode: "fixed", satinSpacing: 1.2 }, "warn loose"],
    [
      { fillType: "satin", satinBorder: "zigzag", satinSpacingMode: "fixed", satinSpacing: 0.7 },
      "warn loose",
    ],
    [{ fillType: "running" }, null],
  ] as const)("spacing of %j", (params, expected) => {
    const f = spacingFinding(params as never);
    expect(f ? `${f.severity} ${f.kind}` : null).toBe(expected);
  });

  it("finds objects outside the hoop and objects that sew nothing, critical first", () => {
    const inHoop = vectorObject("in", { stitchCount: 5, shape: square("c1", -5, -5, 10) });
    const out = vectorObject("out", { stitchCount: 5, shape: square("c2", 45, 0, 10) });
    const empty = vectorObject("empty", { stitchCount: 0, shape: square("c3", 0, 0, 1) });
    const rect = checkObjects(designOf({ vectors: [inHoop, out, empty] }), new Set(), {
      name: "100",
      shape: "rect",
      width: 100,
      height: 100,
    });
    expect(rect.map((f) => [f.check, f.objectIds[0], "value" in f ? f.value : undefined])).toEqual([
      ["outsideHoop", "out", 5],
      ["noStitches", "empty", undefined],
    ]);
    // The corner (45, 10) lies outside a 100 × 100 oval although inside its box.
    const oval = checkObjects(
      designOf({
        vectors: [vectorObject("o", { stitchCount: 5, shape: square("c4", 35, 35, 10) })],
      }),
      new Set(),
      {
        name: "oval",
        shape: "oval",
        width: 100,
        height: 100,
      },
    );
    expect(oval.map((f) => f.check)).toEqual(["outsideHoop"]);
  });

  it("an object entirely under a later fill is stacked; a hidden or earlier cover does not count", () => {
    const small = vectorObject("small", { stitchCount: 5, shape: square("a", 2, 2, 4) });
    const big = vectorObject("big", { stitchCount: 5, shape: square("b", 0, 0, 10) });
    const findings = (order: string[], hidden: string[] = []) =>
      checkObjects(designOf({ vectors: [small, big], order }), new Set(hidden), null)
        .filter((f) => f.check === "stacked")
        .map((f) => f.objectIds[0]);
    expect(findings(["small", "big"])).toEqual(["small"]);
    expect(findings(["big", "small"])).toEqual([]);
    expect(findings(["small", "big"], ["big"])).toEqual([]);
  });

  it("the bounds sweep finds what the pair-by-pair check finds on random layouts", () => {
    let seed = 7;
    let found = 0;
    const rnd = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    for (let trial = 0; trial < 20; trial++) {
      const outlines = Array.from({ length: 60 }, (_, i) => {
        const x = rnd() * 40;
        const y = rnd() * 40;
        const s = 1 + rnd() * 20;
        const ring = [x, y, x + s, y, x + s * rnd(), y + s, x, y + s * (0.5 + rnd())];
        return {
          id: `o${i}`,
          order: i,
          rings: [ring],
          bounds: boundsOf([ring]),
        };
      });
      const covers = new Set(outlines.filter(() => rnd() < 0.6).map((o) => o.id));
      const fast = findStacked(outlines, covers);
      expect([...fast].sort()).toEqual([...findStackedNaive(outlines, covers)].sort());
      found += fast.size;
    }
    expect(found).toBeGreaterThan(20);
  });
});
