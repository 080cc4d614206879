// The engine's density report as the front end reads it, the post-processing of its verdict,
// the triage of its hotspots and the stitch-stream statistics.
import type { DesignState } from "../../document/model";
import type { BlockLike, Platform } from "../../platform/types";

export type Verdict = "Pass" | "Warn" | "Fail";
export type HotspotSeverity = "Critical" | "Warn" | "UnderCovered" | "Ok";
export type Fabric = "standard" | "stable" | "delicate" | "nonWoven";
export const FABRICS: readonly Fabric[] = ["standard", "stable", "delicate", "nonWoven"];

export interface Summary {
  max: number;
  mean: number;
  p50: number;
  p95: number;
  p99: number;
  frac_warn: number;
  frac_crit: number;
}

export interface Hotspot {
  channel: "Coverage" | "Penetration";
  severity: HotspotSeverity;
  /** [minX, minY, maxX, maxY] in mm, y up. */
  bounds_mm: number[];
  area_mm2: number;
  peak: number;
  mean: number;
  score: number;
  holes?: { punctures: number; holes: number } | null;
}

export interface DensityReport {
  verdict: Verdict;
  thresholds: {
    coverage_warn: number;
    coverage_crit: number;
    coverage_floor: number;
    penetration_warn: number;
    penetration_crit: number;
  };
  coverage_summary: Summary;
  penetration_summary: Summary;
  hotspots: Hotspot[];
  hotspots_total?: number;
  lengths: {
    micro: number;
    short: number;
    normal: number;
    long: number;
    over_limit: number;
    total: number;
    p50_mm: number;
    p95_mm: number;
    max_mm: number;
    thread_mm: number;
    repeat_holes: number;
  };
  stitched_mm2: number;
  grid: { origin_x_mm: number; origin_y_mm: number; cell_mm: number; cols: number; rows: number };
  under_covered_fraction: number;
  per_thread: {
    thread: number;
    penetrations: number;
    thread_mm: number;
    weight: number;
    width_mm: number;
  }[];
  source?: string;
}

export interface EngineAnalysis {
  report: DensityReport;
  threads: string[];
  hotspotObjects: string[][];
  format: string;
  maps?: {
    coverage: Uint8Array;
    penetration: Uint8Array;
    verdict: Uint8Array;
    stitches: Uint8Array;
  };
}

/**
 * A fill with its satin and running border sewn after it overlaps by design: such a Critical
 * hotspot is lowered to Warn. A Pass that still holds a Critical hotspot becomes Warn.
 */
export function postProcessReport(
  analysis: EngineAnalysis,
  state: Pick<DesignState, "vectorObjects" | "stitchOrder">,
): { analysis: EngineAnalysis; verdictRaised: boolean } {
  const byId = new Map(state.vectorObjects.map((o) => [o.id, o]));
  const orderOf = new Map(state.stitchOrder.map((id, i) => [id, i]));
  let lowered = false;
  const hotspots = analysis.report.hotspots.map((h, i) => {
    if (h.severity !== "Critical") return h;
    const ids = analysis.hotspotObjects[i] ?? [];
    const kinds = ids.map((id) => byId.get(id)?.fillParams.fillType);
    const tatamis = ids.filter((_, k) => kinds[k] === "tatami");
    if (tatamis.length !== 1 || !kinds.includes("satin")) return h;
    const fillAt = orderOf.get(tatamis[0]!) ?? -1;
    const border = ids.every(
      (id, k) =>
        kinds[k] === "tatami" ||
        ((kinds[k] === "satin" || kinds[k] === "running") && (orderOf.get(id) ?? -1) > fillAt),
    );
    if (!border) return h;
    lowered = true;
    return { ...h, severity: "Warn" as const };
  });
  const critical = hotspots.some((h) => h.severity === "Critical");
  let verdict = analysis.report.verdict;
  let verdictRaised = false;
  if (verdict === "Pass" && critical) {
    verdict = "Warn";
    verdictRaised = true;
  } else if (verdict === "Fail" && lowered && !critical) {
    verdict = "Warn";
  }
  return {
    analysis: { ...analysis, report: { ...analysis.report, hotspots, verdict } },
    verdictRaised,
  };
}

