export * from "./resolve";
export * from "./pixelGrid";
export * from "./colorParts";
