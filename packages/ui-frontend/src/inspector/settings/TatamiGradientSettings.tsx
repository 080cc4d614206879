// The gradient disclosure of the tatami block: colour pair, profile, spacing pair and underlay.
import { useState } from "react";
import type { DesignState, VectorObject } from "../../document";
import {
  DEFAULT_GRADIENT_UNDERLAY_ANGLE_DEG,
  DEFAULT_GRADIENT_UNDERLAY_INSET_MM,
  DEFAULT_UNDERLAY_COVER_SPACING_MM,
  getGradientDenseSpacing,
  getGradientOpenSpacing,
  getGradientProfileName,
  GRADIENT_PROFILES,
} from "../../stitch-settings/gradient";
import { finiteNumber } from "../../stitch-settings/values";
import { Icon, InspectorNumberRow, useAppTranslation } from "../../ui/kit";
import { AdvancedDisclosure } from "../InspectorSection";
import {
  gradientOnPatch,
  gradientSpacingPatch,
  positionOf,
  solidThumb,
  spacingAt,
} from "./gradientRows";
import { atLeast, clampTo, fractionToPercent, percentToFraction, roundClamp } from "./rules";
import { CheckSetting, NumberSetting, SelectSetting, type SettingsBlockProps } from "./SettingRows";

export interface GradientSource {
  object: VectorObject;
  state: Pick<DesignState, "palette">;
  /** Text objects cannot blend two threads. */
  canBlend: boolean;
}

const FABRIC = "__fabric__";

