// The satin blocks: placement, width, spacing, corners, ends, the border and column stitch with
// their rows, flexi split, the advanced knobs and the underlay.
import {
  getSatinSpacingMode,
  getSatinUnderlayMode,
  type CornerMethod,
} from "../../stitch-settings/accessors";
import {
  chooseFlexiSplitPattern,
  flexiSplitCannotLay,
  flexiSplitLimits,
  flexiSplitPatternFamilies,
  getFlexiSplitDimensions,
  getFlexiSplitLayout,
  getFlexiSplitPattern,
  isRowsLayout,
  motifLayoutFreedom,
  turnOffFlexiSplit,
  type FlexiSplitDimensions,
  type FlexiSplitLayout,
  type MotifLayoutFreedom,
} from "../../stitch-settings/flexiSplit";
import {
  getColumnMotif,
  getMotifColumnSizing,
  RUN_MOTIFS,
  type FillPattern,
} from "../../stitch-settings/motifs";
import { useState } from "react";
import type { ObjectShape } from "../../document";
import { SATIN_ADVANCED_KEYS } from "../../stitch-settings/keyGroups";
import { CheckRow, HintBadge, Icon, useAppTranslation } from "../../ui/kit";
import { AdvancedGroup, InspectorSection } from "../InspectorSection";
import { SatinCornerPicker, SatinFillPicker } from "../pickers/StitchTypePicker";
import { PatternTile } from "./FillPatternPicker";
import {
  CONTOUR_SPACING_ROW,
  MOTIF_COLUMN_ROWS,
  SATIN_OVERLAP_ROW,
  SATIN_PULL_COMP_PCT_ROW,
  SATIN_PULL_COMP_ROW,
  SATIN_SPACING_ROW,
  SATIN_SPACING_SCALE_ROW,
  SATIN_UNDERLAY_ROWS,
  SATIN_WIDTH_ROW,
  SATIN_ROWS,
} from "./rowTables";
import { HandStitchSettings } from "./RunningSettings";
import { RunMotifGrid } from "./RunMotifPicker";
import {
  atLeast,
  clampTo,
  groupModified,
  groupResetPatch,
  satinSpacingModePatch,
  satinStitchChoice,
  satinStitchPatch,
  wideTatamiPatch,
  type SatinStitchChoice,
} from "./rules";
import {
  TableRow,
  CheckSetting,
  NumberSetting,
  SelectSetting,
  TableRows,
  type SettingsBlockProps,
} from "./SettingRows";

const MM = "mm";

/** What the object's outline allows the satin block to offer. */
export interface SatinFlags {
  /** The width comes from two drawn rails. */
  widthFromRails?: boolean;
  /** A closed shape that is not a two-rail drawing: satin placement applies. */
  satinFillAvailable?: boolean;
  closedColumn?: boolean;
  /** A single open contour that is not a two-rail drawing. */
  openColumn?: boolean;
  motifColumn?: boolean;
  flexiSplit?: boolean;
  hideWidth?: boolean;
}

const STITCH_CHOICES: readonly SatinStitchChoice[] = [
  "satin",
  "zigzag",
  "estitch",
  "square",
  "contour",
  "motif",
];

/** Shown maximum stitch length: inner satin parts sew shorter by default. */
export const shownSatinMaxStitch = (inner: boolean) => (inner ? 7 : 10);

