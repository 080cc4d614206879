export * from "./editTarget";
export * from "./geometry";
export * from "./hitTest";
export * from "./shapeOps";
export * from "./simplify";
export * from "./state";
export * from "./storeOps";
