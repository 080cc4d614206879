// The Properties panel: what the selection is and how it sews, edited as named actions.

import { useEffect, useMemo, useState, type ReactNode } from "react";
import { ConfirmDialog } from "../app/dialogs";
import { folderBakeAction } from "../editor/pathOps/booleans";
import {
  createAction,
  type ActionRecord,
  type BulkOverrides,
  type DesignState,
  type DocumentStore,
  type ObjectShape,
  type PixelGridParams,
  type VectorObject,
} from "../document";
import {
  applySettingsToAll,
  commonSettings,
  hasStitchSettings,
  isPlainVectorObject,
  textPartSummary,
} from "../editor/organize";
import { LineArtSection, ShapeKnobRows, TextDigitization, type TextRange } from "./ShapeSections";
import { setFolderTransformAction } from "../editor/transforms";
import { folderBounds } from "../editor/selection/targets";
import { resolveBulkOverrides } from "../scene/resolve";
import { FABRIC_PRESETS, isDrawingTool, type ToolDefaults } from "../settings";
import { ToolDefaultsPanel } from "./ToolDefaultsPanel";
import { EntryExitSection } from "./EntryExitSection";
import { BlockConnections } from "./BlockConnections";
import { ALIGN_MODES, alignActions, alignMinimum, type AlignMode } from "./align";
import type { FillParams, FillParamsPatch, FillType } from "../stitch-settings/fillParams";
import {
  CheckRow,
  Icon,
  InspectorNumberRow,
  SelectRow,
  SliderRow,
  Tooltip,
  useAppTranslation,
} from "../ui/kit";
import { getAnchor, useAnchor, wrapDeg } from "./anchor";
import {
  commonTieMode,
  commonTieSetting,
  runEdit,
  tieChangeActions,
  updateFillParams,
  type InspectorEditContext,
  type TieSide,
  type UsageEvent,
} from "./editing";
import { InspectorPanelContext, InspectorSection } from "./InspectorSection";
import { ObjectHeader } from "./ObjectHeader";
import { StitchTypePicker } from "./pickers/StitchTypePicker";
import { TieModePicker } from "./pickers/TieModePicker";
import {
  CellSizeAdvice,
  CellSizeInput,
  PixelSatinFields,
  PixelStitchPicker,
  useSatinGridMin,
} from "./pickers/PixelFields";
import { pixelSetParamsAction, type PixelChange } from "./pickers/pixelParams";
import { loadSatinGridMinCellMm } from "../scene/pixelGrid";
import type { Platform } from "../platform";
import { RunningSettings } from "./settings/RunningSettings";
import { MixedKeysContext, type SettingsBlockProps } from "./settings/SettingRows";
import { TatamiSettings } from "./settings/TatamiSettings";
import { SatinSettings, SatinUnderlaySettings, satinFlagsOf } from "./settings/SatinSettings";
import { getSatinColumnStitch } from "../stitch-settings/accessors";
import type { GradientSource } from "./settings/TatamiGradientSettings";
import { penDefaultFor, switchStitchTypePatch } from "./switchStitchType";
import { PositionSizeRows, TransformSection } from "./TransformSection";
import { positionActions, rotationActions, selectionGeometry, sizeActions } from "./transformOps";
import { useInspectorSnapshot } from "./useInspectorSnapshot";
import { groupTransformChange, groupTransformValues } from "./groupTransform";

export interface ObjectInspectorProps {
  store: DocumentStore;
  selection: readonly string[];
  setSelection: (ids: string[]) => void;
  isReadOnly: boolean;
  onReadOnlyAttempt: () => void;
  activeTool?: string;
  onCenterOnHoop?: () => void;
  onOpenPaletteDialog?: () => void;
  storeToolDefaults?: (object: VectorObject, state: DesignState) => void;
  reportFirstUse?: (event: UsageEvent) => void;
  /** The object last drawn with the pen and a setter of the pen's default type. */
  lastPenObjectId?: string | null;
  onPenDefault?: (type: FillType | "default") => void;
  connectionThresholds?: { connectMm: number; trimMm: number };
  /** The user's tool defaults, edited when nothing is selected and a drawing tool is active. */
  toolDefaults?: ToolDefaults;
  onToolDefaultsChange?: (next: ToolDefaults) => void;
  /** Asked once for the engine's smallest mini-satin cell. */
  engine?: Pick<Platform, "satinGridMinCellMm">;
  /** The panel of the canvas's edit mode or the cutter; it replaces the usual content. */
  editPanel?: ReactNode;
  /** The digitized-font instances the text subsystem offers for a text object, and the switch. */
  textRanges?: (object: VectorObject) => readonly TextRange[];
  onChangeTextRange?: (objectId: string, instanceId: string) => void;
  /** Opens the line-art editor on an object. */
  onEditLineArt?: (objectId: string) => void;
}