export function SatinSettings({
  s,
  flags = {},
  badge,
  essentials,
}: {
  s: SettingsBlockProps;
  flags?: SatinFlags;
  badge?: string;
  essentials?: boolean;
}) {
  const { t } = useAppTranslation();
  const p = s.params;
  const choice = satinStitchChoice(p);
  const kind = choice === "contour" || choice === "motif" ? choice : "satin";
  const plain = kind === "satin";
  const inner = !!flags.satinFillAvailable && p.satinFill === "inner";
  const fixed = getSatinSpacingMode(p) === "fixed";
  const guard = { disabled: s.isReadOnly, onReadOnlyAttempt: s.onReadOnlyAttempt };
  const scope = {
    essentials,
    inner,
    widthFromRails: flags.widthFromRails,
    hideWidth: flags.hideWidth,
  };
  const flexiOffered = !!flags.flexiSplit || typeof p.flexiSplitPattern === "string";
  const wideTatami = p.satinWideTatami !== false;
  const choices = STITCH_CHOICES.filter(
    (c) => c !== "motif" || flags.motifColumn || kind === "motif",
  );
  return (
    <InspectorSection title={t("inspector.fillSatin")} testId="satin-settings" badge={badge}>
      {flags.satinFillAvailable && !essentials && (
        <div className="ins-row ins-row--picker">
          <span className="ins-lab">{t("inspector.satinPlacement")}</span>
          <SatinFillPicker
            value={inner ? "inner" : "contour"}
            onChange={(v) => v !== (inner ? "inner" : "contour") && s.update({ satinFill: v })}
            {...guard}
          />
        </div>
      )}
      {!essentials && <TableRows s={s} rows={[SATIN_WIDTH_ROW]} scope={scope} />}
      {flags.widthFromRails && <p className="ins-note">{t("inspector.widthFromRails")}</p>}
      {!essentials && <TableRows s={s} rows={[SATIN_OVERLAP_ROW]} scope={scope} />}
      {inner && (
        <CheckRow
          label={t("inspector.wideTatami")}
          checked={wideTatami}
          {...guard}
          onChange={(c) => s.update(wideTatamiPatch(c))}
        />
      )}
      {inner && wideTatami && <TableRow s={s} row={SATIN_ROWS.satinTatamiWidthMm} />}
      {plain && (
        <SelectSetting
          s={s}
          label={t("inspector.spacing")}
          value={fixed ? "fixed" : "auto"}
          options={(["auto", "fixed"] as const).map((v) => ({
            value: v,
            label: t(`inspector.satinSpacing_${v}`),
          }))}
          onChange={(v) => s.update(satinSpacingModePatch(p, v))}
        />
      )}
      {!essentials && (
        <TableRows s={s} rows={[SATIN_SPACING_SCALE_ROW, SATIN_SPACING_ROW]} scope={scope} />
      )}
      <TableRows s={s} rows={[SATIN_PULL_COMP_ROW]} scope={scope} />
      {plain && (
        <NumberSetting
          s={s}
          k="satinMaxStitchLength"
          label={t("inspector.maxStitchLength")}
          fallback={shownSatinMaxStitch(inner)}
          min={0.5}
          step={0.5}
          decimals={1}
          rule={atLeast(0.5)}
        />
      )}
      {plain && <TableRow s={s} row={SATIN_ROWS.shortStitchInset} />}
      {plain && (
        <SelectSetting
          s={s}
          label={t("inspector.splitMethod")}
          value={
            (p.satinSplitMethod === "simple" ||
            p.satinSplitMethod === "staggered" ||
            p.satinSplitMethod === "default"
              ? p.satinSplitMethod
              : inner
                ? "staggered"
                : "default") as "default" | "simple" | "staggered"
          }
          options={(["default", "simple", "staggered"] as const).map((v) => ({
            value: v,
            label: t(`inspector.splitMethod_${v}`),
          }))}
          onChange={(v) => s.update({ satinSplitMethod: v })}
        />
      )}
      {!flags.widthFromRails && kind !== "motif" && (
        <SatinCornerPicker
          value={(p.satinCornerMethod as CornerMethod) ?? "none"}
          onChange={(v) => v !== p.satinCornerMethod && s.update({ satinCornerMethod: v })}
          {...guard}
        />
      )}
      {!flags.widthFromRails && flags.openColumn && (
        <SelectSetting
          s={s}
          label={t("inspector.satinEnds")}
          value={
            (p.satinEnds === "round" || p.satinEnds === "square" ? p.satinEnds : "flat") as
              "flat" | "round" | "square"
          }
          options={(["flat", "round", "square"] as const).map((v) => ({
            value: v,
            label: t(`inspector.satinEnds_${v}`),
          }))}
          onChange={(v) => s.update({ satinEnds: v })}
        />
      )}
      <SelectSetting
        s={s}
        label={t("inspector.stitch")}
        value={choice}
        options={choices.map((v) => ({ value: v, label: t(`inspector.satinStitch_${v}`) }))}
        onChange={(v) => s.update(satinStitchPatch(p, v))}
      />
      {plain && choice === "estitch" && <TableRow s={s} row={SATIN_ROWS.satinEStitchRuns} />}
      {kind === "contour" && (
        <ContourColumnRows s={s} closed={!!flags.closedColumn} essentials={essentials} />
      )}
      {kind === "motif" && <MotifColumnSettings s={s} />}
      {plain && !essentials && flexiOffered && <FlexiSplitSettings s={s} />}
      {plain && <SatinAdvanced s={s} essentials={essentials} />}
    </InspectorSection>
  );
}

