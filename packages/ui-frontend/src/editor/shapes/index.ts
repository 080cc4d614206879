export * from "./geometry";
export * from "./presets";
export * from "./pickerState";