export function ObjectInspector(p: ObjectInspectorProps) {
  const { t } = useAppTranslation();
  const state = useInspectorSnapshot(p.store);
  useEffect(() => {
    if (p.engine) void loadSatinGridMinCellMm(p.engine);
  }, [p.engine]);
  const ctx: InspectorEditContext = {
    store: p.store,
    isReadOnly: p.isReadOnly,
    onReadOnlyAttempt: p.onReadOnlyAttempt,
    storeToolDefaults: p.storeToolDefaults,
    reportFirstUse: p.reportFirstUse,
  };
  const sel = p.selection;
  let body: ReactNode;
  if (p.editPanel) body = p.editPanel;
  else if (sel.length >= 2) body = <MultiPanel {...p} state={state} ctx={ctx} />;
  else if (sel.length === 1) {
    const id = sel[0];
    const vector = state.vectorObjects.find((v) => v.id === id);
    const picture = state.refImages.find((r) => r.id === id);
    const block = state.blocks.find((b) => b.id === id);
    const folder = state.sceneTree.folders[id];
    if (vector) body = <VectorPanel {...p} state={state} ctx={ctx} object={vector} />;
    else if (picture)
      body = (
        <>
          <ObjectHeader
            item={{
              id,
              kind: "refImage",
              name: picture.name,
              visible: picture.visible,
              locked: picture.locked,
            }}
            state={state}
            ctx={ctx}
            onSelect={p.setSelection}
          />
          <SelectionTransform state={state} ctx={ctx} ids={sel} />
          <InspectorSection title={t("inspector.appearance")}>
            <InspectorNumberRow
              label={t("inspector.opacity")}
              unit="%"
              value={Math.round(picture.opacity * 100)}
              min={0}
              max={100}
              step={5}
              decimals={0}
              disabled={p.isReadOnly}
              onReadOnlyAttempt={p.onReadOnlyAttempt}
              onCommit={(pct) =>
                runEdit(ctx, [
                  createAction("ref_image.update_opacity", {
                    id,
                    opacity: Math.min(1, Math.max(0, pct / 100)),
                  }),
                ])
              }
            />
          </InspectorSection>
        </>
      );
    else if (block)
      body = (
        <>
          <ObjectHeader
            item={{
              id,
              kind: "block",
              name: block.customName || block.color_name || block.color,
              color: block.color,
              visible: block.visible,
              locked: block.locked,
            }}
            state={state}
            ctx={ctx}
            onSelect={p.setSelection}
          />
          <p className="ins-note">{t("inspector.blockMakeEditableHint")}</p>
          <SelectionTransform state={state} ctx={ctx} ids={sel} warnScale />
          <BlockConnections state={state} ctx={ctx} id={id} thresholds={p.connectionThresholds} />
          <TieSections state={state} ctx={ctx} ids={sel} />
        </>
      );
    else if (folder) body = <GroupPanel state={state} ctx={ctx} id={id} />;
  }
  if (body === undefined) {
    if (
      sel.length === 0 &&
      p.activeTool &&
      isDrawingTool(p.activeTool) &&
      p.toolDefaults &&
      p.onToolDefaultsChange
    )
      body = (
        <ToolDefaultsPanel
          tool={p.activeTool}
          toolDefaults={p.toolDefaults}
          onChange={p.onToolDefaultsChange}
        />
      );
    else body = <p className="ins-empty">{t("inspector.selectAnObject")}</p>;
  }
  return (
    <InspectorPanelContext.Provider value>
      <div className="object-inspector" data-testid="object-inspector">
        {body}
      </div>
    </InspectorPanelContext.Provider>
  );
}

export const ALIGN_GLYPHS: Record<AlignMode, string> = {
  left: "⇤",
  centerX: "↔",
  right: "⇥",
  top: "⤒",
  centerY: "↕",
  bottom: "⤓",
  distributeX: "⋯",
  distributeY: "⋮",
};

