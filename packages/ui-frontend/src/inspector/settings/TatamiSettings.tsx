// The tatami section: the fill kind select, then the tatami rows or the kind's rows.
import {
  DEFAULT_FILL_UNDERLAY_INSET_MM,
  DEFAULT_FILL_UNDERLAY_ROW_SPACING_MM,
  getFillStitch,
  getMazeDirection,
  getStaggerOffsets,
  getTatamiPartition,
  getTatamiRandomPct,
} from "../../stitch-settings/accessors";
import { finiteNumber } from "../../stitch-settings/values";
import { SliderRow, TextRow, useAppTranslation } from "../../ui/kit";
import { AdvancedGroup, InspectorSection } from "../InspectorSection";
import { AngleDial } from "../TransformSection";
import {
  atLeast,
  clampTo,
  fillKindPatch,
  FILL_KINDS,
  groupModified,
  groupResetPatch,
  mazeDirectionPatch,
  partitionText,
} from "./rules";
import { FillPatternPicker } from "./FillPatternPicker";
import {
  AppliqueSettings,
  FillCentreRow,
  FillRunStyleRows,
  MotifFillSettings,
  RadialRows,
} from "./FillKindSettings";
import { TatamiGradientSettings, type GradientSource } from "./TatamiGradientSettings";
import {
  CheckSetting,
  NumberSetting,
  SelectSetting,
  TableRow,
  TableRows,
  type SettingsBlockProps,
} from "./SettingRows";
import {
  CURVED_ROWS,
  STIPPLE_ROWS,
  END_ROW_SPACING_ROW,
  ROW_SPACING_ROW,
  TATAMI_EXPAND_ROW,
  TATAMI_MAIN_ROWS,
  TATAMI_PULL_COMP_ROW,
  TATAMI_ROWS,
} from "./rowTables";

export const TATAMI_ADVANCED_KEYS = [
  "tatamiEndRowSpacing",
  "tatamiExpand",
  "tatamiPullCompensationPct",
  "tatamiSkipLast",
  "tatamiUnderpath",
  "tatamiFillUnderlaySkipLast",
  "tatamiUnderlayUnderpath",
  "tatamiRandomFactorPct",
  "tatamiRandomSeed",
  "tatamiOffsetA",
  "tatamiOffsetB",
  "tatamiPartition",
  "tatamiPartitionAngle",
  "runHandStitch",
  "runHandLength",
  "runHandAngle",
  "runHandRandom",
  "runHandCount",
  "runHandVariant",
] as const;

function TatamiRows({
  s,
  gradientSource,
}: {
  s: SettingsBlockProps;
  gradientSource?: GradientSource;
}) {
  const { t } = useAppTranslation();
  const p = s.params;
  const gradient = p.tatamiGradient === true;
  return (
    <>
      <div className="ins-row">
        <span className="ins-lab">{t("inspector.angleDeg")}</span>
        <span className="ins-val">
          <span className="ins-val__text">{Math.round(finiteNumber(p.angle) ?? 15)}°</span>
          <AngleDial
            label={t("inspector.angleDeg")}
            value={finiteNumber(p.angle) ?? 15}
            ccw
            disabled={s.isReadOnly}
            onReadOnlyAttempt={s.onReadOnlyAttempt}
            onCommit={(a) => s.update({ angle: a })}
          />
        </span>
      </div>
      <TableRows s={s} rows={TATAMI_MAIN_ROWS} />
      <RowEndsSetting s={s} />
      <TableRow s={s} row={TATAMI_PULL_COMP_ROW} />
      {gradient ? (
        <p className="ins-note">{t("inspector.gradientUnderlayNote")}</p>
      ) : (
        <>
          <TatamiUnderlayRows s={s} />
        </>
      )}
      <FillPatternPicker s={s} />
      {gradientSource && <TatamiGradientSettings s={s} source={gradientSource} />}
      <TatamiAdvanced s={s} />
    </>
  );
}