export function TatamiGradientSettings({
  s,
  source,
}: {
  s: SettingsBlockProps;
  source: GradientSource;
}) {
  const { t } = useAppTranslation();
  const p = s.params;
  const on = p.tatamiGradient === true;
  const [open, setOpen] = useState(on);
  const [live, setLive] = useState<{ solid: number; faded: number } | null>(null);
  const dense = getGradientDenseSpacing(p);
  const faded = getGradientOpenSpacing(p);
  const shown = live ?? { solid: positionOf(dense), faded: positionOf(faded) };
  const blend = typeof p.tatamiBlendColor === "string" ? p.tatamiBlendColor : null;
  const reverse = p.tatamiGradientReverse === true;
  const own = source.object.color;
  const first = reverse ? blend : own;
  const second = reverse ? own : blend;
  const swatch = (hex: string | null) => hex ?? "transparent";
  const release = () => {
    if (!live) return;
    setLive(null);
    s.update(gradientSpacingPatch(spacingAt(live.solid), spacingAt(live.faded)));
  };
  return (
    <AdvancedDisclosure
      label={t("inspector.gradient")}
      expanded={open}
      toggle={() => setOpen(!open)}
      showBadge={on}
      badgeLabel={t("inspector.on")}
    >
      <CheckSetting
        s={{
          ...s,
          update: (patch) =>
            s.update(
              patch.tatamiGradient
                ? gradientOnPatch(source.object, source.state, source.canBlend)
                : { tatamiGradient: false },
            ),
        }}
        k="tatamiGradient"
        label={t("inspector.gradient")}
      />
      {on && (
        <>
          <div className="ins-row">
            <span className="ins-lab">{t("inspector.gradientColors")}</span>
            <span className="ins-val">
              <span
                className="ins-swatch"
                title={first ?? t("inspector.fabricShows")}
                style={{ background: swatch(first) }}
              />
              <button
                type="button"
                className="ins-icon-btn"
                aria-label={t("inspector.flipGradient")}
                title={t("inspector.flipGradient")}
                onClick={() => s.update({ tatamiGradientReverse: !reverse })}
              >
                <Icon name="gradient-flip" size={14} />
              </button>
              <span
                className="ins-swatch"
                title={second ?? t("inspector.fabricShows")}
                style={{ background: swatch(second) }}
              />
            </span>
          </div>
          <div
            className="ins-gradient-bar"
            style={{ background: `linear-gradient(90deg, ${swatch(first)}, ${swatch(second)})` }}
          />
          <SelectSetting
            s={s}
            label={t("inspector.secondColor")}
            value={source.canBlend && blend ? blend : FABRIC}
            options={[
              { value: FABRIC, label: t("inspector.fabricShows") },
              ...(source.canBlend
                ? source.state.palette
                    .filter((c) => c.hex !== own)
                    .map((c) => ({ value: c.hex, label: c.name }))
                : []),
            ]}
            onChange={(v) => {
              const entry = source.state.palette.find((c) => c.hex === v);
              s.update(
                v === FABRIC
                  ? { tatamiBlendColor: null, tatamiBlendColorName: null }
                  : { tatamiBlendColor: v, tatamiBlendColorName: entry?.name ?? v },
              );
            }}
          />
          <SelectSetting
            s={s}
            label={t("inspector.gradientProfile")}
            value={getGradientProfileName(p)}
            options={GRADIENT_PROFILES.map((v) => ({
              value: v,
              label: t(`inspector.gradientProfile_${v}`),
            }))}
            onChange={(v) => s.update({ tatamiGradientProfile: v })}
          />
          {getGradientProfileName(p) === "ripples" && (
            <NumberSetting
              s={s}
              k="tatamiGradientRipples"
              label={t("inspector.repeats")}
              fallback={3}
              min={1}
              max={10}
              step={1}
              decimals={0}
              rule={roundClamp(1, 10)}
            />
          )}
          <div className="ins-row ins-row--slider">
            <span className="ins-lab">{t("inspector.gradientSpacing")}</span>
            <span className="ins-val ins-gradient-thumbs">
              <input
                type="range"
                aria-label={t("inspector.solid")}
                min={0}
                max={1}
                step={0.01}
                value={shown.solid}
                onChange={(e) =>
                  setLive({ ...shown, solid: solidThumb(Number(e.target.value), shown.faded) })
                }
                onPointerUp={release}
                onKeyUp={release}
                onBlur={release}
              />
              <input
                type="range"
                aria-label={t("inspector.faded")}
                min={0}
                max={1}
                step={0.01}
                value={shown.faded}
                onChange={(e) =>
                  setLive({
                    solid: Math.min(shown.solid, Number(e.target.value)),
                    faded: Number(e.target.value),
                  })
                }
                onPointerUp={release}
                onKeyUp={release}
                onBlur={release}
              />
            </span>
          </div>
          <InspectorNumberRow
            label={t("inspector.solid")}
            unit="mm"
            value={live ? spacingAt(live.solid) : dense}
            min={0.05}
            step={0.05}
            disabled={s.isReadOnly}
            onReadOnlyAttempt={s.onReadOnlyAttempt}
            onCommit={(v) => s.update(gradientSpacingPatch(v, faded))}
          />
          <InspectorNumberRow
            label={t("inspector.faded")}
            unit="mm"
            value={live ? spacingAt(live.faded) : faded}
            min={0.05}
            step={0.1}
            disabled={s.isReadOnly}
            onReadOnlyAttempt={s.onReadOnlyAttempt}
            onCommit={(v) => s.update(gradientSpacingPatch(dense, v))}
          />
          <CheckSetting s={s} k="tatamiGradientUnderlay" label={t("inspector.underlay")} />
          {p.tatamiGradientUnderlay === true && (
            <>
              <NumberSetting
                s={s}
                k="tatamiGradientUnderlayReach"
                label={t("inspector.reach")}
                unit="%"
                fallback={100}
                show={fractionToPercent}
                min={0}
                max={100}
                step={5}
                decimals={0}
                rule={percentToFraction}
              />
              <NumberSetting
                s={s}
                k="tatamiGradientUnderlaySpacingMm"
                label={t("inspector.underlaySpacing")}
                unit="mm"
                fallback={
                  finiteNumber(p.tatamiGradientUnderlaySpacingMm) ??
                  DEFAULT_UNDERLAY_COVER_SPACING_MM
                }
                min={0.05}
                step={0.1}
                rule={atLeast(0.05)}
              />
              <NumberSetting
                s={s}
                k="tatamiGradientUnderlayAngleDeg"
                label={t("inspector.underlayAngle")}
                unit="°"
                fallback={DEFAULT_GRADIENT_UNDERLAY_ANGLE_DEG}
                min={-180}
                max={180}
                step={5}
                decimals={0}
                rule={clampTo(-180, 180)}
              />
              <NumberSetting
                s={s}
                k="tatamiGradientUnderlayInsetMm"
                label={t("inspector.underlayInset")}
                unit="mm"
                fallback={DEFAULT_GRADIENT_UNDERLAY_INSET_MM}
                min={0}
                step={0.1}
                rule={atLeast(0)}
              />
            </>
          )}
        </>
      )}
    </AdvancedDisclosure>
  );
}
