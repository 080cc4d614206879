import i18next, { type i18n as I18n } from "i18next";
import { initReactI18next } from "react-i18next";
import { LANGUAGES, type LanguageCode } from "./languages";
import { STRING_TABLES } from "./tables";
import { fillManyForms } from "./tabletStrings";

/** Configures a translation instance with the nine tables; synchronous (the tables are bundled). */
export function configureTranslations(instance: I18n): I18n {
  const resources: Record<string, { translation: object }> = {};
  for (const { code } of LANGUAGES) {
    // A copy: the library writes added texts into its resources.
    resources[code] = { translation: structuredClone(STRING_TABLES[code as LanguageCode]) };
  }
  void instance.init({
    resources,
    lng: "en",
    fallbackLng: "en",
    supportedLngs: LANGUAGES.map((l) => l.code),
    interpolation: { escapeValue: false },
    returnNull: false,
    returnEmptyString: false,
    initImmediate: false,
    react: { useSuspense: false },
  });
  fillManyForms(instance);
  return instance;
}

/** Keeps the page's `lang` attribute on the resolved language. */
export function syncDocumentLanguage(instance: I18n, doc?: Document): () => void {
  const target = doc ?? (typeof document !== "undefined" ? document : undefined);
  if (!target) return () => {};
  const apply = () => {
    target.documentElement.lang = instance.resolvedLanguage ?? instance.language ?? "en";
  };
  apply();
  instance.on("languageChanged", apply);
  return () => instance.off("languageChanged", apply);
}

export const i18n: I18n = configureTranslations(i18next.createInstance().use(initReactI18next));
syncDocumentLanguage(i18n);
