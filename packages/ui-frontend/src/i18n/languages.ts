export interface LanguageEntry {
  code: string;
  label: string;
  /** A flag emoji; empty for the two Chinese entries, which show `script` instead. */
  flag: string;
  script?: string;
}

export const LANGUAGES: readonly LanguageEntry[] = [
  { code: "de", label: "Deutsch", flag: "🇩🇪" },
  { code: "en", label: "English", flag: "🇬🇧" },
  { code: "es", label: "Español", flag: "🇪🇸" },
  { code: "fr", label: "Français", flag: "🇫🇷" },
  { code: "it", label: "Italiano", flag: "🇮🇹" },
  { code: "ja", label: "日本語", flag: "🇯🇵" },
  { code: "pt-BR", label: "Português (Brasil)", flag: "🇧🇷" },
  { code: "zh-Hans", label: "简体中文", flag: "", script: "简" },
  { code: "zh-Hant", label: "繁體中文", flag: "", script: "繁" },
];

export type LanguageCode =
  "de" | "en" | "es" | "fr" | "it" | "ja" | "pt-BR" | "zh-Hans" | "zh-Hant";