type PanelProps = ObjectInspectorProps & { state: DesignState; ctx: InspectorEditContext };

function blockProps(
  ctx: InspectorEditContext,
  ids: readonly string[],
  params: FillParams,
): SettingsBlockProps {
  return {
    params,
    isReadOnly: ctx.isReadOnly,
    onReadOnlyAttempt: ctx.onReadOnlyAttempt,
    update: (patch: FillParamsPatch) => updateFillParams(ctx, ids, patch),
  };
}

/** Settings shown from the first object; an edit goes to every object as one undo step. */
function sharedBlockProps(
  store: DocumentStore,
  ctx: InspectorEditContext,
  vectors: readonly VectorObject[],
): SettingsBlockProps {
  return {
    params: vectors[0].fillParams,
    isReadOnly: ctx.isReadOnly,
    onReadOnlyAttempt: ctx.onReadOnlyAttempt,
    update: (patch: FillParamsPatch) => {
      const settings = {
        store,
        isReadOnly: () => ctx.isReadOnly,
        onReadOnlyAttempt: ctx.onReadOnlyAttempt,
      };
      if (!applySettingsToAll(settings, vectors, patch) || !hasStitchSettings(patch)) return;
      const state = ctx.store.getSnapshot();
      const first = state.vectorObjects.find((v) => v.id === vectors[0].id);
      if (first) ctx.storeToolDefaults?.(first, state);
      ctx.reportFirstUse?.("first_stitch_changed");
    },
  };
}

export function SettingsBlock({
  s,
  gradientSource,
  badge,
  shape,
}: {
  s: SettingsBlockProps;
  gradientSource?: GradientSource;
  badge?: string;
  /** The outline, for what the satin block offers. */
  shape?: ObjectShape;
}) {
  if (s.params.fillType === "running")
    return (
      <RunningSettings
        s={s}
        badge={badge}
        pathClosed={gradientSource ? gradientSource.object.shape.contours[0]?.closed : undefined}
      />
    );
  if (s.params.fillType === "tatami")
    return <TatamiSettings s={s} gradientSource={gradientSource} badge={badge} />;
  if (s.params.fillType === "satin")
    return (
      <>
        <SatinSettings s={s} flags={shape ? satinFlagsOf(shape) : {}} badge={badge} />
        {satinColumnStitchIsPlain(s.params) && <SatinUnderlaySettings s={s} />}
      </>
    );
  return null;
}

const satinColumnStitchIsPlain = (p: FillParams) => getSatinColumnStitch(p) === "satin";

