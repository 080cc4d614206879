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
