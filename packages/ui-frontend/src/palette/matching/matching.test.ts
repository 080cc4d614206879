import { oklab as oracleOklab } from "culori";
import { describe, expect, it } from "vitest";
import { DocumentStore } from "../../document/store";
import { designOf, stitchBlock, vectorObject } from "../../document/testFixtures";
import { assignColors, hungarianAssignment, nearestColors } from "./assign";
import { mapPaletteToOwnedThreads, mergeColorsAtDistance } from "./apply";
import { colorDistance, hexToOklab, labDistance, matchGrade, oklabToHex } from "./oklab";
import {
  collectUsedColors,
  mergeCloseColors,
  planColorReduction,
  type WeightedColor,
} from "./reduce";

function rng(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}
const randomHex = (r: () => number) =>
  "#" +
  Math.floor(r() * 0x1000000)
    .toString(16)
    .padStart(6, "0");

describe("OKLab", () => {
  it("agrees with an independent converter and round-trips every sampled colour", () => {
    const r = rng(7);
    for (let i = 0; i < 500; i++) {
      const hex = randomHex(r);
      const ours = hexToOklab(hex);
      const ref = oracleOklab(hex)!;
      expect(ours.L).toBeCloseTo(ref.l, 6);
      expect(ours.a).toBeCloseTo(ref.a, 6);
      expect(ours.b).toBeCloseTo(ref.b, 6);
      expect(oklabToHex(ours)).toBe(hex);
    }
  });

  it("puts white and black one apart, ignoring case", () => {
    expect(colorDistance("#FFFFFF", "#000000")).toBeCloseTo(1, 6);
    expect(colorDistance("#AbCdEf", "#abcdef")).toBe(0);
  });

  it("clamps colours outside sRGB", () => {
    expect(oklabToHex({ L: 2, a: 0, b: 0 })).toBe("#ffffff");
    expect(oklabToHex({ L: -1, a: 0, b: 0 })).toBe("#000000");
  });

  it.each([
    [0, "exact"],
    [0.0039, "exact"],
    [0.004, "veryClose"],
    [0.02, "close"],
    [0.045, "similar"],
    [0.08, "far"],
  ])("grades %s as %s", (d, grade) => expect(matchGrade(d)).toBe(grade));
});

describe("nearest colours and assignment", () => {
  it("returns the n closest, nearest first, ties in candidate order", () => {
    const candidates = [
      { hex: "#000000" },
      { hex: "#fe0000" },
      { hex: "#FE0000" },
      { hex: "#00ff00" },
      { hex: "#ff0000" },
    ];
    const got = nearestColors("#ff0000", candidates, 3);
    expect(got.map((g) => g.color)).toEqual([candidates[4], candidates[1], candidates[2]]);
    expect(got[0].deltaE).toBe(0);
    expect(nearestColors("#ff0000", candidates, 0)).toEqual([]);
    expect(nearestColors("#ff0000", candidates, 99)).toHaveLength(5);
  });

  it("selects the same as a full sort for short and long lists", () => {
    const r = rng(3);
    const candidates = Array.from({ length: 400 }, () => ({ hex: randomHex(r) }));
    for (const n of [1, 10, 50]) {
      const ref = candidates
        .map((c, i) => ({ c, i, d: colorDistance("#336699", c.hex) }))
        .sort((a, b) => a.d - b.d || a.i - b.i)
        .slice(0, n)
        .map((x) => x.c);
      expect(nearestColors("#336699", candidates, n).map((g) => g.color)).toEqual(ref);
    }
  });

  it("refuses more rows than columns", () => {
    expect(() => hungarianAssignment([[1], [2]])).toThrow(
      "hungarianAssignment requires rows (2) <= cols (1)",
    );
  });

  it("finds the minimum-cost assignment (brute force on small matrices)", () => {
    const r = rng(11);
    const permutations = (cols: number, rows: number): number[][] =>
      rows === 0
        ? [[]]
        : permutations(cols, rows - 1).flatMap((p) =>
            [...Array(cols).keys()].filter((c) => !p.includes(c)).map((c) => [...p, c]),
          );
    for (let t = 0; t < 40; t++) {
      const rows = 1 + Math.floor(r() * 4);
      const cols = rows + Math.floor(r() * 3);
      const cost = Array.from({ length: rows }, () =>
        Array.from({ length: cols }, () => Math.round(r() * 20)),
      );
      const total = (a: number[]) => a.reduce((s, c, i) => s + cost[i][c], 0);
      const best = Math.min(...permutations(cols, rows).map(total));
      const got = hungarianAssignment(cost);
      expect(new Set(got).size).toBe(rows);
      expect(total(got)).toBe(best);
    }
  });

  it.each([
    [
      "injective, more sources than targets",
      ["#ff0000", "#00ff00", "#0000ff", "#ffff00", "#00ffff"],
      ["#ff0000", "#00ff00", "#0000ff", "#ffff00"],
      true,
      [null, null, null, null, null],
    ],
    [
      "not injective, shared nearest",
      ["#ff0000", "#fe0101"],
      ["#ff0000", "#0000ff"],
      false,
      [0, 0],
    ],
    [
      "injective, shared nearest split",
      ["#ff0000", "#fe0101"],
      ["#ff0000", "#0000ff", "#ee0000"],
      true,
      [0, 2],
    ],
    ["no targets", ["#ff0000"], [], false, [null]],
    ["no sources", [], ["#ff0000"], true, []],
  ])("assigns: %s", (_n, sources, targets, injective, want) => {
    expect(assignColors(sources, targets, { injective })).toEqual(want);
  });
});

