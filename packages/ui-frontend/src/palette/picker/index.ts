export * from "./colorMath";
export * from "./ColorPickerDialog";
export * from "./eyedropper";
export * from "./threadList";
export * from "./threadSwatch";
export * from "./ThreadSwatchPreview";
