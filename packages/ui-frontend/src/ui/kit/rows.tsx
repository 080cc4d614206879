// Labelled rows and number fields of the inspector and dialog forms.
import { useEffect, useId, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { Icon } from "./Icon";
import { HintBadge } from "./HintBadge";
import { clampNumber, formatNumber, splitLabelUnit } from "./numberText";
import { readOnlyGuardProps } from "./readOnlyGuard";
import { useNumberDraft } from "./useNumberDraft";

interface GuardProps {
  disabled?: boolean;
  onReadOnlyAttempt?: () => void;
}

interface NumberFieldProps extends GuardProps {
  value: number;
  min?: number;
  max?: number;
  step?: number;
  decimals?: number;
  onChange?: (value: number) => void;
  onCommit?: (value: number) => void;
  ariaLabel?: string;
  title?: string;
  className?: string;
  style?: CSSProperties;
  id?: string;
  dataOnboarding?: string;
  maxDigits?: number;
  /** Shown while the field is empty (a NaN value: "Mixed"). */
  placeholder?: string;
}

function countDigits(text: string): number {
  let n = 0;
  for (const c of text) if (c >= "0" && c <= "9") n++;
  return n;
}

/** The number input every number row shares. */
function NumberField(
  props: NumberFieldProps & { inputRef?: (el: HTMLInputElement | null) => void },
) {
  const {
    value,
    min,
    max,
    step,
    decimals,
    onChange,
    onCommit,
    disabled,
    onReadOnlyAttempt,
    maxDigits,
  } = props;
  const draft = useNumberDraft({ value, decimals, min, max, onChange, onCommit });
  const { inputRef } = props;
  return (
    <input
      ref={(el) => {
        draft.ref(el);
        inputRef?.(el);
      }}
      id={props.id}
      type="number"
      className={props.className}
      style={props.style}
      value={draft.draft}
      min={min}
      max={max}
      step={step ?? "any"}
      title={props.title}
      placeholder={props.placeholder}
      aria-label={props.ariaLabel}
      data-onboarding={props.dataOnboarding}
      onChange={(e) => {
        if (maxDigits !== undefined && countDigits(e.target.value) > maxDigits) return;
        draft.handleInput(e);
      }}
      onKeyDown={draft.handleKeyDown}
      {...readOnlyGuardProps(disabled, onReadOnlyAttempt)}
    />
  );
}

const useFieldId = useId;

export interface InspectorNumberRowProps extends GuardProps {
  label: string;
  labelSuffix?: ReactNode;
  value: number;
  unit?: string;
  min?: number;
  max?: number;
  step?: number;
  decimals?: number;
  onChange?: (value: number) => void;
  onCommit?: (value: number) => void;
  title?: string;
  hint?: string;
  modified?: boolean;
  warning?: string;
  /** With a NaN value: the text of the empty field ("Mixed"). */
  placeholder?: string;
}

export function InspectorNumberRow(p: InspectorNumberRowProps) {
  const id = useFieldId();
  const { label, unit } = splitLabelUnit(p.label, p.unit);
  return (
    <div className="ins-row" title={p.title}>
      <label className="ins-lab" htmlFor={id}>
        {p.modified && <span className="ins-dot" aria-hidden="true" />}
        {label}
        {p.labelSuffix}
        {p.hint && <HintBadge label={label} description={p.hint} />}
        {p.warning && <Icon name="warning-triangle" title={p.warning} size={14} />}
      </label>
      <span className="ins-val">
        <NumberField {...p} id={id} className="ins-num" />
        {unit && <span className="ins-unit">{unit}</span>}
      </span>
    </div>
  );
}

export interface LabeledNumberProps extends GuardProps {
  label: string;
  labelSuffix?: ReactNode;
  value: number;
  min?: number;
  max?: number;
  step?: number;
  decimals?: number;
  onChange?: (value: number) => void;
  onCommit?: (value: number) => void;
  title?: string;
}

export function LabeledNumber(p: LabeledNumberProps) {
  const id = useFieldId();
  return (
    <div className="labeled-number" style={{ display: "flex", flexDirection: "column", gap: 2 }}>
      <label htmlFor={id}>
        {p.label}
        {p.labelSuffix}
      </label>
      <NumberField {...p} id={id} className="ins-num" />
    </div>
  );
}

export interface NumberInputProps {
  value: number;
  onCommit: (value: number) => void;
  min?: number;
  max?: number;
  step?: number;
  disabled?: boolean;
  onReadOnlyAttempt?: () => void;
  ariaLabel?: string;
  decimals?: number;
  width?: string;
  placeholder?: string;
}

export function NumberInput(p: NumberInputProps) {
  return <NumberField {...p} className="ins-num" style={{ width: p.width ?? "5rem" }} />;
}

/** Repeat timing of a held stepper button. */
export const STEP_REPEAT_DELAY_MS = 420;
export const STEP_REPEAT_INTERVAL_MS = 70;

export interface InlineNumberProps extends NumberInputProps {
  onReadOnlyAttempt?: () => void;
  unit?: string;
  maxDigits?: number;
  dataOnboarding?: string;
}

export function InlineNumber(p: InlineNumberProps) {
  const input = useRef<HTMLInputElement | null>(null);
  const timers = useRef<{
    delay?: ReturnType<typeof setTimeout>;
    repeat?: ReturnType<typeof setInterval>;
  }>({});
  const repeated = useRef(false);

  const stop = () => {
    clearTimeout(timers.current.delay);
    clearInterval(timers.current.repeat);
    timers.current = {};
  };
  useEffect(() => stop, []);

  const stepOnce = (dir: 1 | -1) => {
    const el = input.current;
    if (!el) return;
    const step = p.step ?? 1;
    const current =
      Number.isFinite(Number(el.value)) && el.value !== "" ? Number(el.value) : p.value;
    const raw = clampNumber(current + dir * step, p.min, p.max);
    // Round off the float drift of repeated steps.
    const next = Number(raw.toFixed(10));
    el.value = formatNumber(next, p.decimals);
    el.dispatchEvent(new Event("change", { bubbles: true }));
  };

  const inert = p.disabled;
  const stepButton = (dir: 1 | -1) => (
    <button
      type="button"
      tabIndex={-1}
      className="inline-num__step"
      aria-label={dir > 0 ? "+" : "−"}
      disabled={inert && !p.onReadOnlyAttempt}
      onMouseDown={(e) => e.preventDefault()}
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        if (inert) {
          p.onReadOnlyAttempt?.();
          return;
        }
        stop();
        repeated.current = false;
        stepOnce(dir);
        timers.current.delay = setTimeout(() => {
          repeated.current = true;
          timers.current.repeat = setInterval(() => stepOnce(dir), STEP_REPEAT_INTERVAL_MS);
          stepOnce(dir);
        }, STEP_REPEAT_DELAY_MS);
      }}
      onPointerUp={stop}
      onPointerLeave={stop}
      onPointerCancel={stop}
      onClick={(e) => {
        // The press already stepped; a click from the keyboard (no press) steps here.
        if (e.detail === 0 && !inert) stepOnce(dir);
        repeated.current = false;
      }}
    >
      <Icon name={dir > 0 ? "chevron-up" : "chevron-down"} size={10} />
      <span className="inline-num__step-sign">{dir > 0 ? "+" : "−"}</span>
    </button>
  );

  return (
    <span className="inline-num">
      <NumberField
        {...p}
        className="inline-num__input"
        style={{ width: p.width ?? "5rem" }}
        inputRef={(el) => {
          input.current = el;
        }}
      />
      {p.unit && <span className="inline-num__unit">{p.unit}</span>}
      <span className="inline-num__spin">
        {stepButton(1)}
        {stepButton(-1)}
      </span>
    </span>
  );
}

