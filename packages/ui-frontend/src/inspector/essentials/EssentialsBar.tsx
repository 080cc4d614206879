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
import { getFillStitch, getRunStyle } from "../../stitch-settings/accessors";
import type { FillParams, FillType } from "../../stitch-settings/fillParams";
import {
  APPLIQUE_COVER_KEYS,
  APPLIQUE_PLACEMENT_KEYS,
  APPLIQUE_TACK_KEYS,
  MOTIF_FILL_ADVANCED_KEYS,
  PULL_COMPENSATION_KEYS,
  SATIN_UNDERLAY_KEYS,
  TATAMI_FABRIC_KEYS,
  TATAMI_SPACING_ADVANCED_KEYS,
  TATAMI_UNDERLAY_KEYS,
} from "../../stitch-settings/keyGroups";
import { getMotif, type FillPattern } from "../../stitch-settings/motifs";
import { finiteNumber } from "../../stitch-settings/values";
import { Icon, NumberInput, Tooltip, useAppTranslation } from "../../ui/kit";
import { runEdit, updateFillParams, type InspectorEditContext } from "../editing";
import { InspectorPanelContext } from "../InspectorSection";
import { ALIGN_GLYPHS, PixelSettings, SelectionTransform, TieSections } from "../ObjectInspector";
import { EntryExitSection } from "../EntryExitSection";
import { LineArtSection, ShapeKnobRows } from "../ShapeSections";
import { ALIGN_MODES, alignActions, alignMinimum } from "../align";
import { StitchTypePicker, SatinFillPicker } from "../pickers/StitchTypePicker";
import { reshapeWithKnob, shapeKnobs } from "../shapeKnobs";
import { penDefaultFor, switchStitchTypePatch } from "../switchStitchType";
import {
  groupModified,
  groupResetPatch,
  INSPECTOR_RUN_STYLES,
  runStylePatch,
  FILL_KINDS,
  fillKindPatch,
} from "../settings/rules";
import {
  MixedKeysContext,
  TableRows,
  useSpacingWarning,
  type SettingsBlockProps,
} from "../settings/SettingRows";
import {
  barRows,
  rowPatch,
  rowValue,
  SATIN_ANGLE_ROW,
  SATIN_OVERLAP_ROW,
  SATIN_PULL_COMP_PCT_ROW,
  SATIN_PULL_COMP_ROW,
  TATAMI_ANGLE_ROW,
  TATAMI_EXPAND_ROW,
  TATAMI_PULL_COMP_ROW,
  type NumberRowDef,
} from "../settings/rowTables";
import {
  FlexiSplitSettings,
  MotifColumnSettings,
  SatinSettings,
  SatinUnderlaySettings,
  satinFlagsOf,
} from "../settings/SatinSettings";
import { AppliqueSettings, MotifFillSettings } from "../settings/FillKindSettings";
import { FillPatternPicker, PatternTile } from "../settings/FillPatternPicker";
import { RunMotifPicker } from "../settings/RunMotifPicker";
import { RunningSettings } from "../settings/RunningSettings";
import { TatamiGradientSettings, type GradientSource } from "../settings/TatamiGradientSettings";
import { FillKindRows, TatamiUnderlayRows } from "../settings/TatamiSettings";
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
  /** Shown instead of the label. */
  icon?: string;
  help?: string;
  warning?: string;
  children: ReactNode;
}) {
  return (
    <Tooltip label={p.label} description={p.help} placement="bottom">
      <label className="ess-field">
        {p.icon ? (
          <Icon name={p.icon} size={19} />
        ) : (
          <span className="ess-field__label">{p.label}</span>
        )}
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

/** A row of a row table as a compact bar field. */
function RowField({ s, row }: { s: SettingsBlockProps; row: NumberRowDef }) {
  const { t } = useAppTranslation();
  const warning = useSpacingWarning(s);
  const mixed = useContext(MixedKeysContext).has(row.k);
  const label = t(row.barLabel ?? row.label);
  return (
    <EssentialsField label={label} icon={row.icon} warning={row.spacing ? warning : undefined}>
      <NumberInput
        ariaLabel={label}
        value={mixed ? NaN : rowValue(row, s.params)}
        placeholder={mixed ? t("inspector.mixed") : undefined}
        min={row.min}
        max={row.max}
        step={row.step}
        decimals={row.decimals ?? 2}
        width="4.2rem"
        disabled={s.isReadOnly}
        onReadOnlyAttempt={s.onReadOnlyAttempt}
        onCommit={(x) => s.update(rowPatch(row, x, s.params))}
      />
      {(row.barUnit ?? row.unit) && <span className="ins-unit">{row.barUnit ?? row.unit}</span>}
    </EssentialsField>
  );
}

/** "Draw the angle": arms the canvas tool that sets the fill angle by a drag. */
function DrawAngleButton({ s, onDraw }: { s: SettingsBlockProps; onDraw: () => void }) {
  const { t } = useAppTranslation();
  const label = t("command.tool.fill_angle");
  return (
    <Tooltip label={label} placement="bottom">
      <button
        type="button"
        className="ess-icon-btn"
        aria-label={label}
        onClick={() => (s.isReadOnly ? s.onReadOnlyAttempt() : onDraw())}
      >
        <Icon name="param-angle-pick" size={19} />
      </button>
    </Tooltip>
  );
}

/** The knob type's few fields. */
function StitchFields({
  s,
  single,
  closedSatin,
  lineArt,
  onDrawAngle,
  onSatinGuides,
}: {
  s: SettingsBlockProps;
  single?: VectorObject;
  /** Every selected shape is closed and not a two-rail drawing: satin placement applies. */
  closedSatin?: boolean;
  lineArt?: boolean;
  /** Arms the fill-angle tool; only for a single object. */
  onDrawAngle?: () => void;
  /** Arms the satin-guide tool; only for a single object. */
  onSatinGuides?: () => void;
}) {
  const { t } = useAppTranslation();
  const p = s.params;
  const flags = single ? satinFlagsOf(single.shape) : {};
  const placement = closedSatin ?? !!flags.satinFillAvailable;
  const inner = p.fillType === "satin" && placement && p.satinFill === "inner";
  const scope = { inner, lineArt, widthFromRails: flags.widthFromRails };
  const rows = barRows(p, scope);
  const fields = (list: readonly NumberRowDef[]) =>
    list.map((r) => <RowField key={r.k} s={s} row={r} />);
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
        {fields(rows)}
      </>
    );
  }
  if (p.fillType === "satin") {
    const oneAngle = typeof p.satinAngle === "number";
    return (
      <>
        {inner && (
          <>
            {fields(rows.filter((r) => r === SATIN_OVERLAP_ROW))}
            <label className="ess-field">
              <input
                type="checkbox"
                checked={oneAngle}
                aria-disabled={s.isReadOnly || undefined}
                onChange={() =>
                  s.isReadOnly
                    ? s.onReadOnlyAttempt()
                    : s.update({ satinAngle: oneAngle ? null : (finiteNumber(p.angle) ?? 45) })
                }
              />
              <span className="ess-field__label">{t("essentials.oneAngle")}</span>
            </label>
            {oneAngle && <RowField s={s} row={SATIN_ANGLE_ROW} />}
            {oneAngle && onDrawAngle && <DrawAngleButton s={s} onDraw={onDrawAngle} />}
            {!oneAngle && onSatinGuides && <SatinGuidesButton s={s} armed={false} onToggle={onSatinGuides} />}
          </>
        )}
        {fields(rows.filter((r) => r !== SATIN_OVERLAP_ROW))}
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
        {fields(rows.filter((r) => r === TATAMI_ANGLE_ROW))}
        {kind === "tatami" && onDrawAngle && <DrawAngleButton s={s} onDraw={onDrawAngle} />}
        {fields(rows.filter((r) => r !== TATAMI_ANGLE_ROW))}
      </>
    );
  }
  return null;
}

