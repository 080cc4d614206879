export * from "./geometry";
export * from "./presets";
