export * from "./types";
export * from "./context";
export * from "./commands";
export * from "./operations";
export * from "./shortcutRules";
