// A row of icon buttons choosing one value; the shared body of every stitch picker.
import { Icon, Tooltip, type TooltipPlacement } from "../../ui/kit";

export interface PickerChoice<V extends string> {
  value: V;
  icon: string;
  label: string;
  description?: string;
  disabled?: boolean;
}

export interface SegmentedPickerProps<V extends string> {
  choices: readonly PickerChoice<V>[];
  /** Null marks no choice (a mixed selection). */
  value: V | null;
  onChange: (value: V) => void;
  disabled?: boolean;
  onReadOnlyAttempt?: () => void;
  ariaLabel?: string;
  iconSize?: number;
  tooltipPlacement?: TooltipPlacement;
  testId?: string;
  onboardingId?: string;
}

/** What a press on a choice does: nothing for the active one, the read-only notice when guarded. */
export function pickerPress<V extends string>(
  p: Pick<SegmentedPickerProps<V>, "value" | "onChange" | "disabled" | "onReadOnlyAttempt">,
  choice: V,
): void {
  if (p.disabled) {
    p.onReadOnlyAttempt?.();
    return;
  }
  if (choice !== p.value) p.onChange(choice);
}

export function SegmentedPicker<V extends string>(p: SegmentedPickerProps<V>) {
  const guarded = p.disabled && p.onReadOnlyAttempt !== undefined;
  return (
    <div
      className="stitch-type-picker"
      role="group"
      aria-label={p.ariaLabel}
      data-testid={p.testId}
      data-onboarding={p.onboardingId}
    >
      {p.choices.map((c) => {
        const active = c.value === p.value;
        return (
          <Tooltip
            key={c.value}
            label={c.label}
            description={c.description}
            placement={p.tooltipPlacement ?? "bottom"}
          >
            <button
              type="button"
              className={`stitch-type-picker__btn icon-seg__btn${active ? " is-active" : ""}`}
              aria-pressed={active}
              aria-label={c.label}
              data-value={c.value}
              disabled={(p.disabled && !guarded) || c.disabled}
              aria-disabled={guarded || undefined}
              onClick={() => pickerPress(p, c.value)}
            >
              <Icon name={c.icon} size={p.iconSize ?? 18} />
            </button>
          </Tooltip>
        );
      })}
    </div>
  );
}