/** "Row ends": how each row turns at the outline. */
function RowEndsSetting({ s }: { s: SettingsBlockProps }) {
  const { t } = useAppTranslation();
  const p = s.params;
  return (
    <SelectSetting
      s={s}
      label={t("inspector.rowEnds")}
      value={
        (["standard", "borderline", "diagonal"].includes(String(p.tatamiBackstitch))
          ? p.tatamiBackstitch
          : "borderline") as string
      }
      options={["standard", "borderline", "diagonal"].map((v) => ({
        value: v,
        label: t(`inspector.rowEnds_${v}`),
      }))}
      onChange={(v) => s.update({ tatamiBackstitch: v })}
    />
  );
}

function TatamiAdvanced({ s }: { s: SettingsBlockProps }) {
  const { t } = useAppTranslation();
  const p = s.params;
  const random = getTatamiRandomPct(p);
  const partition = getTatamiPartition(p);
  const staggers = Math.max(1, Math.round(finiteNumber(p.staggers) ?? 4));
  const offsets = getStaggerOffsets(p) ?? [1 / staggers, 1 / staggers];
  return (
    <AdvancedGroup
      section={t("inspector.fillTatami")}
      modified={groupModified(p, TATAMI_ADVANCED_KEYS)}
      onReset={() => s.update(groupResetPatch(TATAMI_ADVANCED_KEYS))}
      disabled={s.isReadOnly}
      onReadOnlyAttempt={s.onReadOnlyAttempt}
    >
      <TableRow s={s} row={END_ROW_SPACING_ROW} />
      <TableRow s={s} row={TATAMI_EXPAND_ROW} />
      <NumberSetting
        s={s}
        k="tatamiRandomFactorPct"
        label={t("inspector.randomFactor")}
        unit="%"
        fallback={random}
        min={0}
        max={100}
        step={5}
        decimals={0}
        rule={clampTo(0, 100)}
      />
      {random > 0 && <TableRow s={s} row={TATAMI_ROWS.tatamiRandomSeed} />}
      <SelectSetting
        s={s}
        label={t("inspector.needleHoles")}
        value={(partition ? "partition" : "offsets") as "offsets" | "partition"}
        options={[
          { value: "offsets", label: t("inspector.needleHoles_offsets") },
          { value: "partition", label: t("inspector.needleHoles_partition") },
        ]}
        onChange={(v) =>
          s.update(
            v === "partition"
              ? { tatamiPartition: "20163" }
              : { tatamiPartition: null, tatamiPartitionAngle: null },
          )
        }
      />
      {partition ? (
        <>
          <TextRow
            label={t("inspector.sequence")}
            value={partition.sequence}
            parse={(text) => partitionText(text) ?? null}
            inputMode="numeric"
            disabled={s.isReadOnly}
            onReadOnlyAttempt={s.onReadOnlyAttempt}
            onCommit={(v) => s.update({ tatamiPartition: v })}
          />
          <TableRow s={s} row={TATAMI_ROWS.tatamiPartitionAngle} />
        </>
      ) : (
        <>
          <NumberSetting
            s={s}
            k="tatamiOffsetA"
            label={t("inspector.forwardOffset")}
            fallback={offsets[0]}
            min={0}
            max={1}
            step={0.05}
            rule={clampTo(0, 1)}
          />
          <NumberSetting
            s={s}
            k="tatamiOffsetB"
            label={t("inspector.backwardOffset")}
            fallback={offsets[1]}
            min={0}
            max={1}
            step={0.05}
            rule={clampTo(0, 1)}
          />
        </>
      )}
      <CheckSetting s={s} k="tatamiSkipLast" label={t("inspector.skipLast")} />
      <CheckSetting s={s} k="tatamiUnderpath" label={t("inspector.underpathMain")} />
      <UnderlayChecks s={s} />
    </AdvancedGroup>
  );
}

