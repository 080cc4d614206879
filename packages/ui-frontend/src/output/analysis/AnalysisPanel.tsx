import { useEffect, useId, useRef, useState } from "react";
import type { DocumentStore } from "../../document/store";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { Modal } from "../../ui/dialogs/Modal";
import type { AnalysisHoop, ObjectFinding } from "./checks";
import { type DensityReport, FABRICS, needsLaceNote, regionExplanationKey, streamStatistics } from "./report";
import type { DesignAnalysis, MapChoice } from "./useDesignAnalysis";

export interface AnalysisPanelProps {
  isOpen: boolean;
  onClose: () => void;
  analysis: DesignAnalysis;
  store: DocumentStore;
  setSelection: (ids: string[]) => void;
  hoop?: AnalysisHoop | null;
}

type Tab = "look" | "numbers" | "threads";

// fixed-colour: the map is a picture of the sew-out on a light ground, the same in every theme
const MAP = { ground: "#f4f4f2", edge: "rgba(0,0,0,0.35)", veil: "rgba(244,244,242,0.72)", ring: "#1a1a1a", dash: "#ffffff" };

const fmt = (v: number, d: number) => (Number.isFinite(v) ? v.toFixed(d) : "–");
const pct = (v: number) => `${fmt(v * 100, 1)} %`;
const lengthText = (mm: number) => (mm >= 1000 ? `${fmt(mm / 1000, 2)} m` : `${Math.round(mm)} mm`);

interface View {
  scale: number;
  x: number;
  y: number;
}

function fitView(w: number, h: number, boxW: number, boxH: number): View {
  const scale = Math.min(40, Math.max(0.05, Math.min((boxW - 32) / w, (boxH - 32) / h)));
  return { scale, x: (boxW - w * scale) / 2, y: (boxH - h * scale) / 2 };
}

/** Pixel box of a hotspot on the maps (top row = highest y). */
function hotspotPixels(report: DensityReport, bounds: number[], scale = 3, contextMm = 0) {
  const g = report.grid;
  const k = scale / g.cell_mm;
  const heightMm = g.rows * g.cell_mm;
  const [minX, minY, maxX, maxY] = bounds as [number, number, number, number];
  return {
    x: (minX - contextMm - g.origin_x_mm) * k,
    y: (heightMm - (maxY + contextMm - g.origin_y_mm)) * k,
    w: (maxX - minX + 2 * contextMm) * k,
    h: (maxY - minY + 2 * contextMm) * k,
  };
}

