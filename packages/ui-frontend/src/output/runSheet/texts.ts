// Number texts printed on the run sheet, in the UI locale's number format.

export const STITCHES_PER_MINUTE = 800;
const MM_PER_YARD = 914.4;
const MM_PER_INCH = 25.4;

/** Narrow and no-break spaces become plain spaces: the PDF fonts may not carry them. */
function plain(text: string): string {
  return text.replace(/[\u00a0\u202f\u2007\u2009]/g, " ");
}

export function formatNumber(value: number, locale: string, decimals = 0): string {
  return plain(
    new Intl.NumberFormat(locale, {
      minimumFractionDigits: decimals,
      maximumFractionDigits: decimals,
      useGrouping: true,
    }).format(value),
  );
}

export function formatCount(value: number, locale: string): string {
  return formatNumber(Math.round(value), locale);
}

export function formatRunTime(stitches: number, locale: string): string {
  if (stitches <= 0) return "—";
  const rate = ` @ ${formatCount(STITCHES_PER_MINUTE, locale)} spm`;
  const exact = stitches / STITCHES_PER_MINUTE;
  if (exact < 1) return `< 1 min${rate}`;
  const minutes = Math.round(exact);
  if (minutes < 60) return `${formatCount(minutes, locale)} min${rate}`;
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return `${formatCount(h, locale)} h${m !== 0 ? ` ${m} min` : ""}${rate}`;
}

export function formatThread(mm: number, locale: string): string {
  return `${formatNumber(mm / 1000, locale, 2)} m  ·  ${formatNumber(mm / MM_PER_YARD, locale, 2)} yd`;
}

export function formatLength(mm: number, locale: string): string {
  return mm >= 1000
    ? `${formatNumber(mm / 1000, locale, 2)} m`
    : `${formatNumber(Math.round(mm), locale)} mm`;
}

export function formatSingleLength(mm: number, locale: string): string {
  return `${formatNumber(mm, locale, 1)} mm`;
}

export function formatArea(mm2: number, locale: string): string {
  return `${formatNumber(mm2, locale, 1)} mm²`;
}

export function formatSize(widthMm: number, heightMm: number, locale: string): string {
  const mm = `${formatNumber(widthMm, locale, 2)} × ${formatNumber(heightMm, locale, 2)} mm`;
  const inch = `${formatNumber(widthMm / MM_PER_INCH, locale, 2)} × ${formatNumber(heightMm / MM_PER_INCH, locale, 2)} in`;
  return `${mm}  ·  ${inch}`;
}

export function formatLongDate(date: Date, locale: string): string {
  return plain(
    new Intl.DateTimeFormat(locale, { year: "numeric", month: "long", day: "numeric" }).format(
      date,
    ),
  );
}

// The characters of the Windows-1252 code page that lie outside Latin-1.
const CP1252_EXTRA = "€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ";

/** Whether the standard PDF fonts (WinAnsi) can print the text. */
export function isWinAnsi(text: string): boolean {
  for (const ch of text) {
    const c = ch.codePointAt(0)!;
    if (c === 0x0a || c === 0x0d || c === 0x09) continue;
    if (c >= 0x20 && c <= 0x7e) continue;
    if (c >= 0xa0 && c <= 0xff) continue;
    if (CP1252_EXTRA.includes(ch)) continue;
    return false;
  }
  return true;
}
