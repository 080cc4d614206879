export * from "./userSettings";
export * from "./fabricPresets";
export * from "./shortcutProfiles";
export * from "./themes";
export * from "./rememberedParams";
export * from "./builtInThemes";
export * from "./designEdits";
