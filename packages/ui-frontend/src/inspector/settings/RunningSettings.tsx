// The running-stitch block: run style, length, bean passes, the style's rows, hand stitch and
// the advanced clean-up rows.
import {
  allowsHandStitch,
  getRunStyle,
  RUN_CLEANUP_DEFAULTS,
  type RunStyle,
} from "../../stitch-settings/accessors";
import { RUNNING_CLEANUP_KEYS } from "../../stitch-settings/keyGroups";
import { RunMotifPicker } from "./RunMotifPicker";
import { useAppTranslation } from "../../ui/kit";
import { AdvancedGroup, InspectorSection } from "../InspectorSection";
import {
  atLeast,
  clampTo,
  groupModified,
  groupResetPatch,
  INSPECTOR_RUN_STYLES,
  oddCount,
  roundClamp,
  runStylePatch,
} from "./rules";
import {
  CheckSetting,
  NumberSetting,
  SelectSetting,
  TableRows,
  type SettingsBlockProps,
} from "./SettingRows";
import { RUNNING_ROWS } from "./rowTables";

/** Running advanced group: the resets store 0.07 and 0.8 while unset rows show 0.2 and 0. */
export const RUNNING_ADVANCED_RESETS: Readonly<Record<string, unknown>> = RUN_CLEANUP_DEFAULTS;

export function RunStyleSettings({
  s,
  style,
  pathClosed,
}: {
  s: SettingsBlockProps;
  style: RunStyle;
  pathClosed?: boolean;
}) {
  const { t } = useAppTranslation();
  const mm = "mm";
  if (style === "sculpture")
    return (
      <>
        <NumberSetting
          s={s}
          k="runSculptureAMm"
          label={t("inspector.lengthA")}
          unit={mm}
          fallback={2}
          min={0.1}
          step={0.1}
          rule={atLeast(0.1)}
        />
        <NumberSetting
          s={s}
          k="runSculptureACount"
          label={t("inspector.countA")}
          fallback={1}
          min={1}
          max={9}
          step={2}
          decimals={0}
          rule={oddCount(1, 9)}
        />
        <NumberSetting
          s={s}
          k="runSculptureBMm"
          label={t("inspector.lengthB")}
          unit={mm}
          fallback={2}
          min={0.1}
          step={0.1}
          rule={atLeast(0.1)}
        />
        <NumberSetting
          s={s}
          k="runSculptureBCount"
          label={t("inspector.countB")}
          fallback={3}
          min={1}
          max={9}
          step={2}
          decimals={0}
          rule={oddCount(1, 9)}
        />
      </>
    );
  if (style === "backstitch")
    return (
      <>
        <SelectSetting
          s={s}
          label={t("inspector.strokes")}
          value={String(s.params.runBackstitchStrokes === 5 ? 5 : 3) as "3" | "5"}
          options={[
            { value: "3", label: "3" },
            { value: "5", label: "5" },
          ]}
          onChange={(v) => s.update({ runBackstitchStrokes: Number(v) })}
        />
        <NumberSetting
          s={s}
          k="runBackstitchThicknessMm"
          label={t("inspector.thickness")}
          unit={mm}
          fallback={0.5}
          min={0}
          max={2}
          step={0.05}
          rule={clampTo(0, 2)}
        />
        <NumberSetting
          s={s}
          k="runBackstitchOverlapPct"
          label={t("inspector.overlap")}
          unit="%"
          fallback={0}
          min={0}
          max={90}
          step={5}
          decimals={0}
          rule={roundClamp(0, 90)}
        />
      </>
    );
  if (style === "stemstitch")
    return (
      <>
        <NumberSetting
          s={s}
          k="runStemThicknessMm"
          label={t("inspector.thickness")}
          unit={mm}
          fallback={1}
          min={0.1}
          max={10}
          step={0.1}
          rule={clampTo(0.1, 10)}
        />
        <NumberSetting
          s={s}
          k="runStemSpacingMm"
          label={t("inspector.spacing")}
          unit={mm}
          fallback={1}
          min={0.3}
          max={10}
          step={0.1}
          rule={clampTo(0.3, 10)}
        />
        <SelectSetting
          s={s}
          label={t("inspector.strokes")}
          value={String(s.params.runStemStrokes === 3 ? 3 : 1) as "1" | "3"}
          options={[
            { value: "1", label: t("inspector.single") },
            { value: "3", label: t("inspector.triple") },
          ]}
          onChange={(v) => s.update({ runStemStrokes: Number(v) })}
        />
      </>
    );
  if (style === "motif") return <RunMotifPicker s={s} pathClosed={pathClosed} />;
  return null;
}

