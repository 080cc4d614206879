// With nothing selected and a drawing tool active: the settings the tool's next object gets.
import {
  defaultFillTypeForTool,
  fillTypeChoices,
  setToolFillType,
  setToolParams,
  type PresetFillType,
  type ToolDefaults,
} from "../settings";
import type { FillParams, FillParamsPatch } from "../stitch-settings/fillParams";
import { SelectRow, useAppTranslation } from "../ui/kit";
import { InspectorSection } from "./InspectorSection";
import { RunningSettings } from "./settings/RunningSettings";
import { SatinToolDefaults } from "./settings/SatinSettings";
import { TatamiSettings } from "./settings/TatamiSettings";

export interface ToolDefaultsPanelProps {
  tool: string;
  toolDefaults: ToolDefaults;
  onChange: (next: ToolDefaults) => void;
}

/** The remembered settings with a patch laid over them (null removes a key). */
export function patchRemembered(
  current: Readonly<Record<string, unknown>>,
  patch: FillParamsPatch,
): Record<string, unknown> {
  const out: Record<string, unknown> = { ...current };
  for (const [k, v] of Object.entries(patch)) {
    if (k === "fillType") continue;
    if (v === null || v === undefined) delete out[k];
    else out[k] = v;
  }
  return out;
}

export function ToolDefaultsPanel(p: ToolDefaultsPanelProps) {
  const { t } = useAppTranslation();
  const choices = fillTypeChoices(p.tool);
  if (choices.length === 0) return null;
  const chosen =
    p.tool === "satin"
      ? "satin"
      : choices.includes("default")
        ? (p.toolDefaults.pen?.fillType ?? "default")
        : defaultFillTypeForTool(p.toolDefaults, p.tool, true);
  // "Default" edits the settings of the type a closed path gets.
  const shown: PresetFillType = chosen === "default" ? "tatami" : (chosen as PresetFillType);
  const remembered = (p.toolDefaults.params?.[shown] ?? {}) as Record<string, unknown>;
  const params = { ...remembered, fillType: shown } as FillParams;
  const s = {
    params,
    isReadOnly: false,
    onReadOnlyAttempt: () => {},
    update: (patch: FillParamsPatch) =>
      p.onChange(setToolParams(p.toolDefaults, shown, patchRemembered(remembered, patch) as never)),
  };
  return (
    <InspectorSection title={t("inspector.toolDefaults")} testId="tool-defaults">
      <p className="ins-note">{t("inspector.toolDefaultsNote")}</p>
      {p.tool !== "satin" && (
        <SelectRow
          label={t("inspector.fillType")}
          value={chosen}
          hint={chosen === "default" ? t("inspector.fillTypeDefaultHint") : undefined}
          options={choices.map((c) => ({
            value: c,
            label:
              c === "default" ? t("inspector.fillTypeDefault") : t(`inspector.stitchType_${c}`),
          }))}
          onChange={(v) => p.onChange(setToolFillType(p.toolDefaults, p.tool, v))}
        />
      )}
      {shown === "running" && <RunningSettings s={s} />}
      {shown === "tatami" && <TatamiSettings s={s} />}
      {shown === "satin" && <SatinToolDefaults s={s} />}
    </InspectorSection>
  );
}
