export * from "./ActionRow";
export * from "./ChoiceGroup";
export * from "./CutterSection";
export * from "./StitchEditPanel";
export * from "./NodePanel";
