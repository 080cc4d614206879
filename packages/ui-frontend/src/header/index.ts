export * from "./Header";
export * from "./RenameField";
export * from "./Avatar";
export * from "./AssistantMascot";
export * from "./SaveIndicator";
export * from "./commandTooltip";