const APPLIQUE_POPOVERS = [
  {
    part: "fabric",
    label: "inspector.appliqueFabric",
    icon: "applique-fabric",
    keys: APPLIQUE_PLACEMENT_KEYS,
  },
  {
    part: "tack",
    label: "inspector.appliqueTackDown",
    icon: "applique-tack",
    keys: APPLIQUE_TACK_KEYS,
  },
  {
    part: "cover",
    label: "inspector.appliqueCover",
    icon: "applique-cover",
    keys: APPLIQUE_COVER_KEYS,
  },
] as const;

/** The popovers of a knob type, each with its module reset where it edits a key group. */
function Popovers({
  s,
  gradient,
  single,
  ctx,
}: {
  s: SettingsBlockProps;
  gradient?: GradientSource;
  /** The one selected object (shape knobs and satin flags come from its outline). */
  single?: VectorObject;
  ctx?: InspectorEditContext;
}) {
  const { t } = useAppTranslation();
  const p = s.params;
  const plainSatin =
    p.fillType === "satin" && p.satinColumnStitch !== "contour" && p.satinColumnStitch !== "motif";
  const plainTatami = p.fillType === "tatami" && getFillStitch(p) === "tatami";
  const fillKind = p.fillType === "tatami" ? getFillStitch(p) : null;
  const pattern =
    plainTatami && typeof p.tatamiPattern === "string"
      ? (getMotif(p.tatamiPattern) as FillPattern | null)
      : null;
  const railShape = single?.shape.parametric?.kind === "satin_column";
  return (
    <>
      {p.fillType === "running" && getRunStyle(p) === "motif" && (
        <EssentialsPopover label={t("inspector.motifGroup")} testId="ess-run-motif">
          {() => <RunMotifPicker s={s} />}
        </EssentialsPopover>
      )}
      {plainTatami && (
        <EssentialsPopover
          label={t("inspector.pattern")}
          glyph={<PatternTile pattern={pattern} size={19} />}
          testId="ess-pattern"
        >
          {() => <FillPatternPicker s={s} open />}
        </EssentialsPopover>
      )}
      {fillKind === "motif" && (
        <>
          <EssentialsPopover label={t("inspector.motifGroup")} testId="ess-motif-fill">
            {() => <MotifFillSettings s={s} essentials part="motif" />}
          </EssentialsPopover>
          <EssentialsPopover
            label={t("inspector.layout")}
            title={t("inspector.layout")}
            glyph={<Icon name="motif-layout" size={19} />}
            testId="ess-motif-layout"
          >
            {() => (
              <>
                <MotifFillSettings s={s} essentials part="layout" />
                <ResetModuleButton s={s} keys={MOTIF_FILL_ADVANCED_KEYS} />
              </>
            )}
          </EssentialsPopover>
        </>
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
      {fillKind === "applique" &&
        APPLIQUE_POPOVERS.map((a) => (
          <EssentialsPopover
            key={a.part}
            label={t(a.label)}
            title={t(a.label)}
            glyph={<Icon name={a.icon} size={19} />}
            testId={`ess-applique-${a.part}`}
          >
            {() => (
              <>
                <AppliqueSettings s={s} essentials part={a.part} />
                <ResetModuleButton s={s} keys={a.keys} />
              </>
            )}
          </EssentialsPopover>
        ))}
      {plainTatami && gradient && (
        <EssentialsPopover label={t("inspector.gradient")} testId="ess-gradient">
          {() => <TatamiGradientSettings s={s} source={gradient} />}
        </EssentialsPopover>
      )}
      {(plainSatin || plainTatami) && (
        <EssentialsPopover label={t("essentials.underlay")} testId="ess-underlay">
          {() => (
            <>
              {plainSatin ? (
                <SatinUnderlaySettings s={s} bare />
              ) : (
                <TatamiUnderlayRows s={s} withChecks />
              )}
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
              <TableRows
                s={s}
                rows={
                  plainSatin
                    ? [SATIN_PULL_COMP_ROW, SATIN_PULL_COMP_PCT_ROW]
                    : [TATAMI_PULL_COMP_ROW, TATAMI_EXPAND_ROW]
                }
              />
              <ResetModuleButton
                s={s}
                keys={plainSatin ? PULL_COMPENSATION_KEYS : TATAMI_FABRIC_KEYS}
              />
            </>
          )}
        </EssentialsPopover>
      )}
      {fillKind !== "applique" && (
        <EssentialsPopover
          label={t("inspector.advanced")}
          title={t("essentials.advancedParameters")}
          testId="ess-advanced"
        >
          {() => (
            <>
              {railShape && single && ctx && <ShapeKnobRows object={single} ctx={ctx} />}
              {p.fillType === "running" && <RunningSettings s={s} essentials />}
              {p.fillType === "satin" && (
                <SatinSettings s={s} flags={single ? satinFlagsOf(single.shape) : {}} essentials />
              )}
              {p.fillType === "tatami" && <FillKindRows s={s} essentials />}
              {plainTatami && <ResetModuleButton s={s} keys={TATAMI_SPACING_ADVANCED_KEYS} />}
            </>
          )}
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
          <EssentialsPopover label={t("inspector.transform")} testId="ess-transform">
            {() => <SelectionTransform state={state} ctx={ctx} ids={[c.id]} bare />}
          </EssentialsPopover>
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
      {o.shape.parametric?.kind === "pixel_grid" && (
        <>
          <span className="ess-pixel">
            <PixelSettings ctx={p.ctx} id={o.id} grid={o.shape.parametric} part="fields" />
          </span>
          {o.shape.parametric.method === "mini_satin" && (
            <EssentialsPopover label={t("inspector.satinStitch_satin")} testId="ess-pixel-satin">
              {() =>
                o.shape.parametric?.kind === "pixel_grid" ? (
                  <PixelSettings ctx={p.ctx} id={o.id} grid={o.shape.parametric} part="satin" />
                ) : null
              }
            </EssentialsPopover>
          )}
        </>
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
          single={o}
          ctx={p.ctx}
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
  const closedSatin =
    common?.fillType === "satin" &&
    common.vectors.every((v) => satinFlagsOf(v.shape).satinFillAvailable);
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
          {closedSatin && (
            <SatinFillPicker
              value={s.params.satinFill === "inner" ? "inner" : "contour"}
              onChange={(v) => s.update({ satinFill: v })}
              disabled={p.isReadOnly}
              onReadOnlyAttempt={p.onReadOnlyAttempt}
              iconSize={16}
            />
          )}
          <StitchFields s={s} closedSatin={closedSatin} />
          <Popovers s={s} />
        </MixedKeysContext.Provider>
      )}
    </>
  );
}