export interface PresetNumberSelectProps {
  value: number;
  presets: readonly number[];
  onChange: (value: number) => void;
  optionLabel?: (value: number) => string;
  customLabel: string;
  min?: number;
  max?: number;
  step?: number;
  ariaLabel?: string;
  disabled?: boolean;
  numberWidth?: string;
  unit?: string;
  decimals?: number;
  selectStyle?: CSSProperties;
}

export const CUSTOM_PRESET_VALUE = "__custom__";

export function PresetNumberSelect(p: PresetNumberSelectProps) {
  const isPreset = p.presets.includes(p.value);
  const label = (v: number) =>
    p.optionLabel
      ? p.optionLabel(v)
      : `${formatNumber(v, p.decimals)}${p.unit ? ` ${p.unit}` : ""}`;
  return (
    <span
      className="preset-number"
      style={{ display: "inline-flex", gap: 4, alignItems: "center" }}
    >
      <select
        className="ins-select"
        aria-label={p.ariaLabel}
        disabled={p.disabled}
        style={p.selectStyle}
        value={isPreset ? String(p.value) : CUSTOM_PRESET_VALUE}
        onChange={(e) => {
          if (e.target.value === CUSTOM_PRESET_VALUE) return;
          const v = Number(e.target.value);
          if (Number.isFinite(v) && v !== p.value) p.onChange(v);
        }}
      >
        {p.presets.map((v) => (
          <option key={v} value={String(v)}>
            {label(v)}
          </option>
        ))}
        {!isPreset && <option value={CUSTOM_PRESET_VALUE}>{p.customLabel}</option>}
      </select>
      <NumberInput
        value={p.value}
        onCommit={p.onChange}
        min={p.min}
        max={p.max}
        step={p.step}
        disabled={p.disabled}
        ariaLabel={p.ariaLabel}
        decimals={p.decimals}
        width={p.numberWidth}
      />
      {p.unit && <span className="ins-unit">{p.unit}</span>}
    </span>
  );
}