/** The merge rule read literally: recompute every pair on every step. */
function naiveMerge(colors: readonly WeightedColor[], threshold: number): Map<string, string> {
  const remap = new Map(colors.map((c) => [c.hex.toLowerCase(), c.hex.toLowerCase()]));
  if (!(threshold > 0) || colors.length < 2) return remap;
  const cl: { members: string[]; lab: ReturnType<typeof hexToOklab>; weight: number }[] = [];
  for (const c of colors) {
    const key = c.hex.toLowerCase();
    const found = cl.find((x) => x.members[0] === key);
    if (found) found.weight += Math.max(0, c.weight);
    else cl.push({ members: [key], lab: hexToOklab(key), weight: Math.max(0, c.weight) });
  }
  for (;;) {
    let best: [number, number, number] | null = null;
    for (let i = 0; i < cl.length; i++)
      for (let j = i + 1; j < cl.length; j++) {
        const d = labDistance(cl[i].lab, cl[j].lab);
        if (d <= threshold && (!best || d < best[2] - 1e-12)) best = [i, j, d];
      }
    if (!best) break;
    const [i, j] = best;
    const a = cl[i];
    const b = cl[j];
    const t = a.weight + b.weight;
    const [wa, wb] = t > 0 ? [a.weight / t, b.weight / t] : [0.5, 0.5];
    a.lab = {
      L: a.lab.L * wa + b.lab.L * wb,
      a: a.lab.a * wa + b.lab.a * wb,
      b: a.lab.b * wa + b.lab.b * wb,
    };
    a.members.push(...b.members);
    a.weight = t;
    cl.splice(j, 1);
  }
  for (const c of cl)
    if (c.members.length > 1) for (const m of c.members) remap.set(m, oklabToHex(c.lab));
  return remap;
}

describe("merging close colours", () => {
  it("maps to the weighted mean, not to an input", () => {
    const remap = mergeCloseColors(
      [
        { hex: "#ff0000", weight: 10 },
        { hex: "#f00000", weight: 30 },
      ],
      0.08,
    );
    expect([...remap]).toEqual([
      ["#ff0000", "#f40000"],
      ["#f00000", "#f40000"],
    ]);
  });

  it("merges duplicates by hex, adding their weights", () => {
    const colors = [
      { hex: "#FF0000", weight: 1 },
      { hex: "#0000ff", weight: 5 },
      { hex: "#ff0000", weight: 9 },
    ];
    const remap = mergeCloseColors(colors, 1.5);
    expect(remap.size).toBe(2);
    // Red outweighs blue ten to five, so the mean lies nearer red.
    const target = hexToOklab(remap.get("#ff0000")!);
    expect(labDistance(target, hexToOklab("#ff0000"))).toBeLessThan(
      labDistance(target, hexToOklab("#0000ff")),
    );
  });

  it.each([
    ["zero threshold", 0],
    ["negative threshold", -1],
  ])("keeps every colour with a %s", (_n, t) => {
    const remap = mergeCloseColors(
      [
        { hex: "#FF0000", weight: 1 },
        { hex: "#fe0000", weight: 1 },
      ],
      t,
    );
    expect([...remap]).toEqual([
      ["#ff0000", "#ff0000"],
      ["#fe0000", "#fe0000"],
    ]);
  });

  it("equals the literal rule on 200 random sets", () => {
    const r = rng(42);
    for (let t = 0; t < 200; t++) {
      const n = 2 + Math.floor(r() * 40);
      const colors = Array.from({ length: n }, () => ({
        hex: r() < 0.1 ? "#808080" : randomHex(r),
        weight: Math.floor(r() * 50) - 5,
      }));
      const threshold = r() * 0.3;
      expect(mergeCloseColors(colors, threshold)).toEqual(naiveMerge(colors, threshold));
    }
  });
});

