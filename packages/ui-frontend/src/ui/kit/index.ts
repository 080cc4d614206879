export * from "./Icon";
export * from "./HintBadge";
export * from "./Tooltip";
export * from "./rows";
export * from "./numberText";
export * from "./readOnlyGuard";
export * from "./useNumberDraft";
export * from "./touch";
export { useAppTranslation } from "../../i18n/useAppTranslation";