function VectorPanel(p: PanelProps & { object: VectorObject }) {
  const { t } = useAppTranslation();
  const { object: o, state, ctx } = p;
  const ids = [o.id];
  const kind = o.shape.parametric?.kind;
  const style = resolveBulkOverrides(state.sceneTree, o.id, {
    color: o.color,
    color_name: o.color_name,
  });
  const maskFolder = style.maskedBy.color
    ? state.sceneTree.folders[style.maskedBy.color]
    : undefined;
  const s = blockProps(ctx, ids, o.fillParams);
  const textParts = kind === "text" ? textPartSummary(o.shape) : null;
  const switchType = (next: FillType) => {
    if (!updateFillParams(ctx, ids, switchStitchTypePatch(o, next))) return;
    if (p.lastPenObjectId === o.id) p.onPenDefault?.(penDefaultFor(o, next));
  };
  const fabric = o.fabricPresetId ?? "";
  const designFabric = FABRIC_PRESETS.find((f) => f.id === state.fabricPresetId);
  const fabricName = (f: (typeof FABRIC_PRESETS)[number]) => t(f.nameKey, { defaultValue: f.name });
  const gradient =
    o.fillParams.fillType === "tatami" &&
    o.fillParams.tatamiGradient === true &&
    typeof o.fillParams.tatamiBlendColor === "string"
      ? `linear-gradient(90deg, ${o.color}, ${o.fillParams.tatamiBlendColor})`
      : undefined;
  return (
    <>
      <ObjectHeader
        item={{
          id: o.id,
          kind: "vector",
          name: o.customName || o.color_name || o.color,
          color: o.color,
          visible: o.visible,
          locked: o.locked,
          gradient,
          maskedBy: maskFolder ? { id: maskFolder.id, name: maskFolder.name } : undefined,
        }}
        state={state}
        ctx={ctx}
        onSelect={p.setSelection}
        onOpenPaletteDialog={p.onOpenPaletteDialog}
      />
      {kind === "pixel_grid" && o.shape.parametric?.kind === "pixel_grid" && (
        <InspectorSection
          title={t("inspector.stitchOptions")}
          persistKey="stitchOptions"
          testId="stitch-options"
        >
          <PixelSettings ctx={ctx} id={o.id} grid={o.shape.parametric} />
        </InspectorSection>
      )}
      {kind !== "text" && <ShapeKnobRows object={o} ctx={ctx} />}
      {o.shape.parametric?.kind === "line_art" && (
        <InspectorSection
          title={t("inspector.stitchOptions")}
          persistKey="stitchOptions"
          testId="stitch-options"
        >
          <LineArtSection
            object={o}
            params={o.shape.parametric}
            ctx={ctx}
            s={s}
            onEdit={p.onEditLineArt && (() => p.onEditLineArt!(o.id))}
            running={
              <RunningSettings s={{ ...s, params: { ...s.params, fillType: "running" } }} lineArt />
            }
          />
        </InspectorSection>
      )}
      {textParts ? (
        <TextDigitization
          object={o}
          s={s}
          ranges={p.textRanges?.(o)}
          onChangeRange={p.onChangeTextRange && ((id) => p.onChangeTextRange!(o.id, id))}
          block={(bs, badge) => <SettingsBlock s={bs} badge={badge} shape={o.shape} />}
        />
      ) : (
        kind !== "pixel_grid" &&
        kind !== "line_art" && (
          <InspectorSection
            title={t("inspector.stitchOptions")}
            persistKey="stitchOptions"
            testId="stitch-options"
          >
            <div className="ins-row ins-row--picker">
              <span className="ins-lab">{t("inspector.type")}</span>
              <StitchTypePicker
                shape={o.shape}
                value={o.fillParams.fillType}
                onChange={switchType}
                disabled={ctx.isReadOnly}
                onReadOnlyAttempt={ctx.onReadOnlyAttempt}
              />
            </div>
            <SettingsBlock
              s={s}
              shape={o.shape}
              gradientSource={{ object: o, state, canBlend: kind !== "text" }}
            />
          </InspectorSection>
        )
      )}
      {(o.fillParams.fillType === "tatami" || o.fillParams.fillType === "satin") &&
        kind !== "text" &&
        kind !== "pixel_grid" &&
        kind !== "line_art" && <EntryExitSection object={o} state={state} ctx={ctx} ids={ids} />}
      <SelectionTransform
        state={state}
        ctx={ctx}
        ids={ids}
        action={
          p.onCenterOnHoop && (
            <Tooltip label={t("inspector.centerOnHoop")}>
              <button
                type="button"
                className="ins-icon-btn"
                aria-label={t("inspector.centerOnHoop")}
                onClick={p.onCenterOnHoop}
              >
                <Icon name="center-on-hoop" size={14} />
              </button>
            </Tooltip>
          )
        }
      />
      <TieSections state={state} ctx={ctx} ids={ids} />
      <div className="ins-plain">
        <SelectRow
          label={t("inspector.fabric")}
          value={fabric}
          options={[
            {
              value: "",
              label: t("inspector.fabricInherit", {
                name: designFabric ? fabricName(designFabric) : state.fabricPresetId,
              }),
            },
            ...FABRIC_PRESETS.map((f) => ({ value: f.id, label: fabricName(f) })),
          ]}
          disabled={ctx.isReadOnly}
          onReadOnlyAttempt={ctx.onReadOnlyAttempt}
          onChange={(v) => {
            if (v === fabric) return;
            const preset = FABRIC_PRESETS.find((f) => f.id === v);
            const params = (preset?.params[o.fillParams.fillType as keyof typeof preset.params] ??
              {}) as FillParamsPatch;
            runEdit(ctx, [
              createAction("vector.set_fabric_preset", {
                id: o.id,
                fabricPresetId: v || null,
                params: { ...params },
              }),
            ]);
          }}
        />
      </div>
    </>
  );
}

/**
 * The pixel grid's stitch fields. `part` splits them for the essentials bar: the method picker
 * and cell size in the bar itself, the mini-satin rows in its popover.
 */