export function HandStitchSettings({ s }: { s: SettingsBlockProps }) {
  const { t } = useAppTranslation();
  const on = s.params.runHandStitch === true;
  return (
    <>
      <CheckSetting s={s} k="runHandStitch" label={t("inspector.handStitch")} />
      {on && (
        <>
          <NumberSetting
            s={s}
            k="runHandLength"
            label={t("inspector.handLength")}
            fallback={0}
            min={0}
            max={5}
            step={1}
            decimals={0}
            rule={roundClamp(0, 5)}
          />
          <NumberSetting
            s={s}
            k="runHandAngle"
            label={t("inspector.handAngle")}
            fallback={0}
            min={0}
            max={5}
            step={1}
            decimals={0}
            rule={roundClamp(0, 5)}
          />
          <NumberSetting
            s={s}
            k="runHandRandom"
            label={t("inspector.handRandom")}
            fallback={0}
            min={0}
            max={5}
            step={1}
            decimals={0}
            rule={roundClamp(0, 5)}
          />
          <NumberSetting
            s={s}
            k="runHandVariant"
            label={t("inspector.variant")}
            fallback={1}
            min={1}
            max={10}
            step={1}
            decimals={0}
            rule={roundClamp(1, 10)}
          />
        </>
      )}
    </>
  );
}

export function RunningSettings({
  s,
  lineArt,
  pathClosed,
  badge,
  essentials,
}: {
  s: SettingsBlockProps;
  lineArt?: boolean;
  pathClosed?: boolean;
  badge?: string;
  /** Inside the bar's popover: the style select and bean passes are the bar's own fields. */
  essentials?: boolean;
}) {
  const { t } = useAppTranslation();
  const style = getRunStyle(s.params);
  const mm = "mm";
  const keys = lineArt
    ? ["runTolerance", "runMinStitchLength", "runMinCornerAngle"]
    : RUNNING_CLEANUP_KEYS;
  const randomize = s.params.runRandomize === true;
  return (
    <InspectorSection title={t("inspector.fillRunning")} testId="running-settings" badge={badge}>
      {!lineArt && !essentials && (
        <SelectSetting
          s={s}
          label={t("inspector.stitch")}
          value={style}
          options={INSPECTOR_RUN_STYLES.map((v) => ({
            value: v,
            label: t(`inspector.runStyle_${v}`),
          }))}
          onChange={(v) => s.update(runStylePatch(s.params, v))}
        />
      )}
      <TableRows s={s} rows={RUNNING_ROWS} scope={{ lineArt, essentials }} />
      {!lineArt && !(essentials && style === "motif") && (
        <RunStyleSettings s={s} style={style} pathClosed={pathClosed} />
      )}
      {!lineArt && allowsHandStitch(style) && <HandStitchSettings s={s} />}
      <AdvancedGroup
        section={t("inspector.fillRunning")}
        modified={groupModified(s.params, keys, RUNNING_ADVANCED_RESETS)}
        onReset={() => s.update(groupResetPatch(keys, RUNNING_ADVANCED_RESETS))}
        disabled={s.isReadOnly}
        onReadOnlyAttempt={s.onReadOnlyAttempt}
      >
        {!lineArt && style !== "motif" && (
          <NumberSetting
            s={s}
            k="runPasses"
            label={t("inspector.passes")}
            fallback={1}
            min={1}
            max={100}
            step={1}
            decimals={0}
            rule={roundClamp(1, 100)}
          />
        )}
        <NumberSetting
          s={s}
          k="runTolerance"
          label={t("inspector.tolerance")}
          unit={mm}
          fallback={0.2}
          min={0}
          step={0.01}
          decimals={2}
          rule={atLeast(0)}
        />
        <NumberSetting
          s={s}
          k="runMinStitchLength"
          label={t("inspector.minStitchLength")}
          unit={mm}
          fallback={0}
          min={0}
          max={5}
          step={0.1}
          rule={clampTo(0, 5)}
        />
        <NumberSetting
          s={s}
          k="runMinCornerAngle"
          label={t("inspector.minCornerAngle")}
          unit="°"
          fallback={45}
          min={0}
          step={5}
          decimals={0}
          rule={atLeast(0)}
        />
        {!lineArt && <CheckSetting s={s} k="runRandomize" label={t("inspector.randomize")} />}
        {!lineArt && randomize && (
          <>
            <NumberSetting
              s={s}
              k="runRandomSeed"
              label={t("inspector.randomSeed")}
              fallback={0}
              min={0}
              step={1}
              decimals={0}
              rule={(x) => Math.max(0, Math.round(x))}
            />
            <NumberSetting
              s={s}
              k="runRandomSigma"
              label={t("inspector.randomSigma")}
              fallback={0.3}
              min={0}
              step={0.05}
              rule={atLeast(0)}
            />
          </>
        )}
      </AdvancedGroup>
    </InspectorSection>
  );
}
