export * from "./AnalysisPanel";
export * from "./checks";
export * from "./report";
export * from "./useDesignAnalysis";
