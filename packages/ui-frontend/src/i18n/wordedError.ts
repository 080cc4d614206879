// Failures whose message is a string-table text: code, logs and tests see the English text, and
// the notices that show them word them in the interface language.
export type WordParams = Record<string, string | number>;

const fill = (text: string, params: WordParams) =>
  text.replace(/\{\{\s*(\w+)\s*\}\}/g, (whole, name: string) =>
    name in params ? String(params[name]) : whole,
  );

export class WordedError extends Error {
  /** `english` is the key's English text, placeholders included; it becomes the message. */
  constructor(
    readonly key: string,
    english: string,
    readonly params: WordParams = {},
  ) {
    super(fill(english, params));
  }
}

/** A failure's text for a notice: a worded failure in the interface language, any other as it is. */
export function errorDetail(e: unknown, t: (key: string, params?: WordParams) => string): string {
  if (e instanceof WordedError) return t(e.key, e.params);
  return e instanceof Error ? e.message : String(e);
}
