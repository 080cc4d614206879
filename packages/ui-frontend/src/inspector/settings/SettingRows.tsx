// Rows bound to one stitch setting: they show the stored value or its default and store the
// committed value through the row's rule.
import { createContext, useContext } from "react";
import { CheckRow, InspectorNumberRow, SelectRow, useAppTranslation } from "../../ui/kit";
import type { FillParams, FillParamsPatch } from "../../stitch-settings/fillParams";
import { finiteNumber } from "../../stitch-settings/values";
import { spacingFinding, SPACING_MESSAGE_KEYS } from "./rules";
import { rowPatch, rowShown, rowValue, type NumberRowDef, type RowScope } from "./rowTables";

export interface SettingsBlockProps {
  params: FillParams;
  update: (patch: FillParamsPatch) => void;
  isReadOnly: boolean;
  onReadOnlyAttempt: () => void;
}

/** Keys whose values differ across a multi-selection: their rows show "Mixed". */
export const MixedKeysContext = createContext<ReadonlySet<string>>(new Set());

export interface NumberSettingProps {
  s: SettingsBlockProps;
  k: string;
  label: string;
  fallback: number;
  unit?: string;
  min?: number;
  max?: number;
  step?: number;
  decimals?: number;
  rule?: (x: number) => number | null;
  /** Stored value → shown value (rows shown in % but stored as fractions). */
  show?: (stored: number) => number;
  hint?: string;
  warning?: string;
  /** The patch of a committed number, for rows that store more than their key. */
  store?: (x: number) => FillParamsPatch;
}

export function NumberSetting(p: NumberSettingProps) {
  const { t } = useAppTranslation();
  const mixed = useContext(MixedKeysContext).has(p.k);
  const stored = finiteNumber(p.s.params[p.k]);
  const shown = stored === undefined ? p.fallback : p.show ? p.show(stored) : stored;
  return (
    <InspectorNumberRow
      label={p.label}
      unit={p.unit}
      value={mixed ? NaN : shown}
      placeholder={mixed ? t("inspector.mixed") : undefined}
      min={p.min}
      max={p.max}
      step={p.step}
      decimals={p.decimals ?? 2}
      hint={p.hint}
      warning={p.warning}
      modified={stored !== undefined}
      disabled={p.s.isReadOnly}
      onReadOnlyAttempt={p.s.onReadOnlyAttempt}
      onCommit={(x) => p.s.update(p.store ? p.store(x) : { [p.k]: p.rule ? p.rule(x) : x })}
    />
  );
}

export function CheckSetting(p: {
  s: SettingsBlockProps;
  k: string;
  label: string;
  fallback?: boolean;
  hint?: string;
}) {
  const { t } = useAppTranslation();
  const mixed = useContext(MixedKeysContext).has(p.k);
  const v = p.s.params[p.k];
  return (
    <CheckRow
      label={p.label}
      hint={p.hint}
      title={mixed ? t("inspector.mixed") : undefined}
      indeterminate={mixed}
      checked={typeof v === "boolean" ? v : !!p.fallback}
      disabled={p.s.isReadOnly}
      onReadOnlyAttempt={p.s.onReadOnlyAttempt}
      onChange={(c) => p.s.update({ [p.k]: c })}
    />
  );
}

export function SelectSetting<V extends string>(p: {
  s: SettingsBlockProps;
  label: string;
  value: V;
  options: readonly { value: V; label: string }[];
  onChange: (v: V) => void;
  hint?: string;
}) {
  return (
    <SelectRow
      label={p.label}
      value={p.value}
      options={p.options}
      hint={p.hint}
      disabled={p.s.isReadOnly}
      onReadOnlyAttempt={p.s.onReadOnlyAttempt}
      onChange={(v) => v !== p.value && p.onChange(v)}
    />
  );
}

/** The warning text of a record's spacing, or undefined. */
export function useSpacingWarning(s: SettingsBlockProps): string | undefined {
  const { t } = useAppTranslation();
  const f = spacingFinding(s.params);
  if (!f) return undefined;
  const n = (x: number) => String(Number(x.toFixed(3)));
  return t(SPACING_MESSAGE_KEYS[f.level], {
    value: n(f.value),
    limit: n(f.limit),
    pitch: n(f.pitch),
  });
}

/** A row of a row table, as the Properties panel shows it. */
export function TableRow({ s, row }: { s: SettingsBlockProps; row: NumberRowDef }) {
  const { t } = useAppTranslation();
  const warning = useSpacingWarning(s);
  const hintKey = row.hint?.(s.params);
  return (
    <NumberSetting
      s={s}
      k={row.k}
      label={t(row.label)}
      unit={row.unit}
      fallback={rowValue(row, s.params)}
      show={row.value ? () => rowValue(row, s.params) : undefined}
      min={row.min}
      max={row.max}
      step={row.step}
      decimals={row.decimals}
      hint={hintKey ? t(hintKey) : undefined}
      warning={row.spacing ? warning : undefined}
      store={(x) => rowPatch(row, x, s.params)}
    />
  );
}

/** The rows of a table that show for the record, in order. */
export function TableRows(p: {
  s: SettingsBlockProps;
  rows: readonly NumberRowDef[];
  scope?: RowScope;
}) {
  return (
    <>
      {p.rows
        .filter((r) => rowShown(r, p.s.params, p.scope))
        .map((r) => (
          <TableRow key={r.k} s={p.s} row={r} />
        ))}
    </>
  );
}