export function PixelSettings(p: {
  ctx: InspectorEditContext;
  id: string;
  grid: PixelGridParams;
  part?: "fields" | "satin";
}) {
  const { t } = useAppTranslation();
  const engineMin = useSatinGridMin();
  const change = (c: PixelChange) => {
    const a = pixelSetParamsAction({ id: p.id }, p.grid, c, engineMin);
    if (a) runEdit(p.ctx, [a]);
  };
  const guard = { disabled: p.ctx.isReadOnly, onReadOnlyAttempt: p.ctx.onReadOnlyAttempt };
  const picker = (
    <PixelStitchPicker
      value={p.grid.method}
      onChange={(method) => change({ method })}
      {...guard}
    />
  );
  const cellSize = (
    <CellSizeInput
      value={p.grid.cellMm}
      method={p.grid.method}
      onCommit={(cellMm) => change({ cellMm })}
      {...guard}
    />
  );
  if (p.part === "fields")
    return (
      <>
        {picker}
        {cellSize}
      </>
    );
  return (
    <>
      {!p.part && (
        <>
          <div className="ins-row ins-row--picker">
            <span className="ins-lab">{t("pixel.method")}</span>
            {picker}
          </div>
          {cellSize}
          <CellSizeAdvice method={p.grid.method} />
        </>
      )}
      {p.grid.method === "mini_satin" && (
        <PixelSatinFields
          knobs={p.grid}
          isReadOnly={p.ctx.isReadOnly}
          onReadOnlyAttempt={p.ctx.onReadOnlyAttempt}
          onUpdate={change}
        />
      )}
    </>
  );
}

/** Position, size and rotation of the selected items about the page's anchor. */
export function SelectionTransform(p: {
  state: DesignState;
  ctx: InspectorEditContext;
  ids: readonly string[];
  action?: ReactNode;
  warnScale?: boolean;
  multi?: boolean;
  /** Without the collapsible section (inside a popover, which is the section). */
  bare?: boolean;
}) {
  const { t } = useAppTranslation();
  const [anchor] = useAnchor();
  const g = useMemo(() => selectionGeometry(p.state, p.ids, anchor), [p.state, p.ids, anchor]);
  if (!g) return null;
  const commit = (actions: ActionRecord[]) => runEdit(p.ctx, actions);
  const scale = p.warnScale ? blockScale(p.state, p.ids[0]) : null;
  const warn = scale && (Math.abs(scale.sx - 1) > 0.2 || Math.abs(scale.sy - 1) > 0.2);
  const content = (
    <>
      {warn && (
        <p className="ins-warning">
          <Icon name="warning-triangle" size={14} title={t("inspector.scaleWarning")} />
          {t("inspector.scaleWarning")}{" "}
          <span className="ins-note">
            {t("inspector.scaleWarningHint", {
              sx: Math.round(scale.sx * 100),
              sy: Math.round(scale.sy * 100),
            })}
          </span>
        </p>
      )}
      <TransformSection
        x={g.x}
        y={g.y}
        w={g.w}
        h={g.h}
        rotation={g.rotation}
        isReadOnly={p.ctx.isReadOnly}
        onReadOnlyAttempt={p.ctx.onReadOnlyAttempt}
        onCommitPosition={(to) => commit(positionActions(p.state, g, to))}
        onCommitSize={(to) => commit(sizeActions(p.state, g, to))}
        onRotateAbsolute={(deg) => commit(rotationActions(p.state, g, deg))}
      />
    </>
  );
  if (p.bare) return content;
  return (
    <InspectorSection
      title={t("inspector.transform")}
      persistKey={p.multi ? undefined : "transform"}
      defaultOpen={false}
      action={p.action}
      testId="transform-section"
    >
      {content}
    </InspectorSection>
  );
}

function blockScale(state: DesignState, id: string) {
  const b = state.blocks.find((x) => x.id === id);
  if (!b) return null;
  const m = b.transform;
  return { sx: Math.hypot(m[0], m[1]), sy: Math.hypot(m[2], m[3]) };
}

