// The strip above the canvas: the few settings changed most for the selection, and popovers for
// the rest. It edits through the inspector's rules, so a change here is the same action.
import { useContext, type ReactNode } from "react";
import {
  createAction,
  type DesignState,
  type DocumentStore,
  type VectorObject,
} from "../../document";
import { useInspectorSnapshot } from "../useInspectorSnapshot";
import {
  applySettingsToAll,
  commonSettings,
  differencesFromDefaults,
  baseDefaultsFor,
  hasStitchSettings,
  isPlainVectorObject,
  resetToDefaults,
} from "../../editor/organize";
import type { FabricCalibration } from "../../settings/fabricPresets";
import {
  beanPassCount,
  getFillStitch,
  getRunStitchLength,
  getRunStyle,
  getSatinPartOverlap,
  getSatinSpacingMode,
} from "../../stitch-settings/accessors";
import type { FillParams, FillParamsPatch, FillType } from "../../stitch-settings/fillParams";
import {
  APPLIQUE_COVER_KEYS,
  APPLIQUE_PLACEMENT_KEYS,
  APPLIQUE_TACK_KEYS,
  SATIN_UNDERLAY_KEYS,
  TATAMI_UNDERLAY_KEYS,
} from "../../stitch-settings/keyGroups";
import { finiteNumber } from "../../stitch-settings/values";
import { Icon, NumberInput, Tooltip, useAppTranslation } from "../../ui/kit";
import { runEdit, updateFillParams, type InspectorEditContext } from "../editing";
import { InspectorPanelContext } from "../InspectorSection";
import { ALIGN_GLYPHS, PixelSettings, SettingsBlock, TieSections } from "../ObjectInspector";
import { EntryExitSection } from "../EntryExitSection";
import { LineArtSection, ShapeKnobRows } from "../ShapeSections";
import { ALIGN_MODES, alignActions, alignMinimum } from "../align";
import { StitchTypePicker, SatinFillPicker } from "../pickers/StitchTypePicker";
import { reshapeWithKnob, shapeKnobs } from "../shapeKnobs";
import { penDefaultFor, switchStitchTypePatch } from "../switchStitchType";
import {
  atLeast,
  beanPassesPatch,
  clampTo,
  groupModified,
  groupResetPatch,
  INSPECTOR_RUN_STYLES,
  runStylePatch,
  FILL_KINDS,
  fillKindPatch,
} from "../settings/rules";
import { MixedKeysContext, type SettingsBlockProps } from "../settings/SettingRows";
import {
  FlexiSplitSettings,
  MotifColumnSettings,
  SatinUnderlaySettings,
  satinFlagsOf,
} from "../settings/SatinSettings";
import { AppliqueSettings, MotifFillSettings } from "../settings/FillKindSettings";
import { FillPatternPicker } from "../settings/FillPatternPicker";
import { RunMotifPicker } from "../settings/RunMotifPicker";
import { TatamiGradientSettings, type GradientSource } from "../settings/TatamiGradientSettings";
import { TatamiUnderlayRows, useSpacingWarning } from "../settings/TatamiSettings";
import { EssentialsPopover } from "./EssentialsPopover";
import { SatinGuidesButton } from "./SatinGuidesButton";
import { takesSatinGuides } from "../../canvas/satinGuides";
import "./essentials.css";

export interface EssentialsBarProps {
  store: DocumentStore;
  selection: readonly string[];
  isReadOnly: boolean;
  onReadOnlyAttempt: () => void;
  /** "cutter" when the cutter tool is active; a node or stitch edit mode otherwise. */
  mode?: "cutter" | "node_edit" | "stitch_edit" | null;
  /** The cutter's mode choice, shown while the cutter is active. */
  cutter?: ReactNode;
  storeToolDefaults?: (object: VectorObject, state: DesignState) => void;
  calibrations?: Readonly<Record<string, FabricCalibration>>;
  clearStoredDefaults?: (fillType: string) => void;
  lastPenObjectId?: string | null;
  onPenDefault?: (type: FillType | "default") => void;
  fillAngleArmed?: boolean;
  /** Arms or disarms the canvas tool that draws the fill angle. */
  onToggleFillAngle?: () => void;
  satinGuidesArmed?: boolean;
  /** Arms or disarms the canvas tool that draws satin direction guides. */
  onToggleSatinGuides?: () => void;
  leading?: ReactNode;
  /** The node panel for the outline being node-edited, in its bar form. */
  nodeEdit?: ReactNode;
  /** Commands the bar offers for a multi-selection (the booleans, divide by drawing). */
  commands?: readonly BarCommand[];
}