function AnalysisMap(p: { analysis: DesignAnalysis }) {
  const { t } = useAppTranslation();
  const ref = useRef<HTMLCanvasElement>(null);
  const [view, setView] = useState<View | null>(null);
  const drag = useRef<{ x: number; y: number } | null>(null);
  const r = p.analysis.result;
  const bitmaps = r?.bitmaps ?? null;
  const W = 640;
  const H = 360;

  useEffect(() => {
    if (!bitmaps) return;
    const b = bitmaps.stitches;
    const located = p.analysis.located;
    const h = located !== null ? r?.analysis.report.hotspots[located] : undefined;
    if (h && r) {
      // At least 12 mm of context around the located region.
      const box = hotspotPixels(r.analysis.report, h.bounds_mm, 3, 12);
      const v = fitView(box.w, box.h, W, H);
      setView({ scale: v.scale, x: v.x - box.x * v.scale, y: v.y - box.y * v.scale });
    } else setView(fitView(b.width, b.height, W, H));
  }, [bitmaps, p.analysis.located, r]);

  useEffect(() => {
    const canvas = ref.current;
    const ctx = canvas?.getContext("2d");
    if (!canvas || !ctx || !bitmaps || !view) return;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = MAP.ground;
    ctx.fillRect(0, 0, W, H);
    ctx.setTransform(view.scale, 0, 0, view.scale, view.x, view.y);
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(bitmaps.stitches, 0, 0);
    if (p.analysis.mapChoice !== "stitches") {
      ctx.globalAlpha = p.analysis.mapOpacity;
      ctx.drawImage(bitmaps[p.analysis.mapChoice], 0, 0);
      ctx.globalAlpha = 1;
    }
    ctx.lineWidth = 1 / view.scale;
    ctx.strokeStyle = MAP.edge;
    ctx.strokeRect(0, 0, bitmaps.stitches.width, bitmaps.stitches.height);
    const located = p.analysis.located;
    const h = located !== null ? r?.analysis.report.hotspots[located] : undefined;
    if (h && r) {
      const box = hotspotPixels(r.analysis.report, h.bounds_mm);
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      const x = view.x + box.x * view.scale - 3;
      const y = view.y + box.y * view.scale - 3;
      const w = box.w * view.scale + 6;
      const hh = box.h * view.scale + 6;
      ctx.fillStyle = MAP.veil;
      ctx.beginPath();
      ctx.rect(0, 0, W, H);
      ctx.rect(x, y, w, hh);
      ctx.fill("evenodd");
      ctx.lineWidth = 3;
      ctx.strokeStyle = MAP.ring;
      ctx.strokeRect(x, y, w, hh);
      ctx.lineWidth = 1.5;
      ctx.setLineDash([5, 4]);
      ctx.strokeStyle = MAP.dash;
      ctx.strokeRect(x, y, w, hh);
      ctx.setLineDash([]);
    }
  }, [bitmaps, view, p.analysis.mapChoice, p.analysis.mapOpacity, p.analysis.located, r]);

  if (!r || r.empty) return null;
  if (!bitmaps) return <p>{t("analysis.noMaps")}</p>;
  return (
    <div>
      <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
        <select
          aria-label={t("analysis.mapLabel")}
          value={p.analysis.mapChoice}
          onChange={(e) => p.analysis.setMapChoice(e.target.value as MapChoice)}
        >
          {(["stitches", "coverage", "penetration", "verdict"] as const).map((m) => (
            <option key={m} value={m}>
              {t(`analysis.map_${m}`)}
            </option>
          ))}
        </select>
        <input
          type="range"
          min={0}
          max={1}
          step={0.05}
          aria-label={t("analysis.opacity")}
          value={p.analysis.mapOpacity}
          onChange={(e) => p.analysis.setMapOpacity(Number(e.target.value))}
        />
      </div>
      <canvas
        ref={ref}
        width={W}
        height={H}
        data-testid="analysis-map"
        style={{
          width: "100%",
          maxWidth: W,
          border: "1px solid var(--panel-border)",
          cursor: "grab",
        }}
        onWheel={(e) => {
          if (!view) return;
          const rect = e.currentTarget.getBoundingClientRect();
          const px = ((e.clientX - rect.left) / rect.width) * W;
          const py = ((e.clientY - rect.top) / rect.height) * H;
          const f = Math.exp(-e.deltaY * 0.0015);
          const scale = Math.min(40, Math.max(0.05, view.scale * f));
          const k = scale / view.scale;
          setView({ scale, x: px - (px - view.x) * k, y: py - (py - view.y) * k });
        }}
        onPointerDown={(e) => (drag.current = { x: e.clientX, y: e.clientY })}
        onPointerMove={(e) => {
          if (!drag.current || !view) return;
          const dx = e.clientX - drag.current.x;
          const dy = e.clientY - drag.current.y;
          drag.current = { x: e.clientX, y: e.clientY };
          setView({ ...view, x: view.x + dx, y: view.y + dy });
        }}
        onPointerUp={() => (drag.current = null)}
        onDoubleClick={() =>
          bitmaps && setView(fitView(bitmaps.stitches.width, bitmaps.stitches.height, W, H))
        }
      />
      {p.analysis.mapChoice !== "stitches" ? (
        <p style={{ fontSize: 12, margin: "4px 0" }} data-testid="analysis-legend">
          {t(`analysis.legend_${p.analysis.mapChoice}`, {
            warn: r.analysis.report.thresholds[
              p.analysis.mapChoice === "penetration" ? "penetration_warn" : "coverage_warn"
            ],
            critical:
              r.analysis.report.thresholds[
                p.analysis.mapChoice === "penetration" ? "penetration_crit" : "coverage_crit"
              ],
            floor: r.analysis.report.thresholds.coverage_floor,
          })}
        </p>
      ) : null}
    </div>
  );
}