/** "Tie in" and "Tie off" for the selected objects and blocks. */
export function TieSections(p: { state: DesignState; ctx: InspectorEditContext; ids: readonly string[] }) {
  const { t } = useAppTranslation();
  const ids = p.ids.filter(
    (id) =>
      p.state.vectorObjects.some((v) => v.id === id) || p.state.blocks.some((b) => b.id === id),
  );
  if (ids.length === 0) return null;
  const side = (which: TieSide, title: string) => {
    const mode = commonTieMode(p.state, ids, which);
    const common = commonTieSetting(p.state, ids, which);
    const change = (c: Parameters<typeof tieChangeActions>[3]) =>
      runEdit(p.ctx, tieChangeActions(p.state, ids, which, c));
    const guard = { disabled: p.ctx.isReadOnly, onReadOnlyAttempt: p.ctx.onReadOnlyAttempt };
    return (
      <InspectorSection
        key={which}
        title={title}
        badge={mode === null ? t("inspector.mixed") : undefined}
        testId={`tie-${which}`}
      >
        <div className="ins-row ins-row--picker">
          <span className="ins-lab">{t("tie.mode")}</span>
          <TieModePicker
            value={mode}
            onChange={(m) => change({ mode: m })}
            ariaLabel={`${title} ${t("tie.mode")}`}
            {...guard}
          />
        </div>
        {common && common.mode === "after_long_connector" && (
          <InspectorNumberRow
            label={t("tie.connectorMm")}
            value={common.connectorMm}
            min={0.5}
            max={50}
            step={0.5}
            decimals={1}
            {...guard}
            onCommit={(v) => change({ connectorMm: v })}
          />
        )}
        {common && common.mode !== "off" && (
          <>
            <InspectorNumberRow
              label={t("tie.lengthMm")}
              value={common.lengthMm}
              min={0.3}
              max={5}
              step={0.1}
              decimals={1}
              {...guard}
              onCommit={(v) => change({ lengthMm: v })}
            />
            <InspectorNumberRow
              label={t("tie.count")}
              value={common.count}
              min={1}
              max={6}
              step={1}
              decimals={0}
              {...guard}
              onCommit={(v) => change({ count: Math.round(v) })}
            />
          </>
        )}
      </InspectorSection>
    );
  };
  return (
    <>
      {side("tieIn", t("tie.tieIn"))}
      {side("tieOff", t("tie.tieOff"))}
    </>
  );
}

function MultiPanel(p: PanelProps) {
  const { t } = useAppTranslation();
  const { state, ctx } = p;
  const sel = p.selection;
  const vectors = state.vectorObjects.filter((v) => sel.includes(v.id));
  const known = new Set([
    ...vectors.map((v) => v.id),
    ...state.blocks.filter((b) => sel.includes(b.id)).map((b) => b.id),
    ...state.refImages.filter((r) => sel.includes(r.id)).map((r) => r.id),
  ]);
  const outside = sel.length - known.size;
  const types = new Set(vectors.map((v) => v.fillParams.fillType));
  const fillTypeText =
    vectors.length === 0
      ? "—"
      : types.size === 1
        ? (() => {
            const s = t(`inspector.fillTypeName_${[...types][0]}`);
            return s.charAt(0).toUpperCase() + s.slice(1);
          })()
        : t("inspector.multipleFillTypes");
  const common = commonSettings(state, sel);
  const allPlain = vectors.length === sel.length && vectors.every(isPlainVectorObject);
  return (
    <>
      <div className="ins-multi-head">
        <strong>{t("inspector.objectsSelected", { count: sel.length })}</strong>
        {outside > 0 && (
          <span className="ins-note">{t("inspector.cannotTakePart", { count: outside })}</span>
        )}
      </div>
      <SelectionTransform state={state} ctx={ctx} ids={sel} multi />
      <InspectorSection title={t("inspector.align")} testId="align">
        <div className="ins-align-row">
          {ALIGN_MODES.map((m) => (
            <Tooltip key={m} label={t(`inspector.align_${m}`)}>
              <button
                type="button"
                className="ins-icon-btn"
                aria-label={t(`inspector.align_${m}`)}
                disabled={known.size < alignMinimum(m)}
                onClick={() => runEdit(ctx, alignActions(state, sel, m))}
              >
                {ALIGN_GLYPHS[m]}
              </button>
            </Tooltip>
          ))}
        </div>
      </InspectorSection>
      <div className="ins-row ins-plain">
        <span className="ins-lab">{t("inspector.fillType")}</span>
        <span className="ins-val" data-testid="multi-fill-type">
          {fillTypeText}
        </span>
      </div>
      {allPlain && common && (
        <InspectorSection title={t("inspector.stitchOptions")} persistKey="stitchOptions">
          <p className="ins-note">{t("inspector.changesApplyToAll", { count: vectors.length })}</p>
          {common.differingKeys.length > 0 && (
            <p className="ins-note">{t("inspector.settingsDiffer")}</p>
          )}
          <MixedKeysContext.Provider value={new Set(common.differingKeys)}>
            <SettingsBlock
              s={sharedBlockProps(p.store, ctx, common.vectors)}
              shape={
                common.vectors.every((v) => v.shape.contours.every((c) => c.closed))
                  ? common.vectors[0].shape
                  : undefined
              }
            />
          </MixedKeysContext.Provider>
        </InspectorSection>
      )}
      <TieSections state={state} ctx={ctx} ids={sel} />
    </>
  );
}

