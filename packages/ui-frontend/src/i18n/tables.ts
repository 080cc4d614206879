// The nine string tables, bundled: together they are a few kilobytes and
// start-up reads them once.
import de from "../locales/de.json";
import en from "../locales/en.json";
import es from "../locales/es.json";
import fr from "../locales/fr.json";
import it from "../locales/it.json";
import ja from "../locales/ja.json";
import ptBR from "../locales/pt-BR.json";
import zhHans from "../locales/zh-Hans.json";
import zhHant from "../locales/zh-Hant.json";
import type { LanguageCode } from "./languages";

export type StringTable = { [key: string]: string | StringTable };

export const STRING_TABLES: Readonly<Record<LanguageCode, StringTable>> = {
  de,
  en,
  es,
  fr,
  it,
  ja,
  "pt-BR": ptBR,
  "zh-Hans": zhHans,
  "zh-Hant": zhHant,
};

/** Every text of a table by its dotted key. */
export function flatTable(table: StringTable, prefix = ""): Map<string, string> {
  const out = new Map<string, string>();
  for (const [k, v] of Object.entries(table)) {
    const key = prefix ? `${prefix}.${k}` : k;
    if (typeof v === "string") out.set(key, v);
    else for (const [kk, vv] of flatTable(v, key)) out.set(kk, vv);
  }
  return out;
}