export interface BarCommand {
  id: string;
  label: string;
  shortcut?: string;
  enabled: boolean;
  run: () => void;
}

const COMBINE_IDS = [
  "path.boolean_union",
  "path.boolean_subtract",
  "path.boolean_intersection",
  "path.boolean_exclude",
];

/** A compact labelled field of the bar. */
export function EssentialsField(p: {
  label: string;
  help?: string;
  warning?: string;
  children: ReactNode;
}) {
  return (
    <Tooltip label={p.label} description={p.help} placement="bottom">
      <label className="ess-field">
        <span className="ess-field__label">{p.label}</span>
        {p.children}
        {p.warning && <Icon name="warning-triangle" size={14} title={p.warning} />}
      </label>
    </Tooltip>
  );
}

/** "Reset" at the foot of a popover, shown only when a key of its group is set. */
export function ResetModuleButton(p: {
  s: SettingsBlockProps;
  keys: readonly string[];
  resets?: Readonly<Record<string, unknown>>;
}) {
  const { t } = useAppTranslation();
  if (!groupModified(p.s.params, p.keys, p.resets)) return null;
  return (
    <button
      type="button"
      className="ins-btn ess-reset"
      title={t("essentials.resetModuleTitle")}
      onClick={() =>
        p.s.isReadOnly ? p.s.onReadOnlyAttempt() : p.s.update(groupResetPatch(p.keys, p.resets))
      }
    >
      {t("common.reset")}
    </button>
  );
}

function NumberField(p: {
  s: SettingsBlockProps;
  k: string;
  label: string;
  fallback: number;
  min?: number;
  max?: number;
  step?: number;
  decimals?: number;
  rule?: (x: number) => number | null;
  warning?: string;
  /** Writes a different patch than the key (bean passes). */
  patch?: (x: number) => FillParamsPatch;
}) {
  const { t } = useAppTranslation();
  const mixed = useContext(MixedKeysContext).has(p.k);
  const stored = finiteNumber(p.s.params[p.k]);
  return (
    <EssentialsField label={p.label} warning={p.warning}>
      <NumberInput
        ariaLabel={p.label}
        value={mixed ? NaN : (stored ?? p.fallback)}
        placeholder={mixed ? t("inspector.mixed") : undefined}
        min={p.min}
        max={p.max}
        step={p.step}
        decimals={p.decimals ?? 2}
        width="4.2rem"
        disabled={p.s.isReadOnly}
        onReadOnlyAttempt={p.s.onReadOnlyAttempt}
        onCommit={(x) => {
          const v = p.rule ? p.rule(x) : x;
          p.s.update(p.patch ? p.patch(x) : { [p.k]: v });
        }}
      />
    </EssentialsField>
  );
}

