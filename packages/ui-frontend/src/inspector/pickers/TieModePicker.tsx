// The four tie rules as icon buttons.
import type { TieMode } from "../../document";
import { useAppTranslation, type TooltipPlacement } from "../../ui/kit";
import { SegmentedPicker, type PickerChoice } from "./SegmentedPicker";

export const TIE_MODES: readonly TieMode[] = [
  "off",
  "after_break",
  "after_long_connector",
  "always",
];
const TIE_ICONS: Record<TieMode, string> = {
  off: "x-close",
  after_break: "cut",
  after_long_connector: "tie-long",
  always: "check",
};
const TIE_HELP: Record<TieMode, string> = {
  off: "tie.modeOffHelp",
  after_break: "tie.modeAfterBreakHelp",
  after_long_connector: "tie.modeAfterLongConnectorHelp",
  always: "tie.modeAlwaysHelp",
};

export interface TieModePickerProps {
  /** Null on a mixed selection: no mode is marked. */
  value: TieMode | null;
  onChange: (value: TieMode) => void;
  disabled?: boolean;
  onReadOnlyAttempt?: () => void;
  ariaLabel?: string;
  tooltipPlacement?: TooltipPlacement;
}

export function TieModePicker(p: TieModePickerProps) {
  const { t } = useAppTranslation();
  const choices: PickerChoice<TieMode>[] = TIE_MODES.map((v) => ({
    value: v,
    icon: TIE_ICONS[v],
    label: t(`tie.mode_${v}`),
    description: t(TIE_HELP[v]),
  }));
  return (
    <SegmentedPicker
      choices={choices}
      value={p.value}
      onChange={p.onChange}
      disabled={p.disabled}
      onReadOnlyAttempt={p.onReadOnlyAttempt}
      ariaLabel={p.ariaLabel}
      iconSize={16}
      tooltipPlacement={p.tooltipPlacement}
    />
  );
}
