// The picker's thread list: rows of the chosen charts, the default chart, search and sorting.
import type { ThreadMapping } from "../../document/model";
import { hexToOklab, type Oklab } from "../matching/oklab";
import type { ThreadChart, ThreadChartIndexEntry } from "../threads/catalog";
import { isValidThreadWeight } from "../threads/weights";

export interface ThreadRow {
  key: string;
  file: string;
  brand: string;
  chart: string;
  code: string;
  name: string;
  hex: string;
  weight: number | undefined;
  lab: Oklab;
  order: number;
  /** Lower-case text the search looks in. */
  haystack: string;
}

export interface ListedRow {
  row: ThreadRow;
  deltaE: number;
}

export function threadRows(charts: readonly { file: string; chart: ThreadChart }[]): ThreadRow[] {
  const rows: ThreadRow[] = [];
  for (const { file, chart } of charts) {
    for (const c of chart.colors) {
      const hex = c.hex.toLowerCase();
      rows.push({
        key: `${file}|${c.code}`,
        file,
        brand: chart.brand,
        chart: chart.chart,
        code: c.code,
        name: c.name,
        hex,
        weight: c.weight ?? chart.weight,
        lab: hexToOklab(hex),
        order: rows.length,
        haystack: [c.code, c.name, hex, hex.slice(1), chart.brand, chart.chart]
          .join(" ")
          .toLowerCase(),
      });
    }
  }
  return rows;
}

export function searchWords(query: string): string[] {
  return query
    .toLowerCase()
    .split(/\s+/)
    .filter((w) => w !== "");
}

/** Rows holding every word, each with its distance to your colour, in the chosen order. */
export function listRows(
  rows: readonly ThreadRow[],
  query: string,
  yourHex: string,
  sort: "closest" | "chart",
): ListedRow[] {
  const words = searchWords(query);
  const you = hexToOklab(yourHex);
  const kept = new Uint32Array(rows.length);
  const dist = new Float64Array(rows.length);
  let n = 0;
  for (let i = 0; i < rows.length; i++) {
    const row = rows[i]!;
    if (words.length > 0 && !words.every((w) => row.haystack.includes(w))) continue;
    const dL = row.lab.L - you.L;
    const da = row.lab.a - you.a;
    const db = row.lab.b - you.b;
    dist[i] = Math.sqrt(dL * dL + da * da + db * db);
    kept[n++] = i;
  }
  // Indices sorted in a typed array: much cheaper than sorting row objects; ties keep order.
  const order = kept.subarray(0, n);
  if (sort === "closest") order.sort((a, b) => dist[a]! - dist[b]! || a - b);
  const out = new Array<ListedRow>(n);
  for (let k = 0; k < n; k++) out[k] = { row: rows[order[k]!]!, deltaE: dist[order[k]!]! };
  return out;
}

const collator = new Intl.Collator("en", { sensitivity: "base", numeric: true });
const chartLabel = (c: Pick<ThreadChartIndexEntry, "brand" | "chart">) => `${c.brand} ${c.chart}`;

export function splitCharts(
  index: readonly ThreadChartIndexEntry[],
  owned: readonly string[],
): { owned: ThreadChartIndexEntry[]; others: ThreadChartIndexEntry[] } {
  const mine = new Set(owned);
  const sorted = [...index].sort((a, b) => collator.compare(chartLabel(a), chartLabel(b)));
  return {
    owned: sorted.filter((c) => mine.has(c.file)),
    others: sorted.filter((c) => !mine.has(c.file)),
  };
}

/** "all" stands for every owned chart. */
export type ChartChoice = { kind: "all" } | { kind: "chart"; file: string } | null;

export function defaultChartChoice(
  owned: readonly ThreadChartIndexEntry[],
  others: readonly ThreadChartIndexEntry[],
  initialThread: ThreadMapping | null,
): ChartChoice {
  const ownedDefault = (): ChartChoice =>
    owned.length > 1
      ? { kind: "all" }
      : owned.length === 1
        ? { kind: "chart", file: owned[0]!.file }
        : null;
  if (initialThread) {
    const same = (c: ThreadChartIndexEntry) =>
      c.brand === initialThread.brand && c.chart === initialThread.chart;
    if (owned.some(same)) return ownedDefault();
    const other = others.find(same);
    if (other) return { kind: "chart", file: other.file };
  }
  return ownedDefault() ?? (others[0] ? { kind: "chart", file: others[0].file } : null);
}

export function chartFilesOf(
  choice: ChartChoice,
  owned: readonly ThreadChartIndexEntry[],
): string[] {
  if (!choice) return [];
  return choice.kind === "all" ? owned.map((c) => c.file) : [choice.file];
}

export function chartOptionLabel(
  c: ThreadChartIndexEntry,
  weightText: (w: number) => string,
): string {
  const base = chartLabel(c);
  return isValidThreadWeight(c.weight) ? `${base} · ${weightText(c.weight)}` : base;
}

export function isLinkedRow(row: ThreadRow, thread: ThreadMapping | null): boolean {
  return (
    !!thread && row.brand === thread.brand && row.chart === thread.chart && row.code === thread.code
  );
}

export function rowMapping(row: ThreadRow): ThreadMapping {
  return { brand: row.brand, chart: row.chart, code: row.code, name: row.name, hex: row.hex };
}
