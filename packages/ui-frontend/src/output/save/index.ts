export * from "./destinations";
export * from "./NameDesignDialog";
export * from "./SaveDestinationDialog";
export * from "./SaveToPicker";
