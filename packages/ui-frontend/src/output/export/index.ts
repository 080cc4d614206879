export * from "./applique";
export * from "./ExportWizard";
export * from "./formats";
export * from "./mappingWarning";
export * from "./PdfExportDialog";
export * from "./PngPanel";
export * from "./run";
export * from "./wizardState";
