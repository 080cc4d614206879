export * from "./types";
export * from "./context";
export * from "./commands";
export * from "./operations";
export * from "./shortcutRules";
export * from "./keys";
export * from "./touchKeys";