export interface TextRowProps<T> extends GuardProps {
  label: string;
  value: T;
  parse: (text: string) => T | null;
  format?: (value: T) => string;
  onCommit: (value: T) => void;
  title?: string;
  hint?: string;
  maxLength?: number;
  inputMode?: "text" | "decimal" | "numeric";
}

export function TextRow<T>(p: TextRowProps<T>) {
  const id = useFieldId();
  const show = (v: T) => (p.format ? p.format(v) : String(v ?? ""));
  const shown = show(p.value);
  const [draft, setDraft] = useState(shown);
  useEffect(() => setDraft(shown), [shown]);
  const finish = (text: string) => {
    const parsed = p.parse(text);
    if (parsed === null) {
      setDraft(shown);
      return;
    }
    setDraft(show(parsed));
    if (show(parsed) !== shown) p.onCommit(parsed);
  };
  return (
    <div className="ins-row" title={p.title}>
      <label className="ins-lab" htmlFor={id}>
        {p.label}
        {p.hint && <HintBadge label={p.label} description={p.hint} />}
      </label>
      <span className="ins-val">
        <input
          id={id}
          type="text"
          value={draft}
          maxLength={p.maxLength}
          inputMode={p.inputMode}
          onChange={(e) => setDraft(e.target.value)}
          onBlur={(e) => finish(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") e.currentTarget.blur();
            else if (e.key === "Escape") {
              setDraft(shown);
              e.currentTarget.value = shown;
            }
          }}
          {...readOnlyGuardProps(p.disabled, p.onReadOnlyAttempt)}
        />
      </span>
    </div>
  );
}

export interface SelectRowProps<V extends string> extends GuardProps {
  label: string;
  value: V;
  options: readonly { value: V; label: string }[];
  onChange: (value: V) => void;
  title?: string;
  hint?: string;
}

