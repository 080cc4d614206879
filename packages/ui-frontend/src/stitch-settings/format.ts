import i18next from "i18next";

/** The language the interface is shown in, for number and date formatting. */
export function currentLocale(): string {
  return i18next.resolvedLanguage || i18next.language || "en";
}

export interface NumberFormatOptions {
  locale?: string;
  grouping?: boolean;
}

const formatters = new Map<string, Intl.NumberFormat>();

function formatter(
  locale: string,
  minDigits: number,
  maxDigits: number,
  grouping: boolean,
): Intl.NumberFormat {
  const key = `${locale}|${minDigits}|${maxDigits}|${grouping ? 1 : 0}`;
  let f = formatters.get(key);
  if (!f) {
    const options: Intl.NumberFormatOptions = {
      minimumFractionDigits: minDigits,
      maximumFractionDigits: maxDigits,
      useGrouping: grouping,
    };
    try {
      f = new Intl.NumberFormat(locale, options);
    } catch {
      // An unknown or malformed language tag falls back to English rather than failing the caller.
      f = new Intl.NumberFormat("en", options);
    }
    formatters.set(key, f);
  }
  return f;
}

const digitsOf = (d: number): number =>
  Number.isFinite(d) ? Math.min(20, Math.max(0, Math.trunc(d))) : 0;

function show(
  value: number,
  minDigits: number,
  maxDigits: number,
  options: NumberFormatOptions,
): string {
  // A value that rounds to zero prints as 0, never as -0.
  const v = Math.abs(value) < 0.5 * 10 ** -maxDigits ? 0 : value;
  return formatter(
    options.locale ?? currentLocale(),
    minDigits,
    maxDigits,
    options.grouping ?? true,
  ).format(v);
}

export function formatNumber(
  value: number,
  digits: number,
  options: NumberFormatOptions = {},
): string {
  const d = digitsOf(digits);
  return show(value, d, d, options);
}

export function formatInteger(value: number, options: NumberFormatOptions = {}): string {
  return show(value, 0, 0, options);
}

export function formatUpTo(
  value: number,
  maxDigits: number,
  options: NumberFormatOptions = {},
): string {
  return show(value, 0, digitsOf(maxDigits), options);
}

const dateFormatters = new Map<string, Intl.DateTimeFormat>();

/** Medium date and short time in the locale; null for an invalid date. */
export function formatDateTime(date: Date | number, locale?: string): string | null {
  const d = typeof date === "number" ? new Date(date) : date;
  if (!(d instanceof Date) || Number.isNaN(d.getTime())) return null;
  const loc = locale ?? currentLocale();
  let f = dateFormatters.get(loc);
  if (!f) {
    try {
      f = new Intl.DateTimeFormat(loc, { dateStyle: "medium", timeStyle: "short" });
    } catch {
      f = new Intl.DateTimeFormat("en", { dateStyle: "medium", timeStyle: "short" });
    }
    dateFormatters.set(loc, f);
  }
  return f.format(d);
}