function ContourColumnRows({
  s,
  closed,
  essentials,
}: {
  s: SettingsBlockProps;
  closed: boolean;
  essentials?: boolean;
}) {
  const { t } = useAppTranslation();
  return (
    <>
      {!essentials && <TableRows s={s} rows={[CONTOUR_SPACING_ROW]} />}
      <TableRow s={s} row={SATIN_ROWS.contourStitchLength} />
      <TableRow s={s} row={SATIN_ROWS.contourOffsetPct} />
      <CheckSetting s={s} k="contourVaryLength" label={t("inspector.varyLength")} />
      {!closed && <CheckSetting s={s} k="contourEvenDensity" label={t("inspector.evenDensity")} />}
    </>
  );
}

export function MotifColumnSettings({ s }: { s: SettingsBlockProps }) {
  const { t } = useAppTranslation();
  const p = s.params;
  const motif = getColumnMotif(p);
  const chosen = motif?.id ?? null;
  const sizing = getMotifColumnSizing(p);
  const choose = (id: string) =>
    s.isReadOnly
      ? s.onReadOnlyAttempt()
      : id !== chosen &&
        s.update({ motifColumnMotif: id, motifColumnSizeXMm: null, motifColumnSpacingMm: null });
  return (
    <div data-testid="motif-column-settings">
      <p className="ins-note">{t("inspector.motifColumnIntro")}</p>
      <div className="ins-group-head">{t("inspector.motifGroup")}</div>
      <RunMotifGrid
        label={t("inspector.motifGroup")}
        motifs={RUN_MOTIFS}
        chosen={chosen}
        onChoose={choose}
        unknown={!motif}
      />
      <CheckSetting s={s} k="motifColumnMirror" label={t("inspector.flipToOtherEdge")} />
      <div className="ins-group-head">{t("inspector.sizeGroup")}</div>
      <SelectSetting
        s={s}
        label={t("inspector.sizing")}
        value={sizing}
        options={(["proportional", "fixed"] as const).map((v) => ({
          value: v,
          label: t(`inspector.sizing_${v}`),
        }))}
        onChange={(v) => s.update({ motifColumnSizing: v === "proportional" ? null : v })}
      />
      <TableRows s={s} rows={MOTIF_COLUMN_ROWS} />
      <CheckSetting s={s} k="motifColumnFit" label={t("inspector.fitToColumn")} />
      <div className="ins-group-head">{t("inspector.advanced")}</div>
      <TableRow s={s} row={SATIN_ROWS.runStitchLength} />
    </div>
  );
}

const FLEXI_LAYOUTS: readonly FlexiSplitLayout[] = [
  "singleLine",
  "singleLineScaled",
  "rows",
  "rowsScaled",
];