function GroupPanel(p: { state: DesignState; ctx: InspectorEditContext; id: string }) {
  const { t } = useAppTranslation();
  const { state, ctx, id } = p;
  const folder = state.sceneTree.folders[id];
  const members = state.sceneTree.children[id]?.length ?? 0;
  const bounds = folderBounds(state, id);
  const values = bounds ? groupTransformValues(folder.groupTransform, bounds) : null;
  const commitChange = (
    next: Partial<{ x: number; y: number; w: number; h: number; rotation: number }>,
  ) => {
    if (!bounds || !values) return;
    const w = groupTransformChange(values, next, bounds, getAnchor());
    if (!w) return;
    const a = setFolderTransformAction(state, id, w);
    if (a) runEdit(ctx, [a]);
  };
  return (
    <>
      <div className="ins-header">
        <input
          className="ins-header__name"
          aria-label={t("inspector.name")}
          defaultValue={folder.name}
          key={folder.name}
          maxLength={120}
          readOnly={ctx.isReadOnly}
          onMouseDown={ctx.isReadOnly ? ctx.onReadOnlyAttempt : undefined}
          onBlur={(e) => {
            const name = e.target.value.trim();
            if (name && name !== folder.name)
              runEdit(ctx, [createAction("scene.rename", { id, name })]);
          }}
          onKeyDown={(e) => e.key === "Enter" && e.currentTarget.blur()}
        />
      </div>
      <p className="ins-note">
        {members === 0 ? t("inspector.emptyGroup") : t("inspector.memberCount", { count: members })}
      </p>
      <InspectorSection title={t("inspector.transform")} persistKey="transform" defaultOpen={false}>
        {values ? (
          <>
            <PositionSizeRows
              x={values.x}
              y={values.y}
              w={values.w}
              h={values.h}
              isReadOnly={ctx.isReadOnly}
              onReadOnlyAttempt={ctx.onReadOnlyAttempt}
              onCommitPosition={commitChange}
              onCommitSize={commitChange}
            />
            <InspectorNumberRow
              label={t("inspector.rotation")}
              unit="°"
              value={wrapDeg(values.rotation)}
              min={-180}
              max={180}
              step={1}
              decimals={1}
              disabled={ctx.isReadOnly}
              onReadOnlyAttempt={ctx.onReadOnlyAttempt}
              onCommit={(r) => commitChange({ rotation: r })}
            />
            <button
              type="button"
              className="ins-btn"
              onClick={() =>
                runEdit(ctx, [
                  createAction("scene.set_transform", { id, transform: [1, 0, 0, 1, 0, 0] }),
                ])
              }
            >
              {t("inspector.resetTransform")}
            </button>
          </>
        ) : (
          <p className="ins-note">{t("inspector.groupNoMembers")}</p>
        )}
      </InspectorSection>
      <BulkOverridesSection state={state} ctx={ctx} id={id} />
      <BakeFolderButton state={state} ctx={ctx} id={id} members={members} />
    </>
  );
}

/** Above this many members, baking asks first. */
const BAKE_ASK_ABOVE = 5;

