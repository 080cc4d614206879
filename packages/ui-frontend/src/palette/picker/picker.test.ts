import { describe, expect, it } from "vitest";
import type { ThreadChartIndexEntry } from "../threads/catalog";
import { fieldsToHex, hexToFields, hexToRgbBytes, normalizeHex, rgbToHsl } from "./colorMath";
import { defaultChartChoice, listRows, splitCharts, threadRows } from "./threadList";

describe("colour texts", () => {
  it.each([
    [" #ABC ", "#aabbcc"],
    ["abc", "#aabbcc"],
    ["#A1B2C3", "#a1b2c3"],
    ["#abcd", null],
    ["#abcde", null],
    ["##abc", null],
    ["ggg", null],
    ["", null],
  ])("normalizeHex(%j) is %j", (text, hex) => {
    expect(normalizeHex(text)).toBe(hex);
  });

  it("hexToRgbBytes gives black for an invalid hex", () => {
    expect(hexToRgbBytes("#ff8000")).toEqual([255, 128, 0]);
    expect(hexToRgbBytes("nope")).toEqual([0, 0, 0]);
  });

  it.each([
    ["rgb", ["255", "128", "0"], "#ff8000"],
    ["rgb", ["300", "-5", "12.4"], "#ff000c"],
    ["rgb", ["", "0", "0"], null],
    ["rgb", ["x", "0", "0"], null],
    ["hsl", ["0", "100", "50"], "#ff0000"],
    ["hsl", ["120", "100", "25"], "#008000"],
    ["hsl", ["210", "50", "40"], "#336699"],
    ["hsl", ["400", "150", "50"], "#ff0000"],
  ] as const)("%s fields %j commit %j", (mode, texts, hex) => {
    expect(fieldsToHex(mode, texts)).toBe(hex);
  });

  it.each([
    ["#808080", [0, 0, 50]],
    ["#336699", [210, 50, 40]],
    ["#ff0000", [0, 100, 50]],
    ["#ff0080", [330, 100, 50]],
  ] as const)("%s shows as HSL %j", (hex, hsl) => {
    expect(rgbToHsl(...hexToRgbBytes(hex))).toEqual(hsl);
    expect(hexToFields("hsl", hex)).toEqual(hsl.map(String));
  });
});

const index: ThreadChartIndexEntry[] = [
  { brand: "Zeta", chart: "Poly 10", color_count: 2, file: "z10.json", weight: 40 },
  { brand: "Zeta", chart: "Poly 9", color_count: 2, file: "z9.json" },
  { brand: "alpha", chart: "Rayon", color_count: 2, file: "a.json" },
  { brand: "Beta", chart: "Cotton", color_count: 2, file: "b.json" },
];

describe("thread list", () => {
  it("sorts charts by brand and chart, numbers by value, owned first", () => {
    const { owned, others } = splitCharts(index, ["z10.json", "z9.json"]);
    expect(owned.map((c) => c.file)).toEqual(["z9.json", "z10.json"]);
    expect(others.map((c) => c.file)).toEqual(["a.json", "b.json"]);
  });

  it.each([
    [
      "two owned and a thread of one: all owned",
      ["z9.json", "z10.json"],
      { brand: "Zeta", chart: "Poly 9" },
      { kind: "all" },
    ],
    [
      "one owned and its thread",
      ["z9.json"],
      { brand: "Zeta", chart: "Poly 9" },
      { kind: "chart", file: "z9.json" },
    ],
    [
      "a thread of another chart",
      ["z9.json"],
      { brand: "Beta", chart: "Cotton" },
      { kind: "chart", file: "b.json" },
    ],
    ["no thread: the owned charts", ["z9.json", "z10.json"], null, { kind: "all" }],
    ["nothing owned: the first other", [], null, { kind: "chart", file: "a.json" }],
  ] as const)("default chart: %s", (_l, ownedFiles, thread, choice) => {
    const { owned, others } = splitCharts(index, ownedFiles);
    const mapping = thread ? { ...thread, code: "1", name: "", hex: "#000000" } : null;
    expect(defaultChartChoice(owned, others, mapping)).toEqual(choice);
  });

  const rows = threadRows([
    {
      file: "a.json",
      chart: {
        brand: "Alpha",
        chart: "Rayon",
        color_count: 4,
        weight: 40,
        colors: [
          { code: "1001", name: "Red Rose", hex: "#D01010" },
          { code: "1002", name: "Rose Pink", hex: "#f0a0b0" },
          { code: "2001", name: "Deep Red", hex: "#800000", weight: 30 },
          { code: "3000", name: "Red", hex: "#d01010" },
        ],
      },
    },
  ]);

  it("searches every word in code, name, hex, brand and chart", () => {
    const codes = (q: string) => listRows(rows, q, "#000000", "chart").map((r) => r.row.code);
    expect(codes("red rose")).toEqual(["1001"]);
    expect(codes("rose")).toEqual(["1001", "1002"]);
    expect(codes("alpha 800000")).toEqual(["2001"]);
    expect(codes("RAYON #d01010")).toEqual(["1001", "3000"]);
    expect(codes("blue")).toEqual([]);
  });

  it("closest first sorts by distance, ties in chart order; rows carry their weight", () => {
    const listed = listRows(rows, "", "#d01010", "closest");
    expect(listed.map((r) => r.row.code)).toEqual(["1001", "3000", "2001", "1002"]);
    expect(listed[0]!.deltaE).toBe(0);
    expect(rows.map((r) => r.weight)).toEqual([40, 40, 30, 40]);
  });
});

describe("thread swatch design", () => {
  it("hatches the square with 45° lines walked back and forth along its sides", async () => {
    const { hatchPath, threadSwatchObjects, swatchBackground } = await import("./threadSwatch");
    const path = hatchPath();
    const h = 14.6;
    const onSide = (p: { x: number; y: number }) =>
      Math.abs(Math.abs(p.x) - h) < 1e-9 || Math.abs(Math.abs(p.y) - h) < 1e-9;
    expect(path.every(onSide)).toBe(true);
    let lines = 0;
    for (let i = 1; i < path.length; i++) {
      const a = path[i - 1]!;
      const b = path[i]!;
      const diagonal = Math.abs(Math.abs(b.x - a.x) - Math.abs(b.y - a.y)) < 1e-9 && b.x !== a.x;
      const alongSide = Math.abs(a.x - b.x) < 1e-9 || Math.abs(a.y - b.y) < 1e-9;
      // Every move is a hatch line or runs along one side: none cuts across the square.
      expect(diagonal || alongSide).toBe(true);
      if (diagonal && (b.x - a.x) * (b.y - a.y) > 0) lines++;
    }
    expect(lines).toBe(Math.floor((4 * h) / (1.6 * Math.SQRT2)));
    expect(path).toContainEqual({ x: -h, y: -h });
    expect(path).toContainEqual({ x: h, y: h });
    // Finer threads are sewn denser.
    const spacing = (w: number) =>
      threadSwatchObjects(w).find((o) => o.id === "core")!.fillParams.rowSpacing;
    expect(spacing(40)).toBeCloseTo(0.4);
    expect(spacing(60)!).toBeLessThan(0.4);
    expect([swatchBackground("#ffffff"), swatchBackground("#303231")]).toEqual([
      "#3a3b3d",
      "#ece8e0",
    ]);
  });
});