function Select<V extends string>(p: {
  s: SettingsBlockProps;
  label: string;
  value: V;
  options: readonly { value: V; label: string }[];
  onChange: (v: V) => void;
}) {
  return (
    <EssentialsField label={p.label}>
      <select
        className="ins-select ess-select"
        aria-label={p.label}
        value={p.value}
        aria-disabled={p.s.isReadOnly || undefined}
        onMouseDown={(e) => {
          if (!p.s.isReadOnly) return;
          e.preventDefault();
          p.s.onReadOnlyAttempt();
        }}
        onChange={(e) =>
          !p.s.isReadOnly && e.target.value !== p.value && p.onChange(e.target.value as V)
        }
      >
        {p.options.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
    </EssentialsField>
  );
}

/** The knob type's few fields. */
function StitchFields({
  s,
  single,
  lineArt,
  onDrawAngle,
  onSatinGuides,
}: {
  s: SettingsBlockProps;
  single?: VectorObject;
  lineArt?: boolean;
  /** Arms the fill-angle tool; only for a single object. */
  onDrawAngle?: () => void;
  /** Arms the satin-guide tool; only for a single object. */
  onSatinGuides?: () => void;
}) {
  const { t } = useAppTranslation();
  const p = s.params;
  const warning = useSpacingWarning(s);
  if (p.fillType === "running") {
    const style = getRunStyle(p);
    return (
      <>
        {!lineArt && (
          <Select
            s={s}
            label={t("inspector.stitch")}
            value={style}
            options={INSPECTOR_RUN_STYLES.map((v) => ({
              value: v,
              label: t(`inspector.runStyle_${v}`),
            }))}
            onChange={(v) => s.update(runStylePatch(p, v))}
          />
        )}
        {style !== "sculpture" && style !== "stemstitch" && (
          <NumberField
            s={s}
            k="runStitchLength"
            label={t("essentials.length")}
            fallback={getRunStitchLength(p)}
            min={0.1}
            step={0.1}
            rule={atLeast(0.1)}
          />
        )}
        {!lineArt && (style === "run" || style === "triple") && (
          <NumberField
            s={s}
            k="beanPasses"
            label={t("essentials.beans")}
            fallback={beanPassCount(p.beanRepeats)}
            min={1}
            step={2}
            decimals={0}
            patch={beanPassesPatch}
          />
        )}
      </>
    );
  }
  if (p.fillType === "satin") {
    const flags = single ? satinFlagsOf(single.shape) : {};
    const inner = !!flags.satinFillAvailable && p.satinFill === "inner";
    const kind =
      p.satinColumnStitch === "contour" || p.satinColumnStitch === "motif"
        ? p.satinColumnStitch
        : "satin";
    const auto = getSatinSpacingMode(p) === "auto";
    const oneAngle = typeof p.satinAngle === "number";
    return (
      <>
        {inner && (
          <>
            <NumberField
              s={s}
              k="satinPartOverlap"
              label={t("inspector.overlap")}
              fallback={getSatinPartOverlap(p)}
              min={0}
              max={2}
              step={0.1}
              rule={clampTo(0, 2)}
            />
            <label className="ess-field">
              <input
                type="checkbox"
                checked={oneAngle}
                aria-disabled={s.isReadOnly || undefined}
                onChange={() =>
                  s.isReadOnly
                    ? s.onReadOnlyAttempt()
                    : s.update({
                        satinAngle: oneAngle ? null : (finiteNumber(p.tatamiAngle) ?? 45),
                      })
                }
              />
              <span className="ess-field__label">{t("essentials.oneAngle")}</span>
            </label>
            {oneAngle && (
              <NumberField
                s={s}
                k="satinAngle"
                label={t("inspector.angle")}
                fallback={45}
                min={-360}
                max={360}
                step={1}
                decimals={0}
              />
            )}
            {oneAngle && onDrawAngle && (
              <button
                type="button"
                className="ins-btn"
                onClick={() => (s.isReadOnly ? s.onReadOnlyAttempt() : onDrawAngle())}
              >
                {t("command.tool.fill_angle")}
              </button>
            )}
            {!oneAngle && onSatinGuides && <SatinGuidesButton s={s} armed={false} onToggle={onSatinGuides} />}
          </>
        )}
        {!inner && !flags.widthFromRails && (
          <NumberField
            s={s}
            k="satinWidth"
            label={t("essentials.width")}
            fallback={3}
            min={0.2}
            step={0.1}
            rule={atLeast(0.2)}
          />
        )}
        {kind === "contour" ? (
          <NumberField
            s={s}
            k="contourSpacing"
            label={t("inspector.spacing")}
            fallback={2}
            min={0.3}
            max={10}
            step={0.1}
          />
        ) : kind === "satin" && auto ? (
          <NumberField
            s={s}
            k="satinAutoSpacingPct"
            label={t("essentials.spacingPct")}
            fallback={100}
            min={50}
            max={200}
            step={5}
            decimals={0}
            warning={warning}
          />
        ) : kind === "satin" ? (
          <NumberField
            s={s}
            k="satinSpacing"
            label={t("essentials.spacingMm")}
            fallback={0.4}
            min={0.1}
            step={0.05}
            warning={warning}
            rule={atLeast(0.1)}
          />
        ) : null}
      </>
    );
  }
  if (p.fillType === "tatami") {
    const kind = getFillStitch(p);
    return (
      <>
        <Select
          s={s}
          label={t("inspector.fill")}
          value={kind}
          options={FILL_KINDS.map((v) => ({ value: v, label: t(`inspector.fillKind_${v}`) }))}
          onChange={(v) => s.update(fillKindPatch(v))}
        />
        {kind === "tatami" && (
          <>
            <NumberField
              s={s}
              k="tatamiAngle"
              label={t("inspector.angle")}
              fallback={15}
              min={-360}
              max={360}
              step={1}
              decimals={0}
            />
            {p.tatamiGradient !== true && (
              <NumberField
                s={s}
                k="rowSpacing"
                label={t("inspector.spacing")}
                fallback={0.25}
                min={0.05}
                step={0.05}
                warning={warning}
                rule={atLeast(0.05)}
              />
            )}
          </>
        )}
        {kind === "stipple" && (
          <>
            <NumberField
              s={s}
              k="stippleLoopSpacing"
              label={t("inspector.loopSpacing")}
              fallback={2}
              min={0.5}
              max={20}
              step={0.1}
            />
            <NumberField
              s={s}
              k="stippleRunLength"
              label={t("essentials.length")}
              fallback={2}
              min={0.2}
              max={5}
              step={0.1}
            />
          </>
        )}
        {(kind === "spiral" || kind === "offset" || kind === "maze") && (
          <>
            <NumberField
              s={s}
              k="curvedSpacing"
              label={t("inspector.spacing")}
              fallback={2}
              min={0.3}
              max={20}
              step={0.1}
            />
            <NumberField
              s={s}
              k="curvedRunLength"
              label={t("essentials.length")}
              fallback={2.5}
              min={0.3}
              max={10}
              step={0.1}
            />
          </>
        )}
        {kind === "radial" && (
          <>
            <NumberField
              s={s}
              k="radialSpacing"
              label={t("inspector.spacing")}
              fallback={0.4}
              min={0.1}
              max={5}
              step={0.05}
            />
            <NumberField
              s={s}
              k="radialHoleRadius"
              label={t("inspector.centerHole")}
              fallback={1}
              min={0}
              max={50}
              step={0.5}
              decimals={1}
            />
          </>
        )}
        {kind === "motif" && (
          <>
            <NumberField
              s={s}
              k="motifFillSizeMm"
              label={t("runMotif.size")}
              fallback={10}
              min={0.5}
              step={0.5}
              rule={atLeast(0.5)}
            />
            <NumberField
              s={s}
              k="motifFillRotationDeg"
              label={t("inspector.rotation")}
              fallback={0}
              min={-360}
              max={360}
              step={1}
              decimals={0}
            />
          </>
        )}
        {kind === "applique" && p.appliqueCover !== "none" && (
          <NumberField
            s={s}
            k="appliqueCoverWidthMm"
            label={t("essentials.width")}
            fallback={3}
            min={0.5}
            max={10}
            step={0.1}
            decimals={1}
          />
        )}
      </>
    );
  }
  return null;
}

const SATIN_COMPENSATION = ["pullCompensation", "satinPullCompensationPct"] as const;
const TATAMI_COMPENSATION = [
  "pullCompensation",
  "tatamiPullCompensation",
  "tatamiExpand",
  "tatamiPullCompensationPct",
] as const;

const APPLIQUE_KEYS = [...APPLIQUE_PLACEMENT_KEYS, ...APPLIQUE_TACK_KEYS, ...APPLIQUE_COVER_KEYS];

/** The popovers of a knob type, each with its module reset where it edits a key group. */
function Popovers({ s, gradient }: { s: SettingsBlockProps; gradient?: GradientSource }) {
  const { t } = useAppTranslation();
  const p = s.params;
  const plainSatin =
    p.fillType === "satin" && p.satinColumnStitch !== "contour" && p.satinColumnStitch !== "motif";
  const plainTatami = p.fillType === "tatami" && getFillStitch(p) === "tatami";
  const fillKind = p.fillType === "tatami" ? getFillStitch(p) : null;
  const advanced = { ...s, params: p };
  return (
    <>
      {p.fillType === "running" && getRunStyle(p) === "motif" && (
        <EssentialsPopover label={t("inspector.motifGroup")} testId="ess-run-motif">
          {() => <RunMotifPicker s={s} />}
        </EssentialsPopover>
      )}
      {plainTatami && (
        <EssentialsPopover label={t("inspector.pattern")} testId="ess-pattern">
          {() => <FillPatternPicker s={s} open />}
        </EssentialsPopover>
      )}
      {fillKind === "motif" && (
        <EssentialsPopover label={t("inspector.motifGroup")} testId="ess-motif-fill">
          {() => <MotifFillSettings s={s} essentials />}
        </EssentialsPopover>
      )}
      {p.fillType === "satin" && p.satinColumnStitch === "motif" && (
        <EssentialsPopover label={t("inspector.motifGroup")} testId="ess-motif-column">
          {() => <MotifColumnSettings s={s} />}
        </EssentialsPopover>
      )}
      {plainSatin && (
        <EssentialsPopover label={t("inspector.flexiSplit")} testId="ess-flexi">
          {() => <FlexiSplitSettings s={s} />}
        </EssentialsPopover>
      )}
      {fillKind === "applique" && (
        <EssentialsPopover label={t("inspector.fillKind_applique")} testId="ess-applique">
          {() => (
            <>
              <AppliqueSettings s={s} essentials />
              <ResetModuleButton s={s} keys={APPLIQUE_KEYS} />
            </>
          )}
        </EssentialsPopover>
      )}
      {plainTatami && gradient && (
        <EssentialsPopover label={t("inspector.gradient")} testId="ess-gradient">
          {() => <TatamiGradientSettings s={s} source={gradient} />}
        </EssentialsPopover>
      )}
      {(plainSatin || plainTatami) && (
        <EssentialsPopover label={t("essentials.underlay")} testId="ess-underlay">
          {() => (
            <>
              {plainSatin ? <SatinUnderlaySettings s={s} bare /> : <TatamiUnderlayRows s={s} />}
              <ResetModuleButton
                s={s}
                keys={plainSatin ? SATIN_UNDERLAY_KEYS : TATAMI_UNDERLAY_KEYS}
              />
            </>
          )}
        </EssentialsPopover>
      )}
      {(plainSatin || plainTatami) && (
        <EssentialsPopover
          label={t("essentials.compensation")}
          title={t("essentials.pullCompensation")}
          testId="ess-compensation"
        >
          {() => (
            <>
              <NumberField
                s={s}
                k="pullCompensation"
                label={t("inspector.pullCompensationMm")}
                fallback={0}
                min={0}
                step={0.05}
                rule={atLeast(0)}
              />
              {plainSatin ? (
                <NumberField
                  s={s}
                  k="satinPullCompensationPct"
                  label={t("inspector.pullCompPct")}
                  fallback={0}
                  min={0}
                  step={1}
                  decimals={0}
                  rule={atLeast(0)}
                />
              ) : (
                <NumberField
                  s={s}
                  k="tatamiExpand"
                  label={t("inspector.expand")}
                  fallback={0}
                  min={0}
                  step={0.05}
                  rule={atLeast(0)}
                />
              )}
              <ResetModuleButton
                s={s}
                keys={plainSatin ? SATIN_COMPENSATION : TATAMI_COMPENSATION}
              />
            </>
          )}
        </EssentialsPopover>
      )}
      {!(p.fillType === "tatami" && getFillStitch(p) === "applique") && (
        <EssentialsPopover
          label={t("inspector.advanced")}
          title={t("essentials.advancedParameters")}
          testId="ess-advanced"
        >
          {() => <SettingsBlock s={advanced} />}
        </EssentialsPopover>
      )}
    </>
  );
}

/** The bar's summary of what is selected and what it shows, first match wins. */
export type EssentialsCase =
  | { kind: "cutter" }
  | { kind: "node_edit" }
  | { kind: "stitch_edit" }
  | { kind: "multi"; count: number; vectors: VectorObject[] }
  | { kind: "vector"; object: VectorObject }
  | { kind: "picture"; id: string; name: string; opacity: number }
  | { kind: "other" }
  | { kind: "none" };

export function essentialsCase(
  state: DesignState,
  selection: readonly string[],
  mode: EssentialsBarProps["mode"],
): EssentialsCase {
  if (mode === "cutter") return { kind: "cutter" };
  if (mode === "node_edit") return { kind: "node_edit" };
  if (mode === "stitch_edit") return { kind: "stitch_edit" };
  if (selection.length >= 2) {
    const ids = new Set(selection);
    return {
      kind: "multi",
      count: selection.length,
      vectors: state.vectorObjects.filter((v) => ids.has(v.id)),
    };
  }
  if (selection.length === 1) {
    const id = selection[0];
    const object = state.vectorObjects.find((v) => v.id === id);
    if (object) return { kind: "vector", object };
    const picture = state.refImages.find((r) => r.id === id);
    if (picture) return { kind: "picture", id, name: picture.name, opacity: picture.opacity };
    return { kind: "other" };
  }
  return { kind: "none" };
}

export function EssentialsBar(p: EssentialsBarProps) {
  const { t } = useAppTranslation();
  const state = useInspectorSnapshot(p.store);
  const ctx: InspectorEditContext = {
    store: p.store,
    isReadOnly: p.isReadOnly,
    onReadOnlyAttempt: p.onReadOnlyAttempt,
    storeToolDefaults: p.storeToolDefaults,
  };
  const c = essentialsCase(state, p.selection, p.mode);
  let content: ReactNode;
  switch (c.kind) {
    case "cutter":
      content = (
        <>
          <span className="ess-name">{t("essentials.cut")}</span>
          {p.cutter}
        </>
      );
      break;
    case "node_edit":
      content = (
        <>
          <Icon name="node-edit" size={16} />
          <span className="ess-name">{t("essentials.editingNodes")}</span>
          {p.nodeEdit}
        </>
      );
      break;
    case "stitch_edit":
      content = <span className="ess-name">{t("essentials.editingStitches")}</span>;
      break;
    case "multi":
      content = <MultiContent {...p} count={c.count} vectors={c.vectors} state={state} ctx={ctx} />;
      break;
    case "vector":
      content = <VectorContent {...p} object={c.object} state={state} ctx={ctx} />;
      break;
    case "picture":
      content = (
        <>
          <Icon name="reference-image" size={16} />
          <span className="ess-name">{c.name}</span>
          <EssentialsField label={t("inspector.opacity")}>
            <NumberInput
              ariaLabel={t("inspector.opacity")}
              value={Math.round(c.opacity * 100)}
              min={0}
              max={100}
              step={5}
              decimals={0}
              width="4rem"
              disabled={p.isReadOnly}
              onReadOnlyAttempt={p.onReadOnlyAttempt}
              onCommit={(pct) =>
                runEdit(ctx, [
                  createAction("ref_image.update_opacity", {
                    id: c.id,
                    opacity: Math.min(1, Math.max(0, pct / 100)),
                  }),
                ])
              }
            />
            <span className="ins-unit">%</span>
          </EssentialsField>
        </>
      );
      break;
    case "other":
      content = <span className="ess-name">{t("essentials.oneItem")}</span>;
      break;
    default:
      content = <span className="ess-hint">{t("essentials.selectSomething")}</span>;
  }
  const tieIds = !p.mode
    ? p.selection.filter(
        (id) =>
          state.vectorObjects.some((v) => v.id === id) || state.blocks.some((b) => b.id === id),
      )
    : [];
  return (
    <InspectorPanelContext.Provider value>
      <div
        className="essentials-bar"
        data-testid="essentials-bar"
        role="toolbar"
        aria-label={t("essentials.label")}
      >
        {p.leading}
        {content}
        {tieIds.length > 0 && (
          <EssentialsPopover label={t("essentials.ties")} testId="ess-ties">
            {() => <TieSections state={state} ctx={ctx} ids={tieIds} />}
          </EssentialsPopover>
        )}
      </div>
    </InspectorPanelContext.Provider>
  );
}

function VectorContent(
  p: EssentialsBarProps & { object: VectorObject; state: DesignState; ctx: InspectorEditContext },
) {
  const { t } = useAppTranslation();
  const o = p.object;
  const ids = [o.id];
  const kind = o.shape.parametric?.kind;
  const name = o.customName || o.color_name || o.color;
  const s: SettingsBlockProps = {
    params: o.fillParams,
    isReadOnly: p.isReadOnly,
    onReadOnlyAttempt: p.onReadOnlyAttempt,
    update: (patch) => updateFillParams(p.ctx, ids, patch),
  };
  const flags = satinFlagsOf(o.shape);
  const knobs = shapeKnobs(o.shape.parametric).filter(
    (k) => k.key === "sides" || k.key === "points",
  );
  const base = p.calibrations ? baseDefaultsFor(o, p.state, p.calibrations) : null;
  const differs =
    base !== null &&
    isPlainVectorObject(o) &&
    Object.keys(differencesFromDefaults(o, base)).length > 0;
  return (
    <>
      <span className="ess-swatch" style={{ background: o.color }} aria-hidden="true" />
      <span className="ess-name" title={name}>
        {name}
      </span>
      {kind !== "pixel_grid" && kind !== "line_art" && kind !== "text" && (
        <StitchTypePicker
          shape={o.shape}
          value={o.fillParams.fillType}
          onChange={(next) => {
            if (!updateFillParams(p.ctx, ids, switchStitchTypePatch(o, next))) return;
            if (p.lastPenObjectId === o.id) p.onPenDefault?.(penDefaultFor(o, next));
          }}
          disabled={p.isReadOnly}
          onReadOnlyAttempt={p.onReadOnlyAttempt}
          iconSize={16}
        />
      )}
      {o.fillParams.fillType === "satin" && flags.satinFillAvailable && (
        <SatinFillPicker
          value={o.fillParams.satinFill === "inner" ? "inner" : "contour"}
          onChange={(v) => s.update({ satinFill: v })}
          disabled={p.isReadOnly}
          onReadOnlyAttempt={p.onReadOnlyAttempt}
          iconSize={16}
        />
      )}
      {kind === "pixel_grid" && o.shape.parametric?.kind === "pixel_grid" && (
        <EssentialsPopover label={t("pixel.method")} testId="ess-pixel">
          {() =>
            o.shape.parametric?.kind === "pixel_grid" ? (
              <PixelSettings ctx={p.ctx} id={o.id} grid={o.shape.parametric} />
            ) : null
          }
        </EssentialsPopover>
      )}
      {p.fillAngleArmed ? (
        <span className="ess-hint">{t("essentials.fillAngleHint")}</span>
      ) : p.satinGuidesArmed && p.onToggleSatinGuides && takesSatinGuides(o) ? (
        <SatinGuidesButton s={s} armed onToggle={p.onToggleSatinGuides} />
      ) : (
        kind !== "pixel_grid" && (
          <StitchFields
            s={s}
            single={o}
            lineArt={kind === "line_art"}
            onDrawAngle={p.onToggleFillAngle}
            onSatinGuides={p.onToggleSatinGuides}
          />
        )
      )}
      {o.shape.parametric?.kind === "line_art" && (
        <EssentialsPopover label={t("essentials.route")} testId="ess-route">
          {() =>
            o.shape.parametric?.kind === "line_art" ? (
              <LineArtSection
                object={o}
                params={o.shape.parametric}
                ctx={p.ctx}
                s={s}
                running={null}
              />
            ) : null
          }
        </EssentialsPopover>
      )}
      {knobs.map((k) => (
        <EssentialsField key={k.key} label={t(k.labelKey)}>
          <NumberInput
            ariaLabel={t(k.labelKey)}
            value={k.value}
            min={k.min}
            max={k.max}
            step={k.step}
            decimals={0}
            width="3.4rem"
            disabled={p.isReadOnly}
            onReadOnlyAttempt={p.onReadOnlyAttempt}
            onCommit={(v) => {
              const shape = reshapeWithKnob(o.shape, k.key, v);
              if (shape) runEdit(p.ctx, [createAction("vector.update_shape", { id: o.id, shape })]);
            }}
          />
        </EssentialsField>
      ))}
      {kind !== "satin_column" && shapeKnobs(o.shape.parametric).length > 0 && (
        <EssentialsPopover label={t("essentials.shape")} testId="ess-shape">
          {() => <ShapeKnobRows object={o} ctx={p.ctx} />}
        </EssentialsPopover>
      )}
      {kind !== "pixel_grid" && (
        <Popovers
          s={s}
          gradient={
            kind === "line_art"
              ? undefined
              : { object: o, state: p.state, canBlend: kind !== "text" }
          }
        />
      )}
      {(o.fillParams.fillType === "tatami" || o.fillParams.fillType === "satin") &&
        kind !== "pixel_grid" && (
          <EssentialsPopover label={t("inspector.entryExit")} testId="ess-entry-exit">
            {() => <EntryExitSection object={o} state={p.state} ctx={p.ctx} ids={ids} />}
          </EssentialsPopover>
        )}
      {differs && p.calibrations && (
        <Tooltip
          label={t("essentials.resetStitchSettings")}
          description={t("essentials.resetStitchSettingsHint")}
        >
          <button
            type="button"
            className="ins-btn"
            onClick={() => {
              if (p.isReadOnly) return p.onReadOnlyAttempt();
              resetToDefaults(
                {
                  store: p.store,
                  calibrations: p.calibrations!,
                  clearStoredDefaults: p.clearStoredDefaults ?? (() => {}),
                },
                o.id,
              );
            }}
          >
            {t("essentials.resetStitchSettings")}
          </button>
        </Tooltip>
      )}
    </>
  );
}

function MultiContent(
  p: EssentialsBarProps & {
    count: number;
    vectors: VectorObject[];
    state: DesignState;
    ctx: InspectorEditContext;
  },
) {
  const { t } = useAppTranslation();
  const common = commonSettings(p.state, p.selection);
  const s: SettingsBlockProps | null = common
    ? {
        params: common.vectors[0].fillParams as FillParams,
        isReadOnly: p.isReadOnly,
        onReadOnlyAttempt: p.onReadOnlyAttempt,
        update: (patch) => {
          const ok = applySettingsToAll(
            {
              store: p.store,
              isReadOnly: () => p.isReadOnly,
              onReadOnlyAttempt: p.onReadOnlyAttempt,
            },
            common.vectors,
            patch,
          );
          if (ok && hasStitchSettings(patch)) {
            const state = p.store.getSnapshot();
            const first = state.vectorObjects.find((v) => v.id === common.vectors[0].id);
            if (first) p.storeToolDefaults?.(first, state);
          }
        },
      }
    : null;
  const combine = (p.commands ?? []).filter((c) => COMBINE_IDS.includes(c.id));
  const divide = p.commands?.find((c) => c.id === "path.divide_by_drawing");
  const ids = new Set(p.selection);
  const alignable = [...p.state.vectorObjects, ...p.state.blocks, ...p.state.refImages].filter(
    (x) => ids.has(x.id),
  ).length;
  return (
    <>
      <span className="ess-name">{t("inspector.objectsSelected", { count: p.count })}</span>
      {alignable >= 2 && (
        <EssentialsPopover label={t("inspector.align")} testId="ess-align">
          <div className="ins-align-row">
            {ALIGN_MODES.map((m) => (
              <Tooltip key={m} label={t(`inspector.align_${m}`)}>
                <button
                  type="button"
                  className="ins-icon-btn"
                  aria-label={t(`inspector.align_${m}`)}
                  disabled={alignable < alignMinimum(m)}
                  onClick={() => runEdit(p.ctx, alignActions(p.state, p.selection, m))}
                >
                  {ALIGN_GLYPHS[m]}
                </button>
              </Tooltip>
            ))}
          </div>
        </EssentialsPopover>
      )}
      {combine.length > 0 && (
        <EssentialsPopover label={t("essentials.combine")} testId="ess-combine">
          {() => (
            <div className="ess-commands">
              {combine.map((c) => (
                <button
                  key={c.id}
                  type="button"
                  className="ins-btn"
                  aria-disabled={!c.enabled || undefined}
                  onClick={() => c.enabled && c.run()}
                >
                  {c.label}
                  {c.shortcut && <kbd className="ess-kbd">{c.shortcut}</kbd>}
                </button>
              ))}
            </div>
          )}
        </EssentialsPopover>
      )}
      {divide && divide.enabled && !p.isReadOnly && (
        <button type="button" className="ins-btn" onClick={divide.run}>
          {divide.label}
        </button>
      )}
      {s && common && (
        <MixedKeysContext.Provider value={new Set(common.differingKeys)}>
          <span className="ess-type">{t(`inspector.stitchType_${common.fillType}`)}</span>
          <StitchFields s={s} />
          <Popovers s={s} />
        </MixedKeysContext.Provider>
      )}
    </>
  );
}