export function SelectRow<V extends string>(p: SelectRowProps<V>) {
  const id = useFieldId();
  const guard = readOnlyGuardProps(p.disabled, p.onReadOnlyAttempt);
  const readOnly = "readOnly" in guard;
  return (
    <div className="ins-row ins-row--select" title={p.title}>
      <label className="ins-lab" htmlFor={id}>
        {p.label}
        {p.hint && <HintBadge label={p.label} description={p.hint} />}
      </label>
      <select
        id={id}
        className="ins-select"
        value={p.value}
        disabled={guard.disabled}
        aria-disabled={readOnly || undefined}
        onMouseDown={readOnly ? guard.onMouseDown : undefined}
        onKeyDown={readOnly ? (e) => e.preventDefault() : undefined}
        onChange={(e) => {
          if (!readOnly) p.onChange(e.target.value as V);
        }}
      >
        {p.options.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
    </div>
  );
}

export interface CheckRowProps extends GuardProps {
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  title?: string;
  hint?: string;
  /** Mixed across a multi-selection: the box shows neither state. */
  indeterminate?: boolean;
}

export function CheckRow(p: CheckRowProps) {
  const guard = readOnlyGuardProps(p.disabled, p.onReadOnlyAttempt);
  const readOnly = "readOnly" in guard;
  return (
    <div className="fk-check-row" title={p.title}>
      <label onMouseDown={readOnly ? guard.onMouseDown : undefined}>
        <input
          type="checkbox"
          ref={(el) => {
            if (el) el.indeterminate = !!p.indeterminate;
          }}
          checked={p.checked}
          disabled={guard.disabled}
          aria-disabled={readOnly || undefined}
          onClick={readOnly ? (e) => e.preventDefault() : undefined}
          onChange={(e) => {
            if (!readOnly) p.onChange(e.target.checked);
          }}
        />
        {p.label}
      </label>
      {p.hint && <HintBadge label={p.label} description={p.hint} />}
    </div>
  );
}

export interface SliderRowProps extends GuardProps {
  label: string;
  value: number;
  min: number;
  max: number;
  step?: number;
  marks?: readonly { value: number; label: string }[];
  valueText?: (value: number) => string;
  onCommit: (value: number) => void;
  hint?: string;
}

export function SliderRow(p: SliderRowProps) {
  const id = useFieldId();
  const [draft, setDraft] = useState(p.value);
  useEffect(() => setDraft(p.value), [p.value]);
  const guard = readOnlyGuardProps(p.disabled, p.onReadOnlyAttempt);
  const readOnly = "readOnly" in guard;
  const commit = () => {
    if (!readOnly && draft !== p.value) p.onCommit(draft);
  };
  return (
    <div className="ins-row ins-row--slider">
      <label className="ins-lab" htmlFor={id}>
        {p.label}
        {p.hint && <HintBadge label={p.label} description={p.hint} />}
      </label>
      <span className="ins-val">
        <input
          id={id}
          type="range"
          className="ins-slider"
          min={p.min}
          max={p.max}
          step={p.step}
          value={draft}
          disabled={guard.disabled}
          aria-disabled={readOnly || undefined}
          aria-valuetext={p.valueText?.(draft)}
          onMouseDown={readOnly ? guard.onMouseDown : undefined}
          onChange={(e) => {
            if (!readOnly) setDraft(Number(e.target.value));
          }}
          onPointerUp={commit}
          onKeyUp={commit}
          onBlur={commit}
        />
        <span className="ins-val__text">
          {p.valueText ? p.valueText(draft) : formatNumber(draft)}
        </span>
        {p.marks && p.marks.length > 0 && (
          <span className="ins-slider__marks">
            {p.marks.map((m) => (
              <span
                key={m.value}
                style={{ left: `${((m.value - p.min) / (p.max - p.min || 1)) * 100}%` }}
              >
                {m.label}
              </span>
            ))}
          </span>
        )}
      </span>
    </div>
  );
}

export interface ValueRowProps {
  label: string;
  value: ReactNode;
  hint?: string;
  testId?: string;
  badgeHint?: string;
  warning?: string;
}

export function ValueRow(p: ValueRowProps) {
  return (
    <div className="ins-row">
      <span className="ins-lab">
        {p.label}
        {p.hint && <HintBadge label={p.label} description={p.hint} />}
      </span>
      <span className="ins-val" data-testid={p.testId}>
        {p.warning && <Icon name="warning-triangle" title={p.warning} size={14} />}
        {p.value}
        {p.badgeHint && <HintBadge label={p.label} description={p.badgeHint} />}
      </span>
    </div>
  );
}