export function FlexiSplitSettings({ s }: { s: SettingsBlockProps }) {
  const { t } = useAppTranslation();
  const p = s.params;
  const pattern = getFlexiSplitPattern(p);
  const chosen = pattern?.id ?? null;
  const stored = typeof p.flexiSplitPattern === "string" ? p.flexiSplitPattern : null;
  // A stored pattern the catalog does not know sews no split, so it shows as Off.
  const unknown = stored !== null && stored !== "" && pattern === null;
  const [open, setOpen] = useState(stored !== null);
  const pick = (id: string | null) => {
    if (s.isReadOnly) return s.onReadOnlyAttempt();
    // Off still clears an unknown pattern, which the grid shows as Off.
    if (id === chosen && (id !== null || stored === null)) return;
    s.update(id === null ? turnOffFlexiSplit() : chooseFlexiSplitPattern(id));
  };
  const layout = getFlexiSplitLayout(p);
  const tile = (pat: FillPattern | null, label: string) => (
    <button
      key={pat?.id ?? "off"}
      type="button"
      role="radio"
      aria-checked={(pat?.id ?? null) === chosen}
      className={`ins-pattern-tile${(pat?.id ?? null) === chosen ? " is-active" : ""}`}
      title={label}
      aria-label={label}
      onClick={() => pick(pat?.id ?? null)}
    >
      <PatternTile pattern={pat} />
    </button>
  );
  return (
    <div className="ins-advanced" data-testid="flexi-split">
      <button
        type="button"
        className="ins-advanced__toggle"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        {t("inspector.flexiSplit")}
        {pattern && <span className="ins-badge">{t(pattern.labelKey)}</span>}
      </button>
      {open && (
        <div className="ins-advanced__body">
          <div className="ins-group-head">{t("inspector.pattern")}</div>
          <div className="ins-pattern-grid" role="radiogroup" aria-label={t("inspector.pattern")}>
            {tile(null, t("inspector.flexiOff"))}
            {flexiSplitPatternFamilies().flatMap((f) =>
              f.patterns.map((pat) => tile(pat, t(pat.labelKey))),
            )}
          </div>
          {unknown && <p className="ins-note">{t("flexiSplit.unknown")}</p>}
          {pattern && (
            <>
              <div className="ins-group-head">{t("inspector.layout")}</div>
              <SelectSetting
                s={s}
                label={t("inspector.layout")}
                value={layout}
                options={FLEXI_LAYOUTS.map((v) => ({
                  value: v,
                  label: t(`inspector.flexiLayout_${v}`),
                }))}
                onChange={(v) => s.update({ flexiSplitLayout: v === "singleLine" ? null : v })}
              />
              <FlexiSplitRows s={s} pattern={pattern} />
            </>
          )}
        </div>
      )}
    </div>
  );
}

const FLEXI_STEPS = {
  size: { unit: MM, step: 0.5, decimals: 1 },
  spacing: { unit: MM, step: 0.1, decimals: 2 },
  percent: { unit: "%", step: 5, decimals: 0 },
} as const;

/** Each distance row: its dimension, label, steps and whether the pattern and layout use it. */
const FLEXI_ROWS: readonly [
  keyof FlexiSplitDimensions,
  string,
  keyof typeof FLEXI_STEPS,
  (free: MotifLayoutFreedom, rows: boolean) => boolean,
][] = [
  ["sizeXMm", "inspector.sizeX", "size", (f) => f.sizeX],
  ["sizeYMm", "inspector.sizeY", "size", () => true],
  ["indentMm", "inspector.indent", "size", () => true],
  ["columnSpacingMm", "inspector.columnSpacing", "spacing", (f) => f.columnSpacing],
  ["columnOffsetPct", "inspector.columnOffset", "percent", (f) => f.columnOffset],
  ["rowSpacingMm", "inspector.rowSpacing", "spacing", (f, rows) => rows && f.rowSpacing],
  ["rowOffsetPct", "inspector.rowOffset", "percent", (f, rows) => rows && f.rowOffset],
];

/** The distances of a known pattern, each clamped to its range for this pattern. */
function FlexiSplitRows({ s, pattern }: { s: SettingsBlockProps; pattern: FillPattern }) {
  const { t } = useAppTranslation();
  const dims = getFlexiSplitDimensions(s.params, pattern);
  const limits = flexiSplitLimits(s.params, pattern);
  const free = motifLayoutFreedom(pattern);
  const rows = isRowsLayout(getFlexiSplitLayout(s.params));
  return (
    <>
      {FLEXI_ROWS.filter(([, , , shown]) => shown(free, rows)).map(([dim, label, steps]) => {
        const [lo, hi] = limits[dim];
        return (
          <NumberSetting
            key={dim}
            s={s}
            k={`flexiSplit${dim[0]!.toUpperCase()}${dim.slice(1)}`}
            label={t(label)}
            {...FLEXI_STEPS[steps]}
            fallback={dims[dim]}
            min={lo}
            max={hi}
            rule={clampTo(lo, hi)}
          />
        );
      })}
      {flexiSplitCannotLay(s.params, pattern) && (
        <p className="ins-warning">
          <Icon name="warning-triangle" size={14} />
          {t("flexiSplit.cannotLay")}
        </p>
      )}
    </>
  );
}