/** "Underlay skip last stitch" and "Travel through interior (underlay)". */
function UnderlayChecks({ s }: { s: SettingsBlockProps }) {
  const { t } = useAppTranslation();
  return (
    <>
      <CheckSetting s={s} k="tatamiFillUnderlaySkipLast" label={t("inspector.underlaySkipLast")} />
      <CheckSetting
        s={s}
        k="tatamiUnderlayUnderpath"
        label={t("inspector.underpathUnderlay")}
        fallback
      />
    </>
  );
}

/**
 * The edge run and the tatami underlay with their rows; `withChecks` adds the underlay's skip and
 * travel checks, which the Properties panel keeps in its advanced group.
 */
export function TatamiUnderlayRows({
  s,
  withChecks,
}: {
  s: SettingsBlockProps;
  withChecks?: boolean;
}) {
  const { t } = useAppTranslation();
  const p = s.params;
  const mm = "mm";
  const edge = p.fillUnderlayEdgeRun === true;
  const under = p.fillUnderlay === true;
  return (
    <>
      <CheckSetting s={s} k="fillUnderlayEdgeRun" label={t("inspector.edgeRun")} />
      {edge && <TableRow s={s} row={TATAMI_ROWS.fillUnderlayEdgeRunStitchLength} />}
      <CheckSetting s={s} k="fillUnderlay" label={t("inspector.tatamiUnderlay")} />
      {under && (
        <>
          <SelectSetting
            s={s}
            label={t("inspector.passesStyle")}
            value={(p.fillUnderlayStyle === "double" ? "double" : "single") as "single" | "double"}
            options={[
              { value: "single", label: t("inspector.passesSingle") },
              { value: "double", label: t("inspector.passesDouble") },
            ]}
            onChange={(v) => s.update({ fillUnderlayStyle: v })}
          />
          <NumberSetting
            s={s}
            k="fillUnderlayRowSpacing"
            label={t("inspector.rowSpacing")}
            unit={mm}
            fallback={DEFAULT_FILL_UNDERLAY_ROW_SPACING_MM}
            min={0.05}
            step={0.05}
            rule={atLeast(0.05)}
          />
          <NumberSetting
            s={s}
            k="fillUnderlayMaxStitchLength"
            label={t("inspector.stitchLength")}
            unit={mm}
            fallback={finiteNumber(p.stitchLength) ?? 4}
            min={0.5}
            step={0.1}
            rule={atLeast(0.5)}
          />
        </>
      )}
      {(edge || under) && (
        <NumberSetting
          s={s}
          k="fillUnderlayInset"
          label={t("inspector.inset")}
          unit={mm}
          fallback={DEFAULT_FILL_UNDERLAY_INSET_MM}
          min={0}
          step={0.05}
          rule={atLeast(0)}
        />
      )}
      {withChecks && <UnderlayChecks s={s} />}
    </>
  );
}

function CurvedRows({ s, kind }: { s: SettingsBlockProps; kind: "spiral" | "offset" | "maze" }) {
  const { t } = useAppTranslation();
  const p = s.params;
  return (
    <>
      <TableRows s={s} rows={CURVED_ROWS} />
      {kind !== "maze" && (
        <SelectSetting
          s={s}
          label={t("inspector.order")}
          value={
            (p.curvedSequence === "insideOut" ? "insideOut" : "outsideIn") as
              "outsideIn" | "insideOut"
          }
          options={[
            { value: "outsideIn", label: t("inspector.order_outsideIn") },
            { value: "insideOut", label: t("inspector.order_insideOut") },
          ]}
          onChange={(v) => s.update({ curvedSequence: v === "outsideIn" ? null : v })}
        />
      )}
      {kind === "offset" && <TableRow s={s} row={TATAMI_ROWS.offsetInset} />}
      {kind === "maze" && (
        <SliderRow
          label={t("inspector.smoothing")}
          value={finiteNumber(p.mazeSmoothing) ?? 0}
          min={0}
          max={1}
          step={0.05}
          marks={[
            { value: 0, label: t("inspector.smoothingLow") },
            { value: 0.5, label: t("inspector.smoothingMedium") },
            { value: 1, label: t("inspector.smoothingHigh") },
          ]}
          disabled={s.isReadOnly}
          onReadOnlyAttempt={s.onReadOnlyAttempt}
          onCommit={(v) => s.update({ mazeSmoothing: v === 0 ? null : v })}
        />
      )}
      {kind === "maze" && (
        <SelectSetting
          s={s}
          label={t("inspector.direction")}
          value={getMazeDirection(p) ?? "asDrawn"}
          options={(["asDrawn", "counterclockwise", "clockwise"] as const).map((v) => ({
            value: v,
            label: t(`inspector.mazeDirection_${v}`),
          }))}
          onChange={(v) => s.update(mazeDirectionPatch(v))}
        />
      )}
    </>
  );
}

