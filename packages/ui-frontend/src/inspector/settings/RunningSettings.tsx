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
import { groupModified, groupResetPatch, INSPECTOR_RUN_STYLES, runStylePatch } from "./rules";
import {
  TableRow,
  CheckSetting,
  SelectSetting,
  TableRows,
  type SettingsBlockProps,
} from "./SettingRows";
import { RUNNING_ROWS, RUNNING_BLOCK_ROWS } from "./rowTables";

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
  if (style === "sculpture")
    return (
      <>
        <TableRow s={s} row={RUNNING_BLOCK_ROWS.runSculptureAMm} />
        <TableRow s={s} row={RUNNING_BLOCK_ROWS.runSculptureACount} />
        <TableRow s={s} row={RUNNING_BLOCK_ROWS.runSculptureBMm} />
        <TableRow s={s} row={RUNNING_BLOCK_ROWS.runSculptureBCount} />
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
        <TableRow s={s} row={RUNNING_BLOCK_ROWS.runBackstitchThicknessMm} />
        <TableRow s={s} row={RUNNING_BLOCK_ROWS.runBackstitchOverlapPct} />
      </>
    );
  if (style === "stemstitch")
    return (
      <>
        <TableRow s={s} row={RUNNING_BLOCK_ROWS.runStemThicknessMm} />
        <TableRow s={s} row={RUNNING_BLOCK_ROWS.runStemSpacingMm} />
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
          <TableRow s={s} row={RUNNING_BLOCK_ROWS.runHandLength} />
          <TableRow s={s} row={RUNNING_BLOCK_ROWS.runHandAngle} />
          <TableRow s={s} row={RUNNING_BLOCK_ROWS.runHandRandom} />
          <TableRow s={s} row={RUNNING_BLOCK_ROWS.runHandVariant} />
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
        {!lineArt && style !== "motif" && <TableRow s={s} row={RUNNING_BLOCK_ROWS.runPasses} />}
        <TableRow s={s} row={RUNNING_BLOCK_ROWS.runTolerance} />
        <TableRow s={s} row={RUNNING_BLOCK_ROWS.runMinStitchLength} />
        <TableRow s={s} row={RUNNING_BLOCK_ROWS.runMinCornerAngle} />
        {!lineArt && <CheckSetting s={s} k="runRandomize" label={t("inspector.randomize")} />}
        {!lineArt && randomize && (
          <>
            <TableRow s={s} row={RUNNING_BLOCK_ROWS.runRandomSeed} />
            <TableRow s={s} row={RUNNING_BLOCK_ROWS.runRandomSigma} />
          </>
        )}
      </AdvancedGroup>
    </InspectorSection>
  );
}
