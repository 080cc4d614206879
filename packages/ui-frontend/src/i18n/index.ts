export { i18n, configureTranslations, syncDocumentLanguage } from "./i18n";
export { LANGUAGES, type LanguageEntry, type LanguageCode } from "./languages";
export { STRING_TABLES, type StringTable } from "./tables";
export {
  applyTabletStrings,
  applyTabletTexts,
  fillManyForms,
  tabletBaseKey,
} from "./tabletStrings";
export {
  useAppTranslation,
  setTouchFormFactor,
  isTouchFormFactor,
  touchOptions,
} from "./useAppTranslation";
