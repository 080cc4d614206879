export * from "./apply";
export * from "./assign";
export * from "./oklab";
export * from "./reduce";
export * from "./tools";
