export * from "./presets";
export * from "./ThreadPalettesDialog";