function StippleRows({ s }: { s: SettingsBlockProps }) {
  return (
    <>
      <TableRows s={s} rows={STIPPLE_ROWS} />
      <TableRow s={s} row={TATAMI_ROWS.stippleInset} />
      <TableRow s={s} row={TATAMI_ROWS.stippleJitterPct} />
      <TableRow s={s} row={TATAMI_ROWS.stippleSeed} />
    </>
  );
}

/** The rows of the record's fill kind, below the kind select. */
export function FillKindRows({
  s,
  gradientSource,
  essentials,
}: {
  s: SettingsBlockProps;
  gradientSource?: GradientSource;
  /** Inside the bar's Advanced popover: plain tatami shows only its advanced rows there. */
  essentials?: boolean;
}) {
  const kind = getFillStitch(s.params);
  if (kind === "tatami" && essentials) return <TatamiEssentialsAdvanced s={s} />;
  return (
    <>
      {kind === "tatami" && <TatamiRows s={s} gradientSource={gradientSource} />}
      {kind === "stipple" && <StippleRows s={s} />}
      {(kind === "spiral" || kind === "offset" || kind === "maze") && (
        <CurvedRows s={s} kind={kind} />
      )}
      {kind === "spiral" && <FillCentreRow s={s} />}
      {(kind === "stipple" || kind === "spiral" || kind === "offset" || kind === "maze") && (
        <FillRunStyleRows s={s} />
      )}
      {kind === "radial" && <RadialRows s={s} />}
      {kind === "motif" && (
        <MotifFillSettings s={s} essentials={essentials} part={essentials ? "other" : undefined} />
      )}
      {kind === "applique" && <AppliqueSettings s={s} essentials={essentials} />}
    </>
  );
}

/** The tatami rows of the bar's Advanced popover, with their own reset. */
function TatamiEssentialsAdvanced({ s }: { s: SettingsBlockProps }) {
  const { t } = useAppTranslation();
  const rows = TATAMI_MAIN_ROWS.filter((r) => r !== ROW_SPACING_ROW);
  const gradient = s.params.tatamiGradient === true;
  return (
    <>
      <TableRow s={s} row={rows[0]} />
      {!gradient && <TableRow s={s} row={END_ROW_SPACING_ROW} />}
      <TableRows s={s} rows={rows.slice(1)} />
      <RowEndsSetting s={s} />
      <CheckSetting s={s} k="tatamiSkipLast" label={t("inspector.skipLast")} />
      <CheckSetting s={s} k="tatamiUnderpath" label={t("inspector.underpathMain")} />
    </>
  );
}

/** The fill section: kind select and the rows of the kind. */
export function TatamiSettings({
  s,
  gradientSource,
  badge,
}: {
  s: SettingsBlockProps;
  gradientSource?: GradientSource;
  badge?: string;
}) {
  const { t } = useAppTranslation();
  const kind = getFillStitch(s.params);
  return (
    <InspectorSection title={t("inspector.fillTatami")} testId="tatami-settings" badge={badge}>
      <SelectSetting
        s={s}
        label={t("inspector.fill")}
        value={kind}
        options={FILL_KINDS.map((v) => ({ value: v, label: t(`inspector.fillKind_${v}`) }))}
        onChange={(v) => s.update(fillKindPatch(v))}
      />
      <FillKindRows s={s} gradientSource={gradientSource} />
    </InspectorSection>
  );
}