function findingText(
  t: (k: string, o?: Record<string, unknown>) => string,
  f: ObjectFinding,
  hoop: string,
): string {
  switch (f.check) {
    case "spacing":
      return t(`analysis.finding_spacing_${f.severity === "critical" ? "tightCritical" : f.kind}`, {
        value: fmt(f.value, 2),
        limit: f.limit,
        pitch: fmt(f.pitch, 2),
      });
    case "stacked":
      return t("analysis.finding_stacked");
    case "narrow":
    case "wide":
      return t(`analysis.finding_${f.check}`, { value: fmt(f.value, 2), limit: f.limit });
    case "outsideHoop":
      return f.value === null
        ? t("analysis.outsideOval", { count: 1, hoop })
        : t("analysis.outsideRect", { count: 1, value: fmt(f.value, 1), hoop });
    case "noStitches":
      return t("analysis.finding_noStitches");
  }
}

export function AnalysisPanel(p: AnalysisPanelProps) {
  const { t } = useAppTranslation();
  const titleId = useId();
  const [tab, setTab] = useState<Tab>("numbers");
  const a = p.analysis;
  const r = a.result;
  const report = r && !r.empty ? r.analysis.report : null;
  const hoopName = p.hoop?.name ?? "";

  const objectLines: { ids: string[]; text: string; critical: boolean }[] = [];
  if (r) {
    const outside = r.checks.filter((f) => f.check === "outsideHoop");
    if (outside.length > 1) {
      const ids = outside.flatMap((f) => f.objectIds);
      const values = outside.map((f) => ("value" in f ? f.value : null));
      const text = values.some((v) => v === null)
        ? t("analysis.outsideOval", { count: outside.length, hoop: hoopName })
        : t("analysis.outsideRect", {
            count: outside.length,
            value: fmt(Math.max(...(values as number[])), 1),
            hoop: hoopName,
          });
      objectLines.push({ ids, text, critical: true });
    }
    const rest = r.checks.filter((f) => outside.length <= 1 || f.check !== "outsideHoop");
    const ordered = [...rest].sort(
      (x, y) => (x.severity === "critical" ? 0 : 1) - (y.severity === "critical" ? 0 : 1),
    );
    for (const f of ordered)
      objectLines.push({
        ids: [...f.objectIds],
        text: findingText(t, f, hoopName),
        critical: f.severity === "critical",
      });
  }
  const lookCount = (r?.triage.rows.length ?? 0) + (r?.checks.length ?? 0);
  const anyCritical = r?.checks.some((f) => f.severity === "critical") ?? false;
  const verdictColor =
    report?.verdict === "Pass"
      ? "var(--on-success-soft)"
      : report?.verdict === "Warn"
        ? "var(--warning-fg, var(--fallback-warning-fg))"
        : "var(--on-danger-soft)";
  const threadsTotal = report ? report.per_thread.reduce((n, x) => n + x.penetrations, 0) : 0;
  const threadMm = report ? report.per_thread.reduce((n, x) => n + x.thread_mm, 0) : 0;

  return (
    <Modal
      isOpen={p.isOpen}
      onClose={p.onClose}
      labelledBy={titleId}
      closeOnBackdrop
      surfaceStyle={{
        width: 980,
        maxWidth: "calc(100vw - 32px)",
        maxHeight: "calc(100vh - 48px)",
        overflowY: "auto",
      }}
    >
      <div className="dialog analysis-panel" data-testid="analysis-panel">
        <h2 id={titleId}>{t("analysis.title")}</h2>
        <div style={{ display: "flex", gap: 12, alignItems: "center", flexWrap: "wrap" }}>
          <span style={{ fontSize: 12, opacity: 0.75 }} data-testid="analysis-source">
            {a.encoded ? t("analysis.sourceEncoded", { format: "DST" }) : t("analysis.sourceRaw")}
          </span>
          <label>
            {t("analysis.fabric")}{" "}
            <select
              data-testid="analysis-fabric"
              value={a.fabric}
              title={t("analysis.fabricHelp")}
              onChange={(e) => a.setFabric(e.target.value as (typeof FABRICS)[number])}
            >
              {FABRICS.map((f) => (
                <option key={f} value={f}>
                  {t(`analysis.fabric_${f}`)}
                </option>
              ))}
            </select>
          </label>
          <label title={t("analysis.encodedHelp")}>
            <input
              type="checkbox"
              checked={a.encoded}
              onChange={(e) => a.setEncoded(e.target.checked)}
            />
            {t("analysis.encoded")}
          </label>
          <button
            type="button"
            className="btn btn--primary"
            onClick={a.run}
            disabled={a.status === "running"}
          >
            {t(r ? "analysis.analyzeAgain" : "analysis.analyze")}
          </button>
        </div>

        <div role="status" data-testid="analysis-status">
          {a.status === "running" ? t("analysis.running") : null}
          {a.status === "error" ? t("analysis.failed", { detail: a.error ?? "" }) : null}
          {a.status === "idle" ? t("analysis.notRun") : null}
          {a.status === "ready" && r?.empty ? t("analysis.empty") : null}
        </div>

        {a.status === "ready" && report && r ? (
          <>
            <div
              data-testid="analysis-verdict"
              style={{
                border: `2px solid ${verdictColor}`,
                borderRadius: 8,
                padding: 10,
                margin: "8px 0",
              }}
            >
              <strong style={{ color: verdictColor }}>
                {t(`analysis.verdict_${report.verdict}`)}
              </strong>
              <div style={{ fontSize: 13 }}>
                {r.verdictRaised
                  ? t("analysis.verdictRaised")
                  : t(`analysis.verdictDetail_${report.verdict}`)}
              </div>
              <div
                style={{
                  display: "grid",
                  gridTemplateColumns: "repeat(4, 1fr)",
                  gap: 8,
                  marginTop: 8,
                }}
              >
                <div>
                  <div style={{ fontSize: 12 }}>{t("analysis.tileCoverage")}</div>
                  <strong>{fmt(report.coverage_summary.p95, 2)}</strong>
                </div>
                <div>
                  <div style={{ fontSize: 12 }}>{t("analysis.tilePenetrations")}</div>
                  <strong>{fmt(report.penetration_summary.p95, 1)}</strong>
                </div>
                <div>
                  <div style={{ fontSize: 12 }}>{t("analysis.tileStitches")}</div>
                  <strong>{threadsTotal.toLocaleString()}</strong>{" "}
                  <span style={{ fontSize: 12 }}>{lengthText(threadMm)}</span>
                </div>
                <div role={anyCritical ? "alert" : undefined}>
                  <div style={{ fontSize: 12 }}>{t("analysis.tileToLook")}</div>
                  <strong>{lookCount}</strong>
                </div>
              </div>
            </div>
            <AnalysisMap analysis={a} />
            <div role="tablist" style={{ display: "flex", gap: 4, marginTop: 8 }}>
              {(["look", "numbers", "threads"] as const).map((k) => (
                <button
                  key={k}
                  type="button"
                  role="tab"
                  className="btn"
                  aria-selected={tab === k}
                  onClick={() => setTab(k)}
                >
                  {t(`analysis.tab_${k}`)}
                </button>
              ))}
            </div>
            <div role="tabpanel" data-testid={`analysis-tab-${tab}`}>
              {tab === "look" ? (
                <>
                  <h3>{t("analysis.objects")}</h3>
                  {objectLines.length === 0 ? (
                    <p>{t("analysis.objectsClean")}</p>
                  ) : (
                    <ul>
                      {objectLines.map((line, i) => (
                        <li key={i}>
                          <button
                            type="button"
                            className="link"
                            style={{ color: line.critical ? "var(--on-danger-soft)" : undefined }}
                            onClick={() => {
                              p.setSelection(line.ids);
                              p.onClose();
                            }}
                          >
                            {line.text}
                          </button>
                        </li>
                      ))}
                    </ul>
                  )}
                  <h3>{t("analysis.regions", { count: r.triage.rows.length })}</h3>
                  {r.triage.rows.length === 0 ? <p>{t("analysis.noRegions")}</p> : null}
                  <ul>
                    {r.triage.rows.map((row) => (
                      <li key={row.index}>
                        <button
                          type="button"
                          className="link"
                          aria-pressed={a.located === row.index}
                          onClick={() =>
                            a.located === row.index ? a.clearLocated() : a.locateHotspot(row.index)
                          }
                        >
                          {`${t(`analysis.severity_${row.hotspot.severity}`)} · ${fmt(row.hotspot.area_mm2, 1)} mm² · ${t(`analysis.cause_${row.cause}`)}`}
                        </button>
                        <div className="analysis-panel__explain" style={{ fontSize: 12, opacity: 0.8, margin: "2px 0 6px" }}>
                          {t(regionExplanationKey(row))}
                        </div>
                      </li>
                    ))}
                  </ul>
                  {r.triage.stacking > 0 ? (
                    <p>{t("analysis.stackingNote", { count: r.triage.stacking })}</p>
                  ) : null}
                  {r.triage.minor > 0 ? (
                    <p>{t("analysis.minorNote", { count: r.triage.minor })}</p>
                  ) : null}
                  {needsLaceNote(r.triage.rows) ? <p role="note">{t("analysis.laceNote")}</p> : null}
                </>
              ) : tab === "numbers" ? (
                <dl style={{ display: "grid", gridTemplateColumns: "auto auto", gap: "2px 16px" }}>
                  <dt>{t("analysis.stitchedArea")}</dt>
                  <dd>{`${fmt(report.stitched_mm2, 0)} mm²`}</dd>
                  <dt>{t("analysis.coverage")}</dt>
                  <dd>{`${fmt(report.coverage_summary.mean, 2)} / ${fmt(report.coverage_summary.p95, 2)} / ${fmt(report.coverage_summary.max, 2)}`}</dd>
                  <dt>{t("analysis.penetrations")}</dt>
                  <dd>{`${fmt(report.penetration_summary.p95, 1)} / ${fmt(report.penetration_summary.max, 1)}`}</dd>
                  <dt>{t("analysis.overWarn")}</dt>
                  <dd>{pct(report.coverage_summary.frac_warn)}</dd>
                  <dt>{t("analysis.overCritical")}</dt>
                  <dd>{pct(report.coverage_summary.frac_crit)}</dd>
                  <dt>{t("analysis.underFloor")}</dt>
                  <dd>{pct(report.under_covered_fraction)}</dd>
                  <dt>{t("analysis.stitchLength")}</dt>
                  <dd>{`${fmt(report.lengths.p50_mm, 1)} / ${fmt(report.lengths.p95_mm, 1)} / ${fmt(report.lengths.max_mm, 1)} mm`}</dd>
                  {streamStatistics(report.lengths).map((s) => (
                    <div key={s.key} style={{ display: "contents" }}>
                      <dt>{t(`analysis.stream_${s.key}`)}</dt>
                      <dd>{`${s.count} (${pct(s.share)})${s.watch ? " ⚠" : ""}`}</dd>
                    </div>
                  ))}
                </dl>
              ) : (
                <table>
                  <tbody>
                    {report.per_thread.map((th) => {
                      const hex = r.analysis.threads[th.thread] ?? "";
                      return (
                        <tr key={th.thread}>
                          <td>
                            <span
                              style={{
                                display: "inline-block",
                                width: 16,
                                height: 16,
                                background: hex,
                                borderRadius: 3,
                              }}
                            />
                          </td>
                          <td>{th.penetrations.toLocaleString()}</td>
                          <td>{lengthText(th.thread_mm)}</td>
                          <td>
                            {t("analysis.threadWeight", {
                              weight: th.weight,
                              width: fmt(th.width_mm, 2),
                            })}
                          </td>
                        </tr>
                      );
                    })}
                  </tbody>
                </table>
              )}
            </div>
          </>
        ) : null}
      </div>
    </Modal>
  );
}
