// Stitch type, satin placement and satin corner pickers.
import type { ObjectShape } from "../../document";
import type { CornerMethod } from "../../stitch-settings/accessors";
import type { FillType } from "../../stitch-settings/fillParams";
import { HintBadge, useAppTranslation, type TooltipPlacement } from "../../ui/kit";
import { SegmentedPicker, type PickerChoice } from "./SegmentedPicker";
import { allowedStitchTypes } from "./stitchTypes";

const STITCH_ICONS: Record<FillType, string> = {
  running: "stitch-running",
  satin: "stitch-satin",
  tatami: "stitch-tatami",
};

export interface StitchTypePickerProps {
  shape?: ObjectShape | null;
  value: FillType | null;
  onChange: (value: FillType) => void;
  disabled?: boolean;
  onReadOnlyAttempt?: () => void;
  ariaLabel?: string;
  iconSize?: number;
  tooltipPlacement?: TooltipPlacement;
  only?: readonly FillType[];
}

export function StitchTypePicker(p: StitchTypePickerProps) {
  const { t } = useAppTranslation();
  const choices: PickerChoice<FillType>[] = allowedStitchTypes(p.shape, p.value, p.only).map(
    (v) => ({
      value: v,
      icon: STITCH_ICONS[v],
      label: t(`inspector.stitchType_${v}`),
      description: t(`inspector.stitchType_${v}Desc`),
    }),
  );
  return (
    <SegmentedPicker
      choices={choices}
      value={p.value}
      onChange={p.onChange}
      disabled={p.disabled}
      onReadOnlyAttempt={p.onReadOnlyAttempt}
      ariaLabel={p.ariaLabel ?? t("inspector.stitchTypeAria")}
      iconSize={p.iconSize ?? 18}
      tooltipPlacement={p.tooltipPlacement ?? "bottom"}
    />
  );
}

export type SatinFill = "contour" | "inner";

export interface SatinFillPickerProps {
  value: SatinFill;
  onChange: (value: SatinFill) => void;
  disabled?: boolean;
  onReadOnlyAttempt?: () => void;
  iconSize?: number;
  tooltipPlacement?: TooltipPlacement;
}

export function SatinFillPicker(p: SatinFillPickerProps) {
  const { t } = useAppTranslation();
  const choices: PickerChoice<SatinFill>[] = (["contour", "inner"] as const).map((v) => ({
    value: v,
    icon: `satin-${v}`,
    label: t(`inspector.satinFill_${v}`),
    description: t(`inspector.satinFill_${v}Desc`),
  }));
  return (
    <SegmentedPicker
      choices={choices}
      value={p.value}
      onChange={p.onChange}
      disabled={p.disabled}
      onReadOnlyAttempt={p.onReadOnlyAttempt}
      iconSize={p.iconSize}
      tooltipPlacement={p.tooltipPlacement}
    />
  );
}

export const CORNER_METHODS: readonly CornerMethod[] = ["none", "miter", "cap", "lap", "round"];
const CORNER_HELP: Record<CornerMethod, string> = {
  none: "inspector.satinCornerNoneHelp",
  miter: "inspector.satinCornerMiterHelp",
  cap: "inspector.satinCornerCapHelp",
  lap: "inspector.satinCornerLapHelp",
  round: "inspector.satinCornerRoundHelp",
};

export interface SatinCornerPickerProps {
  value: CornerMethod;
  onChange: (value: CornerMethod) => void;
  disabled?: boolean;
  onReadOnlyAttempt?: () => void;
  /** Hint text of the row's "?" badge. */
  hint?: string;
  ariaLabel?: string;
  iconSize?: number;
  tooltipPlacement?: TooltipPlacement;
}

/** The bare corner picker. */
export function SatinCornerButtons(p: SatinCornerPickerProps) {
  const { t } = useAppTranslation();
  const choices: PickerChoice<CornerMethod>[] = CORNER_METHODS.map((v) => ({
    value: v,
    icon: `corner-${v}`,
    label: t(`inspector.satinCorner_${v}`),
    description: t(CORNER_HELP[v]),
  }));
  return (
    <SegmentedPicker
      choices={choices}
      value={p.value}
      onChange={p.onChange}
      disabled={p.disabled}
      onReadOnlyAttempt={p.onReadOnlyAttempt}
      ariaLabel={p.ariaLabel ?? t("inspector.satinCorner")}
      iconSize={p.iconSize}
      tooltipPlacement={p.tooltipPlacement}
    />
  );
}

/** The corner row: label "Corner" with its hint badge, then the picker. */
export function SatinCornerPicker(p: SatinCornerPickerProps) {
  const { t } = useAppTranslation();
  const label = t("inspector.satinCorner");
  return (
    <div className="ins-row ins-row--picker">
      <span className="ins-lab">
        {label}
        <HintBadge label={label} description={p.hint ?? t("inspector.satinCornerHint")} />
      </span>
      <SatinCornerButtons {...p} />
    </div>
  );
}