export type HotspotCause = "gap" | "stacking" | "object";

export interface TriageRow {
  index: number;
  hotspot: Hotspot;
  cause: HotspotCause;
  objectIds: string[];
}

export function triageHotspots(
  report: DensityReport,
  hotspotObjects: readonly (readonly string[])[],
): { rows: TriageRow[]; stacking: number; minor: number } {
  const t = report.thresholds;
  const rows: TriageRow[] = [];
  let stacking = 0;
  report.hotspots.forEach((h, index) => {
    const objectIds = [...(hotspotObjects[index] ?? [])];
    const cause: HotspotCause =
      h.severity === "UnderCovered" ? "gap" : objectIds.length > 1 ? "stacking" : "object";
    const crit = h.channel === "Coverage" ? t.coverage_crit : t.penetration_crit;
    const keep =
      h.severity === "UnderCovered" ? h.area_mm2 >= 1 : h.area_mm2 >= 4 || h.peak >= 1.5 * crit;
    if (!keep) return;
    if (report.verdict === "Pass" && cause === "stacking") {
      stacking++;
      return;
    }
    rows.push({ index, hotspot: h, cause, objectIds });
  });
  const rank = (s: HotspotSeverity) => (s === "Critical" ? 0 : s === "Warn" ? 1 : 2);
  rows.sort(
    (a, b) =>
      rank(a.hotspot.severity) - rank(b.hotspot.severity) || b.hotspot.score - a.hotspot.score,
  );
  const kept = rows.slice(0, 15);
  const total = report.hotspots_total ?? report.hotspots.length;
  return { rows: kept, stacking, minor: Math.max(0, total - kept.length - stacking) };
}

/** The string key that explains a region to the user: what its cause does and how to mend it. */
export function regionExplanationKey(row: Pick<TriageRow, "cause" | "hotspot">): string {
  if (row.cause === "gap") return "analysis.explain_gap";
  return `analysis.explain_${row.cause}_${row.hotspot.channel}`;
}

/** Thin places may be meant (lace, open fills): the panel says so when any region is a gap. */
export function needsLaceNote(rows: readonly Pick<TriageRow, "cause">[]): boolean {
  return rows.some((r) => r.cause === "gap");
}

export interface StreamStat {
  key: "veryShort" | "long" | "repeatHoles" | "split";
  count: number;
  share: number;
  watch: boolean;
}

export function streamStatistics(lengths: DensityReport["lengths"]): StreamStat[] {
  const total = Math.max(1, lengths.total);
  const stat = (key: StreamStat["key"], count: number, watchShare: number): StreamStat => ({
    key,
    count,
    share: count / total,
    watch: watchShare === 0 ? count > 0 : count / total >= watchShare,
  });
  return [
    stat("veryShort", lengths.micro, 0.05),
    stat("long", lengths.long, 0.05),
    stat("repeatHoles", lengths.repeat_holes, 0.15),
    stat("split", lengths.over_limit, 0),
  ];
}

export interface AnalysisOptions {
  fabric: Fabric;
  encoded: boolean;
}

/** Runs the engine's analysis over the blocks and post-processes the verdict. */
export async function runStitchAnalysis(
  platform: Pick<Platform, "analyzeDensity">,
  blocks: readonly BlockLike[],
  state: Pick<DesignState, "vectorObjects" | "stitchOrder">,
  options: AnalysisOptions,
): Promise<{ analysis: EngineAnalysis; verdictRaised: boolean }> {
  const raw = (await platform.analyzeDensity(blocks, {
    fabric: options.fabric,
    encoded: options.encoded,
    maps: true,
    scale: 3,
    format: "dst",
  })) as EngineAnalysis;
  return postProcessReport(raw, state);
}
