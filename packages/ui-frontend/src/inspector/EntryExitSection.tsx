// Where an object's stitching starts and ends, in its own millimetres, or chosen automatically.
import type { DesignState, VectorObject } from "../document";
import type { SettingPoint } from "../stitch-settings/fillParams";
import { HintBadge, InspectorNumberRow, useAppTranslation } from "../ui/kit";
import { runEdit, updateFillParams, type InspectorEditContext } from "./editing";
import { autoEntryExitActions } from "./entryExit";
import { InspectorSection } from "./InspectorSection";

const pointOf = (v: unknown): SettingPoint | null =>
  v &&
  typeof v === "object" &&
  Number.isFinite((v as SettingPoint).x) &&
  Number.isFinite((v as SettingPoint).y)
    ? (v as SettingPoint)
    : null;

export function EntryExitSection(p: {
  object: VectorObject;
  state: DesignState;
  ctx: InspectorEditContext;
  ids: readonly string[];
}) {
  const { t } = useAppTranslation();
  const { object: o, ctx } = p;
  const centre = {
    x: (o.bounding_box[0] + o.bounding_box[2]) / 2,
    y: (o.bounding_box[1] + o.bounding_box[3]) / 2,
  };
  const side = (key: "entryPoint" | "exitPoint", title: string) => {
    const pt = pointOf(o.fillParams[key]);
    const shown = pt ?? centre;
    const guard = { disabled: ctx.isReadOnly, onReadOnlyAttempt: ctx.onReadOnlyAttempt };
    return (
      <div className="ins-group" data-testid={`entry-exit-${key}`}>
        <div className="ins-row">
          <span className="ins-lab">{title}</span>
          <span className="ins-val ins-val__text">
            {t(pt ? "inspector.pointCustom" : "inspector.pointAuto")}
          </span>
        </div>
        <InspectorNumberRow
          label="X"
          unit="mm"
          value={shown.x}
          step={0.1}
          decimals={2}
          {...guard}
          onCommit={(x) => updateFillParams(ctx, [o.id], { [key]: { x, y: shown.y } })}
        />
        <InspectorNumberRow
          label="Y"
          unit="mm"
          value={shown.y}
          step={0.1}
          decimals={2}
          {...guard}
          onCommit={(y) => updateFillParams(ctx, [o.id], { [key]: { x: shown.x, y } })}
        />
        {pt && (
          <button
            type="button"
            className="ins-btn"
            onClick={() => updateFillParams(ctx, [o.id], { [key]: null })}
          >
            {t("inspector.resetToAuto")}
          </button>
        )}
      </div>
    );
  };
  return (
    <InspectorSection
      title={t("inspector.entryExit")}
      persistKey="entryExit"
      defaultOpen={false}
      testId="entry-exit"
      action={
        <HintBadge label={t("inspector.entryExit")} description={t("inspector.entryExitHint")} />
      }
    >
      <button
        type="button"
        className="ins-btn"
        onClick={() => runEdit(ctx, autoEntryExitActions(p.state, p.ids))}
      >
        {t("inspector.autoOptimize")}
      </button>
      {side("entryPoint", t("inspector.entry"))}
      {side("exitPoint", t("inspector.exit"))}
    </InspectorSection>
  );
}
