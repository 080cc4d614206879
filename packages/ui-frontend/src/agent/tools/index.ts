// Agent tools: the runner every tool goes through and the helpers the editing tools share.
export * from "./runner";
export * from "./helpers";
export * from "./transformTools";
export * from "./appHelp";
export * from "./shapeTools";
