// Patterned tatami: a grid of pattern tiles, the pattern's rows and its three warnings.
import { useState } from "react";
import {
  FILL_PATTERNS,
  getMotif,
  getTatamiPatternSize,
  patternFamilies,
  patternGapFields,
  patternHiddenAtAngle,
  switchTatamiPattern,
  tooFewRowsAcross,
  DEFAULT_PATTERN_INTERIOR_MM,
  type FillPattern,
} from "../../stitch-settings/motifs";
import { finiteNumber } from "../../stitch-settings/values";
import { CheckRow, Icon, useAppTranslation } from "../../ui/kit";
import { AdvancedDisclosure } from "../InspectorSection";
import { atLeast, clampTo, fractionToPercent, percentToFraction } from "./rules";
import { NumberSetting, type SettingsBlockProps } from "./SettingRows";

const TILE = 34;

/** The pattern's preview outlines laid 2 × 2 with its row offset. */
export function PatternTile({
  pattern,
  size = TILE,
}: {
  pattern: FillPattern | null;
  size?: number;
}) {
  const lines: string[] = [];
  if (!pattern) for (const y of [9, 17, 25]) lines.push(`M4 ${y} L30 ${y}`);
  else
    for (let row = 0; row < 2; row++)
      for (let col = -1; col < 2; col++) {
        const ox = (col + (row % 2) * pattern.offset[0]) * (TILE / 2);
        const oy = row * (TILE / 2);
        for (const outline of pattern.preview) {
          let d = "";
          for (let i = 0; i + 1 < outline.length; i += 2)
            d += `${i === 0 ? "M" : "L"}${(ox + outline[i] * (TILE / 2)).toFixed(1)} ${(TILE - oy - outline[i + 1] * (TILE / 2)).toFixed(1)}`;
          lines.push(d);
        }
      }
  return (
    <svg width={size} height={size} viewBox={`0 0 ${TILE} ${TILE}`} aria-hidden="true">
      {lines.map((d, i) => (
        <path key={i} d={d} fill="none" stroke="currentColor" strokeWidth={1} />
      ))}
    </svg>
  );
}

export interface PatternWarnings {
  tooSmall: boolean;
  invisible: boolean;
  reliefTooTight: boolean;
}

export function patternWarnings(
  s: SettingsBlockProps["params"],
  pattern: FillPattern,
): PatternWarnings {
  const size = getTatamiPatternSize(s, pattern) ?? pattern.defaultSizeMm;
  const rows = finiteNumber(s.rowSpacing) ?? 0.25;
  const angle = finiteNumber(s.angle) ?? 15;
  const tiling = finiteNumber(s.tatamiPatternOrientationDeg) ?? pattern.defaultTilingAngleDeg;
  const float = finiteNumber(s.tatamiPatternInteriorMm);
  return {
    tooSmall: tooFewRowsAcross(pattern, size, rows),
    invisible: patternHiddenAtAngle(pattern, angle, tiling),
    reliefTooTight: pattern.hasInterior && float !== undefined && float < 0.6 * size,
  };
}