function BakeFolderButton(p: {
  state: DesignState;
  ctx: InspectorEditContext;
  id: string;
  members: number;
}) {
  const { t } = useAppTranslation();
  const [asking, setAsking] = useState(false);
  const folder = p.state.sceneTree.folders[p.id];
  const action = folder ? folderBakeAction(p.state, folder) : null;
  const bake = () => {
    setAsking(false);
    if (action) runEdit(p.ctx, [action as ActionRecord]);
  };
  return (
    <div className="ins-row">
      <Tooltip label={t(action ? "inspector.bakeFolderTooltip" : "inspector.nothingToBake")}>
        <button
          type="button"
          className="ins-btn"
          aria-disabled={!action || undefined}
          onClick={() => {
            if (!action) return;
            if (p.ctx.isReadOnly) return p.ctx.onReadOnlyAttempt();
            if (p.members > BAKE_ASK_ABOVE) setAsking(true);
            else bake();
          }}
        >
          {t("inspector.bakeFolder")}
        </button>
      </Tooltip>
      <ConfirmDialog
        isOpen={asking}
        title={t("inspector.bakeFolderAsk")}
        body={t("inspector.bakeFolderAskBody", { count: p.members })}
        confirmLabel={t("inspector.bakeFolder")}
        tone="primary"
        onConfirm={bake}
        onCancel={() => setAsking(false)}
      />
    </div>
  );
}

/** A folder's colour and fill-opacity overrides; a null value removes one, none left stores null. */
export function bulkOverridesAction(
  id: string,
  current: BulkOverrides | undefined,
  change: { color?: { hex: string; name: string } | null; fillOpacity?: number | null },
): ActionRecord {
  const next: BulkOverrides = { ...(current ?? {}) };
  if (change.color === null) {
    delete next.color;
    delete next.color_name;
  } else if (change.color) {
    next.color = change.color.hex;
    next.color_name = change.color.name;
  }
  if (change.fillOpacity === null) delete next.fillOpacity;
  else if (change.fillOpacity !== undefined)
    next.fillOpacity = Math.min(1, Math.max(0, change.fillOpacity));
  return createAction("scene.set_bulk_overrides", {
    id,
    overrides: Object.keys(next).length > 0 ? next : null,
  }) as ActionRecord;
}

function BulkOverridesSection(p: { state: DesignState; ctx: InspectorEditContext; id: string }) {
  const { t } = useAppTranslation();
  const o = p.state.sceneTree.folders[p.id]?.bulkOverrides;
  const first = p.state.palette[0];
  const fallback = first
    ? { hex: first.hex, name: first.name }
    : { hex: "#ff0000", name: t("common.custom") }; // fixed-colour: a thread colour (data), used when the palette is empty
  const edit = (change: Parameters<typeof bulkOverridesAction>[2]) =>
    runEdit(p.ctx, [bulkOverridesAction(p.id, o, change)]);
  const guard = { disabled: p.ctx.isReadOnly, onReadOnlyAttempt: p.ctx.onReadOnlyAttempt };
  return (
    <InspectorSection title={t("inspector.bulkOverrides")} testId="bulk-overrides">
      <CheckRow
        label={t("inspector.colorOverride")}
        checked={o?.color !== undefined}
        {...guard}
        onChange={(c) => edit({ color: c ? fallback : null })}
      />
      {o?.color !== undefined && (
        <SelectRow
          label={t("inspector.color")}
          value={o.color}
          options={[
            ...p.state.palette.map((c) => ({ value: c.hex, label: c.name })),
            ...(p.state.palette.some((c) => c.hex === o.color)
              ? []
              : [{ value: o.color, label: o.color_name ?? o.color }]),
          ]}
          {...guard}
          onChange={(hex) =>
            edit({ color: { hex, name: p.state.palette.find((c) => c.hex === hex)?.name ?? hex } })
          }
        />
      )}
      <CheckRow
        label={t("inspector.fillOpacity")}
        checked={o?.fillOpacity !== undefined}
        {...guard}
        onChange={(c) => edit({ fillOpacity: c ? 1 : null })}
      />
      {o?.fillOpacity !== undefined && (
        <SliderRow
          label={t("inspector.fillOpacity")}
          value={o.fillOpacity}
          min={0}
          max={1}
          step={0.05}
          valueText={(v) => `${Math.round(v * 100)} %`}
          {...guard}
          onCommit={(v) => edit({ fillOpacity: v })}
        />
      )}
      {o && (
        <button
          type="button"
          className="ins-btn"
          onClick={() =>
            runEdit(p.ctx, [
              createAction("scene.set_bulk_overrides", {
                id: p.id,
                overrides: null,
              }) as ActionRecord,
            ])
          }
        >
          {t("inspector.resetOverrides")}
        </button>
      )}
    </InspectorSection>
  );
}
