export * from "./encode";
export * from "./frames";
export * from "./plan";
export * from "./VideoExportDialog";
