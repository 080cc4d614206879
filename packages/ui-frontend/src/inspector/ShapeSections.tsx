// The parts of a vector object's panel that depend on its outline: the knobs of parametric
// shapes, the digitization of multi-type text and the line-art settings.
import type { ReactNode } from "react";
import { createAction, type LineArtParams, type VectorObject } from "../document";
import { textPartSummary } from "../editor/organize";
import type { FillParams, FillType } from "../stitch-settings/fillParams";
import { InspectorNumberRow, SelectRow, useAppTranslation } from "../ui/kit";
import { runEdit, type InspectorEditContext } from "./editing";
import { InspectorSection } from "./InspectorSection";
import { reshapeWithKnob, shapeKnobs } from "./shapeKnobs";
import type { SettingsBlockProps } from "./settings/SettingRows";

export interface TextRange {
  id: string;
  label?: string;
}

/** Rows for the knobs of a parametric outline; each commit is one `vector.update_shape`. */
export function ShapeKnobRows({
  object: o,
  ctx,
}: {
  object: VectorObject;
  ctx: InspectorEditContext;
}) {
  const { t } = useAppTranslation();
  const knobs = shapeKnobs(o.shape.parametric);
  if (knobs.length === 0) return null;
  return (
    <div className="ins-plain" data-testid="shape-knobs">
      {knobs.map((k) => (
        <InspectorNumberRow
          key={k.key}
          label={t(k.labelKey)}
          value={k.value}
          min={k.min}
          max={k.max}
          step={k.step}
          decimals={k.decimals}
          disabled={ctx.isReadOnly}
          onReadOnlyAttempt={ctx.onReadOnlyAttempt}
          onCommit={(v) => {
            const shape = reshapeWithKnob(o.shape, k.key, v);
            if (shape) runEdit(ctx, [createAction("vector.update_shape", { id: o.id, shape })]);
          }}
        />
      ))}
    </div>
  );
}

const TEXT_CONNECTIONS = ["auto", "connected", "jump", "trim"] as const;
type TextConnection = (typeof TEXT_CONNECTIONS)[number];

/**
 * Text sewn with several stitch types: its digitization (range and connection rule), then one
 * settings block per stitch type present. `block` renders a type's block with the given badge.
 */
export function TextDigitization(p: {
  object: VectorObject;
  s: SettingsBlockProps;
  ranges?: readonly TextRange[];
  onChangeRange?: (instanceId: string) => void;
  block: (s: SettingsBlockProps, badge: string) => ReactNode;
}) {
  const { t } = useAppTranslation();
  const summary = textPartSummary(p.object.shape);
  if (!summary) return null;
  const current = summary.instanceId;
  const offered = [...(p.ranges ?? [])];
  if (current && !offered.some((r) => r.id === current)) offered.push({ id: current });
  const labelOf = (r: TextRange | undefined) =>
    r?.label || r?.id || t("inspector.textRangeUnknown");
  const conn = p.s.params.textConnection;
  const connection: TextConnection = TEXT_CONNECTIONS.includes(conn as TextConnection)
    ? (conn as TextConnection)
    : "auto";
  const hint = t("inspector.textRangeHint");
  return (
    <>
      <InspectorSection title={t("inspector.digitization")} testId="text-digitization">
        {p.onChangeRange && offered.length >= 2 ? (
          <SelectRow
            label={t("inspector.textRange")}
            hint={hint}
            value={current ?? ""}
            options={offered.map((r) => ({ value: r.id, label: labelOf(r) }))}
            disabled={p.s.isReadOnly}
            onReadOnlyAttempt={p.s.onReadOnlyAttempt}
            onChange={(id) => id !== current && p.onChangeRange!(id)}
          />
        ) : (
          <SelectRow
            label={t("inspector.textRange")}
            hint={hint}
            value="shown"
            options={[{ value: "shown", label: labelOf(offered.find((r) => r.id === current)) }]}
            disabled
            onChange={() => {}}
          />
        )}
        <SelectRow
          label={t("inspector.connections")}
          hint={t("inspector.textConnectionHint")}
          value={connection}
          options={TEXT_CONNECTIONS.map((v) => ({
            value: v,
            label: t(`inspector.textConnection_${v}`),
          }))}
          disabled={p.s.isReadOnly}
          onReadOnlyAttempt={p.s.onReadOnlyAttempt}
          onChange={(v) =>
            v !== connection && p.s.update({ textConnection: v === "auto" ? null : v })
          }
        />
      </InspectorSection>
      {summary.fillTypes.map((type) => {
        const params: FillParams = { ...p.s.params, fillType: type as FillType };
        return (
          <div key={type}>
            {p.block(
              { ...p.s, params },
              t("inspector.partCount", { count: summary.countByFillType[type] ?? 0 }),
            )}
          </div>
        );
      })}
    </>
  );
}

const PASSES = ["double", "single"] as const;

/** Line art: the editor button, the drawing's knobs and the stop between pieces of one colour. */
export function LineArtSection(p: {
  object: VectorObject;
  params: LineArtParams;
  ctx: InspectorEditContext;
  s: SettingsBlockProps;
  onEdit?: () => void;
  running: ReactNode;
}) {
  const { t } = useAppTranslation();
  const { object: o, params: la, ctx } = p;
  const guard = { disabled: ctx.isReadOnly, onReadOnlyAttempt: ctx.onReadOnlyAttempt };
  const setKnob = (change: Partial<LineArtParams>) =>
    runEdit(ctx, [
      createAction("vector.update_shape", {
        id: o.id,
        shape: { ...o.shape, parametric: { ...la, ...change, kind: "line_art" } },
      }),
    ]);
  const stop = p.s.params.pathConnection === "trim" ? "trim" : "jump";
  return (
    <>
      {p.onEdit && (
        <div className="ins-row">
          <button type="button" className="ins-btn" onClick={p.onEdit}>
            {t("inspector.editLineArt")}
          </button>
        </div>
      )}
      <p className="ins-note">{t("inspector.lineArtEditHint")}</p>
      <SelectRow
        label={t("inspector.lineArtPasses")}
        value={la.passes === "single" ? "single" : "double"}
        options={PASSES.map((v) => ({ value: v, label: t(`inspector.lineArtPasses_${v}`) }))}
        {...guard}
        onChange={(v) => v !== la.passes && setKnob({ passes: v })}
      />
      <InspectorNumberRow
        label={t("inspector.lineArtBridge")}
        unit="mm"
        value={la.bridgeMm}
        min={0}
        max={20}
        step={0.5}
        decimals={1}
        {...guard}
        onCommit={(v) => setKnob({ bridgeMm: Math.min(20, Math.max(0, v)) })}
      />
      <InspectorNumberRow
        label={t("inspector.lineArtMinDetail")}
        unit="mm"
        value={la.minDetailMm}
        min={0}
        max={50}
        step={0.5}
        decimals={1}
        {...guard}
        onCommit={(v) => setKnob({ minDetailMm: Math.min(50, Math.max(0, v)) })}
      />
      <SelectRow
        label={t("inspector.lineArtStop")}
        value={stop}
        options={(["jump", "trim"] as const).map((v) => ({
          value: v,
          label: t(`inspector.connection_${v}`),
        }))}
        {...guard}
        onChange={(v) => v !== stop && p.s.update({ pathConnection: v })}
      />
      {p.running}
    </>
  );
}
