export * from "./gpuMonitor";
export * from "./interactions";
export * from "./stallReporter";
export * from "./theme";