/** `open`: start unfolded (inside a popover the picker is the whole point). */
export function FillPatternPicker({
  s,
  open: startOpen,
}: {
  s: SettingsBlockProps;
  open?: boolean;
}) {
  const { t } = useAppTranslation();
  const p = s.params;
  const id = typeof p.tatamiPattern === "string" ? p.tatamiPattern : null;
  const pattern = (getMotif(id) as FillPattern | null) ?? null;
  const [open, setOpen] = useState(!!startOpen || pattern !== null);
  const choose = (next: string | null) => {
    if (next === id) return;
    s.update(switchTatamiPattern(p, next));
  };
  const warn = pattern ? patternWarnings(p, pattern) : null;
  const label = (pt: FillPattern) => t(pt.labelKey);
  return (
    <AdvancedDisclosure
      label={t("fillPattern.label")}
      expanded={open}
      toggle={() => setOpen(!open)}
      showBadge={pattern !== null}
      badgeLabel={pattern ? label(pattern) : undefined}
    >
      <div className="ins-pattern-grid" role="radiogroup" aria-label={t("fillPattern.label")}>
        <button
          type="button"
          role="radio"
          aria-checked={id === null}
          className={`ins-pattern-tile${id === null ? " is-active" : ""}`}
          title={t("fillPattern.none")}
          aria-label={t("fillPattern.none")}
          onClick={() => (s.isReadOnly ? s.onReadOnlyAttempt() : choose(null))}
        >
          <PatternTile pattern={null} />
        </button>
      </div>
      {patternFamilies(FILL_PATTERNS).map((fam) => (
        <div key={fam.family}>
          <div className="cx-transform__cap">{t(fam.labelKey)}</div>
          <div className="ins-pattern-grid" role="radiogroup" aria-label={t(fam.labelKey)}>
            {fam.patterns.map((pt) => (
              <button
                key={pt.id}
                type="button"
                role="radio"
                aria-checked={pt.id === id}
                className={`ins-pattern-tile${pt.id === id ? " is-active" : ""}`}
                title={label(pt)}
                aria-label={label(pt)}
                onClick={() => (s.isReadOnly ? s.onReadOnlyAttempt() : choose(pt.id))}
              >
                <PatternTile pattern={pt} />
              </button>
            ))}
          </div>
        </div>
      ))}
      {pattern && (
        <>
          <NumberSetting
            s={s}
            k="tatamiPatternSizeMm"
            label={t("fillPattern.motifSize")}
            unit="mm"
            fallback={getTatamiPatternSize(p, pattern) ?? pattern.defaultSizeMm}
            min={0.5}
            step={0.5}
            rule={atLeast(0.5)}
          />
          {patternGapFields(pattern).map((g) => (
            <NumberSetting
              key={g.key}
              s={s}
              k={g.key}
              label={t(g.labelKey)}
              fallback={pattern.defaultGapMm[g.index]}
              min={0}
              step={0.5}
              rule={atLeast(0)}
            />
          ))}
          <NumberSetting
            s={s}
            k="tatamiPatternOrientationDeg"
            label={t("fillPattern.tilingAngle")}
            unit="°"
            fallback={pattern.defaultTilingAngleDeg}
            min={-180}
            max={180}
            step={1}
            decimals={0}
            rule={clampTo(-180, 180)}
          />
          {pattern.phaseFree[0] && (
            <NumberSetting
              s={s}
              k="tatamiPatternPhaseX"
              label={t("fillPattern.shiftAcross")}
              unit="%"
              fallback={0}
              show={fractionToPercent}
              min={0}
              max={100}
              step={5}
              decimals={0}
              rule={percentToFraction}
            />
          )}
          {pattern.phaseFree[1] && (
            <NumberSetting
              s={s}
              k="tatamiPatternPhaseY"
              label={t("fillPattern.shiftDown")}
              unit="%"
              fallback={0}
              show={fractionToPercent}
              min={0}
              max={100}
              step={5}
              decimals={0}
              rule={percentToFraction}
            />
          )}
          {pattern.hasInterior && (
            <>
              <CheckRow
                label={t("fillPattern.relief")}
                checked={p.tatamiPatternInteriorMm !== undefined}
                disabled={s.isReadOnly}
                onReadOnlyAttempt={s.onReadOnlyAttempt}
                onChange={(c) =>
                  s.update({ tatamiPatternInteriorMm: c ? DEFAULT_PATTERN_INTERIOR_MM : null })
                }
              />
              {p.tatamiPatternInteriorMm !== undefined && (
                <NumberSetting
                  s={s}
                  k="tatamiPatternInteriorMm"
                  label={t("fillPattern.floatLength")}
                  unit="mm"
                  fallback={DEFAULT_PATTERN_INTERIOR_MM}
                  min={0.1}
                  max={12.1}
                  step={0.5}
                  rule={clampTo(0.1, 12.1)}
                />
              )}
            </>
          )}
          {warn &&
            (["tooSmall", "invisible", "reliefTooTight"] as const)
              .filter((k) => warn[k])
              .map((k) => (
                <p key={k} className="ins-warning">
                  <Icon name="warning-triangle" size={14} />
                  {t(`fillPattern.${k}`)}
                </p>
              ))}
        </>
      )}
    </AdvancedDisclosure>
  );
}
