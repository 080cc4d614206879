// Colour texts in custom themes come from people and from imported files. Only a plain colour
// may reach the page: anything that could pull in a resource or another property is refused.
import { THEME_TOKENS, type ThemeToken } from "../settings/themes";

export type ColorCheck = (value: string) => boolean;

const MAX_COLOR_TEXT = 64;

// Every token but the subtract-selection colour may be overridden.
const OVERRIDABLE: ReadonlySet<string> = new Set(THEME_TOKENS.filter((t) => t !== "selectionBoxSubtract"));

// Without CSS.supports (tests, old engines) only the common plain forms pass.
const PLAIN_COLOR =
  /^(?:#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})|(?:rgba?|hsla?|hwb|lab|lch|oklab|oklch)\([0-9a-z.,%/+\-\s]*\)|[a-z]{3,24})$/i;

function browserCheck(): ColorCheck {
  const css = (globalThis as { CSS?: { supports?: (p: string, v: string) => boolean } }).CSS;
  if (css && typeof css.supports === "function") return (v) => css.supports!("color", v);
  return (v) => PLAIN_COLOR.test(v);
}

/** True when `value` is a colour and nothing else: no var(), url(), or other functions that reach out. */
export function isPlainColor(value: unknown, supports: ColorCheck = browserCheck()): value is string {
  if (typeof value !== "string") return false;
  const text = value.trim();
  if (text === "" || text.length > MAX_COLOR_TEXT) return false;
  // The browser accepts var() in any property, and color-mix() and relative colours can carry it.
  if (/var\s*\(|url\s*\(|env\s*\(|attr\s*\(|[;{}<>\\]/i.test(text)) return false;
  return supports(text);
}

/** The base theme with each override laid over it, skipping those that are not plain colours. */
export function withColorOverrides<T extends Partial<Record<ThemeToken, string>>>(
  base: T,
  overrides: Partial<Record<ThemeToken, string>> | undefined,
  supports: ColorCheck = browserCheck(),
): T {
  const out = { ...base };
  if (!overrides || typeof overrides !== "object") return out;
  for (const [key, value] of Object.entries(overrides)) {
    if (!OVERRIDABLE.has(key)) continue;
    if (isPlainColor(value, supports)) (out as Record<string, string>)[key] = value.trim();
  }
  return out;
}
