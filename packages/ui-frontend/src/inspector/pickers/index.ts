export * from "./SegmentedPicker";
export * from "./stitchTypes";
export * from "./StitchTypePicker";
export * from "./TieModePicker";
export * from "./PixelFields";
export * from "./pixelParams";
export * from "./RenderModeToggle";
