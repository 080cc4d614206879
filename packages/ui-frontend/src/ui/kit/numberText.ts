// How the kit shows numbers and splits units off row labels.

/** `decimals` fixed digits without trailing zeros (2.50 → "2.5"); non-finite shows empty. */
export function formatNumber(value: number, decimals?: number): string {
  if (typeof value !== "number" || !Number.isFinite(value)) return "";
  if (decimals === undefined) return String(value);
  const fixed = value.toFixed(Math.max(0, Math.min(20, Math.floor(decimals))));
  const trimmed = fixed.includes(".") ? fixed.replace(/0+$/, "").replace(/\.$/, "") : fixed;
  return trimmed === "-0" ? "0" : trimmed;
}

/** A typed number (a decimal comma is accepted), or NaN. */
export function parseNumberText(text: string): number {
  const t = text.trim().replace(",", ".");
  if (t === "" || !/^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i.test(t)) return NaN;
  return Number(t);
}

export function clampNumber(value: number, min?: number, max?: number): number {
  let v = value;
  if (min !== undefined && Number.isFinite(min) && v < min) v = min;
  if (max !== undefined && Number.isFinite(max) && v > max) v = max;
  return v;
}

const UNIT_SUFFIX = /^(.*?)\s*\((mm|cm|%|°|px|pt|st|deg)\)$/;

/** "Width (mm)" → label "Width", unit "mm"; an explicit unit wins. */
export function splitLabelUnit(label: string, unit?: string): { label: string; unit?: string } {
  const m = UNIT_SUFFIX.exec(label);
  if (!m) return { label, unit };
  return { label: m[1], unit: unit ?? m[2] };
}