const JAGGED = ["off", "left", "right", "both"] as const;

function SatinAdvanced({ s, essentials }: { s: SettingsBlockProps; essentials?: boolean }) {
  const { t } = useAppTranslation();
  const p = s.params;
  const jagged = JAGGED.includes(p.satinJaggedSide as never)
    ? (p.satinJaggedSide as (typeof JAGGED)[number])
    : "off";
  const randomize = p.satinRandomizeSplits === true;
  const body = (
    <>
      <TableRow s={s} row={SATIN_ROWS.satinCount} />
      <TableRow s={s} row={SATIN_ROWS.satinRaisedLayers} />
      <SelectSetting
        s={s}
        label={t("inspector.jaggedEdge")}
        value={jagged}
        options={JAGGED.map((v) => ({ value: v, label: t(`inspector.jagged_${v}`) }))}
        onChange={(v) => s.update({ satinJaggedSide: v === "off" ? null : v })}
      />
      {jagged !== "off" && (
        <>
          <TableRow s={s} row={SATIN_ROWS.satinJaggedRoughness} />
          <TableRow s={s} row={SATIN_ROWS.satinJaggedRangeMm} />
          <TableRow s={s} row={SATIN_ROWS.satinJaggedSeed} />
        </>
      )}
      <TableRow s={s} row={SATIN_ROWS.satinMinStitchLength} />
      <TableRow s={s} row={SATIN_ROWS.satinShortStitchDistance} />
      <TableRow s={s} row={SATIN_ROWS.satinEntryExitStitchLength} />
      <TableRow s={s} row={SATIN_ROWS.satinSplitStaggers} />
      <TableRows s={s} rows={[SATIN_PULL_COMP_PCT_ROW]} scope={{ essentials }} />
      <TableRow s={s} row={SATIN_ROWS.satinSeamOverlap} />
      <CheckSetting s={s} k="satinRandomizeSplits" label={t("inspector.randomizeSplits")} />
      {randomize && (
        <>
          <TableRow s={s} row={SATIN_ROWS.satinRandomSeed} />
          <TableRow s={s} row={SATIN_ROWS.satinSplitJitter} />
        </>
      )}
      <HandStitchSettings s={s} />
    </>
  );
  return (
    <AdvancedGroup
      section={t("inspector.fillSatin")}
      label={essentials ? t("inspector.other") : undefined}
      modified={groupModified(p, SATIN_ADVANCED_KEYS)}
      onReset={() => s.update(groupResetPatch(SATIN_ADVANCED_KEYS))}
      disabled={s.isReadOnly}
      onReadOnlyAttempt={s.onReadOnlyAttempt}
    >
      {body}
    </AdvancedGroup>
  );
}