describe("colour reduction on a design", () => {
  const design = () =>
    designOf({
      blocks: [
        stitchBlock("b1", new Array(30).fill(0), { color: "#FF0000", color_name: "Red" }),
        stitchBlock("b2", new Array(90).fill(0), { color: "#f00000", color_name: "Dark red" }),
        stitchBlock("b3", new Array(9).fill(0), { color: "#0000ff", color_name: "Blue" }),
        stitchBlock("hidden", new Array(900).fill(0), { color: "#00ff00", visible: false }),
      ],
      vectors: [vectorObject("v-unstitched", { color: "#ffff00" })],
      palette: [
        { id: "p-red", hex: "#ff0000", name: "Red" },
        { id: "p-dark", hex: "#F00000", name: "Dark red" },
        { id: "p-blue", hex: "#0000ff", name: "Blue" },
      ],
    });

  it("collects only sewn, visible colours with their weights", () => {
    const used = collectUsedColors(design(), new Set(["hidden"]));
    expect(used.weighted).toEqual([
      { hex: "#ff0000", weight: 30 },
      { hex: "#f00000", weight: 90 },
      { hex: "#0000ff", weight: 9 },
    ]);
    expect(used.objects.map((o) => o.id)).toEqual(["b1", "b2", "b3"]);
  });

  it("groups sources by weight, largest group first", () => {
    const plan = planColorReduction(collectUsedColors(design(), new Set(["hidden"])), 0.08);
    expect(plan.groups).toEqual([{ target: "#f40000", sources: ["#f00000", "#ff0000"] }]);
  });

  it("recolours the palette in one undo step and keeps the heaviest colour's entry", () => {
    const store = new DocumentStore({ genesis: design() });
    const ctx = { store, isReadOnly: () => false, onReadOnlyAttempt: () => {} };
    const { merged, actions } = mergeColorsAtDistance(ctx, { threshold: 0.08 });
    expect(merged).toBe(1);
    expect(actions).toBeGreaterThan(0);
    const s = store.getSnapshot();
    expect(s.palette.map((p) => [p.id, p.hex.toLowerCase()])).toEqual([
      ["p-dark", "#f40000"],
      ["p-blue", "#0000ff"],
    ]);
    expect(s.blocks.slice(0, 2).map((b) => b.color.toLowerCase())).toEqual(["#f40000", "#f40000"]);
    store.undo();
    expect(store.getSnapshot().palette).toHaveLength(3);
  });

  it("a read-only design refuses and changes nothing", () => {
    const store = new DocumentStore({ genesis: design() });
    let refused = 0;
    const ctx = { store, isReadOnly: () => true, onReadOnlyAttempt: () => void refused++ };
    expect(mergeColorsAtDistance(ctx, { threshold: 0.08 }).actions).toBe(0);
    expect(refused).toBe(1);
    expect(store.getSnapshot()).toBe(store.getSnapshot());
    expect(store.canUndo()).toBe(false);
  });
});

describe("mapping the palette to owned threads", () => {
  const thread = (code: string, hex: string, weight?: number) => ({
    brand: "B",
    chart: "C",
    weight: 40,
    color: { code, name: `n${code}`, hex, ...(weight ? { weight } : {}) },
  });
  const palette = ["#ff0000", "#00ff00", "#0000ff", "#ffff00", "#00ffff"].map((hex, i) => ({
    id: `p${i}`,
    hex,
    name: "",
  }));
  const fourThreads = ["#ff0000", "#00ff00", "#0000ff", "#ffff00"].map((h, i) =>
    thread(String(i), h),
  );

  it("injective 5 → 4 changes nothing", () => {
    const store = new DocumentStore({ genesis: designOf({ palette }) });
    const res = mapPaletteToOwnedThreads({ store }, { ownedThreads: fourThreads, injective: true });
    expect(res.updated).toEqual([]);
    expect(store.canUndo()).toBe(false);
  });

  it("maps every colour with codes and weights, keeping the hexes", () => {
    const store = new DocumentStore({ genesis: designOf({ palette: palette.slice(0, 2) }) });
    const res = mapPaletteToOwnedThreads(
      { store },
      { ownedThreads: [thread("007", "#fe0000", 60), thread("8", "#00fe00")], injective: false },
    );
    expect(res.updated).toEqual(["p0", "p1"]);
    const s = store.getSnapshot();
    expect(s.catalogMappings.get("p0")).toEqual({
      brand: "B",
      chart: "C",
      code: "007",
      name: "n007",
      hex: "#fe0000",
    });
    expect(s.palette.map((p) => [p.hex, p.weight])).toEqual([
      ["#ff0000", 60],
      ["#00ff00", undefined],
    ]);
    expect(store.getFullLog().filter((a) => a.type === "palette.set_weight")).toHaveLength(1);
  });
});
