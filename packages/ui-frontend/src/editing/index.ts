export * from "./names";
export * from "./groups";
export * from "./clipboard";
export * from "./entryExit";
export * from "./toolPalette";
export * from "./canvasHelpers";