/** Underlay of a plain satin: automatic by width, or the three walks set by hand. */
export function SatinUnderlaySettings({ s, bare }: { s: SettingsBlockProps; bare?: boolean }) {
  const { t } = useAppTranslation();
  const p = s.params;
  const mode = getSatinUnderlayMode(p);
  const bands = p.satinUnderlayBands === "stretch" ? "stretch" : "standard";
  const rows = (
    <>
      <SelectSetting
        s={s}
        label={t("inspector.underlay")}
        value={mode}
        options={(["auto", "manual"] as const).map((v) => ({
          value: v,
          label: t(`inspector.satinUnderlay_${v}`),
        }))}
        onChange={(v) => s.update({ satinUnderlayMode: v })}
      />
      {mode === "auto" ? (
        <>
          <SelectSetting
            s={s}
            label={t("inspector.fabric")}
            value={bands}
            options={(["standard", "stretch"] as const).map((v) => ({
              value: v,
              label: t(`inspector.underlayBands_${v}`),
            }))}
            onChange={(v) => s.update({ satinUnderlayBands: v === "standard" ? null : v })}
          />
          <p className="ins-note">{t(`inspector.underlayBandsNote_${bands}`)}</p>
        </>
      ) : (
        <>
          <CheckSetting s={s} k="centerUnderlay" label={t("inspector.centerWalk")} />
          {p.centerUnderlay === true && (
            <TableRows s={s} rows={SATIN_UNDERLAY_ROWS.centerUnderlay} />
          )}
          <CheckSetting s={s} k="contourUnderlay" label={t("inspector.contourWalk")} />
          {p.contourUnderlay === true && (
            <TableRows s={s} rows={SATIN_UNDERLAY_ROWS.contourUnderlay} />
          )}
          <CheckSetting s={s} k="zigzagUnderlay" label={t("inspector.zigzagUnderlay")} />
          {p.zigzagUnderlay === true && (
            <TableRows s={s} rows={SATIN_UNDERLAY_ROWS.zigzagUnderlay} />
          )}
        </>
      )}
    </>
  );
  if (bare) return rows;
  return (
    <InspectorSection
      title={t("inspector.underlay")}
      persistKey="satinUnderlay"
      defaultOpen={false}
      testId="satin-underlay"
      action={<HintBadgeInline text={t("inspector.satinUnderlayHint")} />}
    >
      {rows}
    </InspectorSection>
  );
}

function HintBadgeInline({ text }: { text: string }) {
  const { t } = useAppTranslation();
  return <HintBadge label={t("inspector.underlay")} description={text} />;
}

/** The satin flags of an object's outline, as the inspector offers them. */
export function satinFlagsOf(shape: ObjectShape): SatinFlags {
  const par = shape.parametric;
  const rails = par?.kind === "satin_column";
  const contours = shape.contours;
  return {
    widthFromRails: rails,
    satinFillAvailable: !rails && contours.length > 0 && contours.every((c) => c.closed),
    closedColumn: rails && par.closed,
    openColumn: !rails && contours.length === 1 && !contours[0].closed,
    motifColumn: true,
    flexiSplit: true,
  };
}

/** The satin drawing tool's defaults: the few settings a new column starts from. */
export function SatinToolDefaults({ s }: { s: SettingsBlockProps }) {
  const { t } = useAppTranslation();
  const p = s.params;
  const guard = { disabled: s.isReadOnly, onReadOnlyAttempt: s.onReadOnlyAttempt };
  const split = (
    p.satinSplitMethod === "simple" || p.satinSplitMethod === "staggered"
      ? p.satinSplitMethod
      : "default"
  ) as "default" | "simple" | "staggered";
  return (
    <div data-testid="satin-tool-defaults">
      <TableRow s={s} row={SATIN_ROWS.pullCompensation} />
      <TableRow s={s} row={SATIN_ROWS.satinMaxStitchLength} />
      <NumberSetting
        s={s}
        k="shortStitchInset"
        label={t("inspector.shortStitchInset")}
        fallback={0}
        min={0}
        step={0.05}
        rule={atLeast(0)}
      />
      <SelectSetting
        s={s}
        label={t("inspector.splitMethod")}
        value={split}
        options={(["default", "simple", "staggered"] as const).map((v) => ({
          value: v,
          label: t(`inspector.splitMethod_${v}`),
        }))}
        onChange={(v) => s.update({ satinSplitMethod: v })}
      />
      <SatinCornerPicker
        value={(p.satinCornerMethod as CornerMethod) ?? "miter"}
        onChange={(v) => s.update({ satinCornerMethod: v })}
        {...guard}
      />
      <CheckSetting s={s} k="satinZigzag" label={t("inspector.renderAsZigzag")} />
      <CheckSetting s={s} k="centerUnderlay" label={t("inspector.centerWalk")} />
      <CheckSetting s={s} k="contourUnderlay" label={t("inspector.contourWalk")} />
      <CheckSetting s={s} k="zigzagUnderlay" label={t("inspector.zigzagUnderlay")} />
    </div>
  );
}
